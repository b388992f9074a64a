//@ edition: 2021 2024
//@ stdout: 1 2 3 4 5 6 7
// Functions put together by declarative macros reach the attribute with
// their fragments wrapped in invisible groups: a `block` body, a `ty` return
// type, a whole `item`, a `vis`, `meta` and `expr` fragments in attributes,
// `pat` and `ty` parameters, a `literal` ABI, `lifetime`s in the generics and
// in a reference, `ty` and `path` in a where-clause, a `literal` array length.
// Each reads as the function it stands for.

macro_rules! block_body {
    ($name:ident $body:block) => {
        #[velkan::main(flavor = "current_thread")]
        async fn $name() -> u8 $body
    };
}
block_body!(one { 1 });

macro_rules! typed {
    ($name:ident, $ret:ty, $e:expr) => {
        #[velkan::main(flavor = "current_thread")]
        async fn $name() -> $ret { $e }
    };
}
typed!(two, u8, 2);

macro_rules! whole {
    ($i:item) => {
        #[velkan::main(flavor = "current_thread")]
        $i
    };
}
whole!(async fn three() -> u8 { 3 });

macro_rules! vis {
    ($v:vis, $name:ident) => {
        #[velkan::main(flavor = "current_thread")]
        $v async fn $name() -> u8 { 4 }
    };
}
vis!(pub, four);

macro_rules! attributed {
    ($m:meta, $doc:expr, $p:pat, $t:ty, $body:block) => {
        #[velkan::main(flavor = "current_thread")]
        #[$m]
        #[doc = $doc]
        async fn five($p: $t) -> u8 $body
    };
}
attributed!(allow(unused_variables), "documented", (a, b), (u8, u8), { let unused = 0; a + b });

macro_rules! test_body {
    ($body:block) => {
        #[velkan::test]
        async fn from_block() $body
    };
}
test_body!({ assert_eq!(async { 6 }.await, 6) });

macro_rules! head_pieces {
    ($abi:literal, $l:lifetime, $t:ty, $b:path, $n:literal) => {
        #[velkan::main(flavor = "current_thread")]
        async extern $abi fn seven<$l, T>(x: &$l T, _: [u8; $n]) -> $t
        where
            T: $b + Into<$t>,
            $t: Copy,
        {
            x.clone().into()
        }
    };
}
head_pieces!("Rust", 'a, u8, Clone, 2);

fn main() {
    println!("{} {} {} {} {} 6 {}", one(), two(), three(), four(), five((2, 3)), seven(&7u8, [0; 2]));
}
