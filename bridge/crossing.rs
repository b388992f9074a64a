//! Carrying token streams to the core and back.
//!
//! Rust keeps, for one invocation, every span and every token tree it hands
//! over in two tables; records name them by index. Only one level of a stream
//! crosses at a time: the core fetches a group's contents through a callback
//! when it looks inside. On the way back, a tree the core left unchanged comes
//! back as its index and is cloned from the table, with rustc's own spans; the
//! rest is rebuilt from its record.

use std::ffi::c_void;
use std::fmt::{Display, Write};
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::str::FromStr;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::ffi;

// Every clean build of a user's crate compiles this one, unoptimised: the
// code below keeps to plain loops and matches, without closures, iterator
// adapters or `?` over many types. Each of those is one more generic function
// to compile and, unoptimised, one more call per token.

/// What one invocation yields.
pub enum Expansion {
    Tokens(TokenStream),
    /// The invocation aborted with a message.
    Aborted(String),
    /// Something went wrong in the crossing or in the core.
    Failed(String),
}

/// One level of a stream, as records and their text.
pub struct Level {
    records: Vec<ffi::TokenIn>,
    text: String,
}

impl Level {
    pub fn new() -> Self {
        Level { records: Vec::new(), text: String::new() }
    }

    pub fn as_stream(&self) -> ffi::StreamIn {
        ffi::StreamIn {
            tokens: self.records.as_ptr(),
            len: self.records.len(),
            text: self.text.as_ptr(),
            text_len: self.text.len(),
        }
    }
}

/// The tables of one invocation.
///
/// Span ids name the spans of the trees handed over, so they need no table of
/// their own: id 0 is the call site, and tree `k` has id `3k + 1` for its
/// span, `3k + 2` and `3k + 3` for a group's opening and closing delimiters.
pub struct Crossing {
    pub trees: Vec<TokenTree>,
    call_site: Span,
    scratch: Level,
}

const SPAN_WHOLE: u32 = 1;
const SPAN_OPEN: u32 = 2;
const SPAN_CLOSE: u32 = 3;

/// A group the rebuild has opened and not yet closed.
struct Frame {
    delimiter: Delimiter,
    span: Span,
    /// The index of the record after its last one.
    end: usize,
    /// Where its trees start in the rebuild's vector.
    start: usize,
}

impl Crossing {
    pub fn new() -> Self {
        Crossing { trees: Vec::new(), call_site: Span::call_site(), scratch: Level::new() }
    }

    /// The span behind a span id.
    fn span(&self, id: u32) -> Option<Span> {
        if id == 0 {
            return Some(self.call_site);
        }
        let tree = self.trees.get(((id - 1) / 3) as usize)?;
        Some(match tree {
            TokenTree::Group(group) => match (id - 1) % 3 + 1 {
                SPAN_OPEN => group.span_open(),
                SPAN_CLOSE => group.span_close(),
                _ => group.span(),
            },
            TokenTree::Ident(ident) => ident.span(),
            TokenTree::Punct(punct) => punct.span(),
            TokenTree::Literal(literal) => literal.span(),
        })
    }

    /// Builds rustc's stream from the core's pre-order records, without
    /// recursion: output may nest as deep as the input. The trees of all open
    /// groups wait in one vector; closing a group turns its tail into the
    /// group's stream.
    pub fn rebuild(&self, output: &ffi::OwnedOutput) -> Result<TokenStream, String> {
        let records = output.tokens();
        let text = output.text();
        let count = records.len();
        let mut trees: Vec<TokenTree> = Vec::with_capacity(count);
        let mut frames: Vec<Frame> = Vec::new();
        // The end of the innermost open group, or of the whole output.
        let mut end = count;
        let mut i = 0;
        loop {
            while i == end {
                let frame = match frames.pop() {
                    Some(frame) => frame,
                    None => break,
                };
                let mut group = Group::new(frame.delimiter, stream_of(trees.split_off(frame.start)));
                group.set_span(frame.span);
                trees.push(TokenTree::Group(group));
                end = match frames.last() {
                    Some(outer) => outer.end,
                    None => count,
                };
            }
            if i == count {
                break;
            }
            let record = &records[i];
            i += 1;
            if record.origin != ffi::NO_ORIGIN {
                match self.trees.get(record.origin as usize) {
                    Some(tree) => trees.push(tree.clone()),
                    None => return Err(String::from("a token's origin is out of range")),
                }
                continue;
            }
            let span = match self.span(record.span) {
                Some(span) => span,
                None => return Err(String::from("a token's span is out of range")),
            };
            if record.kind != ffi::GROUP {
                match make_leaf(record, text, span) {
                    Ok(tree) => trees.push(tree),
                    Err(message) => return Err(message),
                }
                continue;
            }
            let group_end = i + record.descendants as usize;
            if group_end > end {
                return Err(String::from("a group's records run past its parent"));
            }
            let delimiter = match record.delimiter {
                ffi::PARENTHESIS => Delimiter::Parenthesis,
                ffi::BRACE => Delimiter::Brace,
                ffi::BRACKET => Delimiter::Bracket,
                ffi::NONE => Delimiter::None,
                _ => return Err(String::from("unknown delimiter in the output")),
            };
            frames.push(Frame { delimiter, span, end: group_end, start: trees.len() });
            end = group_end;
        }
        Ok(stream_of(trees))
    }
}

