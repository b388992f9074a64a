//@ features: rt
//@ mode: fail
//@ error: 10:1: The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.
//@ error: 13:1: The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.
//@ error: 16:1: The default runtime flavor is `multi_thread`, but the `rt-multi-thread` feature is disabled.
//@ error: 19:1: The runtime flavor `multi_thread` requires the `rt-multi-thread` feature.
// Without the multi-thread scheduler the `multi_thread` flavor, named or
// taken by default, is reported at the attribute.

#[velkan::main]
async fn default_flavor() {}

#[velkan::main(flavor = "multi_thread")]
async fn named_flavor() {}

#[velkan::main(start_paused = true)]
async fn paused() {}

#[velkan::test(flavor = "multi_thread")]
async fn test_named() {}

#[velkan::main(flavor = "current_thread")]
async fn main() {}
