//@ stdout: ["new_multi_thread", "worker_threads(4)", "enable_all", "build"]
//@ stdout: ["new_current_thread", "start_paused(true)", "unhandled_panic(ShutdownRuntime)", "enable_all", "build"]
//@ stdout: ["new_current_thread", "unhandled_panic(Ignore)", "enable_all", "build"]
//@ stdout: ["new_current_thread", "start_paused(false)", "enable_all", "build"]
//@ stdout: 6 3
// Every option reaches the builder, always in the order worker_threads,
// start_paused, unhandled_panic, whatever order the attribute gives; option
// names are matched case-insensitively. `main` may stand on any function:
// each of these builds its own runtime when called.

use velkan::runtime::recorded_calls;

#[velkan::main(worker_threads = 4, flavor = "multi_thread")]
async fn multi() -> Vec<String> {
    recorded_calls()
}

#[velkan::main(unhandled_panic = "shutdown_runtime", start_paused = true, flavor = "current_thread")]
async fn current() -> Vec<String> {
    recorded_calls()
}

#[velkan::main(Flavor = "current_thread", UNHANDLED_PANIC = "ignore",)]
async fn ignore() -> Vec<String> {
    recorded_calls()
}

#[velkan::main(flavor = "current_thread", start_paused = false)]
async fn paused(a: u32, b: u32) -> (u32, u32, Vec<String>) {
    (a * 2, b, recorded_calls())
}

// The calls recorded on this thread since the previous look.
fn since(seen: &mut usize, calls: Vec<String>) -> Vec<String> {
    let fresh = calls[*seen..].to_vec();
    *seen = calls.len();
    fresh
}

fn main() {
    let mut seen = 0;
    println!("{:?}", since(&mut seen, multi()));
    println!("{:?}", since(&mut seen, current()));
    println!("{:?}", since(&mut seen, ignore()));
    let (a, b, calls) = paused(3, 3);
    println!("{:?}", since(&mut seen, calls));
    println!("{a} {b}");
}
