// Finding and expanding the invocations of our macros in a source file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "expand.hpp"
#include "lib/macro_table.hpp"
#include "syntax/expansion.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"
#include "text/lexer.hpp"

namespace velkan::expand {

using syntax::Delimiter;
using syntax::Span;
using syntax::SpanMap;
using syntax::TokenStream;
using syntax::TokenTree;

namespace {

// Deeper than this, an expansion's output is not searched for further
// invocations (the compiler has a recursion limit too).
constexpr int kMaxExpansionDepth = 64;

// What a step of `rebuild` did at `input[i]`: the index after what it
// consumed (`i` when nothing), and whether what it appended to its output
// replaces those trees (otherwise they stay as they are).
struct Stepped {
  std::size_t next;
  bool replaced;
};

// Rebuilds `stream` group by group on an explicit stack. `step(input, i,
// out)` may consume trees from `input[i]` on, appending what replaces them to
// `out`; consuming nothing lets the walk keep the leaf or descend into the
// group, when `descend(group)`. Rebuilt groups get their spans through
// `map_span`. A level is copied
// only from its first change on, and a group in which nothing changed is
// kept as it is, shared with the input: a big file through an expansion that
// changes little is not copied whole.
template <class Step, class Descend, class MapSpan>
TokenStream rebuild(const TokenStream& stream, Step step, Descend descend, MapSpan map_span) {
  struct Frame {
    const TokenStream* input;
    std::size_t index;
    TokenStream output;  // once `changed`: what replaces `input[0, index)`
    bool changed;
    const TokenTree* group;
  };
  // Gives `frame` an output from `input[at]` on, the trees before unchanged.
  auto change = [](Frame& frame, std::size_t at) {
    if (frame.changed) return;
    frame.output.assign(frame.input->begin(), frame.input->begin() + static_cast<std::ptrdiff_t>(at));
    frame.changed = true;
  };
  std::vector<Frame> stack;
  stack.push_back(Frame{&stream, 0, {}, false, nullptr});
  for (;;) {
    Frame& frame = stack.back();
    if (frame.index < frame.input->size()) {
      std::size_t i = frame.index;
      TokenStream replacement;
      Stepped stepped = step(*frame.input, i, replacement);
      if (stepped.next != i) {
        if (stepped.replaced) {
          change(frame, i);
          syntax::append(frame.output, std::move(replacement));
        } else if (frame.changed) {
          for (std::size_t k = i; k < stepped.next; ++k) frame.output.push_back((*frame.input)[k]);
        }
        frame.index = stepped.next;
        continue;
      }
      frame.index = i + 1;
      const TokenTree& tree = (*frame.input)[i];
      if (tree.is_group() && descend(tree)) {
        stack.push_back(Frame{&tree.stream(), 0, {}, false, &tree});
      } else if (frame.changed) {
        frame.output.push_back(tree);
      }
      continue;
    }
    if (stack.size() == 1) break;
    Frame done = std::move(frame);
    stack.pop_back();
    Frame& parent = stack.back();
    const TokenTree& group = *done.group;
    const Span span = map_span(group.span());
    const Span open = map_span(group.span_open());
    const Span close = map_span(group.span_close());
    if (!done.changed && span == group.span() && open == group.span_open() && close == group.span_close()) {
      if (parent.changed) parent.output.push_back(group);
      continue;
    }
    change(parent, parent.index - 1);
    if (!done.changed) change(done, done.input->size());
    parent.output.push_back(TokenTree::group(group.delimiter(), std::move(done.output), span, open, close));
  }
  if (!stack.back().changed) return stream;
  return std::move(stack.back().output);
}

// Gives the call-site tokens of `stream`, nested ones included, `span`.
TokenStream remap_call_site(const TokenStream& stream, Span span) {
  auto remap = [span](Span s) { return s.is_call_site() ? span : s; };
  auto step = [span](const TokenStream& input, std::size_t i, TokenStream& out) {
    const TokenTree& tree = input[i];
    if (tree.is_group() || !tree.span().is_call_site()) return Stepped{i, false};
    out.push_back(tree);
    out.back().set_span(span);
    return Stepped{i + 1, true};
  };
  // The contents of a lexed group not read yet are the text's, none at the
  // call site (nor is the group).
  auto descend = [](const TokenTree& group) {
    std::uint32_t handle = 0;
    return syntax::LexedGroups::pending(group, handle) == nullptr;
  };
  return rebuild(stream, step, descend, remap);
}

// Whether the `::` at `stream[at]` continues a path, as in `m::velkan::x`,
// `crate::velkan::x` or `<T>::velkan::x`, rather than leading one, as in
// `let ::velkan::x`.
bool continues_path(const TokenStream& stream, std::size_t at) {
  if (at == 0) return false;
  const TokenTree& before = stream[at - 1];
  if (before.is_punct('>')) return true;
  if (!before.is_ident()) return false;
  return before.is_raw_ident() || !syntax::is_keyword(before.text()) || syntax::is_path_segment_keyword(before.text());
}

// The row named by `velkan::NAME` or `velkan_macros::NAME` (with or without
// a leading `::`) at `stream[at]`, and the index after the path. A path that
// only ends in those segments names something else.
const lib::MacroEntry* macro_path(const TokenStream& stream, std::size_t at, std::size_t& after) {
  auto punct = [&](std::size_t i, char ch) { return i < stream.size() && stream[i].is_punct(ch); };
  auto at_colons = [&](std::size_t i) { return punct(i, ':') && stream[i].is_joint() && punct(i + 1, ':'); };
  if (at_colons(at)) {
    if (continues_path(stream, at)) return nullptr;
    at += 2;
  } else if (at >= 2 && at_colons(at - 2)) {
    return nullptr;
  }
  if (at >= stream.size()) return nullptr;
  const TokenTree& root = stream[at];
  if (!root.is_ident("velkan") && !root.is_ident("velkan_macros")) return nullptr;
  if (!(punct(at + 1, ':') && stream[at + 1].is_joint() && punct(at + 2, ':'))) return nullptr;
  if (at + 3 >= stream.size() || !stream[at + 3].is_ident()) return nullptr;
  after = at + 4;
  return lib::find_macro(stream[at + 3].text());
}

// The index after the item that starts at `stream[begin]`: after its body,
// the first brace group outside angle brackets, or after its `;`. A brace
// group in generics is a const argument or default, as in
// `fn f<const B: bool = { true }>() -> Foo<{ 3 }> { … }`; one after `=` is an
// initializer and one after a path's `!` a macro in type position (the `!`
// of `-> ! { … }` is the never type, and the group the body).
std::size_t item_end(const TokenStream& stream, std::size_t begin) {
  std::size_t angles = 0;
  for (std::size_t i = begin; i < stream.size(); ++i) {
    const TokenTree& tree = stream[i];
    const TokenTree* before = i > begin ? &stream[i - 1] : nullptr;
    if (tree.is_punct('<')) {
      ++angles;
    } else if (tree.is_punct('>')) {
      // The `>` of `->` closes nothing.
      bool arrow = before && before->is_punct('-') && before->is_joint();
      if (!arrow && angles > 0) --angles;
    } else if (angles == 0 && tree.is_punct(';')) {
      return i + 1;
    } else if (angles == 0 && tree.is_group(Delimiter::Brace)) {
      bool macro_bang = before && before->is_punct('!') && i >= begin + 2 && stream[i - 2].is_ident();
      if (!(before && before->is_punct('=')) && !macro_bang) return i + 1;
    }
  }
  return stream.size();
}

class Scanner {
 public:
  explicit Scanner(SpanMap& spans) : spans_(spans) {}

