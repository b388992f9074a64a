//@ edition: 2021 2024
//@ stdout: done
// Heads of every shape keep everything but `async` and still compile:
// methods taking `self` in its forms, generics with bounds and a
// where-clause, lifetimes, `impl Trait` parameters, `unsafe`, a `!` return
// type, a rooted `crate` path; and bodies whose last statement is a macro
// call, a block, an `if`, a closure call, an item, or lone semicolons.
#![allow(dead_code, redundant_semicolons, unused_braces)]
struct S(u8);

impl S {
    #[velkan::main(flavor = "current_thread")]
    async fn get(&self) -> u8 {
        self.0
    }
    #[velkan::main(flavor = "current_thread")]
    pub(crate) async fn take(self, extra: u8) -> u8 {
        self.0 + extra
    }
}

#[velkan::main(flavor = "current_thread")]
async fn generic<T: Default + Send>() -> T where T: Clone {
    T::default()
}

#[velkan::main(flavor = "current_thread")]
async unsafe fn unsafe_one() -> u8 { 1 }

#[velkan::main(flavor = "current_thread")]
async fn macro_tail() -> String { format!("{}", 1) }

#[velkan::main(flavor = "current_thread")]
async fn items_only() {
    fn inner() {}
    inner()
}

#[velkan::main(flavor = "current_thread")]
async fn semis() {;;}

#[velkan::main(flavor = "current_thread")]
async fn let_else(x: Option<u8>) -> u8 {
    let Some(v) = x else { return 0 };
    v
}

#[velkan::main(flavor = "current_thread")]
async fn lifetimes<'a>(x: &'a str) -> &'a str { x }

#[velkan::main(flavor = "current_thread")]
async fn never_returns() -> ! { std::process::exit(0) }

#[velkan::main(flavor = "current_thread", crate = "::velkan")]
async fn rooted() -> u8 { 2 }

#[velkan::main(flavor = "current_thread")]
async fn nested_await() -> u8 { async { 3 }.await }

#[velkan::main(flavor = "current_thread")]
async fn closure_tail() -> u8 { (|| 4)() }

#[velkan::main(flavor = "current_thread")]
async fn block_tail() -> u8 { { 5 } }

#[velkan::main(flavor = "current_thread")]
async fn if_tail(b: bool) -> u8 { if b { 6 } else { 7 } }

#[velkan::main(flavor = "current_thread")]
async fn impl_arg(x: impl Into<u8> + Send) -> u8 { x.into() }

#[velkan::main(flavor = "current_thread")]
async fn main() {
    assert_eq!(S(1).get(), 1);
    assert_eq!(S(1).take(2), 3);
    assert_eq!(generic::<u8>(), 0);
    assert_eq!(unsafe { unsafe_one() }, 1);
    assert_eq!(macro_tail(), "1");
    items_only();
    semis();
    assert_eq!(let_else(Some(9)), 9);
    assert_eq!(lifetimes("x"), "x");
    assert_eq!(rooted(), 2);
    assert_eq!(closure_tail(), 4);
    assert_eq!(block_tail(), 5);
    assert_eq!(if_tail(false), 7);
    assert_eq!(impl_arg(8u8), 8);
    println!("done");
}
