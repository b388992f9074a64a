//@ mode: fail
//@ flags: --test
//@ error: 9:1-9:8: second test attribute is supplied, consider removing or changing the order of your test attributes
//@ error: 14:5-14:34: second test attribute is supplied, consider removing or changing the order of your test attributes
// Under `test`, any test attribute left on the function is a second one;
// compiled as tests, nothing else is reported.

#[velkan::test]
#[test]
async fn outer() {}

#[velkan::test(flavor = "bogus")]
async fn inner() {
    #![::core::prelude::v1::test]
}

fn main() {}
