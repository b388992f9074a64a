//! Procedural macros of the `velkan` asynchronous runtime.
//!
//! This crate is the compiler's door to a C++ core, which holds the macro
//! table and does all the work. Each export below is one row of that table,
//! in its order; it hands its token streams across and returns what the core
//! gives back.
//!
//! The runtime re-exports one variant of each entry attribute as
//! `velkan::main` and `velkan::test`, depending on its features; the two
//! `select_priv_*` macros are implementation details of its `select!`.

extern crate proc_macro;

mod crossing;
#[cfg(feature = "crossing-check")]
mod crossing_check;
mod ffi;

use proc_macro::TokenStream;

use crate::crossing::Expansion;

/// An attribute row: the item comes back with the error after it when the
/// crossing itself fails.
fn attribute(name: &str, arguments: TokenStream, item: TokenStream) -> TokenStream {
    match crossing::expand(name, Some(arguments), item.clone()) {
        Expansion::Tokens(tokens) => tokens,
        Expansion::Aborted(message) => panic!("{}", message),
        Expansion::Failed(message) => {
            let mut out = item;
            out.extend(crossing::compile_error(&format!("velkan-macros internal error: {message}")));
            out
        }
    }
}

fn function_like(name: &str, input: TokenStream) -> TokenStream {
    match crossing::expand(name, None, input) {
        Expansion::Tokens(tokens) => tokens,
        Expansion::Aborted(message) => panic!("{}", message),
        Expansion::Failed(message) => crossing::compile_error(&format!("velkan-macros internal error: {message}")),
    }
}

/// Runs an `async fn` on a runtime with the multi-thread scheduler available.
#[proc_macro_attribute]
pub fn main(arguments: TokenStream, item: TokenStream) -> TokenStream {
    attribute("main", arguments, item)
}

/// `main` for runtime builds without the multi-thread scheduler.
#[proc_macro_attribute]
pub fn main_rt(arguments: TokenStream, item: TokenStream) -> TokenStream {
    attribute("main_rt", arguments, item)
}

/// Runs an `async fn` test on a runtime with the multi-thread scheduler available.
#[proc_macro_attribute]
pub fn test(arguments: TokenStream, item: TokenStream) -> TokenStream {
    attribute("test", arguments, item)
}

/// `test` for runtime builds without the multi-thread scheduler.
#[proc_macro_attribute]
pub fn test_rt(arguments: TokenStream, item: TokenStream) -> TokenStream {
    attribute("test_rt", arguments, item)
}

/// `main` for runtime builds with neither `rt` nor `rt-multi-thread`: an error.
#[proc_macro_attribute]
pub fn main_fail(arguments: TokenStream, item: TokenStream) -> TokenStream {
    attribute("main_fail", arguments, item)
}

/// `test` for runtime builds with neither `rt` nor `rt-multi-thread`: an error.
#[proc_macro_attribute]
pub fn test_fail(arguments: TokenStream, item: TokenStream) -> TokenStream {
    attribute("test_fail", arguments, item)
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    function_like("select_priv_declare_output_enum", input)
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    function_like("select_priv_clean_pattern", input)
}

/// Sends its input through the core and back with every tree rebuilt, and
/// checks that nothing changed; for the end-to-end tests.
#[cfg(feature = "crossing-check")]
#[doc(hidden)]
#[proc_macro]
pub fn __crossing_roundtrip(input: TokenStream) -> TokenStream {
    crossing_check::roundtrip(input)
}

#[cfg(test)]
mod tests {
    use crate::ffi;

    /// The exports of this file in order, read from its source: a macro
    /// function follows its `#[proc_macro…]` attribute (hidden test exports,
    /// whose names start with `__`, aside).
    fn exports() -> Vec<(String, i32)> {
        let source = include_str!("lib.rs");
        let mut exports = Vec::new();
        let mut kind = None;
        for line in source.lines().map(str::trim) {
            if line == "#[proc_macro_attribute]" {
                kind = Some(ffi::ATTRIBUTE);
            } else if line == "#[proc_macro]" {
                kind = Some(ffi::FUNCTION_LIKE);
            } else if let Some(rest) = line.strip_prefix("pub fn ") {
                let name = rest.split('(').next().unwrap_or_default();
                if let Some(kind) = kind.take() {
                    if !name.starts_with("__") {
                        exports.push((name.to_string(), kind));
                    }
                }
            }
        }
        exports
    }

    fn table() -> Vec<(String, i32)> {
        // SAFETY: the core's table is static; names stay valid.
        unsafe {
            (0..ffi::velkan_macro_count())
                .map(|i| {
                    let (mut name, mut len, mut kind) = (std::ptr::null(), 0, -1);
                    assert_eq!(ffi::velkan_macro_entry(i, &mut name, &mut len, &mut kind), 0);
                    let name = std::str::from_utf8(std::slice::from_raw_parts(name, len)).unwrap();
                    (name.to_string(), kind)
                })
                .collect()
        }
    }

    #[test]
    fn exports_match_the_core_table_in_order() {
        let table = table();
        assert_eq!(table.len(), 8);
        assert_eq!(exports(), table);
    }

    #[test]
    fn forwarding_names_match_the_exports() {
        // Each export forwards under its own name.
        let source = include_str!("lib.rs");
        for (name, _) in exports() {
            let call = format!("(\"{name}\", ");
            assert!(source.contains(&call), "`{name}` does not forward under its own name");
        }
    }
}
