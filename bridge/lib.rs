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
//!
//! # What a runtime provides
//!
//! The expansions name items of the runtime crate by path, so a crate that
//! re-exports these macros must have each item below, where the table says
//! and with the types it gives. The paths start at the runtime's root:
//! `velkan` by default, or the path given as `crate = "..."` (see
//! [`main`]). The types `Runtime`, `LocalRuntime` and `LocalOptions` are
//! never named by an expansion; any names serve.
//!
//! | Item | Used as | Types the expansion needs |
//! |---|---|---|
//! | `main`, `test` | `#[velkan::main]`, `#[velkan::test]` | one variant of each, re-exported by the features (below) |
//! | `pin` | `velkan::pin!(body);` in every test | a macro that takes one local's name and rebinds it to a `Pin<&mut F>` of the `async` block; exported at the crate root (`#[macro_export]`) |
//! | `runtime` | `velkan::runtime::...` | a module |
//! | `runtime::Builder` | `velkan::runtime::Builder::new_current_thread()` | a type |
//! | `runtime::Builder::new_multi_thread` | `Builder::new_multi_thread()` for the `multi_thread` flavor | `fn() -> Builder`; only `main` and `test` name it |
//! | `runtime::Builder::new_current_thread` | `Builder::new_current_thread()` for `current_thread` and `local` | `fn() -> Builder` |
//! | `runtime::Builder::worker_threads` | `.worker_threads(4usize)` | a method on the builder: `fn(&mut self, usize) -> &mut Builder` |
//! | `runtime::Builder::start_paused` | `.start_paused(true)` | `fn(&mut self, bool) -> &mut Builder` |
//! | `runtime::Builder::unhandled_panic` | `.unhandled_panic(velkan::runtime::UnhandledPanic::Ignore)` | `fn(&mut self, UnhandledPanic) -> &mut Builder` |
//! | `runtime::UnhandledPanic` | the argument of `unhandled_panic` | a type |
//! | `runtime::UnhandledPanic::Ignore`, `runtime::UnhandledPanic::ShutdownRuntime` | `unhandled_panic = "ignore"`, `"shutdown_runtime"` | values of `UnhandledPanic` (variants or associated constants) |
//! | `runtime::Builder::enable_all` | `.enable_all()`, always | `fn(&mut self) -> &mut Builder` |
//! | `runtime::Builder::build` | `.build().expect("Failed building the Runtime")` for `multi_thread` and `current_thread` | `fn(&mut self) -> Result<Runtime, E>` with `E: Debug` |
//! | `runtime::Builder::build_local` | `.build_local(Default::default()).expect("Failed building the Runtime")` for `local` | `fn(&mut self, LocalOptions) -> Result<LocalRuntime, E>` with `LocalOptions: Default` and `E: Debug` |
//! | `runtime::LocalOptions` | `Default::default()` | a type that implements `Default` |
//! | `runtime::Runtime`, `runtime::LocalRuntime` | what `build` and `build_local` give | types |
//! | `runtime::Runtime::block_on`, `runtime::LocalRuntime::block_on` | `.block_on(body)` | `fn(&self, F) -> F::Output` for `F: Future`: `main` passes the `async` block itself, `test` a `Pin<&mut dyn Future<Output = T>>`; the output is what the function returns |
//! | `select_priv_declare_output_enum`, `select_priv_clean_pattern` | `$crate::select_priv_...!` in the runtime's `select!` | this crate's macros, re-exported `#[doc(hidden)]` |
//!
//! A method may take `self` in another way (by value, `&self`) as long as
//! the chain `Builder::new_...().option(...).enable_all().build()` compiles
//! on the temporary builder. Beyond the runtime, the expansions name only
//! `::core` paths (`::core::prelude::v1::test`, `::core::pin::Pin`,
//! `::core::future::Future`, `::core::compile_error`) and, unqualified,
//! `Default::default`, `panic!` and `compile_error!`, which the prelude
//! gives, and `expect` on the `Result`.
//!
//! ## Features
//!
//! A runtime has the features `rt` and `rt-multi-thread` and re-exports:
//!
//! ```ignore
//! #[cfg(feature = "rt-multi-thread")]
//! pub use velkan_macros::{main, test};
//!
//! #[cfg(all(feature = "rt", not(feature = "rt-multi-thread")))]
//! pub use velkan_macros::{main_rt as main, test_rt as test};
//!
//! #[cfg(not(any(feature = "rt", feature = "rt-multi-thread")))]
//! pub use velkan_macros::{main_fail as main, test_fail as test};
//!
//! #[doc(hidden)]
//! pub use velkan_macros::{select_priv_clean_pattern, select_priv_declare_output_enum};
//! ```
//!
//! With `rt-multi-thread`, [`main`] and [`test`] accept every flavor. With
//! `rt` alone, [`main_rt`] and [`test_rt`] refuse `multi_thread`, so the
//! runtime may leave `Builder::new_multi_thread` out of such builds. With
//! neither, [`main_fail`] and [`test_fail`] only report the missing feature,
//! and the `runtime` module may be left out.
//!
//! ## `select!`
//!
//! The runtime writes `select!` itself; the two helpers do two steps of it,
//! and name nothing in the runtime:
//!
//! - `$crate::select_priv_declare_output_enum!((a b c))`, with one group that
//!   holds one token tree per branch (at most 64), declares
//!   `pub(super) enum Out<_0, _1, _2> { _0(_0), _1(_1), _2(_2), Disabled, }`
//!   and `pub(super) type Mask = u8;`, the narrowest of `u8`, `u16`, `u32`
//!   and `u64` with one bit per branch. The items are `pub(super)`, so the
//!   invocation stands in a module of its own inside the expansion
//!   (`mod util { $crate::select_priv_declare_output_enum!(...); }`) and the
//!   code beside it names `util::Out` and `util::Mask`. Input that is not one
//!   group, or more than 64 trees in it, makes the macro panic with
//!   "unexpected macro input" or "up to 64 branches supported".
//! - `$crate::select_priv_clean_pattern!(pattern)`, in a pattern's place,
//!   gives the pattern without `ref` and `mut` (and without `mut` after `&`),
//!   to test a branch's output through a reference (`match &value { ... }`)
//!   before the original pattern binds it by value. Input that is not one
//!   pattern comes back unchanged.
//!
//! Polling the branches, the futures' types and the `else` branch are the
//! runtime's own.
//!
//! ## A runtime under another name
//!
//! A program that knows the runtime under another name (a renamed
//! dependency, or a crate that re-exports the runtime) passes its path:
//! `#[velkan1::main(crate = "velkan1")]`; every path above then starts there
//! (`velkan1::runtime::Builder`, `velkan1::pin!`).
//!
//! ## The `velkan_unstable` cfg
//!
//! The `local` flavor is compiled only under `--cfg velkan_unstable`: the
//! expansion tests that name in its own `#[cfg]` guards. A program that uses
//! it declares the name to rustc's cfg check, or every build with the cfg
//! warns "unexpected `cfg` condition name: `velkan_unstable`" (rustc 1.80
//! and later); see [`main`].

