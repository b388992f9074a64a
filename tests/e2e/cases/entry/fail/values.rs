//@ mode: fail
//@ error: 25:43: `flavor` set multiple times.
//@ error: 28:53: `worker_threads` set multiple times.
//@ error: 31:52: `start_paused` set multiple times.
//@ error: 34:42: `crate` set multiple times.
//@ error: 37:62: `unhandled_panic` set multiple times.
//@ error: 40:33: `worker_threads` may not be 0.
//@ error: 43:25: Failed to parse value of `flavor` as string.
//@ error: 46:31: Failed to parse value of `start_paused` as bool.
//@ error: 49:33: Failed to parse value of `worker_threads` as integer.
//@ error: 52:33: Failed to parse value of `worker_threads` as integer: number too large to fit in target type
//@ error: 55:24: Failed to parse value of `crate` as path.
//@ error: 58:24: Failed to parse value of `crate` as path: "a b"
//@ error: 61:25: No such runtime flavor `Multi_Thread`. The runtime flavors are `current_thread`, `local`, and `multi_thread`.
//@ error: 64:25: The single threaded runtime flavor is called `current_thread`.
//@ error: 67:25: The `basic_scheduler` runtime flavor has been renamed to `current_thread`.
//@ error: 70:25: The `threaded_scheduler` runtime flavor has been renamed to `multi_thread`.
//@ error: 73:34: No such unhandled panic behavior `Ignore`. The unhandled panic behaviors are `ignore` and `shutdown_runtime`.
//@ error: 76:33: The `worker_threads` option requires the `multi_thread` runtime flavor. Use `#[velkan::test(flavor = "multi_thread")]`
//@ error: 79:31: The `start_paused` option requires the `current_thread` runtime flavor. Use `#[velkan::main(flavor = "current_thread")]`
//@ error: 82:34: The `unhandled_panic` option requires the `current_thread` runtime flavor. Use `#[velkan::main(flavor = "current_thread")]`
// Every value and combination message of the runtime configuration, at the
// literal it blames.

#[velkan::main(flavor = "local", flavor = "local")]
async fn flavor_twice() {}

#[velkan::main(worker_threads = 2, worker_threads = "x")]
async fn workers_twice() {}

#[velkan::test(start_paused = true, start_paused = 1)]
async fn paused_twice() {}

#[velkan::main(crate = "velkan", crate = "velkan")]
async fn crate_twice() {}

#[velkan::test(unhandled_panic = "ignore", unhandled_panic = "ignore")]
async fn panic_twice() {}

#[velkan::main(worker_threads = 0)]
async fn zero() {}

#[velkan::main(flavor = 1)]
async fn flavor_int() {}

#[velkan::test(start_paused = "true")]
async fn paused_string() {}

#[velkan::main(worker_threads = "4")]
async fn workers_string() {}

#[velkan::main(worker_threads = 18446744073709551616)]
async fn workers_huge() {}

#[velkan::main(crate = 3)]
async fn crate_int() {}

#[velkan::main(crate = "a b")]
async fn crate_two_words() {}

#[velkan::main(flavor = "Multi_Thread")]
async fn flavor_case() {}

#[velkan::main(flavor = "single_thread")]
async fn flavor_single() {}

#[velkan::main(flavor = "basic_scheduler")]
async fn flavor_basic() {}

#[velkan::main(flavor = "threaded_scheduler")]
async fn flavor_threaded() {}

#[velkan::test(unhandled_panic = "Ignore")]
async fn panic_case() {}

#[velkan::test(worker_threads = 4)]
async fn workers_current() {}

#[velkan::main(start_paused = true)]
async fn paused_multi() {}

#[velkan::main(unhandled_panic = "ignore")]
async fn panic_multi() {}

fn main() {}
