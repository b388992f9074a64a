//! Two reference macros, each as an attribute and as a function-like macro:
//! `identity` hands back what it was given; `walk` takes every token tree
//! apart and rebuilds it, groups recursively, the way a macro that parses its
//! whole input into its own tree and prints it back would.

use proc_macro::{Delimiter, Group, Ident, Punct, TokenStream, TokenTree};

#[proc_macro_attribute]
pub fn identity(_args: TokenStream, item: TokenStream) -> TokenStream {
    item
}

#[proc_macro]
pub fn identity_fn(input: TokenStream) -> TokenStream {
    input
}

#[proc_macro_attribute]
pub fn walk(args: TokenStream, item: TokenStream) -> TokenStream {
    // The arguments are read too, as a macro that takes options would.
    drop(rebuild(args));
    rebuild(item)
}

#[proc_macro]
pub fn walk_fn(input: TokenStream) -> TokenStream {
    rebuild(input)
}

fn rebuild(stream: TokenStream) -> TokenStream {
    // An explicit stack instead of recursion: rustc can hand over very deep
    // nesting.
    struct Frame {
        delimiter: Delimiter,
        span: proc_macro::Span,
        rest: proc_macro::token_stream::IntoIter,
        out: Vec<TokenTree>,
    }
    let mut stack = vec![Frame {
        delimiter: Delimiter::None,
        span: proc_macro::Span::call_site(),
        rest: stream.into_iter(),
        out: Vec::new(),
    }];
    loop {
        let top = stack.last_mut().unwrap();
        match top.rest.next() {
            Some(TokenTree::Group(group)) => {
                stack.push(Frame {
                    delimiter: group.delimiter(),
                    span: group.span(),
                    rest: group.stream().into_iter(),
                    out: Vec::new(),
                });
            }
            Some(TokenTree::Ident(ident)) => {
                let text = ident.to_string();
                let rebuilt = match text.strip_prefix("r#") {
                    Some(raw) => Ident::new_raw(raw, ident.span()),
                    None => Ident::new(&text, ident.span()),
                };
                top.out.push(TokenTree::Ident(rebuilt));
            }
            Some(TokenTree::Punct(punct)) => {
                let mut rebuilt = Punct::new(punct.as_char(), punct.spacing());
                rebuilt.set_span(punct.span());
                top.out.push(TokenTree::Punct(rebuilt));
            }
            Some(TokenTree::Literal(literal)) => {
                // A parser keeps the literal handle it was given.
                top.out.push(TokenTree::Literal(literal));
            }
            None => {
                let done = stack.pop().unwrap();
                let stream: TokenStream = done.out.into_iter().collect();
                match stack.last_mut() {
                    Some(parent) => {
                        let mut group = Group::new(done.delimiter, stream);
                        group.set_span(done.span);
                        parent.out.push(TokenTree::Group(group));
                    }
                    None => return stream,
                }
            }
        }
    }
}