extern crate proc_macro;

mod crossing;
#[cfg(feature = "crossing-check")]
mod crossing_check;
mod ffi;

use proc_macro::TokenStream;

use crate::crossing::Expansion;

/// Runs row `name` of the core's table: attributes pass their arguments,
/// function-like macros `None`. Every export is one call of this function, so
/// the crossing is compiled once. When the crossing itself fails, an
/// attribute's item comes back with the error after it.
fn expand(name: &str, arguments: Option<TokenStream>, item: TokenStream) -> TokenStream {
    let kept = match arguments {
        Some(_) => item.clone(),
        None => TokenStream::new(),
    };
    match crossing::expand(name, arguments, item) {
        Expansion::Tokens(tokens) => tokens,
        Expansion::Aborted(message) => panic!("{}", message),
        Expansion::Failed(message) => {
            let mut text = String::from("velkan-macros internal error: ");
            text.push_str(&message);
            crossing::error_after(kept, &text)
        }
    }
}

/// Runs an `async fn` on a `velkan` runtime: users write `#[velkan::main]`.
///
/// The attribute rewrites the function into an ordinary synchronous function
/// with the same attributes, visibility, name, generics, parameters, return
/// type and where-clause, only without `async`. Its body becomes an `async`
/// block, and the new body builds a runtime through
/// `velkan::runtime::Builder`, configured from the attribute's arguments, and
/// returns what blocking on that block yields: the program's `main` may return
/// `()`, a `Result` or anything else `main` can return. The attribute usually
/// stands on `main`, which then takes no parameters, but it may stand on any
/// `async fn`; every call of such a function builds its own runtime and blocks
/// on the body.
///
/// The runtime chooses which export its users reach as `velkan::main`: this
/// one when it is built with its `rt-multi-thread` feature, [`main_rt`] with
/// `rt` alone, and [`main_fail`], which only reports the missing feature, with
/// neither.
///
/// # Options
///
/// Options are written `name = literal` and separated by commas; a trailing
/// comma is allowed. Option names are matched regardless of case
/// (`Flavor = "local"` works), values exactly.
///
/// | Option | Values | Default |
/// |---|---|---|
/// | `flavor` | `"multi_thread"`, `"current_thread"` or `"local"` | `"multi_thread"` |
/// | `worker_threads` | an integer of at least 1; only with `multi_thread` | the builder's own |
/// | `start_paused` | `true` or `false`; not with `multi_thread` | the builder's own |
/// | `unhandled_panic` | `"ignore"` or `"shutdown_runtime"`; not with `multi_thread` | the builder's own |
/// | `crate` | the path of the runtime, as a string: `"velkan1"`, `"::deps::velkan"` | `velkan` |
///
/// An option left out is not passed to the builder at all. `crate` is for a
/// program that knows the runtime under another name (a renamed dependency,
/// or a crate that re-exports it).
///
/// # Flavors
///
/// - `multi_thread`: `Builder::new_multi_thread()`, a runtime with a pool of
///   worker threads. It needs the runtime built with `rt-multi-thread`; under
///   [`main_rt`] both naming it and leaving the flavor to its default are
///   compile errors.
/// - `current_thread`: `Builder::new_current_thread()`, everything on the
///   thread that calls the function. It needs `rt`.
/// - `local`: `Builder::new_current_thread()` built with
///   `build_local(Default::default())`, a runtime that may also run tasks that
///   are not `Send`. It needs `rt` and an unstable opt-in: the program must be
///   compiled with `--cfg velkan_unstable` (for example
///   `RUSTFLAGS="--cfg velkan_unstable" cargo build`); without it the
///   attribute's expansion is a compile error that says so, the only error
///   of the build.
///
///   The expansion tests `velkan_unstable` in `#[cfg]` guards, which rustc
///   (1.80 and later) checks against the cfg names it knows. Declare the name
///   in the program's Cargo.toml, or every build with the cfg warns
///   "unexpected `cfg` condition name: `velkan_unstable`" at the attribute
///   (with advice to update this crate, which does not help):
///
///   ```toml
///   [lints.rust]
///   unexpected_cfgs = { level = "warn", check-cfg = ['cfg(velkan_unstable)'] }
///   ```
///
///   Cargo reads `[lints]` from 1.74 on and `check-cfg` in it from 1.80 on;
///   older toolchains do not check cfg names, and warn only that the key is
///   unused. Silencing `unexpected_cfgs` on the function instead would also
///   hide mistakes in the cfgs of its own body.
///
/// # Examples
///
/// ```ignore
/// #[velkan::main]
/// async fn main() {
///     println!("on the multi-thread runtime");
/// }
/// ```
///
/// ```ignore
/// #[velkan::main(flavor = "multi_thread", worker_threads = 4)]
/// async fn main() -> Result<(), Box<dyn std::error::Error>> {
///     serve().await?;
///     Ok(())
/// }
/// ```
///
/// ```ignore
/// #[velkan::main(flavor = "current_thread", start_paused = true, unhandled_panic = "shutdown_runtime")]
/// async fn main() {}
/// ```
///
/// ```ignore
/// // Compiled with `--cfg velkan_unstable`.
/// #[velkan::main(flavor = "local")]
/// async fn main() {}
/// ```
///
/// ```ignore
/// // With `velkan1 = { package = "velkan", ... }` in Cargo.toml.
/// #[velkan1::main(crate = "velkan1")]
/// async fn main() {}
/// ```
///
/// # Expansion
///
/// `#[velkan::main(worker_threads = 4)] async fn main() { run().await; }`
/// becomes (lint attributes left out):
///
/// ```ignore
/// fn main() {
///     let body = async { run().await; };
///     #[cfg(all())]
///     {
///         return velkan::runtime::Builder::new_multi_thread()
///             .worker_threads(4usize)
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
///     #[cfg(not(all()))]
///     {
///         panic!("fell through checks")
///     }
/// }
/// ```
///
/// The option calls always come in the order `worker_threads`,
/// `start_paused`, `unhandled_panic`. With `local` the constructor is
/// `new_current_thread()`, the build step `build_local(Default::default())`,
/// and both guards test `velkan_unstable`, next to a
/// `#[cfg(not(velkan_unstable))] compile_error!(...)`. Inner attributes at the
/// start of the body (`#![allow(...)]`) move in front of the function. Tokens
/// that build and run the runtime carry the spans of the body's last
/// statement, so a type mismatch in the result is reported there.
///
/// # Errors
///
/// Mistakes in the arguments or the function are compile errors at the
/// offending tokens: a function without `async`, an unknown option (with the
/// list of known ones), a flavor written as a bare word, an option without a
/// value, a value that is not a literal or not of the option's type, an option
/// given twice, `worker_threads = 0`, an option the flavor does not support,
/// and a `main` with parameters. Only the first mistake is reported, and the
/// function is still emitted, built with `flavor = "current_thread"` and no
/// other option, so the program keeps its `main` and the function's callers
/// still find it: after any other mistake rustc reports nothing more.
///
/// One mistake is followed by an error of rustc's own: the emitted `main`
/// keeps its parameters, so in a program `async fn main(x: u8)` gives "the
/// main function cannot accept arguments" at the name and then rustc's E0580
/// "`main` function has wrong type" at `fn`. An item that is no function
/// comes back unchanged beside the error, so whatever rustc says of that
/// item follows too.
///
/// [`main_fail`] is different: it removes the item. When that was the
/// program's `main`, rustc adds E0601 "`main` function not found in crate"
/// after the missing-feature error, and any use of a removed function is an
/// error of its own.
#[proc_macro_attribute]
pub fn main(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand("main", Some(arguments), item)
}

