//! A stand-in for the `velkan` runtime, for the tests and examples of
//! velkan-macros. It is no real runtime: it offers the names the generated
//! code calls, drives futures to completion on the calling thread, and
//! records the builder calls so that a test can check what it was asked for.
//!
//! Its features choose the entry attributes exactly as a real runtime would:
//! `rt-multi-thread` gives `main`/`test`, `rt` alone `main_rt`/`test_rt`, and
//! neither the `_fail` variants, which only report the missing feature.

#[cfg(feature = "rt-multi-thread")]
pub use velkan_macros::{main, test};

#[cfg(all(feature = "rt", not(feature = "rt-multi-thread")))]
pub use velkan_macros::{main_rt as main, test_rt as test};

#[cfg(not(any(feature = "rt", feature = "rt-multi-thread")))]
pub use velkan_macros::{main_fail as main, test_fail as test};

#[doc(hidden)]
pub use velkan_macros::{select_priv_clean_pattern, select_priv_declare_output_enum};

#[cfg(feature = "crossing-check")]
#[doc(hidden)]
pub use velkan_macros::__crossing_roundtrip;

#[cfg(any(feature = "rt", feature = "rt-multi-thread"))]
pub mod runtime;

mod executor;
mod select;
#[doc(hidden)]
pub use select::support as __select;
pub mod task;

pub use executor::block_on;

/// Pins each named local in place, rebinding the name to a
/// `Pin<&mut T>`: `velkan::pin!(future);`.
#[macro_export]
macro_rules! pin {
    ($($name:ident),* $(,)?) => {$(
        let mut $name = $name;
        #[allow(unused_mut)]
        let mut $name = unsafe { ::core::pin::Pin::new_unchecked(&mut $name) };
    )*};
}
