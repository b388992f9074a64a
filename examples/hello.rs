// A first program with velkan's entry attributes. `bash scripts/demo` shows
// what they expand to, then builds and runs it against the test runtime.

#[velkan::main(worker_threads = 2)]
async fn main() {
    let sum = add(2, 3).await;
    println!("2 + 3 = {sum}");
    // The test runtime records the builder calls that the attribute generated.
    println!("runtime built with: {}", velkan::runtime::recorded_calls().join(", "));
}

async fn add(a: u32, b: u32) -> u32 {
    a + b
}

#[velkan::test]
async fn adds() {
    assert_eq!(add(2, 3).await, 5);
}

// A mistake in the arguments: the flavor is named "current_thread". rustc
// compiles this function only with `--cfg mistake`, so the rest builds.
#[cfg(mistake)]
#[velkan::main(flavor = "single_thread")]
async fn serve() {}
