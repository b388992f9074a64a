//@ features: crossing-check
//@ mode: fail
//@ error: 15:20-15:26: mismatched types
//@ error: 19:5-21:6: error over the input
//@ error: 25:28-25:47: error over the input
// Rebuilt tokens keep their spans: rustc places a type error at the literal,
// and the core's compile errors run from the first token to the last, across
// lines and through a declarative macro.

macro_rules! error_over {
    ($($t:tt)*) => { velkan::__crossing_roundtrip!(error $($t)*); };
}

velkan::__crossing_roundtrip! { emit
    const N: u32 = "text";
}

velkan::__crossing_roundtrip! { error
    fn spanned() {
        body();
    }
}

fn main() {
    let _ = N; error_over!(first (middle) last);
}
