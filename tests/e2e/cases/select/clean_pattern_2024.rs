//@ edition: 2024
//@ stdout: tuple 1 two
//@ stdout: paren two
//@ stdout: struct 3 p
//@ stdout: slice 1 3
//@ stdout: at 2
//@ stdout: or-pattern unchanged
// The cleaned pattern, used directly: matched against a reference, where
// edition 2024 rejects `ref` and `mut` under the implicit borrow.

struct Point {
    x: i32,
    label: String,
    #[allow(dead_code)]
    weight: u8,
}

fn main() {
    let pair = (1, String::from("two"));
    let velkan::select_priv_clean_pattern!((ref a, mut b)) = &pair;
    let (a, b): (&i32, &String) = (a, b);
    println!("tuple {a} {b}");

    #[allow(unused_parens)]
    let velkan::select_priv_clean_pattern!((ref mut only)) = &pair.1;
    let only: &String = only;
    println!("paren {only}");

    let point = Some(Point { x: 3, label: "p".into(), weight: 0 });
    match &point {
        velkan::select_priv_clean_pattern!(Some(Point { ref x, #[allow(unused_mut)] mut label, .. })) => {
            let (x, label): (&i32, &String) = (x, label);
            println!("struct {x} {label}");
        }
        None => {}
    }

    let items = [1, 2, 3];
    let velkan::select_priv_clean_pattern!([ref mut first, .., mut last]) = &items;
    let (first, last): (&i32, &i32) = (first, last);
    println!("slice {first} {last}");

    if let velkan::select_priv_clean_pattern!(Some(ref mut n @ 1..=5)) = &Some(2) {
        let n: &i32 = n;
        println!("at {n}");
    }

    // Not one pattern in the single form: handed back as written.
    match 2 {
        velkan::select_priv_clean_pattern!(1 | 2) => println!("or-pattern unchanged"),
        _ => println!("other"),
    }
}
