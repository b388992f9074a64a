//@ exit-code: 1
//@ stdout: ["new_current_thread", "enable_all", "build"]
// `main` returns what its body yields: here an `Err`, which the standard
// library reports and turns into exit status 1. The `?` inside the body
// works on the function's declared return type.

fn parse(text: &str) -> Result<u32, String> {
    text.parse().map_err(|_| format!("not a number: {text}"))
}

#[velkan::main(flavor = "current_thread")]
async fn main() -> Result<(), String> {
    println!("{:?}", velkan::runtime::recorded_calls());
    let value = parse("x")?;
    println!("unreachable {value}");
    Ok(())
}
