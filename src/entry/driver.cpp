#include <array>
#include <string_view>
#include <utility>

#include "entry/build_config.hpp"
#include "entry/configuration.hpp"
#include "entry/entry.hpp"
#include "entry/item_fn.hpp"
#include "entry/parse_knobs.hpp"
#include "syntax/cursor.hpp"

namespace velkan::entry {

using syntax::Result;
using syntax::Status;
using syntax::SyntaxError;
using syntax::TokenStream;

namespace {

// The driver's own rule before the arguments are read: under `main`, a
// function named `main` takes no parameters; under `test`, no test
// attribute is left on the function (the compiler has already removed the
// one that invoked us, so any found is a second one).
Status check_function(const ItemFn& function, bool is_test) {
  if (!is_test) {
    const syntax::Signature& signature = function.signature;
    if (signature.ident.is_ident("main") && !signature.inputs.empty()) {
      return SyntaxError("the main function cannot accept arguments", signature.ident.span());
    }
    return syntax::ok_status();
  }
  for (const auto* attributes : {&function.outer_attributes, &function.inner_attributes}) {
    for (const syntax::Attribute& attribute : *attributes) {
      if (is_test_attribute(attribute)) {
        return SyntaxError::spanned(
            "second test attribute is supplied, consider removing or changing the order of your test attributes",
            attribute.to_tokens());
      }
    }
  }
  return syntax::ok_status();
}

// Never fails: the item as received when it is not a function, else the
// rewritten function, built with the default error configuration when a
// later step failed; the one error met always comes after it.
TokenStream expand(TokenStream arguments, TokenStream item, bool is_test, bool rt_multi_thread) {
  Result<ItemFn> read = syntax::parse_all(item, parse_item_fn);
  if (!read) return token_stream_with_error(std::move(item), read.take_error());
  ItemFn function = read.take();

  Result<FinalConfig> config = [&]() -> Result<FinalConfig> {
    VELKAN_CHECK(check_function(function, is_test));
    VELKAN_TRY(syntax::MetaList args, syntax::parse_all(arguments, syntax::parse_meta_list));
    return build_config(function, std::move(args), is_test, rt_multi_thread);
  }();
  if (config) return parse_knobs(std::move(function), is_test, config.take());
  return token_stream_with_error(parse_knobs(std::move(function), is_test, default_error_configuration()),
                                 config.take_error());
}

bool segment_is(const syntax::PathSegment& segment, std::string_view name) {
  return !segment.has_arguments() && (name == "*" || segment.ident.is_ident(name));
}

}  // namespace

TokenStream main(TokenStream arguments, TokenStream item, bool rt_multi_thread) {
  return expand(std::move(arguments), std::move(item), false, rt_multi_thread);
}

TokenStream test(TokenStream arguments, TokenStream item, bool rt_multi_thread) {
  return expand(std::move(arguments), std::move(item), true, rt_multi_thread);
}

TokenStream token_stream_with_error(TokenStream tokens, SyntaxError error) {
  syntax::append(tokens, error.to_compile_error());
  return tokens;
}

bool is_test_attribute(const syntax::Attribute& attribute) {
  if (attribute.meta.kind != syntax::Meta::Kind::Path) return false;
  const syntax::Path& path = attribute.meta.path;
  if (!path.qself.empty()) return false;
  const auto& segments = path.segments;
  if (!path.has_leading_colon() && segments.size() == 1 && segment_is(segments[0], "test")) return true;
  if (segments.size() != 4) return false;
  for (std::string_view root : {"core", "std"}) {
    const std::array<std::string_view, 4> pattern{root, "prelude", "*", "test"};
    bool matches = true;
    for (std::size_t i = 0; i < 4 && matches; ++i) matches = segment_is(segments[i], pattern[i]);
    if (matches) return true;
  }
  return false;
}

}  // namespace velkan::entry
