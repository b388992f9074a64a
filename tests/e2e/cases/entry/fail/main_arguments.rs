//@ mode: fail
//@ error: 8:10-8:14: the main function cannot accept arguments
//@ error: 8:7: `main` function has wrong type
// A function named `main` takes no parameters; the attribute's arguments
// are not read then. The standard library's own check on `main` follows.

#[velkan::main(flavor = "x" y)]
async fn main(x: u8) {}
