//! An attribute that parses its item as a function and prints it back.

use proc_macro::TokenStream;
use quote::ToTokens;

#[proc_macro_attribute]
pub fn reparse(_args: TokenStream, item: TokenStream) -> TokenStream {
    match syn::parse::<syn::ItemFn>(item) {
        Ok(function) => function.into_token_stream().into(),
        Err(error) => error.to_compile_error().into(),
    }
}
