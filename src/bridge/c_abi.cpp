// The C side of the compiler bridge: records in, token trees for the macro
// table, records out. Bad records are failures returned as values; the only
// exceptions are those of the standard library (`std::bad_alloc`), and none
// leaves these functions: every failure becomes a status and a message.
#include "bridge/c_abi.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/macro_table.hpp"
#include "syntax/error.hpp"
#include "syntax/expansion.hpp"
#include "syntax/token.hpp"
#include "syntax/token_facts.hpp"

namespace velkan::bridge {
namespace {

using syntax::Delimiter;
using syntax::GroupSource;
using syntax::Spacing;
using syntax::Span;
using syntax::TokenStream;
using syntax::TokenTree;

std::optional<Delimiter> delimiter_from_c(std::uint8_t delimiter) {
  switch (delimiter) {
    case VELKAN_PARENTHESIS: return Delimiter::Parenthesis;
    case VELKAN_BRACE: return Delimiter::Brace;
    case VELKAN_BRACKET: return Delimiter::Bracket;
    case VELKAN_NONE: return Delimiter::None;
    default: return std::nullopt;
  }
}

std::uint8_t delimiter_to_c(Delimiter delimiter) {
  switch (delimiter) {
    case Delimiter::Parenthesis: return VELKAN_PARENTHESIS;
    case Delimiter::Brace: return VELKAN_BRACE;
    case Delimiter::Bracket: return VELKAN_BRACKET;
    case Delimiter::None: return VELKAN_NONE;
  }
  return VELKAN_NONE;
}

// The contents of groups that are still on the Rust side, fetched one level at
// a time through the callback. A failure empties the group and is recorded
// here; the entry point turns it into an internal error.
class RustGroupSource final : public GroupSource {
 public:
  RustGroupSource(VelkanExpandFn expand, void *context) : expand_(expand), context_(context) {}

  TokenStream expand(std::uint32_t handle) noexcept override {
    if (failed_) return {};
    try {
      VelkanStreamIn stream{};
      if (expand_ == nullptr || expand_(context_, handle, &stream) != 0) {
        fail("the compiler side could not hand over a group's contents");
        return {};
      }
      return read_stream(stream);
    } catch (const std::bad_alloc &) {
      fail("out of memory");
    } catch (...) {
      fail("unexpected failure while reading a group's contents");
    }
    return {};
  }

  // One level of `stream`: groups stay lazy, every tree remembers its index
  // on the Rust side. A bad record is recorded as the failure and yields an
  // empty stream.
  TokenStream read_stream(const VelkanStreamIn &stream) {
    if (stream.len != 0 && stream.tokens == nullptr) return failed_read("token records missing");
    TokenStream out;
    out.reserve(stream.len);
    for (std::size_t i = 0; i < stream.len; ++i) {
      const VelkanTokenIn &record = stream.tokens[i];
      Span span{record.span};
      switch (record.kind) {
        case VELKAN_IDENT:
        case VELKAN_LITERAL: {
          if (!text_in_bounds(stream, record)) return failed_read("token text out of bounds");
          std::string text(stream.text + record.text_offset, record.text_len);
          out.push_back(record.kind == VELKAN_IDENT ? TokenTree::ident(std::move(text), span)
                                                    : TokenTree::literal(std::move(text), span));
          break;
        }
        case VELKAN_PUNCT:
          if (record.ch == 0 || record.ch > 0x7f) return failed_read("punctuation outside ASCII");
          out.push_back(TokenTree::punct(static_cast<char>(record.ch),
                                         record.spacing == VELKAN_JOINT ? Spacing::Joint : Spacing::Alone, span));
          break;
        case VELKAN_GROUP: {
          std::optional<Delimiter> delimiter = delimiter_from_c(record.delimiter);
          if (!delimiter) return failed_read("unknown delimiter in a token record");
          out.push_back(TokenTree::lazy_group(*delimiter, *this, record.origin, span, Span{record.span_open},
                                              Span{record.span_close}));
          break;
        }
        default: return failed_read("unknown token kind in a token record");
      }
      out.back().set_origin(record.origin);
    }
    return out;
  }

  bool failed() const { return failed_; }
  std::string_view message() const { return message_; }

