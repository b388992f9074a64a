//@ stdout: 1 u8 7 disabled
// One branch: `Mask` is `u8`, and `Out` and `Mask`, declared `pub(super)`,
// are usable from the parent of the module that declares them.

mod outer {
    mod inner {
        velkan::select_priv_declare_output_enum!([only]);
    }

    fn describe(out: inner::Out<u32>) -> String {
        match out {
            inner::Out::_0(value) => value.to_string(),
            inner::Out::Disabled => "disabled".to_string(),
        }
    }

    pub fn check() -> String {
        let mask: inner::Mask = 1;
        let narrow: u8 = mask;
        format!("{} u8 {} {}", narrow, describe(inner::Out::_0(7)), describe(inner::Out::Disabled))
    }
}

fn main() {
    println!("{}", outer::check());
}
