// Token trees as the compiler's procedural-macro interface hands them over.
//
// A token tree is an identifier, a single punctuation character, a literal or a
// delimited group. Every tree carries a span. Groups handed over by the compiler
// may be lazy: their contents stay on the compiler's side until someone asks for
// them, so a macro that never looks inside a group never pays for converting it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velkan::syntax {

// An opaque handle for a location. In the compiler bridge it indexes the
// bridge's table of rustc spans; for text lexed by text/'s lexer (the CLI,
// the tests) it indexes a `SpanMap`. Id 0 is always the call site of the
// invocation being expanded.
struct Span {
  std::uint32_t id = 0;

  static constexpr Span call_site() { return Span{0}; }
  constexpr bool is_call_site() const { return id == 0; }
  friend constexpr bool operator==(Span, Span) = default;
};

enum class Delimiter : std::uint8_t { Parenthesis, Brace, Bracket, None };
enum class Spacing : std::uint8_t { Alone, Joint };

class TokenTree;
using TokenStream = std::vector<TokenTree>;

// Supplies the contents of groups that were handed over unexpanded.
// `expand` never throws; on failure it returns an empty stream and records
// the failure on its own side, where the entry point reports it.
class GroupSource {
 public:
  virtual ~GroupSource() = default;
  virtual TokenStream expand(std::uint32_t handle) noexcept = 0;
};

// Marks a tree that is not an unchanged copy of a token handed over by the
// compiler bridge.
inline constexpr std::uint32_t kNoOrigin = 0xFFFFFFFFu;

class TokenTree {
 public:
  enum class Kind : std::uint8_t { Ident, Punct, Literal, Group };

  // An empty identifier at the call site: a placeholder for syntax nodes
  // that are filled in as they are read.
  TokenTree() noexcept : text_() {}
  // Out of line: trees are copied, moved and dropped all over the parser,
  // and every node holding trees inlined them; the calls cost far less to
  // run than the inlined copies cost to compile.
  TokenTree(const TokenTree& other);
  TokenTree(TokenTree&& other) noexcept;
  TokenTree& operator=(const TokenTree& other);
  TokenTree& operator=(TokenTree&& other) noexcept;
  ~TokenTree();

