//@ mode: fail
//@ error: 6:1: The local runtime flavor is only available when `velkan_unstable` is set.
// The `local` flavor without `--cfg velkan_unstable` reports that once at
// the attribute, and nothing else.

#[velkan::main(flavor = "local")]
async fn main() {
    println!("never built");
}
