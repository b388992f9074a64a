#include "text/print_text.hpp"

#include <cstddef>
#include <cstdint>
#include <ios>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::syntax {

namespace {

// What the printer last wrote, or is about to write: a leaf token, or the
// opening or closing delimiter of a group.
struct Piece {
  enum class Kind { Start, Leaf, Open, Close } kind = Kind::Start;
  const TokenTree* tree = nullptr;  // the leaf, or the group
  // The tree after a leaf in its stream, for two-token look-ahead.
  const TokenTree* following = nullptr;
  bool attribute = false;  // a bracket group right after `#` or `#!`
  bool multiline = false;  // a brace group whose contents get lines of their own

  bool is_punct(char ch) const { return kind == Kind::Leaf && tree->is_punct(ch); }
  bool is_ident() const { return kind == Kind::Leaf && tree->is_ident(); }
  bool is_literal() const { return kind == Kind::Leaf && tree->is_literal(); }
  bool is_open(Delimiter d) const { return kind == Kind::Open && tree->delimiter() == d; }
  bool is_close(Delimiter d) const { return kind == Kind::Close && tree->delimiter() == d; }
};

// The contents of `group`; those of a lazy group not read yet are read
// into `owned`, not kept in the group, and null is returned.
const TokenStream* contents(const TokenTree& group, TokenStream& owned) {
  std::uint32_t handle = 0;
  if (GroupSource* source = group.pending_source(handle)) {
    owned = source->expand(handle);
    return nullptr;
  }
  return &group.stream();
}

bool holds_trees(const TokenTree& group) {
  TokenStream owned;
  const TokenStream* inner = contents(group, owned);
  return !(inner ? *inner : owned).empty();
}

// Whether a brace group's contents `inner` get lines of their own: it holds
// statements or nested blocks.
bool is_multiline(const TokenTree& group, const TokenStream& inner) {
  if (!group.is_group(Delimiter::Brace)) return false;
  for (std::size_t i = 0; i < inner.size(); ++i) {
    const TokenTree& tree = inner[i];
    if (tree.is_punct(';') || (tree.is_group(Delimiter::Brace) && holds_trees(tree))) return true;
    // An attribute inside: `{ #[a] x }`.
    if (tree.is_group(Delimiter::Bracket) && i > 0 && (inner[i - 1].is_punct('#') || inner[i - 1].is_punct('!'))) {
      return true;
    }
  }
  return false;
}

bool is_lifetime_quote(const Piece& piece) {
  return piece.is_punct('\'') && piece.tree->is_joint() && piece.following && piece.following->is_ident();
}

// Whether `piece` can start an item or statement after a block: a name
// (but not `else`), an attribute, or a path `::a`.
bool starts_item(const Piece& piece) {
  if (piece.kind != Piece::Kind::Leaf) return false;
  const TokenTree& tree = *piece.tree;
  if (tree.is_ident()) return tree.text() != "else";
  return tree.is_punct('#') || (tree.is_punct(':') && tree.is_joint());
}

class Printer {
 public:
  // With `sink`, the text goes there in pieces as it is made.
  explicit Printer(std::ostream* sink = nullptr) : sink_(sink) {}
  std::string run(const TokenStream& stream);
  bool wrote() const { return wrote_; }

 private:
  struct Frame {
    const TokenStream* stream;  // null: `owned`
    std::size_t index;
    const TokenTree* group;  // nullptr for the top level and invisible groups
    bool multiline;
    bool attribute;
    // A lazy group's contents, read for printing only.
    TokenStream owned = {};

    const TokenStream& trees() const { return stream ? *stream : owned; }
  };

  // Whether the frame a token sits in gives statements lines of their own.
  bool line_level() const {
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
      if (it->group) return it->multiline;
    }
    return true;
  }
  // Indentation stops growing past `kMaxIndent` levels: blocks nested
  // thousands deep would otherwise print a text quadratic in their depth.
  static constexpr int kMaxIndent = 32;
  void newline(int indent) {
    out_ += '\n';
    out_.append(static_cast<std::size_t>(indent < kMaxIndent ? indent : kMaxIndent) * 4, ' ');
  }
  void separate(const Piece& next);
  void write(const Piece& piece);