/// Appends the top-level trees of `stream` to `level`, and to `trees`, the
/// crossing's table; groups cross as their index only.
pub fn convert_level(trees: &mut Vec<TokenTree>, stream: TokenStream, level: &mut Level) {
    let stream = stream.into_iter();
    // Room for the whole level at once rather than growth step by step.
    let (count, _) = stream.size_hint();
    trees.reserve(count);
    level.records.reserve(count);
    for tree in stream {
        let index = trees.len() as u32;
        let span = 3 * index;
        let mut record = ffi::TokenIn {
            kind: ffi::PUNCT,
            spacing: ffi::ALONE,
            delimiter: ffi::NONE,
            reserved: 0,
            ch: 0,
            span: span + SPAN_WHOLE,
            span_open: 0,
            span_close: 0,
            origin: index,
            text_offset: 0,
            text_len: 0,
        };
        match &tree {
            TokenTree::Ident(ident) => {
                record.kind = ffi::IDENT;
                print_text(&mut level.text, ident, &mut record);
            }
            TokenTree::Punct(punct) => {
                record.ch = punct.as_char() as u32;
                if punct.spacing() == Spacing::Joint {
                    record.spacing = ffi::JOINT;
                }
            }
            TokenTree::Literal(literal) => {
                record.kind = ffi::LITERAL;
                print_text(&mut level.text, literal, &mut record);
            }
            TokenTree::Group(group) => {
                record.kind = ffi::GROUP;
                record.delimiter = match group.delimiter() {
                    Delimiter::Parenthesis => ffi::PARENTHESIS,
                    Delimiter::Brace => ffi::BRACE,
                    Delimiter::Bracket => ffi::BRACKET,
                    Delimiter::None => ffi::NONE,
                };
                record.span_open = span + SPAN_OPEN;
                record.span_close = span + SPAN_CLOSE;
            }
        }
        trees.push(tree);
        level.records.push(record);
    }
}

/// The trees as one stream. Every stream built here goes this way, so the
/// collecting code is compiled once.
fn stream_of(trees: Vec<TokenTree>) -> TokenStream {
    trees.into_iter().collect()
}

/// Appends `shown` to `text`; one function for every type printed.
fn print(text: &mut String, shown: &dyn Display) {
    let _ = write!(text, "{}", shown);
}

/// Prints a token straight into its level's text, with no string per token,
/// and records where.
fn print_text(text: &mut String, token: &dyn Display, record: &mut ffi::TokenIn) {
    let start = text.len();
    print(text, token);
    record.text_offset = start as u32;
    record.text_len = (text.len() - start) as u32;
}

/// `before`, `shown` and `after` as one message.
fn message(before: &str, shown: &dyn Display, after: &str) -> String {
    let mut text = String::from(before);
    print(&mut text, shown);
    text.push_str(after);
    text
}

fn punct(ch: char, spacing: Spacing, span: Span) -> TokenTree {
    let mut punct = Punct::new(ch, spacing);
    punct.set_span(span);
    TokenTree::Punct(punct)
}

