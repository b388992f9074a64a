//@ edition: 2021 2024
//@ mode: test
//@ test-result: FAILED. 6 passed; 2 failed
// `test` marks the function as a test and runs it on a current-thread
// runtime unless told otherwise; a test may return a `Result`, fail by
// panicking, and carry `#[should_panic]`.

use velkan::runtime::recorded_calls;

#[velkan::test]
async fn default_runtime() {
    assert_eq!(recorded_calls(), ["new_current_thread", "enable_all", "build"]);
}

#[velkan::test(flavor = "multi_thread", worker_threads = 2)]
async fn multi_thread() {
    assert_eq!(recorded_calls(), ["new_multi_thread", "worker_threads(2)", "enable_all", "build"]);
}

#[velkan::test(start_paused = true, unhandled_panic = "shutdown_runtime")]
async fn options() {
    assert_eq!(
        recorded_calls(),
        ["new_current_thread", "start_paused(true)", "unhandled_panic(ShutdownRuntime)", "enable_all", "build"]
    );
}

#[velkan::test]
async fn returns_ok() -> Result<(), String> {
    let value: u32 = "5".parse().map_err(|_| "bad".to_string())?;
    assert_eq!(value, 5);
    Ok(())
}

#[velkan::test]
async fn returns_err() -> Result<(), String> {
    Err("expected failure".into())
}

#[velkan::test]
async fn fails() {
    assert_eq!(1 + 1, 3, "expected failure");
}

#[velkan::test]
#[should_panic(expected = "boom")]
async fn should_panic() {
    panic!("boom");
}

#[velkan::test]
async fn awaits() {
    #![allow(clippy::let_unit_value)]
    let value = async { 40 }.await + async { 2 }.await;
    assert_eq!(value, 42);
}