 private:
  static bool text_in_bounds(const VelkanStreamIn &stream, const VelkanTokenIn &record) {
    std::size_t end = std::size_t{record.text_offset} + record.text_len;
    return end <= stream.text_len && (record.text_len == 0 || stream.text != nullptr);
  }

  TokenStream failed_read(std::string_view message) {
    fail(message);
    return {};
  }

  // `message` is a literal: recording it needs no memory in a function that
  // may not throw.
  void fail(std::string_view message) noexcept {
    if (failed_) return;
    failed_ = true;
    message_ = message;
  }

  VelkanExpandFn expand_;
  void *context_;
  bool failed_ = false;
  std::string_view message_;
};

struct OutputData {
  std::vector<VelkanTokenOut> tokens;
  std::string text;
  std::string message;
};

// Whether `value` fits a record's 32-bit field (the largest value marks "no
// origin").
bool fits_u32(std::size_t value) { return value < std::numeric_limits<std::uint32_t>::max(); }

// A tree kept by its origin goes over with its kind as it is.
static_assert(static_cast<int>(TokenTree::Kind::Ident) == VELKAN_IDENT &&
                  static_cast<int>(TokenTree::Kind::Punct) == VELKAN_PUNCT &&
                  static_cast<int>(TokenTree::Kind::Literal) == VELKAN_LITERAL &&
                  static_cast<int>(TokenTree::Kind::Group) == VELKAN_GROUP,
              "TokenTree::Kind differs from VelkanKind");

VelkanTokenOut record_of(const TokenTree &tree, OutputData &data, bool keep_origins) {
  VelkanTokenOut record{};
  record.span = tree.span().id;
  record.origin = VELKAN_NO_ORIGIN;
  if (keep_origins && tree.origin() != syntax::kNoOrigin) {
    record.kind = static_cast<std::uint8_t>(tree.kind());
    record.origin = tree.origin();
    return record;
  }
  switch (tree.kind()) {
    case TokenTree::Kind::Ident:
    case TokenTree::Kind::Literal:
      record.kind = tree.is_ident() ? VELKAN_IDENT : VELKAN_LITERAL;
      record.text_offset = static_cast<std::uint32_t>(data.text.size());
      record.text_len = static_cast<std::uint32_t>(tree.text().size());
      data.text += tree.text();
      break;
    case TokenTree::Kind::Punct:
      record.kind = VELKAN_PUNCT;
      record.ch = static_cast<unsigned char>(tree.punct_char());
      record.spacing = tree.is_joint() ? VELKAN_JOINT : VELKAN_ALONE;
      break;
    case TokenTree::Kind::Group:
      record.kind = VELKAN_GROUP;
      record.delimiter = delimiter_to_c(tree.delimiter());
      break;
  }
  return record;
}

// Writes `stream` in pre-order without recursion: output may nest as deep as
// the input, about 10,000 groups. With `keep_origins` off every tree is
// written out in full, groups with their contents. Output too large for the
// records' 32-bit fields is a failure, returned as false.
[[nodiscard]] bool write_stream(const TokenStream &stream, OutputData &data, bool keep_origins) {
  struct Frame {
    const TokenStream *stream;
    std::size_t next;
    std::size_t opener;  // the group's record, or npos at the top level
  };
  constexpr std::size_t kTop = static_cast<std::size_t>(-1);
  std::vector<Frame> frames;
  frames.push_back(Frame{&stream, 0, kTop});
  while (!frames.empty()) {
    Frame &frame = frames.back();
    if (frame.next == frame.stream->size()) {
      if (frame.opener != kTop) {
        data.tokens[frame.opener].descendants = static_cast<std::uint32_t>(data.tokens.size() - frame.opener - 1);
      }
      frames.pop_back();
      continue;
    }
    const TokenTree &tree = (*frame.stream)[frame.next++];
    bool has_text = tree.is_ident() || tree.is_literal();
    if (!fits_u32(data.tokens.size()) || (has_text && !fits_u32(data.text.size() + tree.text().size()))) {
      return false;
    }
    data.tokens.push_back(record_of(tree, data, keep_origins));
    if (tree.is_group() && data.tokens.back().origin == VELKAN_NO_ORIGIN) {
      std::size_t opener = data.tokens.size() - 1;
      const TokenStream &contents = tree.stream();  // may call back into Rust
      frames.push_back(Frame{&contents, 0, opener});
    }
  }
  return true;
}

// Fills `output` from `data`, handing its ownership across.
void publish(OutputData *data, std::int32_t status, VelkanOutput *output) {
  output->status = status;
  output->tokens = data->tokens.data();
  output->len = data->tokens.size();
  output->text = data->text.data();
  output->text_len = data->text.size();
  output->message = data->message.data();
  output->message_len = data->message.size();
  output->owner = data;
}

void publish_failure(std::string_view message, VelkanOutput *output) noexcept {
  *output = VelkanOutput{};
  try {
    publish(new OutputData{{}, {}, std::string(message)}, VELKAN_FAILED, output);
  } catch (...) {
    static constexpr std::string_view kOutOfMemory = "out of memory";
    output->status = VELKAN_FAILED;
    output->message = kOutOfMemory.data();
    output->message_len = kOutOfMemory.size();
  }
}

// Runs `body(source, data)` and reports what it did to `output`; the only
// place where failures of the core turn into a status.
template <class Body>
void run_guarded(VelkanExpandFn expand, void *context, VelkanOutput *output, Body body) noexcept {
  if (output == nullptr) return;
  *output = VelkanOutput{};
  try {
    OutputData data;
    RustGroupSource source(expand, context);
    std::int32_t status = body(source, data);
    if (source.failed()) {
      publish_failure(source.message(), output);
      return;
    }
    publish(new OutputData(std::move(data)), status, output);
  } catch (const std::bad_alloc &) {
    publish_failure("out of memory", output);
  } catch (const std::exception &error) {
    publish_failure(error.what(), output);
  } catch (...) {
    publish_failure("unexpected failure in the macro core", output);
  }
}

constexpr std::string_view kOutputTooLarge = "output too large";

// Marks `data` as the report of a failure described by `message`.
std::int32_t failed(OutputData &data, std::string_view message) {
  data.tokens.clear();
  data.text.clear();
  data.message += message;  // empty before: a call fails at most once
  return VELKAN_FAILED;
}

TokenStream read_optional(RustGroupSource &source, const VelkanStreamIn *stream) {
  return stream == nullptr ? TokenStream{} : source.read_stream(*stream);
}

}  // namespace
}  // namespace velkan::bridge

