//@ features: rt
//@ mode: fail
//@ error: 8:39: [E0599]
// With `rt` alone the runtime has no multi-thread scheduler.

fn main() {
    let _ = velkan::runtime::Builder::new_current_thread().build_local(Default::default());
    let _ = velkan::runtime::Builder::new_multi_thread();
}
