//@ features: none
//@ mode: fail
//@ error: 9:1: The #[velkan::main] macro requires rt or rt-multi-thread.
//@ error: 10:28: `main` function not found in crate `e2e_case`
// Without `rt` or `rt-multi-thread` the attribute reports the missing
// feature at itself, whatever its arguments, and drops the item: the
// program is left without its `main`.

#[velkan::main(flavor = "current_thread", worker_threads = 0)]
async fn main() -> u8 { 1 }