using velkan::bridge::failed;
using velkan::bridge::kOutputTooLarge;
using velkan::bridge::OutputData;
using velkan::bridge::RustGroupSource;

extern "C" size_t velkan_macro_count(void) noexcept { return velkan::lib::macro_table().size(); }

extern "C" int32_t velkan_macro_entry(size_t index, const char **name, size_t *name_len, int32_t *kind) noexcept {
  auto table = velkan::lib::macro_table();
  if (index >= table.size() || name == nullptr || name_len == nullptr || kind == nullptr) return 1;
  const velkan::lib::MacroEntry &entry = table[index];
  *name = entry.name.data();
  *name_len = entry.name.size();
  *kind = entry.kind == velkan::lib::MacroKind::Attribute ? VELKAN_ATTRIBUTE : VELKAN_FUNCTION_LIKE;
  return 0;
}

extern "C" void velkan_expand(const char *name, size_t name_len, const VelkanStreamIn *arguments,
                              const VelkanStreamIn *item, VelkanExpandFn expand, void *context,
                              VelkanOutput *output) noexcept {
  velkan::bridge::run_guarded(expand, context, output, [&](RustGroupSource &source, OutputData &data) {
    const velkan::lib::MacroEntry *entry =
        name == nullptr ? nullptr : velkan::lib::find_macro(std::string_view(name, name_len));
    if (entry == nullptr) return failed(data, "no such macro in the table");
    velkan::lib::Expansion expansion;
    if (entry->kind == velkan::lib::MacroKind::Attribute) {
      expansion = entry->attribute(velkan::bridge::read_optional(source, arguments),
                                   velkan::bridge::read_optional(source, item));
    } else {
      expansion = entry->function(velkan::bridge::read_optional(source, item));
    }
    if (expansion.abort_message) {
      data.message += *expansion.abort_message;
      return std::int32_t{VELKAN_ABORTED};
    }
    if (!velkan::bridge::write_stream(expansion.tokens, data, true)) return failed(data, kOutputTooLarge);
    return std::int32_t{VELKAN_OK};
  });
}

