// The generated character tables behind text/text_helpers.cpp.
#pragma once

#include <cstddef>

#include "syntax/unicode_tables.hpp"

namespace velkan::syntax::unicode_tables {

extern const CodeRange kDebugEscaped[];
extern const std::size_t kDebugEscaped_size;
extern const CodeRange kGraphemeExtend[];
extern const std::size_t kGraphemeExtend_size;

}  // namespace velkan::syntax::unicode_tables
