//@ mode: fail
//@ error: 20:16-20:31: Unknown attribute inside the macro
//@ error: 23:16-23:40: Must have specified ident
//@ error: 26:16-26:20: Must have specified ident
//@ error: 29:33-29:42: Must be a literal
//@ error: 32:33-32:35: Must be a literal
//@ error: 35:16-35:32: Attribute `core_threads` is renamed to `worker_threads`
//@ error: 38:16-38:23: Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 41:16-41:34: Unknown attribute r#flavor is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 44:16-44:28: Set the runtime flavor with #[velkan::main(flavor = "multi_thread")].
//@ error: 47:16-47:31: Set the runtime flavor with #[velkan::test(flavor = "current_thread")].
//@ error: 50:16-50:21: The `crate` attribute requires an argument.
//@ error: 53:16-53:29: Unknown attribute single_thread is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`.
//@ error: 57:1-57:3: the `async` keyword is missing from the function declaration
//@ error: 59:29-59:30: expected `,`, found `y`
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
