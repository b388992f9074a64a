//@ mode: fail
//@ error: 8:5: proc macro panicked
//@ panic-contains: unexpected macro input
// Input that does not start with a group aborts the invocation, before the
// branches are counted.

mod inner {
    velkan::select_priv_declare_output_enum!(a (b));
}

fn main() {}
