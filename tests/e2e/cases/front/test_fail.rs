//@ features: none
//@ mode: fail
//@ error: 7:1: The #[velkan::test] macro requires rt or rt-multi-thread.
//@ error: 8:26: `main` function not found in crate `e2e_case`
// The item is dropped, here a function that would have been the program's `main`.

#[velkan::test(foo)]
async fn main() { bar() }
