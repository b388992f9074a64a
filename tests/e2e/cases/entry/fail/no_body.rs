//@ mode: fail
//@ error: 10:19: expected curly braces
// A function without a body is no function the attribute can rewrite: it
// comes back as it was, which in a trait is a valid declaration, with the
// reading error after it and nothing else. The trait's provided method,
// which has a body, is rewritten like any other function.

trait Runner {
    #[velkan::main(flavor = "current_thread")]
    async fn run();

    #[velkan::main(flavor = "current_thread")]
    async fn provided() -> u8 {
        1
    }
}

fn main() {}
