//@ stdout: ["new_multi_thread", "enable_all", "build"]
//@ stdout: ran on the runtime
// With no arguments `main` builds the multi-thread runtime and blocks on
// the function's body.

async fn work() -> &'static str {
    "ran on the runtime"
}

#[velkan::main]
async fn main() {
    println!("{:?}", velkan::runtime::recorded_calls());
    println!("{}", work().await);
}
