//@ features: crossing-check
//@ stdout: 1 + 2 = 3 at line 46, column 84
//@ stdout: a :: b >>= c ..= d, x ::< T >:: f, && mut 'a
//@ stdout: r#type 7 -5 -2.5 "🦀" b'\n' c"c" 'x'
//@ stdout: r##"raw "#"##
//@ stdout: [1, 2, 3] Some(8) [4, 4] 13 doc=" documented"
//@ stdout: nested 3 invisible 11
// A whole program crosses to the core and back with every tree rebuilt from
// the core's records (nothing reused by origin), then rustc compiles it:
// identifiers (raw ones too), punctuation with its spacing (which
// `stringify!` shows), literals exactly as written (also negative ones made
// by a declarative macro), every delimiter including invisible groups, and
// spans (which `line!`/`column!` show).
//
// Two differences from the program without the crossing belong to rustc's
// interface, not to the crossing: a rebuilt `::` before an identifier prints
// with blanks (rustc's hidden joint spacing has no name in the interface),
// and a rebuilt invisible group does not keep `3 + 4` together in `$e * 2`.
// Unchanged trees go back by origin, as clones, and keep both.

velkan::__crossing_roundtrip! { emit

/// documented
struct Documented;

macro_rules! literal_through {
    ($l:literal) => { velkan::__crossing_roundtrip!(emit $l) };
}

macro_rules! expr_through {
    ($e:expr) => { velkan::__crossing_roundtrip!(emit $e * 2) };
}

fn add<'a, T: Copy + std::ops::Add<Output = T>>(a: &'a T, b: &'a T) -> T {
    *a + *b
}

fn doc_of() -> &'static str {
    " documented"
}

fn main() {
    let _ = Documented;
    let r#type = 7u8;
    let (one, two) = (1, 2);
    println!("{one} + {two} = {} at line {}, column {}", add(&one, &two), line!(), column!());
    println!("{}, {}, {}", stringify!(a::b >>= c..=d), stringify!(x::<T>::f), stringify!(&&mut 'a));
    println!(
        "{} {} {} {} {:?} {} {} {}",
        stringify!(r#type),
        r#type,
        literal_through!(-5),
        literal_through!(-2.5),
        "\u{1f980}",
        stringify!(b'\n'),
        stringify!(c"c"),
        stringify!('x'),
    );
    println!("{}", stringify!(r##"raw "#"##));
    let v: Vec<i32> = vec![1, 2, 3];
    let mut total = 0;
    for x in &v[..] {
        total += x;
    }
    let nested = { let t = { total }; ((t + 2) * 1, [4; 2]) };
    println!("{v:?} {:?} {:?} {} doc={:?}", Some(nested.0), nested.1, 0x0d, doc_of());
    println!("nested {} invisible {}", add(&((1)), &(2)), expr_through!(3 + 4));
}

}
