//@ mode: fail
//@ error: 21:16-21:31: Unknown attribute inside the macro
//@ error: 24:16-24:40: Must have specified ident
//@ error: 27:16-27:20: Must have specified ident
//@ error: 30:33-30:42: Must be a literal
//@ error: 33:33-33:35: Must be a literal
//@ error: 36:16-36:32: Attribute `core_threads` is renamed to `worker_threads`
//@ error: 39:16-39:23: Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 42:16-42:34: Unknown attribute r#flavor is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 45:16-45:28: Set the runtime flavor with #[velkan::main(flavor = "multi_thread")].
//@ error: 48:16-48:31: Set the runtime flavor with #[velkan::test(flavor = "current_thread")].
//@ error: 51:16-51:21: The `crate` attribute requires an argument.
//@ error: 54:16-54:29: Unknown attribute single_thread is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`.
//@ error: 58:1-58:3: the `async` keyword is missing from the function declaration
//@ error: 69:33: Must be a literal
//@ error: 60:29-60:30: expected `,`, found `y`
// Every argument message of the entry attributes, each at the tokens it
// names; beside each error stands the function built with the default
// configuration, so nothing else is reported.

#[velkan::main(flavor("local"))]
async fn list_item() {}

#[velkan::main(velkan::flavor = "local")]
async fn path_name() {}

#[velkan::main(a::b)]
async fn path_word() {}

#[velkan::main(worker_threads = threads())]
async fn not_literal() {}

#[velkan::main(worker_threads = -1)]
async fn negative() {}

#[velkan::main(core_threads = 4)]
async fn renamed() {}

#[velkan::main(FOO = 1)]
async fn unknown_value() {}

#[velkan::main(r#flavor = "local")]
async fn raw_name() {}

#[velkan::main(multi_thread)]
async fn bare_multi() {}

#[velkan::test(basic_scheduler)]
async fn bare_basic() {}

#[velkan::main(Crate)]
async fn bare_option() {}

#[velkan::main(single_thread)]
async fn bare_unknown() {}

#[velkan::main(flavor = "current_thread")]
fn not_async() {}

#[velkan::main(flavor = "x" y)]
async fn two_without_comma() {}

fn main() {}

// A value that comes from a declarative macro's `expr` fragment arrives
// wrapped in an invisible group, which is no literal.
macro_rules! with_flavor {
    ($flavor:expr) => {
        #[velkan::main(flavor = $flavor)]
        async fn from_macro() {}
    };
}

with_flavor!("current_thread");
