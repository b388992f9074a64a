//! The builder API that `#[velkan::main]` and `#[velkan::test]` generate
//! calls to. Every call is recorded, per thread, in order.

use std::cell::RefCell;
use std::future::Future;
use std::io;

thread_local! {
    static CALLS: RefCell<Vec<String>> = const { RefCell::new(Vec::new()) };
}

fn record(call: String) {
    CALLS.with(|calls| calls.borrow_mut().push(call));
}

/// The builder calls made on this thread so far, such as
/// `["new_multi_thread", "worker_threads(4)", "enable_all", "build"]`.
pub fn recorded_calls() -> Vec<String> {
    CALLS.with(|calls| calls.borrow().clone())
}

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
#[non_exhaustive]
pub enum UnhandledPanic {
    Ignore,
    ShutdownRuntime,
}

#[derive(Debug, Clone, Copy, PartialEq, Eq)]
pub enum Flavor {
    CurrentThread,
    MultiThread,
}

#[derive(Debug)]
pub struct Builder {
    flavor: Flavor,
    worker_threads: Option<usize>,
    start_paused: bool,
    unhandled_panic: UnhandledPanic,
}

impl Builder {
    fn new(flavor: Flavor) -> Builder {
        Builder { flavor, worker_threads: None, start_paused: false, unhandled_panic: UnhandledPanic::Ignore }
    }

    pub fn new_current_thread() -> Builder {
        record("new_current_thread".into());
        Builder::new(Flavor::CurrentThread)
    }

    #[cfg(feature = "rt-multi-thread")]
    pub fn new_multi_thread() -> Builder {
        record("new_multi_thread".into());
        Builder::new(Flavor::MultiThread)
    }

    pub fn worker_threads(&mut self, value: usize) -> &mut Self {
        record(format!("worker_threads({value})"));
        assert!(value > 0, "worker_threads must be at least 1");
        self.worker_threads = Some(value);
        self
    }

    pub fn start_paused(&mut self, value: bool) -> &mut Self {
        record(format!("start_paused({value})"));
        self.start_paused = value;
        self
    }

    pub fn unhandled_panic(&mut self, value: UnhandledPanic) -> &mut Self {
        record(format!("unhandled_panic({value:?})"));
        self.unhandled_panic = value;
        self
    }

    pub fn enable_all(&mut self) -> &mut Self {
        record("enable_all".into());
        self
    }

    pub fn build(&mut self) -> io::Result<Runtime> {
        record("build".into());
        Ok(Runtime { flavor: self.flavor })
    }

    pub fn build_local(&mut self, options: LocalOptions) -> io::Result<LocalRuntime> {
        let _ = options;
        record("build_local".into());
        Ok(LocalRuntime { _not_send: std::marker::PhantomData })
    }
}

/// Options of `Builder::build_local`.
#[derive(Debug, Default)]
#[non_exhaustive]
pub struct LocalOptions {}

#[derive(Debug)]
pub struct Runtime {
    flavor: Flavor,
}

impl Runtime {
    pub fn flavor(&self) -> Flavor {
        self.flavor
    }

    /// Runs `future` to completion on the calling thread.
    pub fn block_on<F: Future>(&self, future: F) -> F::Output {
        crate::executor::block_on(future)
    }
}

/// A runtime bound to the thread that built it.
#[derive(Debug)]
pub struct LocalRuntime {
    _not_send: std::marker::PhantomData<*const ()>,
}

impl LocalRuntime {
    pub fn block_on<F: Future>(&self, future: F) -> F::Output {
        crate::executor::block_on(future)
    }
}
