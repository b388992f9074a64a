//! Faults that the sanitized rustc of scripts/test-rustc-sanitizers must
//! report, one macro each, in a proc-macro crate of this shape: Rust with and
//! without rustc's sanitizer, and C++ built as the core is (selfcheck.cpp).
//! `clean!` must pass without a report.
extern crate proc_macro;
use proc_macro::TokenStream;
use std::hint::black_box;

extern "C" {
    fn selfcheck_cxx_overflow() -> i32;
    fn selfcheck_cxx_leak();
    fn selfcheck_cxx_signed_overflow(x: i32) -> i32;
}

/// A copy past the end of a Vec's buffer: memcpy's interceptor sees it even
/// where the Rust code is not instrumented, if the buffer came from ASan.
#[proc_macro]
pub fn rust_copy_overflow(_: TokenStream) -> TokenStream {
    let source = vec![7u8; 32];
    let mut target: Vec<u8> = Vec::with_capacity(16);
    unsafe { std::ptr::copy_nonoverlapping(source.as_ptr(), target.as_mut_ptr(), black_box(32)) };
    black_box(&target);
    TokenStream::new()
}

/// A one-byte read past a Vec's buffer: seen only in instrumented Rust.
#[proc_macro]
pub fn rust_read_overflow(_: TokenStream) -> TokenStream {
    let bytes = vec![1u8; 16];
    let at = black_box(bytes.as_ptr());
    black_box(unsafe { *at.add(black_box(16)) });
    TokenStream::new()
}

#[proc_macro]
pub fn rust_leak(_: TokenStream) -> TokenStream {
    black_box(Box::into_raw(Box::new([3u8; 100])) as usize ^ 1);
    TokenStream::new()
}

#[proc_macro]
pub fn cxx_overflow(_: TokenStream) -> TokenStream {
    black_box(unsafe { selfcheck_cxx_overflow() });
    TokenStream::new()
}

#[proc_macro]
pub fn cxx_leak(_: TokenStream) -> TokenStream {
    unsafe { selfcheck_cxx_leak() };
    TokenStream::new()
}

#[proc_macro]
pub fn cxx_signed_overflow(_: TokenStream) -> TokenStream {
    black_box(unsafe { selfcheck_cxx_signed_overflow(black_box(i32::MAX)) });
    TokenStream::new()
}

/// Allocates and frees on both sides, and hands tokens back.
#[proc_macro]
pub fn clean(input: TokenStream) -> TokenStream {
    let text = input.to_string();
    black_box(unsafe { selfcheck_cxx_signed_overflow(black_box(text.len() as i32)) });
    input
}