/// A token other than a group, rebuilt from its record. `Ident::new` and
/// `Punct::new` panic on what they do not accept: it is checked first.
fn make_leaf(record: &ffi::TokenOut, text: &[u8], span: Span) -> Result<TokenTree, String> {
    if record.kind == ffi::PUNCT {
        let ch = match punct_char(record.ch) {
            Some(ch) => ch,
            None => return Err(message("character ", &record.ch, " is not punctuation")),
        };
        let spacing = if record.spacing == ffi::JOINT { Spacing::Joint } else { Spacing::Alone };
        return Ok(punct(ch, spacing, span));
    }
    if record.kind != ffi::IDENT && record.kind != ffi::LITERAL {
        return Err(String::from("unknown token kind in the output"));
    }
    let start = record.text_offset as usize;
    let end = start + record.text_len as usize;
    if end > text.len() {
        return Err(String::from("a token's text is out of range"));
    }
    let text = match std::str::from_utf8(&text[start..end]) {
        Ok(text) => text,
        Err(_) => return Err(String::from("a token's text is not UTF-8")),
    };
    if record.kind == ffi::LITERAL {
        return match Literal::from_str(text) {
            Ok(mut literal) => {
                literal.set_span(span);
                Ok(TokenTree::Literal(literal))
            }
            Err(_) => Err(message("`", &text, "` is not a valid literal")),
        };
    }
    let bytes = text.as_bytes();
    if bytes.len() > 2 && bytes[0] == b'r' && bytes[1] == b'#' {
        let name = &text[2..];
        if core_identifier(name, true) {
            return Ok(TokenTree::Ident(Ident::new_raw(name, span)));
        }
    } else if is_identifier(text) {
        return Ok(TokenTree::Ident(Ident::new(text, span)));
    }
    Err(message("`", &text, "` is not a valid identifier"))
}

/// Whether `text` is an identifier, with the identifier rule of the
/// core's token table: ASCII here, the rest (and with `raw`, whether it may
/// follow `r#`) asked of the core.
fn is_identifier(text: &str) -> bool {
    // Nearly every identifier is ASCII. A plain byte loop with a match
    // decides those at a fraction of the cost of the `char` iterators or
    // `u8` helper calls in users' builds, which compile proc macros
    // unoptimised.
    let bytes = text.as_bytes();
    let len = bytes.len();
    let mut i = 0;
    while i < len {
        match bytes[i] {
            b'a'..=b'z' | b'A'..=b'Z' | b'_' => {}
            b'0'..=b'9' if i > 0 => {}
            0x80..=0xFF => return core_identifier(text, false),
            _ => return false,
        }
        i += 1;
    }
    len > 0
}

fn core_identifier(text: &str, raw: bool) -> bool {
    // SAFETY: the core reads the `text.len()` bytes at `text` during the call.
    unsafe { ffi::velkan_is_identifier(text.as_ptr(), text.len(), raw as i32) == 1 }
}

/// The punctuation character `ch` names, if `Punct::new` accepts it.
fn punct_char(ch: u32) -> Option<char> {
    match ch {
        0x21 | 0x23..=0x27 | 0x2A..=0x2F | 0x3A..=0x40 | 0x5E | 0x7C | 0x7E => Some(ch as u8 as char),
        _ => None,
    }
}

/// Runs `body` and tells whether it returned; a panic in it ends here. Every
/// caller goes through this one function, so the unwinding code is compiled
/// once.
fn guarded(body: &mut dyn FnMut()) -> bool {
    catch_unwind(AssertUnwindSafe(body)).is_ok()
}

/// The callback through which the core fetches a group's contents. A panic
/// here must not unwind into C++: it becomes a failure status.
pub extern "C" fn expand_group(context: *mut c_void, handle: u32, stream: *mut ffi::StreamIn) -> i32 {
    let mut status = 1;
    guarded(&mut || {
        // SAFETY: `context` is the `Crossing` the entry point passed along
        // with this callback; nothing else touches it during the call.
        let crossing = unsafe { &mut *(context as *mut Crossing) };
        let contents = match crossing.trees.get(handle as usize) {
            Some(TokenTree::Group(group)) => group.stream(),
            _ => return,
        };
        let level = &mut crossing.scratch;
        level.records.clear();
        level.text.clear();
        convert_level(&mut crossing.trees, contents, level);
        // SAFETY: the core passes a valid place for the result.
        unsafe { *stream = crossing.scratch.as_stream() };
        status = 0;
    });
    status
}

/// Runs row `name` of the core's table. Function-like macros pass `None` as
/// their arguments. Kept out of line, also when optimised: the benchmarks
/// count the crossing's instructions from this function.
#[inline(never)]
pub fn expand(name: &str, arguments: Option<TokenStream>, item: TokenStream) -> Expansion {
    let mut inputs = Some((arguments, item));
    let mut expansion = None;
    guarded(&mut || {
        let (arguments, item) = match inputs.take() {
            Some(inputs) => inputs,
            None => return,
        };
        let mut crossing = Crossing::new();
        let mut argument_level = Level::new();
        let mut item_level = Level::new();
        let has_arguments = match arguments {
            Some(arguments) => {
                convert_level(&mut crossing.trees, arguments, &mut argument_level);
                true
            }
            None => false,
        };
        convert_level(&mut crossing.trees, item, &mut item_level);
        let argument_stream = argument_level.as_stream();
        let item_stream = item_level.as_stream();
        let mut output = ffi::OwnedOutput::empty();
        // SAFETY: the streams and the crossing outlive the call; the core
        // fills `output`, which `OwnedOutput` frees.
        unsafe {
            ffi::velkan_expand(
                name.as_ptr(),
                name.len(),
                if has_arguments { &argument_stream } else { std::ptr::null() },
                &item_stream,
                expand_group,
                &mut crossing as *mut Crossing as *mut c_void,
                &mut output.0,
            );
        }
        expansion = Some(finish(&crossing, &output));
    });
    match expansion {
        Some(expansion) => expansion,
        None => Expansion::Failed(String::from("the token conversion panicked")),
    }
}

