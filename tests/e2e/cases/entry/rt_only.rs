//@ features: rt
//@ mode: test
//@ flags: --cfg velkan_unstable
//@ test-result: ok. 3 passed; 0 failed
// Without the multi-thread scheduler (`main_rt` / `test_rt` behind the
// names `velkan::main` / `velkan::test`) the current-thread and local
// flavors work.

#[velkan::main(flavor = "current_thread")]
async fn current() -> Vec<String> {
    velkan::runtime::recorded_calls()
}

#[velkan::test]
async fn test_defaults_to_current_thread() {
    assert_eq!(velkan::runtime::recorded_calls(), ["new_current_thread", "enable_all", "build"]);
}

#[test]
fn main_with_a_flavor() {
    assert_eq!(current(), ["new_current_thread", "enable_all", "build"]);
}

#[velkan::test(flavor = "local")]
async fn local_flavor() {
    assert_eq!(velkan::runtime::recorded_calls(), ["new_current_thread", "enable_all", "build_local"]);
}
