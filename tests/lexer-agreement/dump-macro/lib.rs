//! `dump!("OUT" { TOKENS })` writes the token trees that rustc hands a
//! procedural macro for TOKENS to the file OUT, one tree per line, in the
//! form that `lexer-dump` prints for our own lexer:
//!
//!     I name 1:1-1:5                  identifier
//!     P : J 1:5-1:6                   punctuation, joint (J) or alone (A)
//!     L "text" 1:8-1:14               literal
//!     G ( 2:1-4:2 2:1-2:2 4:1-4:2     group: delimiter, whole, open and close spans
//!     E                               end of the group
//!
//! Spans are LINE:COLUMN-LINE:COLUMN, 1-based, in characters, with line 1
//! being the line after the opening brace. Newlines, carriage returns, tabs
//! and backslashes in texts are written as \n, \r, \t and \\.
//! Compiled with plain rustc; it has no dependencies.

extern crate proc_macro;

use proc_macro::{Delimiter, Spacing, Span, TokenStream, TokenTree};
use std::fmt::Write;

fn escape(text: &str) -> String {
    let mut out = String::new();
    for c in text.chars() {
        match c {
            '\\' => out.push_str("\\\\"),
            '\n' => out.push_str("\\n"),
            '\r' => out.push_str("\\r"),
            '\t' => out.push_str("\\t"),
            _ => out.push(c),
        }
    }
    out
}

fn span(s: Span, base: usize) -> String {
    let (start, end) = (s.start(), s.end());
    format!("{}:{}-{}:{}", start.line() - base, start.column(), end.line() - base, end.column())
}

fn write_trees(stream: TokenStream, base: usize, out: &mut String) {
    // An explicit stack, so that deep nesting does not recurse.
    let mut stack = vec![stream.into_iter()];
    while let Some(iter) = stack.last_mut() {
        let Some(tree) = iter.next() else {
            stack.pop();
            if !stack.is_empty() {
                out.push_str("E\n");
            }
            continue;
        };
        match tree {
            TokenTree::Ident(i) => writeln!(out, "I {} {}", escape(&i.to_string()), span(i.span(), base)),
            TokenTree::Punct(p) => {
                let spacing = if p.spacing() == Spacing::Joint { "J" } else { "A" };
                writeln!(out, "P {} {} {}", p.as_char(), spacing, span(p.span(), base))
            }
            TokenTree::Literal(l) => writeln!(out, "L {} {}", escape(&l.to_string()), span(l.span(), base)),
            TokenTree::Group(g) => {
                let delimiter = match g.delimiter() {
                    Delimiter::Parenthesis => "(",
                    Delimiter::Brace => "{",
                    Delimiter::Bracket => "[",
                    Delimiter::None => "none",
                };
                let line = writeln!(
                    out,
                    "G {} {} {} {}",
                    delimiter,
                    span(g.span(), base),
                    span(g.span_open(), base),
                    span(g.span_close(), base)
                );
                stack.push(g.stream().into_iter());
                line
            }
        }
        .unwrap();
    }
}

#[proc_macro]
pub fn dump(input: TokenStream) -> TokenStream {
    let mut trees = input.into_iter();
    let path = match trees.next() {
        Some(TokenTree::Literal(l)) => {
            let text = l.to_string();
            text.trim_matches('"').to_string()
        }
        _ => panic!("dump! expects a path literal first"),
    };
    let body = match trees.next() {
        Some(TokenTree::Group(g)) if g.delimiter() == Delimiter::Brace => g,
        _ => panic!("dump! expects a brace group after the path"),
    };
    let base = body.span_open().start().line();
    let mut out = String::new();
    write_trees(body.stream(), base, &mut out);
    std::fs::write(&path, out).expect("cannot write the dump");
    TokenStream::new()
}