  TokenStream scan(const TokenStream& stream, int depth);
  std::vector<std::string> aborted;

 private:
  // Appends the expansion of an invocation (and of what its output holds).
  void splice(lib::Expansion expansion, TokenStream& out, int depth) {
    if (expansion.abort_message) {
      aborted.emplace_back(*expansion.abort_message);
      return;
    }
    if (depth >= kMaxExpansionDepth) {
      syntax::append(out, std::move(expansion.tokens));
      return;
    }
    syntax::append(out, scan(expansion.tokens, depth + 1));
  }

  // An attribute invocation at `stream[i]` (`#` then a bracket group);
  // returns the index after the item, or `i` when it is none of ours.
  std::size_t attribute(const TokenStream& stream, std::size_t i, TokenStream& out, int depth);
  // A function-like invocation at `stream[i]`, as `attribute` does.
  std::size_t function_like(const TokenStream& stream, std::size_t i, TokenStream& out, int depth);

  SpanMap& spans_;
};

std::size_t Scanner::attribute(const TokenStream& stream, std::size_t i, TokenStream& out, int depth) {
  if (!stream[i].is_punct('#') || i + 1 >= stream.size() || !stream[i + 1].is_group(Delimiter::Bracket)) return i;
  const TokenStream& inside = stream[i + 1].stream();
  std::size_t after = 0;
  const lib::MacroEntry* entry = macro_path(inside, 0, after);
  if (!entry || entry->kind != lib::MacroKind::Attribute) return i;
  TokenStream arguments;
  if (after < inside.size()) {
    if (after + 1 != inside.size() || !inside[after].is_group() || inside[after].is_group(Delimiter::None)) return i;
    arguments = inside[after].stream();
  }
  std::size_t end = item_end(stream, i + 2);
  TokenStream item(stream.begin() + static_cast<std::ptrdiff_t>(i + 2),
                   stream.begin() + static_cast<std::ptrdiff_t>(end));
  Span call_site = spans_.join(stream[i].span(), stream[i + 1].span());
  splice(invoke(*entry, std::move(arguments), std::move(item), call_site), out, depth);
  return end;
}

std::size_t Scanner::function_like(const TokenStream& stream, std::size_t i, TokenStream& out, int depth) {
  std::size_t after = 0;
  const lib::MacroEntry* entry = macro_path(stream, i, after);
  if (!entry || entry->kind != lib::MacroKind::FunctionLike) return i;
  if (after + 1 >= stream.size() || !stream[after].is_punct('!') || !stream[after + 1].is_group() ||
      stream[after + 1].is_group(Delimiter::None)) {
    return i;
  }
  const TokenTree& group = stream[after + 1];
  Span call_site = spans_.join(stream[i].span(), group.span());
  lib::Expansion expansion = invoke(*entry, {}, group.stream(), call_site);
  std::size_t end = after + 2;
  // The `;` after `m!(…)` or `m![…]` belongs to the invocation. An expansion
  // that ends in an item (or is nothing) takes it along: left behind, it
  // would stand alone among the items of a module.
  bool ends_item = expansion.tokens.empty() || expansion.tokens.back().is_punct(';');
  if (ends_item && !group.is_group(Delimiter::Brace) && end < stream.size() && stream[end].is_punct(';')) ++end;
  splice(std::move(expansion), out, depth);
  return end;
}

// `macro_rules! name { … }` at `stream[i]`: the index after it, or `i`. The
// compiler expands what a definition holds only where the macro is used.
std::size_t skip_macro_rules(const TokenStream& stream, std::size_t i) {
  if (i + 3 >= stream.size() || !stream[i].is_ident("macro_rules") || !stream[i + 1].is_punct('!') ||
      !stream[i + 2].is_ident() || !stream[i + 3].is_group()) {
    return i;
  }
  return i + 4;
}

TokenStream Scanner::scan(const TokenStream& stream, int depth) {
  auto step = [this, depth](const TokenStream& input, std::size_t i, TokenStream& out) {
    if (std::size_t next = skip_macro_rules(input, i); next != i) return Stepped{next, false};
    std::size_t next = attribute(input, i, out, depth);
    if (next == i) next = function_like(input, i, out, depth);
    return Stepped{next, true};
  };
  // A lexed group not read yet is searched only when its text may name us.
  auto descend = [](const TokenTree& group) {
    std::uint32_t handle = 0;
    const syntax::LexedGroups* lazy = syntax::LexedGroups::pending(group, handle);
    return lazy == nullptr || lazy->may_hold(handle, "velkan");
  };
  return rebuild(stream, step, descend, [](Span span) { return span; });
}

}  // namespace

lib::Expansion invoke(const lib::MacroEntry& entry, TokenStream arguments, TokenStream input, Span call_site) {
  lib::Expansion expansion = entry.kind == lib::MacroKind::Attribute
                                 ? entry.attribute(std::move(arguments), std::move(input))
                                 : entry.function(std::move(input));
  if (!call_site.is_call_site()) expansion.tokens = remap_call_site(expansion.tokens, call_site);
  return expansion;
}

Outcome expand_file(const TokenStream& stream, SpanMap& spans) {
  Scanner scanner(spans);
  TokenStream tokens = scanner.scan(stream, 0);
  return Outcome{std::move(tokens), std::move(scanner.aborted)};
}

}  // namespace velkan::expand
