//@ stdout: u64 8 last
// 64 branches: `Mask` is `u64` and `Out` has 64 variants and `Disabled`,
// all usable from the parent of the module that declares them.

mod outer {
    mod inner {
        velkan::select_priv_declare_output_enum!((b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 b10 b11 b12 b13 b14 b15 b16 b17 b18 b19 b20 b21 b22 b23 b24 b25 b26 b27 b28 b29 b30 b31 b32 b33 b34 b35 b36 b37 b38 b39 b40 b41 b42 b43 b44 b45 b46 b47 b48 b49 b50 b51 b52 b53 b54 b55 b56 b57 b58 b59 b60 b61 b62 b63));
    }

    type Out = inner::Out<u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, u8, &'static str>;

    pub fn check() -> String {
        let mask: inner::Mask = u64::MAX;
        let width: u64 = mask;
        let last = match Out::_63("last") {
            Out::_0(_) => "first",
            Out::_63(text) => text,
            Out::Disabled => "disabled",
            _ => "other",
        };
        format!("u64 {} {last}", std::mem::size_of_val(&width))
    }
}

fn main() {
    println!("{}", outer::check());
}
