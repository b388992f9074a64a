// The generated character tables behind src/syntax/unicode.cpp (and, of
// text/, text/unicode_text_tables.hpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace velkan::syntax::unicode_tables {

// An inclusive range of code points.
struct CodeRange {
  std::uint32_t lo;
  std::uint32_t hi;
};

// Code points first, first + stride, ..., last map to themselves plus delta.
struct LowercaseRun {
  std::uint32_t first;
  std::uint32_t last;
  std::uint32_t stride;
  std::int32_t delta;
};

// A code point whose lower case is more than one character.
struct LowercaseMulti {
  std::uint32_t code;
  const char* utf8;
};

extern const CodeRange kXidStart[];
extern const std::size_t kXidStart_size;
extern const CodeRange kXidContinue[];
extern const std::size_t kXidContinue_size;
extern const CodeRange kCased[];
extern const std::size_t kCased_size;
extern const CodeRange kCaseIgnorable[];
extern const std::size_t kCaseIgnorable_size;
extern const LowercaseRun kLowercase[];
extern const std::size_t kLowercase_size;
extern const LowercaseMulti kLowercaseMulti[];
extern const std::size_t kLowercaseMulti_size;

// Whether `code` is in `table`, `size` ranges in order (unicode.cpp).
bool in_table(const CodeRange* table, std::size_t size, char32_t code);

}  // namespace velkan::syntax::unicode_tables
