//@ mode: fail
//@ error: 6:1-6:7: expected `fn`, found keyword `struct`
// An item that is no function comes back as it was, with the reading error.

#[velkan::main]
struct S;

fn main() {
    let _ = S;
}
