//@ stdout: 8
// `path` fragments stand for a path wherever the grammar expects one: the
// path of an attribute with arguments or a value, the trait of a qualified
// path, the module of a `pub(in ...)` visibility.

macro_rules! path_pieces {
    ($attr:path, $doc:path, $tr:path, $module:path) => {
        #[velkan::main(flavor = "current_thread")]
        #[$attr(unused_variables)]
        #[$doc = "documented"]
        pub(in $module) async fn eight(x: <u8 as $tr>::Output) -> <u8 as $tr>::Output {
            let unused = 0;
            x + 1
        }
    };
}
path_pieces!(allow, doc, std::ops::Add<u8>, crate);

fn main() {
    println!("{}", eight(7));
}
