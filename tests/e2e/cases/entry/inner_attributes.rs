//@ edition: 2021 2024
//@ stdout: 3
// Inner attributes at the start of the body move in front of the generated
// function and still apply to it: without `allow(unused_mut)` rustc would
// warn here, and the harness rejects warnings.

#[velkan::main(flavor = "current_thread")]
async fn main() {
    #![allow(unused_mut)]
    #![cfg_attr(all(), allow(unused_variables))]
    let mut total = 0;
    let unused = 5;
    for step in [1, 2] {
        total += step;
    }
    println!("{total}");
}
