//@ mode: fail
//@ error: 7:1: expected `fn`
//@ error: 10:21: unexpected token
// An item that is no function comes back as it was, with the reading error.

#[velkan::main]
struct S;

#[velkan::main(flavor = "current_thread")]
async fn twice() {} fn after() {}

fn main() {
    let _ = S;
}
