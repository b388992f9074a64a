//@ mode: fail
//@ error: 7:50: macro expansion ignores `y` and any tokens following
// Tokens after the pattern: the input comes back unchanged, every token at
// its own place, and rustc reports the leftover where it stands.

fn main() {
    let velkan::select_priv_clean_pattern!(ref x y) = 1;
}