  // Hands what is made so far to `sink_`, once it is `kPiece` or more.
  void pass_on(std::size_t at_least) {
    if (!sink_ || out_.size() < at_least) return;
    wrote_ = wrote_ || !out_.empty();
    sink_->write(out_.data(), static_cast<std::streamsize>(out_.size()));
    out_.clear();
  }
  static constexpr std::size_t kPiece = 1 << 16;

  std::ostream* sink_;
  bool wrote_ = false;
  std::string out_;
  std::vector<Frame> stack_;
  // The contents read for the group printed last, which `before_prev_` may
  // point into.
  TokenStream retired_;
  Piece prev_;
  Piece before_prev_;
  int indent_ = 0;
};

// Writes what goes between `prev_` and `next`: nothing, a blank or a line
// break.
void Printer::separate(const Piece& next) {
  const Piece& prev = prev_;
  using K = Piece::Kind;
  if (prev.kind == K::Start) return;
  // Inside a group's own delimiters.
  if (prev.kind == K::Open) {
    if (prev.tree->delimiter() != Delimiter::Brace) return;
    if (next.kind == K::Close) return;
    if (prev.multiline) return newline(indent_);
    out_ += ' ';
    return;
  }
  if (next.kind == K::Close) {
    if (next.tree->delimiter() != Delimiter::Brace) return;
    if (next.multiline) return newline(indent_ - 1);
    out_ += ' ';
    return;
  }
  // Statements, items and attributes end lines.
  bool ends_line = (prev.is_punct(';') && !prev.tree->is_joint()) || (prev.kind == K::Close && prev.attribute) ||
                   (prev.is_close(Delimiter::Brace) && starts_item(next));
  if (ends_line && line_level()) return newline(indent_);

  if (prev.kind == K::Leaf && prev.tree->is_punct()) {
    const char ch = prev.tree->punct_char();
    if (prev.tree->is_joint()) {
      // `//` and `/*` would start a comment.
      if (ch == '/' && (next.is_punct('/') || next.is_punct('*'))) out_ += ' ';
      return;
    }
    if (next.kind == K::Leaf && next.tree->is_punct()) {
      // An alone character before another must stay apart (`: :` is not
      // `::`); a lifetime's quote does not join.
      if (is_lifetime_quote(next) && (ch == '&' || ch == '<')) return;
      out_ += ' ';
      return;
    }
    if (ch == '#' || ch == '$' || ch == '&' || ch == '.' || ch == '<') return;
    // The path separator `::`.
    if (ch == ':' && before_prev_.is_punct(':') && before_prev_.tree->is_joint()) return;
    if (ch == '!' && next.kind == K::Open) return;
    // A bound `?Sized` after `:`, `+`, `(` or `impl`, but not the postfix
    // operator of an expression (`x? as u8`).
    if (ch == '?' && next.is_ident() &&
        (before_prev_.kind == K::Open || (before_prev_.kind == K::Leaf && before_prev_.tree->is_punct()) ||
         (before_prev_.is_ident() && is_keyword(before_prev_.tree->text())))) {
      return;
    }
    // The turbofish call `f::<T>(x)`, but not the arrow `-> (u8, u8)`.
    bool arrow = before_prev_.kind == K::Leaf && before_prev_.tree->is_punct() && before_prev_.tree->is_joint();
    if (ch == '>' && next.is_open(Delimiter::Parenthesis) && !arrow) return;
    out_ += ' ';
    return;
  }
  if (next.kind == K::Leaf && next.tree->is_punct()) {
    const char ch = next.tree->punct_char();
    if (is_lifetime_quote(next)) {
      out_ += ' ';
      return;
    }
    bool after_name = prev.is_ident() || prev.kind == K::Close;
    if (ch == ',' || ch == ';') return;
    // `1.` would make a float of `1` and `.`. `impl ?Sized` keeps its blank.
    // Asked only before `?`: keyword lookups are a good part of printing.
    auto after_keyword = [&] {
      return prev.is_ident() && is_keyword(prev.tree->text()) && !is_path_segment_keyword(prev.tree->text());
    };
    if ((ch == '.' || (ch == '?' && !after_keyword())) && after_name) return;
    // `dyn ::core::X`, `as ::std::Y`: a keyword before a path from the root
    // stays apart from it, so that it does not read as a path segment.
    bool keyword_before_root = ch == ':' && next.tree->is_joint() && prev.is_ident() && is_keyword(prev.tree->text()) &&
                               !is_path_segment_keyword(prev.tree->text());
    // `a: T`, `Vec<u8>`.
    if ((ch == ':' || ch == '<' || ch == '>') && after_name && !keyword_before_root) return;
    if (ch == '!' && prev.is_ident() && next.following && next.following->is_group()) return;
    out_ += ' ';
    return;
  }
  // Calls and indexing: `f(x)`, `v[0]`, `f()()`.
  if (next.kind == K::Open && next.tree->delimiter() != Delimiter::Brace &&
      (prev.is_ident() || prev.kind == K::Close)) {
    return;
  }
  out_ += ' ';
}