// For the tests only (c_abi.h).
#ifdef VELKAN_CROSSING_CHECK
extern "C" void velkan_roundtrip(int32_t mode, const VelkanStreamIn *input, VelkanExpandFn expand, void *context,
                                 VelkanOutput *output) noexcept {
  velkan::bridge::run_guarded(expand, context, output, [&](RustGroupSource &source, OutputData &data) {
    velkan::syntax::TokenStream tokens = velkan::bridge::read_optional(source, input);
    if (mode == VELKAN_ERROR_OVER) {
      tokens = velkan::syntax::SyntaxError::spanned("error over the input", tokens).to_compile_error();
    }
    if (!velkan::bridge::write_stream(tokens, data, false)) return failed(data, kOutputTooLarge);
    return std::int32_t{VELKAN_OK};
  });
}
#endif

extern "C" int32_t velkan_is_identifier(const char *text, size_t len, int32_t raw) noexcept {
  if (text == nullptr && len != 0) return 0;
  return velkan::syntax::is_identifier(std::string_view(text, len), raw != 0) ? 1 : 0;
}

extern "C" int32_t velkan_is_punct(uint32_t ch) noexcept { return velkan::syntax::is_punct_char(ch) ? 1 : 0; }

extern "C" void velkan_free_output(VelkanOutput *output) noexcept {
  if (output == nullptr) return;
  delete static_cast<OutputData *>(output->owner);
  *output = VelkanOutput{};
}

// The records' layout, checked against the same numbers as in bridge/ffi.rs;
// in units of a pointer, so that they hold on 32-bit and 64-bit targets alike.
namespace {
constexpr std::size_t kPointer = sizeof(void *);
static_assert(sizeof(std::size_t) == kPointer);

// The fields both token records begin with.
template <typename Record>
constexpr bool has_token_head() {
  return offsetof(Record, kind) == 0 && offsetof(Record, spacing) == 1 && offsetof(Record, delimiter) == 2 &&
         offsetof(Record, reserved) == 3 && offsetof(Record, ch) == 4 && offsetof(Record, span) == 8;
}

static_assert(sizeof(VelkanTokenIn) == 32 && alignof(VelkanTokenIn) == 4 && has_token_head<VelkanTokenIn>() &&
                  offsetof(VelkanTokenIn, span_open) == 12 && offsetof(VelkanTokenIn, span_close) == 16 &&
                  offsetof(VelkanTokenIn, origin) == 20 && offsetof(VelkanTokenIn, text_offset) == 24 &&
                  offsetof(VelkanTokenIn, text_len) == 28,
              "VelkanTokenIn differs from bridge/ffi.rs");
static_assert(sizeof(VelkanTokenOut) == 28 && alignof(VelkanTokenOut) == 4 && has_token_head<VelkanTokenOut>() &&
                  offsetof(VelkanTokenOut, origin) == 12 && offsetof(VelkanTokenOut, text_offset) == 16 &&
                  offsetof(VelkanTokenOut, text_len) == 20 && offsetof(VelkanTokenOut, descendants) == 24,
              "VelkanTokenOut differs from bridge/ffi.rs");
static_assert(sizeof(VelkanStreamIn) == 4 * kPointer && alignof(VelkanStreamIn) == kPointer &&
                  offsetof(VelkanStreamIn, tokens) == 0 && offsetof(VelkanStreamIn, len) == kPointer &&
                  offsetof(VelkanStreamIn, text) == 2 * kPointer && offsetof(VelkanStreamIn, text_len) == 3 * kPointer,
              "VelkanStreamIn differs from bridge/ffi.rs");
static_assert(sizeof(VelkanOutput) == 8 * kPointer && alignof(VelkanOutput) == kPointer &&
                  offsetof(VelkanOutput, status) == 0 && offsetof(VelkanOutput, tokens) == kPointer &&
                  offsetof(VelkanOutput, len) == 2 * kPointer && offsetof(VelkanOutput, text) == 3 * kPointer &&
                  offsetof(VelkanOutput, text_len) == 4 * kPointer && offsetof(VelkanOutput, message) == 5 * kPointer &&
                  offsetof(VelkanOutput, message_len) == 6 * kPointer && offsetof(VelkanOutput, owner) == 7 * kPointer,
              "VelkanOutput differs from bridge/ffi.rs");
}  // namespace
