//! `__crossing_roundtrip!(MODE tokens…)`: sends `tokens` to the core and back
//! with every group expanded and every tree rebuilt from the core's records,
//! then compares a dump of both streams (kind, text, spacing, delimiter and
//! span of every tree). `emit` returns the rebuilt tokens, so rustc compiles
//! what crossed; `check` returns nothing, for source that cannot compile on
//! its own. A difference is a compile error naming the first changed tree.
//! `error` returns the core's compile error over the whole payload, from its
//! first tree's span to its last one's.
//!
//! A rebuilt group has one span for both delimiters (the interface can set no
//! other), so the dump compares a group's whole span only.

use std::ffi::c_void;

use proc_macro::{Delimiter, Spacing, TokenStream, TokenTree};

use crate::crossing::{convert_level, error_after, expand_group, finish, Crossing, Expansion, Level};
use crate::ffi;

pub fn roundtrip(input: TokenStream) -> TokenStream {
    let mut trees = input.into_iter();
    let mode = match trees.next() {
        Some(TokenTree::Ident(mode)) => mode.to_string(),
        _ => String::new(),
    };
    let payload: TokenStream = trees.collect();
    match mode.as_str() {
        "emit" | "check" => {}
        "error" => {
            return match cross(ffi::ERROR_OVER, payload) {
                Expansion::Tokens(tokens) => tokens,
                Expansion::Aborted(message) | Expansion::Failed(message) => compile_error(&message),
            }
        }
        _ => return compile_error("expected `emit`, `check` or `error`"),
    }
    let rebuilt = match cross(ffi::REBUILD, payload.clone()) {
        Expansion::Tokens(tokens) => tokens,
        Expansion::Aborted(message) | Expansion::Failed(message) => return compile_error(&message),
    };
    let (before, after) = (dump(payload), dump(rebuilt.clone()));
    if let Some(index) = (0..before.len().max(after.len())).find(|&i| before.get(i) != after.get(i)) {
        let missing = "nothing".to_string();
        return compile_error(&format!(
            "the crossing changed tree {index} of {}: {} became {}",
            before.len(),
            before.get(index).unwrap_or(&missing),
            after.get(index).unwrap_or(&missing)
        ));
    }
    if mode == "emit" {
        rebuilt
    } else {
        TokenStream::new()
    }
}

fn compile_error(message: &str) -> TokenStream {
    error_after(TokenStream::new(), message)
}

fn cross(mode: i32, payload: TokenStream) -> Expansion {
    let mut crossing = Crossing::new();
    let mut level = Level::new();
    convert_level(&mut crossing.trees, payload, &mut level);
    let stream = level.as_stream();
    let mut output = ffi::OwnedOutput::empty();
    // SAFETY: as in `crossing::expand`.
    unsafe {
        ffi::velkan_roundtrip(
            mode,
            &stream,
            expand_group,
            &mut crossing as *mut Crossing as *mut c_void,
            &mut output.0,
        );
    }
    finish(&crossing, &output)
}

/// One line per tree in pre-order, with its depth; iterative.
fn dump(stream: TokenStream) -> Vec<String> {
    let mut lines = Vec::new();
    let mut stack = vec![stream.into_iter()];
    while let Some(trees) = stack.last_mut() {
        let tree = match trees.next() {
            Some(tree) => tree,
            None => {
                stack.pop();
                continue;
            }
        };
        let depth = stack.len();
        let span = format!("{:?}", tree.span());
        let line = match &tree {
            TokenTree::Ident(ident) => format!("ident `{ident}`"),
            TokenTree::Literal(literal) => format!("literal `{literal}`"),
            TokenTree::Punct(punct) => {
                let joint = if punct.spacing() == Spacing::Joint { "joint" } else { "alone" };
                format!("punct `{}` {joint}", punct.as_char())
            }
            TokenTree::Group(group) => {
                let delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => "()",
                    Delimiter::Brace => "{}",
                    Delimiter::Bracket => "[]",
                    Delimiter::None => "invisible",
                };
                format!("group {delimiter}")
            }
        };
        lines.push(format!("{line} at depth {depth}, {span}"));
        if let TokenTree::Group(group) = tree {
            stack.push(group.stream().into_iter());
        }
    }
    lines
}
