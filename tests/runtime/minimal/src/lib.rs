//! A runtime with only what the crate documentation of velkan-macros says a
//! runtime must provide, and no more: the end-to-end tests build every case
//! that names nothing else against it, so an expansion that needs an item the
//! documentation does not name fails there. It polls a future until it is
//! ready, which is all a check of names and types needs.
//!
//! Every public name here is one row of the documentation's table, and the
//! re-exports below are those it shows; the tests compare both.

#[cfg(feature = "rt-multi-thread")]
pub use velkan_macros::{main, test};

#[cfg(all(feature = "rt", not(feature = "rt-multi-thread")))]
pub use velkan_macros::{main_rt as main, test_rt as test};

#[cfg(not(any(feature = "rt", feature = "rt-multi-thread")))]
pub use velkan_macros::{main_fail as main, test_fail as test};

#[doc(hidden)]
pub use velkan_macros::{select_priv_clean_pattern, select_priv_declare_output_enum};

/// Pins a local in place, rebinding its name to a `Pin<&mut T>`.
#[macro_export]
macro_rules! pin {
    ($name:ident) => {
        let mut $name = $name;
        // SAFETY: the original binding is shadowed and never reachable again.
        #[allow(unused_mut)]
        let mut $name = unsafe { ::core::pin::Pin::new_unchecked(&mut $name) };
    };
}

#[cfg(any(feature = "rt", feature = "rt-multi-thread"))]
pub mod runtime {
    use std::future::Future;
    use std::io;
    use std::pin::Pin;
    use std::task::{Context, Poll, RawWaker, RawWakerVTable, Waker};

    pub struct Builder {}

    pub enum UnhandledPanic {
        Ignore,
        ShutdownRuntime,
    }

    #[derive(Default)]
    pub struct LocalOptions {}

    pub struct Runtime {}

    pub struct LocalRuntime {}

    impl Builder {
        #[cfg(feature = "rt-multi-thread")]
        pub fn new_multi_thread() -> Builder {
            Builder {}
        }

        pub fn new_current_thread() -> Builder {
            Builder {}
        }

        pub fn worker_threads(&mut self, value: usize) -> &mut Builder {
            let _ = value;
            self
        }

        pub fn start_paused(&mut self, value: bool) -> &mut Builder {
            let _ = value;
            self
        }

        pub fn unhandled_panic(&mut self, value: UnhandledPanic) -> &mut Builder {
            let _ = value;
            self
        }

        pub fn enable_all(&mut self) -> &mut Builder {
            self
        }

        pub fn build(&mut self) -> io::Result<Runtime> {
            Ok(Runtime {})
        }

        pub fn build_local(&mut self, options: LocalOptions) -> io::Result<LocalRuntime> {
            let _ = options;
            Ok(LocalRuntime {})
        }
    }

    impl Runtime {
        pub fn block_on<F: Future>(&self, future: F) -> F::Output {
            poll_to_end(future)
        }
    }

    impl LocalRuntime {
        pub fn block_on<F: Future>(&self, future: F) -> F::Output {
            poll_to_end(future)
        }
    }

    fn poll_to_end<F: Future>(future: F) -> F::Output {
        fn clone(_: *const ()) -> RawWaker {
            RawWaker::new(std::ptr::null(), &IDLE)
        }
        fn ignore(_: *const ()) {}
        static IDLE: RawWakerVTable = RawWakerVTable::new(clone, ignore, ignore, ignore);
        // SAFETY: the vtable's functions ignore the data pointer.
        let waker = unsafe { Waker::from_raw(clone(std::ptr::null())) };
        let mut context = Context::from_waker(&waker);
        let mut future = Box::pin(future);
        loop {
            if let Poll::Ready(output) = Pin::as_mut(&mut future).poll(&mut context) {
                return output;
            }
            std::thread::yield_now();
        }
    }
}