  // `text` is the identifier as written; a raw identifier keeps its "r#".
  static TokenTree ident(std::string text, Span span);
  static TokenTree punct(char ch, Spacing spacing, Span span);
  // `text` is the literal exactly as written, suffix included.
  static TokenTree literal(std::string text, Span span);
  // A group made by the core: its open and close spans are its whole span,
  // as for a group made through the compiler's interface.
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span);
  static TokenTree group(Delimiter delimiter, TokenStream stream, Span span, Span open, Span close);
  // A group whose contents `source` supplies on first use.
  static TokenTree lazy_group(Delimiter delimiter, GroupSource& source, std::uint32_t handle, Span span, Span open,
                              Span close);

  Kind kind() const { return kind_; }
  bool is_ident() const { return kind_ == Kind::Ident; }
  bool is_punct() const { return kind_ == Kind::Punct; }
  bool is_literal() const { return kind_ == Kind::Literal; }
  bool is_group() const { return kind_ == Kind::Group; }

  // An identifier whose text is exactly `text` (raw identifiers never match a
  // keyword: `r#fn` is not `fn`).
  bool is_ident(std::string_view text) const { return kind_ == Kind::Ident && text_ == text; }
  bool is_punct(char ch) const { return kind_ == Kind::Punct && punct_ == ch; }
  bool is_group(Delimiter delimiter) const { return kind_ == Kind::Group && delimiter_ == delimiter; }
  bool is_raw_ident() const { return kind_ == Kind::Ident && text_.size() > 2 && text_[0] == 'r' && text_[1] == '#'; }

  // Identifier or literal text; empty for punctuation and groups.
  const std::string& text() const { return kind_ == Kind::Group ? no_text() : text_; }
  char punct_char() const { return punct_; }
  Spacing spacing() const { return spacing_; }
  bool is_joint() const { return spacing_ == Spacing::Joint; }
  Delimiter delimiter() const { return delimiter_; }
  // The contents of a group; a lazy group is expanded on the first call.
  const TokenStream& stream() const;
  // A lazy group's source while its contents are not fetched, its handle in
  // `handle`: a walk can read them from there without keeping them. Null
  // for any other tree.
  GroupSource* pending_source(std::uint32_t& handle) const;

  Span span() const { return span_; }
  Span span_open() const { return kind_ == Kind::Group ? group_.open : span_; }
  Span span_close() const { return kind_ == Kind::Group ? group_.close : span_; }

  // Changing a tree makes it a new token: it is no longer a copy of the one
  // the compiler handed over.
  void set_span(Span span);
  void set_spacing(Spacing spacing);

  std::uint32_t origin() const { return origin_; }
  void set_origin(std::uint32_t origin) { origin_ = origin; }

 private:
  // What the copies of a group tree share, counted by `SharedContents`.
  struct Counted {
    std::uint32_t references = 1;
  };
  struct GroupContents;

  // A group's contents, shared by the copies of the tree. A plain count, not
  // `std::shared_ptr`: trees never cross threads, and `<memory>` is the
  // heaviest header the core would otherwise include everywhere. Only the
  // last release is out of line.
  class SharedContents {
   public:
    SharedContents() = default;
    explicit SharedContents(GroupContents* contents);
    SharedContents(const SharedContents& other) : contents_(other.contents_) {
      if (contents_) ++contents_->references;
    }
    SharedContents(SharedContents&& other) noexcept : contents_(other.contents_) { other.contents_ = nullptr; }
    SharedContents& operator=(const SharedContents& other);
    SharedContents& operator=(SharedContents&& other) noexcept;
    ~SharedContents() {
      if (contents_ && --contents_->references == 0) destroy();
    }

    // Defined where `GroupContents` is.
    GroupContents* get() const;
    explicit operator bool() const { return contents_ != nullptr; }
    // Drops this reference; returns the contents when it was the last one,
    // for the caller to free.
    GroupContents* release_last() noexcept;

   private:
    void destroy();

    Counted* contents_ = nullptr;
  };

  // What only a group has.
  struct GroupFields {
    SharedContents contents;
    Span open;
    Span close;
  };

  // A group of `delimiter` at `span`, `open`, `close` holding `contents`.
  TokenTree(Delimiter delimiter, Span span, Span open, Span close, GroupContents* contents) noexcept;
  static const std::string& no_text();

  Kind kind_ = Kind::Ident;
  char punct_ = 0;
  Spacing spacing_ = Spacing::Alone;
  Delimiter delimiter_ = Delimiter::None;
  Span span_;
  std::uint32_t origin_ = kNoOrigin;
  // A group's fields or the text of any other tree, by `kind_`: a tree is
  // a few dozen bytes rather than both, and a big file holds millions.
  union {
    std::string text_;
    GroupFields group_;
  };
};

// Appends all of `tail` to `stream`.
void append(TokenStream& stream, const TokenStream& tail);
void append(TokenStream& stream, TokenStream&& tail);

// A stream of the one tree `tree`, moved in. `TokenStream{tree}` copies it,
// and libc++ before 16 leaks the new buffer when that copy runs out of
// memory.
TokenStream stream_of(TokenTree tree);

// Token-for-token equality: kind, text, character, spacing, delimiter and
// span, recursively. Lazy groups are expanded to compare them.
bool same_tokens(const TokenStream& a, const TokenStream& b);
// Like `same_tokens` but ignoring spans.
bool same_token_text(const TokenStream& a, const TokenStream& b);

// The span of the first tree and of the last tree of a stream; the call site
// for an empty stream.
Span first_span(const TokenStream& stream);
Span last_span(const TokenStream& stream);

}  // namespace velkan::syntax