/// [`main`] for runtime builds without the multi-thread scheduler: users
/// reach it as `#[velkan::main]` when the runtime has `rt` but not
/// `rt-multi-thread`. It takes the same options, but the `multi_thread`
/// flavor, named or taken by default, is a compile error, so a function under
/// it names `flavor = "current_thread"` or `flavor = "local"`.
///
/// ```ignore
/// #[velkan::main(flavor = "current_thread")]
/// async fn main() {}
/// ```
#[proc_macro_attribute]
pub fn main_rt(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand("main_rt", Some(arguments), item)
}

/// Runs an `async fn` as a test on a `velkan` runtime: users write
/// `#[velkan::test]`.
///
/// The function becomes an ordinary synchronous test function: the attribute
/// adds `#[::core::prelude::v1::test]` after the function's own attributes, so
/// the function must carry no other test attribute (`#[test]` as well is an
/// error). As with [`main`], the body becomes an `async` block, and the new
/// body builds a runtime and returns what blocking on the block yields; a test
/// may return `()` or a `Result`, fail by panicking, and carry
/// `#[should_panic]` or `#[ignore]` after `#[velkan::test]`. Unlike `main`, a
/// test runs on the `current_thread` flavor unless told otherwise.
///
/// The runtime chooses which export its users reach as `velkan::test`: this
/// one when it is built with its `rt-multi-thread` feature, [`test_rt`] with
/// `rt` alone, and [`test_fail`], which only reports the missing feature, with
/// neither.
///
/// # Options
///
/// The options of [`main`], written and checked the same way; only the
/// default flavor differs.
///
/// | Option | Values | Default |
/// |---|---|---|
/// | `flavor` | `"current_thread"`, `"multi_thread"` or `"local"` | `"current_thread"` |
/// | `worker_threads` | an integer of at least 1; only with `multi_thread` | the builder's own |
/// | `start_paused` | `true` or `false`; not with `multi_thread` | the builder's own |
/// | `unhandled_panic` | `"ignore"` or `"shutdown_runtime"`; not with `multi_thread` | the builder's own |
/// | `crate` | the path of the runtime, as a string: `"velkan1"`, `"::deps::velkan"` | `velkan` |
///
/// # Flavors
///
/// `current_thread` needs the runtime's `rt` feature, `multi_thread` its
/// `rt-multi-thread` feature (a compile error under [`test_rt`]), and `local`
/// needs `rt` and the program compiled with `--cfg velkan_unstable`; see
/// [`main`].
///
/// # Examples
///
/// ```ignore
/// #[velkan::test]
/// async fn adds() {
///     assert_eq!(async { 1 + 1 }.await, 2);
/// }
///
/// #[velkan::test(flavor = "multi_thread", worker_threads = 2)]
/// async fn parses() -> Result<(), std::num::ParseIntError> {
///     let value: u32 = "42".parse()?;
///     assert_eq!(value, 42);
///     Ok(())
/// }
///
/// #[velkan::test(start_paused = true)]
/// #[should_panic(expected = "boom")]
/// async fn panics() {
///     panic!("boom");
/// }
/// ```
///
/// # Expansion
///
/// `#[velkan::test] async fn adds() -> Result<(), E> { check().await }`
/// becomes (lint attributes left out):
///
/// ```ignore
/// #[::core::prelude::v1::test]
/// fn adds() -> Result<(), E> {
///     let body = async { check().await };
///     velkan::pin!(body);
///     let body: ::core::pin::Pin<&mut dyn ::core::future::Future<Output = Result<(), E>>> = body;
///     #[cfg(all())]
///     {
///         return velkan::runtime::Builder::new_current_thread()
///             .enable_all()
///             .build()
///             .expect("Failed building the Runtime")
///             .block_on(body);
///     }
///     #[cfg(not(all()))]
///     {
///         panic!("fell through checks")
///     }
/// }
/// ```
///
/// The body future is pinned in place and handed to `block_on` as a pinned
/// trait object whose output is the declared return type (`()` when there is
/// none). The rest follows [`main`].
///
/// # Errors
///
/// Those of [`main`], except that `test` has no rule on the function's name
/// or parameters; instead a second test attribute on the function
/// (`#[test]`, `#[::core::prelude::v1::test]`, `#![test]` in the body) is an
/// error at that attribute. The function is still emitted, with the test
/// attribute and the `current_thread` defaults, beside the one error.
#[proc_macro_attribute]
pub fn test(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand("test", Some(arguments), item)
}

