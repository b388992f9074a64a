//@ extern: velkan1
//@ stdout: ["new_multi_thread", "worker_threads(2)", "enable_all", "build"]
//@ stdout: ["new_current_thread", "unhandled_panic(Ignore)", "enable_all", "build"]
// With the runtime known under another name, `crate` tells the generated
// code where to find it; `::velkan1` names it from the crate root.

#[velkan1::main(crate = "velkan1", flavor = "current_thread", unhandled_panic = "ignore")]
async fn first() -> Vec<String> {
    velkan1::runtime::recorded_calls()
}

#[velkan1::main(crate = "::velkan1", worker_threads = 2)]
async fn main() {
    let own = velkan1::runtime::recorded_calls();
    println!("{own:?}");
    let all = first();
    println!("{:?}", &all[own.len()..]);
}
