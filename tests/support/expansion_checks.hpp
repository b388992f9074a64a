// Checks on what the core returns, shared by the fuzz targets and the deep
// input tests. Every walk over trees is iterative: inputs nest far deeper
// than the stack allows recursion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>

#include "syntax/token.hpp"

namespace velkan::checks {

// The deepest nesting of groups in `stream` (0 without groups).
std::size_t nesting_depth(const syntax::TokenStream& stream);

// The ids of every span in `stream`: of each tree, and of each group's
// delimiters.
std::unordered_set<std::uint32_t> spans_of(const syntax::TokenStream& stream);

// Whether every span in `stream` is the call site or one of `known`.
bool spans_within(const syntax::TokenStream& stream, const std::unordered_set<std::uint32_t>& known);

// Whether an invisible group stands anywhere in `stream`.
bool holds_invisible_group(const syntax::TokenStream& stream);

// Whether `stream` printed as text lexes back to the same trees, spans aside.
// Streams with invisible groups have no text form and count as passing.
bool text_round_trips(const syntax::TokenStream& stream);

// Removes a trailing `::core::compile_error! { "message" }` from `tokens` and
// returns the message literal's text; nullopt (tokens untouched) when the
// stream does not end with one.
std::optional<std::string> take_trailing_compile_error(syntax::TokenStream& tokens);

// Whether `tokens` is exactly one function item: outer attributes, a
// visibility, a signature and a brace body, nothing after it.
bool is_function_item(const syntax::TokenStream& tokens);

// Whether `output` is `input` with some `ref` / `mut` identifiers left out,
// at any depth, and every other tree kept with its span and spacing.
bool is_input_without_binding_modifiers(const syntax::TokenStream& input, const syntax::TokenStream& output);

}  // namespace velkan::checks