/// [`test`] for runtime builds without the multi-thread scheduler: users
/// reach it as `#[velkan::test]` when the runtime has `rt` but not
/// `rt-multi-thread`. It takes the same options and keeps the default flavor
/// `current_thread`; `flavor = "multi_thread"` is a compile error.
#[proc_macro_attribute]
pub fn test_rt(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand("test_rt", Some(arguments), item)
}

/// `main` for runtime builds with neither `rt` nor `rt-multi-thread`: an error.
///
/// Whatever its arguments, it reports `The #[velkan::main] macro requires
/// rt or rt-multi-thread.` at the attribute and removes the item, so on the
/// program's `main` rustc's E0601 "`main` function not found in crate"
/// follows, and every use of another function so marked is an error too.
#[proc_macro_attribute]
pub fn main_fail(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand("main_fail", Some(arguments), item)
}

/// `test` for runtime builds with neither `rt` nor `rt-multi-thread`: an error.
///
/// It reports `The #[velkan::test] macro requires rt or rt-multi-thread.` at
/// the attribute and removes the item, as [`main_fail`] does.
#[proc_macro_attribute]
pub fn test_fail(arguments: TokenStream, item: TokenStream) -> TokenStream {
    expand("test_fail", Some(arguments), item)
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_declare_output_enum(input: TokenStream) -> TokenStream {
    expand("select_priv_declare_output_enum", None, input)
}

/// Implementation detail of `select!`; not part of the public interface.
#[doc(hidden)]
#[proc_macro]
pub fn select_priv_clean_pattern(input: TokenStream) -> TokenStream {
    expand("select_priv_clean_pattern", None, input)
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
    fn each_export_forwards_under_its_own_name() {
        let source = include_str!("lib.rs");
        for (name, _) in exports() {
            let body = source.split(&format!("pub fn {name}(")).nth(1).expect("the export's function");
            let forwarded = body.split("(\"").nth(1).and_then(|rest| rest.split('"').next());
            assert_eq!(forwarded, Some(name.as_str()), "`{name}` forwards under another name");
        }
    }
}
