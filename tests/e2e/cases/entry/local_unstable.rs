//@ flags: --cfg velkan_unstable
//@ stdout: ["new_current_thread", "start_paused(true)", "enable_all", "build_local"]
// The `local` flavor builds a local runtime; it is available when the
// program is compiled with `--cfg velkan_unstable`.

#[velkan::main(flavor = "local", start_paused = true)]
async fn main() {
    println!("{:?}", velkan::runtime::recorded_calls());
}
