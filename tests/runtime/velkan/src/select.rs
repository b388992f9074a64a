//! `select!`: waits on several futures at once and runs the handler of the
//! first branch whose future completes with a value that matches its pattern.
//!
//! ```ignore
//! velkan::select! {
//!     Some(v) = first => v,
//!     ref w = second => w.len(),
//!     else => 0,
//! }
//! ```
//!
//! Branches are polled in order on every wake-up, so of two ready branches
//! the earlier one wins. A value that does not match its pattern disables the
//! branch; when every branch is disabled the `else` expression is the result
//! (a panic without one). The expansion declares the output enum `Out` and the
//! bit set `Mask` in an inner module through `select_priv_declare_output_enum!`
//! (they come out `pub(super)`, so visible where the expansion stands), and
//! tests each value against the pattern cleaned of `ref`/`mut` by
//! `select_priv_clean_pattern!`, matched against a reference; the handler then
//! binds the original pattern by value.

#[macro_export]
macro_rules! select {
    ($($input:tt)*) => {
        $crate::__select_munch!(
            @branches {}
            @slots {
                (_0 0) (_1 1) (_2 2) (_3 3) (_4 4) (_5 5) (_6 6) (_7 7)
                (_8 8) (_9 9) (_10 10) (_11 11) (_12 12) (_13 13) (_14 14) (_15 15)
                (_16 16) (_17 17) (_18 18) (_19 19) (_20 20) (_21 21) (_22 22) (_23 23)
                (_24 24) (_25 25) (_26 26) (_27 27) (_28 28) (_29 29) (_30 30) (_31 31)
                (_32 32) (_33 33) (_34 34) (_35 35) (_36 36) (_37 37) (_38 38) (_39 39)
                (_40 40) (_41 41) (_42 42) (_43 43) (_44 44) (_45 45) (_46 46) (_47 47)
                (_48 48) (_49 49) (_50 50) (_51 51) (_52 52) (_53 53) (_54 54) (_55 55)
                (_56 56) (_57 57) (_58 58) (_59 59) (_60 60) (_61 61) (_62 62) (_63 63)
            }
            $($input)*
        )
    };
}

/// Reads the branches of `select!` one at a time, giving each the next
/// variant name and bit.
#[doc(hidden)]
#[macro_export]
macro_rules! __select_munch {
    (@branches { $($branches:tt)* } @slots { $($slots:tt)* } else => $else:expr $(,)?) => {
        $crate::__select_expand!({ $($branches)* } $else)
    };
    (@branches { $($branches:tt)* } @slots { $($slots:tt)* }) => {
        $crate::__select_expand!(
            { $($branches)* }
            ::core::panic!("all branches of select! are disabled and there is no `else` branch")
        )
    };
    // A block handler with its comma, then one without: an optional comma
    // before `$($rest:tt)*` would be ambiguous.
    (@branches { $($branches:tt)* } @slots { ($variant:ident $bit:tt) $($slots:tt)* }
        $pattern:pat = $future:expr => $handler:block, $($rest:tt)*) => {
        $crate::__select_munch!(
            @branches { $($branches)* [$variant $bit ($pattern) ($future) ($handler)] }
            @slots { $($slots)* }
            $($rest)*
        )
    };
    (@branches { $($branches:tt)* } @slots { ($variant:ident $bit:tt) $($slots:tt)* }
        $pattern:pat = $future:expr => $handler:block $($rest:tt)*) => {
        $crate::__select_munch!(
            @branches { $($branches)* [$variant $bit ($pattern) ($future) ($handler)] }
            @slots { $($slots)* }
            $($rest)*
        )
    };
    (@branches { $($branches:tt)* } @slots { ($variant:ident $bit:tt) $($slots:tt)* }
        $pattern:pat = $future:expr => $handler:expr $(, $($rest:tt)*)?) => {
        $crate::__select_munch!(
            @branches { $($branches)* [$variant $bit ($pattern) ($future) ($handler)] }
            @slots { $($slots)* }
            $($($rest)*)?
        )
    };
    (@branches { $($branches:tt)* } @slots {} $($rest:tt)+) => {
        ::core::compile_error!("select! supports up to 64 branches")
    };
}

#[doc(hidden)]
#[macro_export]
macro_rules! __select_expand {
    ({ $([$variant:ident $bit:tt ($pattern:pat) ($future:expr) ($handler:expr)])* } $else:expr) => {{
        mod __select_util {
            $crate::select_priv_declare_output_enum!(($($variant)*));
        }
        let mut futures = ($($crate::__select::future($future),)*);
        // SAFETY: `futures` is shadowed here and never moved again.
        let mut futures = unsafe { ::core::pin::Pin::new_unchecked(&mut futures) };
        let mut disabled: __select_util::Mask = 0;
        // Mutable, so that a `ref mut` in a branch's pattern can bind.
        #[allow(unused_mut)]
        let mut output = $crate::__select::poll_fn(|cx| {
            let mut pending = false;
            $(
                if disabled & (1 << $bit) == 0 {
                    // SAFETY: a field of the pinned tuple stays pinned.
                    let future = unsafe { futures.as_mut().map_unchecked_mut(|all| &mut all.$bit) };
                    match ::core::future::Future::poll(future, cx) {
                        ::core::task::Poll::Ready(value) => {
                            #[allow(unused_variables, unreachable_patterns)]
                            let matched = match &value {
                                $crate::select_priv_clean_pattern!($pattern) => true,
                                _ => false,
                            };
                            if matched {
                                return ::core::task::Poll::Ready(__select_util::Out::$variant(value));
                            }
                            disabled |= 1 << $bit;
                        }
                        ::core::task::Poll::Pending => pending = true,
                    }
                }
            )*
            if pending {
                ::core::task::Poll::Pending
            } else {
                ::core::task::Poll::Ready(__select_util::Out::Disabled)
            }
        })
        .await;
        #[allow(unreachable_patterns, unreachable_code)]
        match output {
            $(__select_util::Out::$variant($pattern) => $handler,)*
            __select_util::Out::Disabled => $else,
            _ => ::core::unreachable!("select! chose a branch whose pattern does not match"),
        }
    }};
}

/// What the expansion of `select!` calls. `core::future::poll_fn` and
/// `IntoFuture` are newer than the oldest rustc the macros support.
#[doc(hidden)]
pub mod support {
    use core::future::Future;
    use core::pin::Pin;
    use core::task::{Context, Poll};

    /// A branch's future as it is: the bound reports a branch that is no
    /// future at its expression.
    pub fn future<F: Future>(future: F) -> F {
        future
    }

    /// A future whose every poll calls `poll`.
    pub fn poll_fn<T, F>(poll: F) -> PollFn<F>
    where
        F: FnMut(&mut Context<'_>) -> Poll<T> + Unpin,
    {
        PollFn(poll)
    }

    pub struct PollFn<F>(F);

    impl<T, F> Future for PollFn<F>
    where
        F: FnMut(&mut Context<'_>) -> Poll<T> + Unpin,
    {
        type Output = T;

        fn poll(self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<T> {
            (self.get_mut().0)(cx)
        }
    }
}
