//! Carrying token streams to the core and back.
//!
//! Rust keeps, for one invocation, every span and every token tree it hands
//! over in two tables; records name them by index. Only one level of a stream
//! crosses at a time: the core fetches a group's contents through a callback
//! when it looks inside. On the way back, a tree the core left unchanged comes
//! back as its index and is cloned from the table, with rustc's own spans; the
//! rest is rebuilt from its record.

use std::ffi::c_void;
use std::panic::{catch_unwind, AssertUnwindSafe};
use std::str::FromStr;

use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::ffi;

/// What one invocation yields.
pub enum Expansion {
    Tokens(TokenStream),
    /// The invocation aborted with a message.
    Aborted(String),
    /// Something went wrong in the crossing or in the core.
    Failed(String),
}

/// One level of a stream, as records and their text.
#[derive(Default)]
pub struct Level {
    records: Vec<ffi::TokenIn>,
    text: Vec<u8>,
}

impl Level {
    fn clear(&mut self) {
        self.records.clear();
        self.text.clear();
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
pub struct Crossing {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
    scratch: Level,
}

impl Crossing {
    pub fn new() -> Self {
        Crossing { spans: vec![Span::call_site()], trees: Vec::new(), scratch: Level::default() }
    }

    fn span_id(&mut self, span: Span) -> u32 {
        self.spans.push(span);
        (self.spans.len() - 1) as u32
    }

    /// Appends the top-level trees of `stream` to `level`; groups cross as
    /// their index only.
    pub fn convert_level(&mut self, stream: TokenStream, level: &mut Level) {
        for tree in stream {
            let mut record = ffi::TokenIn { span: self.span_id(tree.span()), ..Default::default() };
            match &tree {
                TokenTree::Ident(ident) => {
                    record.kind = ffi::IDENT;
                    push_text(level, &mut record, &ident.to_string());
                }
                TokenTree::Punct(punct) => {
                    record.kind = ffi::PUNCT;
                    record.ch = punct.as_char() as u32;
                    record.spacing = match punct.spacing() {
                        Spacing::Joint => ffi::JOINT,
                        _ => ffi::ALONE,
                    };
                }
                TokenTree::Literal(literal) => {
                    record.kind = ffi::LITERAL;
                    push_text(level, &mut record, &literal.to_string());
                }
                TokenTree::Group(group) => {
                    record.kind = ffi::GROUP;
                    record.delimiter = match group.delimiter() {
                        Delimiter::Parenthesis => ffi::PARENTHESIS,
                        Delimiter::Brace => ffi::BRACE,
                        Delimiter::Bracket => ffi::BRACKET,
                        Delimiter::None => ffi::NONE,
                    };
                    record.span_open = self.span_id(group.span_open());
                    record.span_close = self.span_id(group.span_close());
                }
            }
            record.origin = self.trees.len() as u32;
            self.trees.push(tree);
            level.records.push(record);
        }
    }

    /// Builds rustc's stream from the core's pre-order records, without
    /// recursion: output may nest as deep as the input.
    pub fn rebuild(&self, output: &ffi::OwnedOutput) -> Result<TokenStream, String> {
        struct Frame {
            delimiter: Delimiter,
            span: Span,
            end: usize,
            trees: Vec<TokenTree>,
        }
        let records = output.tokens();
        let text = output.text();
        let mut frames =
            vec![Frame { delimiter: Delimiter::None, span: Span::call_site(), end: records.len(), trees: Vec::new() }];
        let mut i = 0;
        loop {
            while frames.len() > 1 && frames.last().is_some_and(|f| f.end == i) {
                let frame = frames.pop().expect("a frame");
                let mut group = Group::new(frame.delimiter, frame.trees.into_iter().collect());
                group.set_span(frame.span);
                frames.last_mut().expect("the top frame").trees.push(TokenTree::Group(group));
            }
            let Some(record) = records.get(i) else { break };
            i += 1;
            let tree = if record.origin != ffi::NO_ORIGIN {
                self.trees.get(record.origin as usize).cloned().ok_or("a token's origin is out of range")?
            } else {
                let span = *self.spans.get(record.span as usize).ok_or("a token's span is out of range")?;
                match record.kind {
                    ffi::IDENT => TokenTree::Ident(make_ident(text_of(text, record)?, span)?),
                    ffi::PUNCT => TokenTree::Punct(make_punct(record, span)?),
                    ffi::LITERAL => TokenTree::Literal(make_literal(text_of(text, record)?, span)?),
                    ffi::GROUP => {
                        let end = i + record.descendants as usize;
                        if end > frames.last().expect("a frame").end {
                            return Err("a group's records run past its parent".into());
                        }
                        let delimiter = match record.delimiter {
                            ffi::PARENTHESIS => Delimiter::Parenthesis,
                            ffi::BRACE => Delimiter::Brace,
                            ffi::BRACKET => Delimiter::Bracket,
                            ffi::NONE => Delimiter::None,
                            _ => return Err("unknown delimiter in the output".into()),
                        };
                        frames.push(Frame { delimiter, span, end, trees: Vec::new() });
                        continue;
                    }
                    _ => return Err("unknown token kind in the output".into()),
                }
            };
            frames.last_mut().expect("a frame").trees.push(tree);
        }
        Ok(frames.pop().expect("the top frame").trees.into_iter().collect())
    }
}

fn push_text(level: &mut Level, record: &mut ffi::TokenIn, text: &str) {
    record.text_offset = level.text.len() as u32;
    record.text_len = text.len() as u32;
    level.text.extend_from_slice(text.as_bytes());
}

fn text_of<'a>(text: &'a [u8], record: &ffi::TokenOut) -> Result<&'a str, String> {
    let start = record.text_offset as usize;
    let bytes = text.get(start..start + record.text_len as usize).ok_or("a token's text is out of range")?;
    std::str::from_utf8(bytes).map_err(|_| "a token's text is not UTF-8".to_string())
}

