//@ mode: fail
//@ extern: my_rt
//@ flags: --test
//@ error: 23:5: [E0433]
//@ error: 26:50: [E0433]
//@ error: 29:1: [E0433]
//@ error: 34:5: [E0433]
//@ error: 34:5: [E0433]
//@ error: 32:1: [E0308]
// Where rustc places problems of the generated code: the runtime's path
// stands at the first token of the body's last statement, at the attribute
// for an empty body, and at the `crate` literal that named it. Here the
// runtime is known as `my_rt` only, so `velkan` and `nowhere` do not resolve.
// In the test both the builder and `pin!` name it at the last statement;
// the body left unpinned then fails the pinned type written at the
// attribute.

fn first() {}

#[my_rt::main(flavor = "current_thread")]
async fn unnamed() {
    first();
    async {}.await
}

#[my_rt::main(flavor = "current_thread", crate = "nowhere")]
async fn misnamed() {}

#[my_rt::main(flavor = "current_thread")]
async fn empty() {}

#[my_rt::test]
async fn in_a_test() {
    first()
}

fn main() {}