pub fn finish(crossing: &Crossing, output: &ffi::OwnedOutput) -> Expansion {
    match output.0.status {
        ffi::OK => match crossing.rebuild(output) {
            Ok(tokens) => Expansion::Tokens(tokens),
            Err(message) => Expansion::Failed(message),
        },
        ffi::ABORTED => Expansion::Aborted(output.message()),
        _ => Expansion::Failed(output.message()),
    }
}

/// `tokens` followed by `::core::compile_error! { "message" }` at the call
/// site.
pub fn error_after(tokens: TokenStream, message: &str) -> TokenStream {
    let span = Span::call_site();
    let mut trees: Vec<TokenTree> = tokens.into_iter().collect();
    trees.push(punct(':', Spacing::Joint, span));
    trees.push(punct(':', Spacing::Alone, span));
    trees.push(TokenTree::Ident(Ident::new("core", span)));
    trees.push(punct(':', Spacing::Joint, span));
    trees.push(punct(':', Spacing::Alone, span));
    trees.push(TokenTree::Ident(Ident::new("compile_error", span)));
    trees.push(punct('!', Spacing::Alone, span));
    let mut literal = Literal::string(message);
    literal.set_span(span);
    let mut group = Group::new(Delimiter::Brace, TokenStream::from(TokenTree::Literal(literal)));
    group.set_span(span);
    trees.push(TokenTree::Group(group));
    stream_of(trees)
}

#[cfg(test)]
mod tests {
    use super::{core_identifier, is_identifier, punct_char};

    #[test]
    fn the_ascii_road_agrees_with_the_core() {
        let cases = [
            ("a", true),
            ("_", true),
            ("_0", true),
            ("new_multi_thread", true),
            ("Builder2", true),
            ("0a", false),
            ("", false),
            ("a-b", false),
            ("a b", false),
            ("r#x", false),
            ("é", true),
            ("aé_1", true),
            ("a\u{2028}", false),
            // Alphabetic but no identifier character (Pattern_Syntax):
            // `Ident::new` rejects it.
            ("\u{2E2F}", false),
            ("a\u{2E2F}", false),
        ];
        for (text, expected) in cases {
            assert_eq!(is_identifier(text), expected, "{text:?}");
            assert_eq!(core_identifier(text, false), expected, "{text:?}");
        }
        // Every ASCII text of one or two characters.
        for first in 0..0x80u8 {
            for second in 0..=0x80u8 {
                let mut text = String::from(first as char);
                if second < 0x80 {
                    text.push(second as char);
                }
                assert_eq!(is_identifier(&text), core_identifier(&text, false), "{text:?}");
            }
        }
    }

    // `_` and the rows of the core's token table with `path_segment` set
    // cannot be raw; look-alikes and other keywords can.
    #[test]
    fn only_underscore_and_path_segment_keywords_cannot_be_raw() {
        for name in ["_", "crate", "self", "super", "Self"] {
            assert!(!core_identifier(name, true), "{name:?}");
        }
        for name in ["fn", "async", "static", "try", "SELF", "__", "r"] {
            assert!(core_identifier(name, true), "{name:?}");
        }
    }

    #[test]
    fn punctuation_is_exactly_the_characters_punct_accepts() {
        let accepted = "=<>!~+-*/%^&|@.,;:#$?'";
        for ch in 0..0x110u32 {
            let expected = char::from_u32(ch).filter(|c| accepted.contains(*c));
            assert_eq!(punct_char(ch), expected, "character {ch:#x}");
        }
    }

    // The core's punctuation characters, and `'`, which a lifetime's
    // punctuation token is.
    #[test]
    fn punctuation_is_the_core_table_and_the_quote() {
        for ch in 0..0x110u32 {
            // SAFETY: a plain function of a number.
            let core = unsafe { crate::ffi::velkan_is_punct(ch) } == 1;
            assert_eq!(punct_char(ch).is_some(), core || ch == u32::from(b'\''), "character {ch:#x}");
        }
    }
}
