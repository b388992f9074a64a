//! The C interface of the core, mirrored from `src/bridge/c_abi.h`.

use std::ffi::c_void;

pub const IDENT: u8 = 0;
pub const PUNCT: u8 = 1;
pub const LITERAL: u8 = 2;
pub const GROUP: u8 = 3;

pub const PARENTHESIS: u8 = 0;
pub const BRACE: u8 = 1;
pub const BRACKET: u8 = 2;
pub const NONE: u8 = 3;

pub const ALONE: u8 = 0;
pub const JOINT: u8 = 1;

#[cfg(test)]
pub const ATTRIBUTE: i32 = 0;
#[cfg(test)]
pub const FUNCTION_LIKE: i32 = 1;

pub const OK: i32 = 0;
pub const ABORTED: i32 = 1;

#[cfg(feature = "crossing-check")]
pub const REBUILD: i32 = 0;
#[cfg(feature = "crossing-check")]
pub const ERROR_OVER: i32 = 1;

pub const NO_ORIGIN: u32 = 0xFFFF_FFFF;

#[repr(C)]
pub struct TokenIn {
    pub kind: u8,
    pub spacing: u8,
    pub delimiter: u8,
    pub reserved: u8,
    pub ch: u32,
    pub span: u32,
    pub span_open: u32,
    pub span_close: u32,
    pub origin: u32,
    pub text_offset: u32,
    pub text_len: u32,
}

#[repr(C)]
pub struct StreamIn {
    pub tokens: *const TokenIn,
    pub len: usize,
    pub text: *const u8,
    pub text_len: usize,
}

#[repr(C)]
pub struct TokenOut {
    pub kind: u8,
    pub spacing: u8,
    pub delimiter: u8,
    pub reserved: u8,
    pub ch: u32,
    pub span: u32,
    pub origin: u32,
    pub text_offset: u32,
    pub text_len: u32,
    pub descendants: u32,
}

#[repr(C)]
pub struct Output {
    pub status: i32,
    pub tokens: *const TokenOut,
    pub len: usize,
    pub text: *const u8,
    pub text_len: usize,
    pub message: *const u8,
    pub message_len: usize,
    pub owner: *mut c_void,
}

// The records' layout, checked at compile time against the same numbers as in
// src/bridge/c_abi.cpp. rustc 1.63 counts no use inside `const _`: hence the
// `allow`.
#[allow(dead_code)]
mod layout {
    use super::{Output, StreamIn, TokenIn, TokenOut};

    /// Asserts the size and alignment of a record and the offset of each field.
    /// `offset_of!` is newer than rustc 1.63, so an offset is read back as the
    /// first byte of the field in a record made of the bytes 0, 1, 2...
    macro_rules! assert_layout {
        ($record:ident, $size:expr, $align:expr, $($field:ident $offset:expr),+) => {
            const _: () = {
                let size = std::mem::size_of::<$record>();
                assert!(size == $size, concat!(stringify!($record), ": the size differs from src/bridge/c_abi.h"));
                let align = std::mem::align_of::<$record>();
                assert!(align == $align, concat!(stringify!($record), ": the alignment differs from src/bridge/c_abi.h"));
                // SAFETY: every field is an integer or a raw pointer, for which any bytes are a value.
                let record: $record = unsafe { std::mem::transmute(counting::<{ std::mem::size_of::<$record>() }>()) };
                $(assert!(
                    first_byte(record.$field) == $offset,
                    concat!(stringify!($record), ".", stringify!($field), ": the offset differs from src/bridge/c_abi.h")
                );)+
            };
        };
    }

    // In units of a pointer, so that the numbers hold on 32-bit and 64-bit
    // targets alike.
    const P: usize = std::mem::size_of::<usize>();
    assert_layout!(TokenIn, 32, 4, kind 0, spacing 1, delimiter 2, reserved 3, ch 4, span 8, span_open 12,
        span_close 16, origin 20, text_offset 24, text_len 28);
    assert_layout!(StreamIn, 4 * P, P, tokens 0, len P, text 2 * P, text_len 3 * P);
    assert_layout!(TokenOut, 28, 4, kind 0, spacing 1, delimiter 2, reserved 3, ch 4, span 8, origin 12,
        text_offset 16, text_len 20, descendants 24);
    assert_layout!(Output, 8 * P, P, status 0, tokens P, len 2 * P, text 3 * P, text_len 4 * P, message 5 * P,
        message_len 6 * P, owner 7 * P);

    /// The bytes 0, 1, 2, ... `N - 1`.
    const fn counting<const N: usize>() -> [u8; N] {
        let mut bytes = [0; N];
        let mut i = 0;
        while i < N {
            bytes[i] = i as u8;
            i += 1;
        }
        bytes
    }

    union FirstByte<T: Copy> {
        field: T,
        byte: u8,
    }

    const fn first_byte<T: Copy>(field: T) -> usize {
        // SAFETY: the field's first byte is initialized.
        unsafe { FirstByte { field }.byte as usize }
    }
}

pub type ExpandFn = extern "C" fn(context: *mut c_void, handle: u32, stream: *mut StreamIn) -> i32;

extern "C" {
    #[cfg(test)]
    pub fn velkan_macro_count() -> usize;
    #[cfg(test)]
    pub fn velkan_macro_entry(index: usize, name: *mut *const u8, name_len: *mut usize, kind: *mut i32) -> i32;
    pub fn velkan_expand(
        name: *const u8,
        name_len: usize,
        arguments: *const StreamIn,
        item: *const StreamIn,
        expand: ExpandFn,
        context: *mut c_void,
        output: *mut Output,
    );
    #[cfg(feature = "crossing-check")]
    pub fn velkan_roundtrip(
        mode: i32,
        input: *const StreamIn,
        expand: ExpandFn,
        context: *mut c_void,
        output: *mut Output,
    );
    pub fn velkan_is_identifier(text: *const u8, len: usize, raw: i32) -> i32;
    #[cfg(test)]
    pub fn velkan_is_punct(ch: u32) -> i32;
    pub fn velkan_free_output(output: *mut Output);
}

/// The core's output, released on the C++ side when dropped.
pub struct OwnedOutput(pub Output);

impl OwnedOutput {
    pub fn empty() -> Self {
        OwnedOutput(Output {
            status: OK,
            tokens: std::ptr::null(),
            len: 0,
            text: std::ptr::null(),
            text_len: 0,
            message: std::ptr::null(),
            message_len: 0,
            owner: std::ptr::null_mut(),
        })
    }

    pub fn tokens(&self) -> &[TokenOut] {
        // SAFETY: the core hands over `len` records at `tokens`, alive until freed.
        unsafe { slice_or_empty(self.0.tokens, self.0.len) }
    }

    pub fn text(&self) -> &[u8] {
        // SAFETY: as for `tokens`.
        unsafe { slice_or_empty(self.0.text, self.0.text_len) }
    }

    pub fn message(&self) -> String {
        // SAFETY: as for `tokens`.
        String::from_utf8_lossy(unsafe { slice_or_empty(self.0.message, self.0.message_len) }).into_owned()
    }
}

impl Drop for OwnedOutput {
    fn drop(&mut self) {
        // SAFETY: the output was filled by the core, or is empty.
        unsafe { velkan_free_output(&mut self.0) }
    }
}

unsafe fn slice_or_empty<'a, T>(data: *const T, len: usize) -> &'a [T] {
    if data.is_null() || len == 0 {
        &[]
    } else {
        std::slice::from_raw_parts(data, len)
    }
}