void Printer::write(const Piece& piece) {
  separate(piece);
  switch (piece.kind) {
    case Piece::Kind::Start: break;
    case Piece::Kind::Leaf:
      if (piece.tree->is_punct()) {
        out_ += piece.tree->punct_char();
      } else {
        out_ += piece.tree->text();
      }
      break;
    case Piece::Kind::Open: out_ += opening_char(piece.tree->delimiter()); break;
    case Piece::Kind::Close: out_ += closing_char(piece.tree->delimiter()); break;
  }
  before_prev_ = prev_;
  prev_ = piece;
  pass_on(kPiece);
}

std::string Printer::run(const TokenStream& stream) {
  stack_.push_back(Frame{&stream, 0, nullptr, true, false});
  while (!stack_.empty()) {
    Frame& frame = stack_.back();
    const TokenStream& trees = frame.trees();
    if (frame.index >= trees.size()) {
      Frame done = std::move(frame);
      stack_.pop_back();
      if (done.group) {
        write(Piece{Piece::Kind::Close, done.group, nullptr, done.attribute, done.multiline});
        if (done.multiline) --indent_;
      }
      if (!done.stream) retired_ = std::move(done.owned);
      continue;
    }
    const TokenTree& tree = trees[frame.index++];
    if (!tree.is_group()) {
      const TokenTree* following = frame.index < trees.size() ? &trees[frame.index] : nullptr;
      write(Piece{Piece::Kind::Leaf, &tree, following, false});
      continue;
    }
    TokenStream owned;
    const TokenStream* inner = contents(tree, owned);
    if (tree.delimiter() == Delimiter::None) {
      stack_.push_back(Frame{inner, 0, nullptr, false, false, std::move(owned)});
      continue;
    }
    bool attribute = tree.delimiter() == Delimiter::Bracket &&
                     (prev_.is_punct('#') || (prev_.is_punct('!') && before_prev_.is_punct('#')));
    bool multiline = is_multiline(tree, inner ? *inner : owned);
    write(Piece{Piece::Kind::Open, &tree, nullptr, attribute, multiline});
    if (multiline) ++indent_;
    stack_.push_back(Frame{inner, 0, &tree, multiline, attribute, std::move(owned)});
  }
  pass_on(0);
  return std::move(out_);
}

}  // namespace

std::string to_source_text(const TokenStream& stream) { return Printer().run(stream); }

bool write_source_text(const TokenStream& stream, std::ostream& out) {
  Printer printer(&out);
  printer.run(stream);
  return printer.wrote();
}

}  // namespace velkan::syntax
