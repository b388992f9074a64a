//@ mode: fail
//@ error: 11:16: [E0433]
// A default build exports the eight macros of the table and nothing else:
// the hidden crossing check needs the `crossing-check` feature.

#[allow(unused_imports)]
use velkan_macros::{
    main, main_fail, main_rt, select_priv_clean_pattern, select_priv_declare_output_enum, test, test_fail, test_rt,
};

velkan_macros::__crossing_roundtrip! { emit }

fn main() {}
