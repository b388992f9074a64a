//@ mode: fail
//@ error: 20:16: Unknown attribute inside the macro
//@ error: 23:16: Must have specified ident
//@ error: 26:16: Must have specified ident
//@ error: 29:23: Must be a literal
//@ error: 32:33: Must be a literal
//@ error: 35:16: Attribute `core_threads` is renamed to `worker_threads`
//@ error: 38:16: Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 41:16: Unknown attribute r#flavor is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 44:16: Set the runtime flavor with #[velkan::main(flavor = "multi_thread")].
//@ error: 47:16: Set the runtime flavor with #[velkan::test(flavor = "current_thread")].
//@ error: 50:16: The `crate` attribute requires an argument.
//@ error: 53:16: Unknown attribute single_thread is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`.
//@ error: 57:1: the `async` keyword is missing from the function declaration
//@ error: 59:29: expected `,`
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
