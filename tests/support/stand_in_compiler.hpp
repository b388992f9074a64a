// The compiler's side of the C interface, for programs that drive it with
// trees the core's lexer read: one level handed over at a time, every tree
// under an index, groups crossing as that index until the core asks for their
// contents through the callback. Shared by the allocation-failure sweep and
// the threads check of the sanitizer runs, and the C interface's unit tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/c_abi.h"
#include "syntax/token.hpp"

namespace velkan::test_support {

// One level as records, valid while the level lives.
struct Level {
  std::vector<VelkanTokenIn> records;
  std::string text;
  VelkanStreamIn stream() const { return {records.data(), records.size(), text.data(), text.size()}; }
};

// The records' kinds and delimiters are the C enums' values.
static_assert(static_cast<int>(syntax::TokenTree::Kind::Ident) == VELKAN_IDENT &&
              static_cast<int>(syntax::TokenTree::Kind::Punct) == VELKAN_PUNCT &&
              static_cast<int>(syntax::TokenTree::Kind::Literal) == VELKAN_LITERAL &&
              static_cast<int>(syntax::TokenTree::Kind::Group) == VELKAN_GROUP);
static_assert(static_cast<int>(syntax::Delimiter::Parenthesis) == VELKAN_PARENTHESIS &&
              static_cast<int>(syntax::Delimiter::Brace) == VELKAN_BRACE &&
              static_cast<int>(syntax::Delimiter::Bracket) == VELKAN_BRACKET &&
              static_cast<int>(syntax::Delimiter::None) == VELKAN_NONE);

// One invocation's compiler side: the trees handed over and the scratch level
// of the last group expanded.
class StandInCompiler {
 public:
  // `stream` as one level, each tree under the next index.
  Level hand_over(const syntax::TokenStream& stream) {
    Level level;
    for (const syntax::TokenTree& tree : stream) {
      VelkanTokenIn record{};
      record.kind = static_cast<std::uint8_t>(tree.kind());
      record.spacing = tree.is_joint() ? VELKAN_JOINT : VELKAN_ALONE;
      record.delimiter = tree.is_group() ? static_cast<std::uint8_t>(tree.delimiter()) : 0;
      record.ch = tree.is_punct() ? static_cast<unsigned char>(tree.punct_char()) : 0;
      record.span = tree.span().id;
      record.span_open = tree.span_open().id;
      record.span_close = tree.span_close().id;
      if (tree.is_ident() || tree.is_literal()) {
        record.text_offset = static_cast<std::uint32_t>(level.text.size());
        record.text_len = static_cast<std::uint32_t>(tree.text().size());
        level.text += tree.text();
      }
      record.origin = static_cast<std::uint32_t>(trees_.size());
      trees_.push_back(&tree);
      level.records.push_back(record);
    }
    return level;
  }

  // The callback: `context` is a StandInCompiler. The stream stays valid
  // until the next call, as the interface allows.
  static int32_t expand(void* context, uint32_t handle, VelkanStreamIn* stream) {
    auto* self = static_cast<StandInCompiler*>(context);
    ++self->expansions_;
    if (self->refuse_expansions_ || handle >= self->trees_.size() || !self->trees_[handle]->is_group()) return 1;
    self->scratch_ = self->hand_over(self->trees_[handle]->stream());
    *stream = self->scratch_.stream();
    return 0;
  }

  // How often the core asked for a group's contents.
  int expansions() const { return expansions_; }
  // From now on every request for a group's contents fails, as when the
  // compiler's side cannot hand them over.
  void refuse_expansions() { refuse_expansions_ = true; }

 private:
  std::vector<const syntax::TokenTree*> trees_;
  Level scratch_;
  int expansions_ = 0;
  bool refuse_expansions_ = false;
};

// Runs `macro`, a row of the macro table or one of the crossing checks
// "roundtrip:rebuild" and "roundtrip:error" (which read only `item`).
inline void invoke(std::string_view macro, const VelkanStreamIn& arguments, const VelkanStreamIn& item,
                   VelkanExpandFn expand, void* context, VelkanOutput& output) {
  if (macro == "roundtrip:rebuild" || macro == "roundtrip:error") {
    velkan_roundtrip(macro == "roundtrip:rebuild" ? VELKAN_REBUILD : VELKAN_ERROR_OVER, &item, expand, context,
                     &output);
  } else {
    velkan_expand(macro.data(), macro.size(), &arguments, &item, expand, context, &output);
  }
}

}  // namespace velkan::test_support
