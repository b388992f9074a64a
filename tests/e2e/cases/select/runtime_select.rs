//@ edition: 2021 2024
//@ stdout: first ready wins: 1
//@ stdout: ref and mut: hello 6
//@ stdout: disabled: 9
//@ stdout: else: none
// The runtime's `select!` over the two support macros: of two ready
// branches the first wins, `ref`/`mut` patterns bind as written, a value
// that does not match disables its branch, and `else` runs when every
// branch is disabled.

use velkan::task::after;

fn main() {
    velkan::block_on(async {
        let won = velkan::select! {
            a = after(0, 1) => a,
            b = after(0, 2) => b,
        };
        println!("first ready wins: {won}");

        let text = velkan::select! {
            ref s = after(2, String::from("hello")) => s.clone(),
            mut n = after(5, 5) => { n += 1; n.to_string() }
        };
        let count = velkan::select! {
            mut n = after(5, 5) => { n += 1; n }
            ref s = after(9, String::from("late")) => s.len(),
        };
        println!("ref and mut: {text} {count}");

        let value = velkan::select! {
            Some(v) = after(0, None::<i32>) => v,
            Some(v) = after(3, Some(9)) => v,
        };
        println!("disabled: {value}");

        let fallback = velkan::select! {
            Some(v) = after(1, None::<i32>) => v.to_string(),
            Ok(v) = after(0, Err::<i32, ()>(())) => v.to_string(),
            else => "none".to_string(),
        };
        println!("else: {fallback}");
    });
}
