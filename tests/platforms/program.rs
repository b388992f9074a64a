// One program through every kind of macro the crate exports and the runtime's
// `select!`, built by the toolchain matrix and by the oldest supported rustc:
// it prints one line that only the expanded code can produce, and has one test.

mod branches {
    velkan::select_priv_declare_output_enum!([first second]);
}

async fn answer(out: branches::Out<u32, u32>) -> u32 {
    match out {
        branches::Out::_0(value) | branches::Out::_1(value) => value,
        branches::Out::Disabled => 0,
    }
}

#[velkan::main]
async fn main() {
    let mask: branches::Mask = 0b10;
    let velkan::select_priv_clean_pattern!((ref a, mut b)) = &(40, 2);
    // A branch whose value misses its pattern, then the one that answers.
    let total = velkan::select! {
        Some(value) = async { None::<u32> } => value,
        value = answer(branches::Out::_1(*a + *b)) => value,
    };
    println!("velkan-macros: {} {} {:?}", total, mask, velkan::runtime::recorded_calls());
}

#[velkan::test]
async fn the_answer() {
    assert_eq!(answer(branches::Out::_0(42)).await, 42);
}
