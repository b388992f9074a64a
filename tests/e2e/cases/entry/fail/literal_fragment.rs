//@ mode: fail
//@ error: 9:33: Must be a literal
// Even a `literal` fragment of a declarative macro reaches the attribute
// wrapped in an invisible group, and so is no literal for the option
// reader; the function is still emitted, so `main` exists.

macro_rules! on_flavor {
    ($flavor:literal) => {
        #[velkan::main(flavor = $flavor)]
        async fn main() {}
    };
}

on_flavor!("current_thread");
