//! Small futures for tests.

use std::future::Future;
use std::pin::Pin;
use std::task::{Context, Poll};

/// Waits once: pending on the first poll (after asking to be polled again),
/// ready on the next.
pub fn yield_now() -> YieldNow {
    YieldNow { yielded: false }
}

pub struct YieldNow {
    yielded: bool,
}

impl Future for YieldNow {
    type Output = ();

    fn poll(mut self: Pin<&mut Self>, cx: &mut Context<'_>) -> Poll<()> {
        if self.yielded {
            return Poll::Ready(());
        }
        self.yielded = true;
        cx.waker().wake_by_ref();
        Poll::Pending
    }
}

/// Ready with `value` after yielding `times` times.
pub async fn after<T>(times: usize, value: T) -> T {
    for _ in 0..times {
        yield_now().await;
    }
    value
}
