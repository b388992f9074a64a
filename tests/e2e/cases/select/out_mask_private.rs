//@ mode: fail
//@ error: 12:30: type alias `Mask` is private
// `pub(super)` reaches the parent module and no further.

mod outer {
    pub mod inner {
        velkan::select_priv_declare_output_enum!({ a b });
    }
}

fn main() {
    let _mask: outer::inner::Mask = 0;
}
