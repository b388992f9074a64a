//@ mode: fail
//@ error: 7:1: proc macro panicked
//@ panic-contains: unexpected macro input
// An aborted invocation reaches rustc as a failed proc-macro call carrying
// the message, with no tokens.

velkan::select_priv_declare_output_enum!(a (b));

fn main() {}
