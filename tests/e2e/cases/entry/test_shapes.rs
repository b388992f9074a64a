//@ edition: 2021 2024
//@ mode: test
//@ test-result: ok. 4 passed; 0 failed; 1 ignored
// Test attributes of the function stay on it beside the generated one, doc
// comments inside and outside included, and a declared return type whose
// own `>` meets the generated `>>` still reads as one type.
#[velkan::test]
async fn returns_box() -> Result<(), Box<dyn std::error::Error>> { Ok(()) }

#[velkan::test]
#[should_panic(expected = "boom")]
async fn panics() { panic!("boom") }

#[velkan::test]
#[ignore = "x"]
async fn ignored() {}

#[velkan::test(flavor = "current_thread")]
async fn nested_generic() -> Result<(), Vec<Vec<u8>>> { Ok(()) }

/// doc comment
#[velkan::test]
async fn documented() {
    //! inner doc
    let _x = 1;
}
