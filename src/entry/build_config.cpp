#include "entry/build_config.hpp"

#include <string>
#include <string_view>

#include "syntax/unicode.hpp"

namespace velkan::entry {

using syntax::Meta;
using syntax::Result;
using syntax::Status;
using syntax::SyntaxError;

namespace {

// Ends without a period: the bare-word message appends one, the `name = literal` message does not.
std::string unknown_attribute(const std::string& name) {
  return syntax::concat({"Unknown attribute ", name, " is specified; expected one of: ", Configuration::option_list()});
}

// Option names are lone identifiers, lower-cased: `Flavor` is `flavor`, and
// `r#flavor` stays `r#flavor`, which names no option.

// `name = literal`
Status apply_name_value(Configuration& config, const Meta& meta) {
  const syntax::TokenTree* ident = meta.path.single_ident();
  if (!ident) return SyntaxError::spanned("Must have specified ident", meta.to_tokens());
  std::string name = syntax::to_lowercase(ident->text());
  // Tested before the name is looked up, so an unknown name with a non-literal value gets this
  // message.
  if (!meta.value.is_literal()) return SyntaxError::spanned("Must be a literal", meta.value.tokens);
  if (Configuration::is_option(name)) {
    const syntax::Lit lit = meta.value.literal();
    return config.set(name, lit, lit.span());
  }
  // `core_threads` is not in the option table, so `is_option` lets it through to this hint.
  if (name == "core_threads") {
    return SyntaxError::spanned("Attribute `core_threads` is renamed to `worker_threads`", meta.to_tokens());
  }
  return SyntaxError::spanned(unknown_attribute(name), meta.to_tokens());
}

// A bare word never sets anything; the message says what was meant.
SyntaxError bare_path_error(const Configuration& config, const Meta& meta) {
  syntax::TokenStream path = meta.path.to_tokens();
  const syntax::TokenTree* ident = meta.path.single_ident();
  if (!ident) return SyntaxError::spanned("Must have specified ident", path);
  std::string name = syntax::to_lowercase(ident->text());
  auto set_flavor_with = [&](std::string_view flavor) {
    return SyntaxError::spanned(
        syntax::concat({"Set the runtime flavor with #[", config.macro_name(), "(flavor = \"", flavor, "\")]."}), path);
  };
  // Flavor names come before option names: a bare `multi_thread` under `main` yields
  // `#[velkan::main(flavor = "multi_thread")]` as the suggestion.
  if (name == "threaded_scheduler" || name == "multi_thread") return set_flavor_with("multi_thread");
  if (name == "basic_scheduler" || name == "current_thread" || name == "single_threaded") {
    return set_flavor_with("current_thread");
  }
  if (Configuration::is_option(name)) {
    return SyntaxError::spanned(syntax::concat({"The `", name, "` attribute requires an argument."}), path);
  }
  return SyntaxError::spanned(syntax::concat({unknown_attribute(name), "."}), path);
}

}  // namespace

Result<FinalConfig> build_config(const ItemFn& input, syntax::MetaList args, bool is_test, bool rt_multi_thread) {
  // Comes before the options, so a function that is not async gets this error whatever the options
  // say.
  if (!input.signature.has_async()) {
    return SyntaxError("the `async` keyword is missing from the function declaration", input.signature.fn_token.span());
  }
  Configuration config(is_test, rt_multi_thread);
  for (const Meta& meta : args.items) {
    switch (meta.kind) {
      case Meta::Kind::List: return SyntaxError::spanned("Unknown attribute inside the macro", meta.to_tokens());
      case Meta::Kind::NameValue: VELKAN_CHECK(apply_name_value(config, meta)); break;
      // A bare word ends the walk even when it names a real option.
      case Meta::Kind::Path: return bare_path_error(config, meta);
    }
  }
  return config.build();
}

}  // namespace velkan::entry