fn is_identifier(text: &str) -> bool {
    // Nearly every identifier is ASCII. A plain byte loop decides those at a
    // fraction of the cost of the `char` iterators in users' builds, which
    // compile proc macros unoptimised.
    let bytes = text.as_bytes();
    let mut i = 0;
    while i < bytes.len() {
        let b = bytes[i];
        if b >= 0x80 {
            return is_unicode_identifier(text);
        }
        let fits = b == b'_' || b.is_ascii_alphabetic() || (i > 0 && b.is_ascii_digit());
        if !fits {
            return false;
        }
        i += 1;
    }
    i > 0
}

fn is_unicode_identifier(text: &str) -> bool {
    let mut chars = text.chars();
    match chars.next() {
        Some(c) if c == '_' || c.is_alphabetic() => chars.all(|c| c == '_' || c.is_alphanumeric()),
        _ => false,
    }
}

/// `Ident::new` panics on text that is no identifier: check first.
fn make_ident(text: &str, span: Span) -> Result<Ident, String> {
    if let Some(name) = text.strip_prefix("r#") {
        if is_identifier(name) && !matches!(name, "_" | "crate" | "self" | "super" | "Self") {
            return Ok(Ident::new_raw(name, span));
        }
    } else if is_identifier(text) {
        return Ok(Ident::new(text, span));
    }
    Err(format!("`{text}` is not a valid identifier"))
}

fn make_punct(record: &ffi::TokenOut, span: Span) -> Result<Punct, String> {
    let ch = char::from_u32(record.ch).filter(|c| "=<>!~+-*/%^&|@.,;:#$?'".contains(*c));
    let ch = ch.ok_or_else(|| format!("character {} is not punctuation", record.ch))?;
    let spacing = if record.spacing == ffi::JOINT { Spacing::Joint } else { Spacing::Alone };
    let mut punct = Punct::new(ch, spacing);
    punct.set_span(span);
    Ok(punct)
}

fn make_literal(text: &str, span: Span) -> Result<Literal, String> {
    let mut literal = Literal::from_str(text).map_err(|_| format!("`{text}` is not a valid literal"))?;
    literal.set_span(span);
    Ok(literal)
}

/// The callback through which the core fetches a group's contents. A panic
/// here must not unwind into C++: it becomes a failure status.
pub extern "C" fn expand_group(context: *mut c_void, handle: u32, stream: *mut ffi::StreamIn) -> i32 {
    let result = catch_unwind(AssertUnwindSafe(|| {
        // SAFETY: `context` is the `Crossing` the entry point passed along
        // with this callback; nothing else touches it during the call.
        let crossing = unsafe { &mut *(context as *mut Crossing) };
        let Some(TokenTree::Group(group)) = crossing.trees.get(handle as usize) else {
            return 1;
        };
        let contents = group.stream();
        let mut level = std::mem::take(&mut crossing.scratch);
        level.clear();
        crossing.convert_level(contents, &mut level);
        crossing.scratch = level;
        // SAFETY: the core passes a valid place for the result.
        unsafe { *stream = crossing.scratch.as_stream() };
        0
    }));
    result.unwrap_or(1)
}

/// Runs row `name` of the core's table. Function-like macros pass `None` as
/// their arguments.
pub fn expand(name: &str, arguments: Option<TokenStream>, item: TokenStream) -> Expansion {
    let result = catch_unwind(AssertUnwindSafe(|| {
        let mut crossing = Crossing::new();
        let mut argument_level = Level::default();
        let mut item_level = Level::default();
        let has_arguments = arguments.is_some();
        if let Some(arguments) = arguments {
            crossing.convert_level(arguments, &mut argument_level);
        }
        crossing.convert_level(item, &mut item_level);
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
        finish(&crossing, &output)
    }));
    result.unwrap_or_else(|_| Expansion::Failed("the token conversion panicked".into()))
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

/// `::core::compile_error! { "message" }` at the call site.
pub fn compile_error(message: &str) -> TokenStream {
    let span = Span::call_site();
    let punct = |ch, spacing| {
        let mut punct = Punct::new(ch, spacing);
        punct.set_span(span);
        TokenTree::Punct(punct)
    };
    let mut literal = Literal::string(message);
    literal.set_span(span);
    let mut group = Group::new(Delimiter::Brace, TokenStream::from(TokenTree::Literal(literal)));
    group.set_span(span);
    [
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("core", span)),
        punct(':', Spacing::Joint),
        punct(':', Spacing::Alone),
        TokenTree::Ident(Ident::new("compile_error", span)),
        punct('!', Spacing::Alone),
        TokenTree::Group(group),
    ]
    .into_iter()
    .collect()
}

#[cfg(test)]
mod tests {
    use super::{is_identifier, is_unicode_identifier};

    #[test]
    fn the_ascii_road_agrees_with_the_char_road() {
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
        ];
        for (text, expected) in cases {
            assert_eq!(is_identifier(text), expected, "{text:?}");
            assert_eq!(is_unicode_identifier(text), expected, "{text:?}");
        }
    }
}
