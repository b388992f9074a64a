//@ mode: fail
//@ error: 10:16-10:23: Unknown attribute foo is specified; expected one of: `flavor`, `worker_threads`, `start_paused`, `crate`, `unhandled_panic`
//@ error: 13:33-14:2: Must be a literal
// Saved with CRLF line ends, as a Windows checkout may write any case: the
// header reads the same, and rustc's lines and columns, a span's end on a
// later line among them, are those of the text without carriage returns.

fn main() {}

#[velkan::main(foo = 1)]
async fn unknown() {}

#[velkan::main(worker_threads = threads(
))]
async fn not_literal() {}

fn threads() -> usize {
    2
}
