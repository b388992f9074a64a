//@ mode: fail
//@ error: 7:1-7:8: second test attribute is supplied, consider removing or changing the order of your test attributes
//@ error: 12:5-12:34: second test attribute is supplied, consider removing or changing the order of your test attributes
// Under `test`, any test attribute left on the function is a second one.

#[velkan::test]
#[test]
async fn outer() {}

#[velkan::test(flavor = "bogus")]
async fn inner() {
    #![::core::prelude::v1::test]
}

fn main() {}
