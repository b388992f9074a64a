//@ stdout: 42 after 3 wake-ups
//@ stdout: pinned 7
//@ stdout: ["new_multi_thread", "worker_threads(4)", "start_paused(true)", "unhandled_panic(ShutdownRuntime)", "enable_all", "build"]
// The test runtime itself, without the macros: its builder records the calls
// the generated code makes, and `block_on` drives futures that wait.

use velkan::runtime::{Builder, UnhandledPanic};

fn main() {
    let runtime = Builder::new_multi_thread()
        .worker_threads(4)
        .start_paused(true)
        .unhandled_panic(UnhandledPanic::ShutdownRuntime)
        .enable_all()
        .build()
        .expect("Failed building the Runtime");
    let value = runtime.block_on(async {
        let v = velkan::task::after(3, 42).await;
        format!("{v} after 3 wake-ups")
    });
    println!("{value}");
    let future = async { 7 };
    velkan::pin!(future);
    let future: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = i32>> = future;
    println!("pinned {}", velkan::block_on(future));
    println!("{:?}", velkan::runtime::recorded_calls());
}
