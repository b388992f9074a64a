//@ exit-code: 7
// A `main` whose body yields an `ExitCode` ends the process with it.

use std::process::ExitCode;

#[velkan::main]
async fn main() -> ExitCode {
    let code = async { 7u8 }.await;
    ExitCode::from(code)
}
