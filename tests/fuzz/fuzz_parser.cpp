// The parser's entry points on token trees: each returns a node or an error
// placed at spans of the input (or the call site), never crashes or
// overflows the stack, and a node read from the whole input prints back
// exactly the trees it was read from, spans included.
//
// Input: a selector byte naming the entry point (a letter of
// parser_entry_points.hpp, any other byte picks one by its value), then a
// stream (see token_decoder.hpp).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "expansion_checks.hpp"
#include "parser_entry_points.hpp"
#include "require.hpp"
#include "syntax/cursor.hpp"
#include "syntax/error.hpp"
#include "syntax/token.hpp"
#include "token_decoder.hpp"

using velkan::fuzz::require;
using namespace velkan::syntax;
using velkan::syntax::testing::kParserEntryPoints;
using velkan::syntax::testing::ParserEntryPoint;

namespace {

// Reads the whole of `input` with `parse`, which appends what it read, printed,
// to its second argument.
template <class Parse>
void check_round_trip(const TokenStream& input, Parse parse, std::string_view what) {
  // `printed` is filled while the parser runs, so a parse that fails late can leave part of a node
  // in it. The failing branch therefore checks only the error and returns before the comparison.
  TokenStream printed;
  Status status = parse_all(input, [&](Cursor& cursor) { return parse(cursor, printed); });
  if (!status) {
    require(!status.error().messages().empty(), "an error without messages");
    const auto known = velkan::checks::spans_of(input);
    for (const ErrorMessage& message : status.error().messages()) {
      // The two ends of an error may lie on different tokens, so each is checked on its own
      // against the span ids of the input. A call-site span passes without being among them.
      auto placed = [&](Span span) { return span.is_call_site() || known.count(span.id) > 0; };
      require(placed(message.start) && placed(message.end), "an error placed off the input");
    }
    return;
  }
  // The comparison fails on a token that was dropped, added or moved on the way through parser and
  // printer. `what` is the name of the entry point, so the abort message says which one broke.
  require(same_tokens(printed, input), what);
}

const ParserEntryPoint& select_entry_point(std::uint8_t selector) {
  for (const ParserEntryPoint& entry : kParserEntryPoints) {
    if (static_cast<std::uint8_t>(entry.letter) == selector) return entry;
  }
  return kParserEntryPoints[selector % kParserEntryPoints.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  velkan::fuzz::ByteSource bytes(std::span(data, size));
  const ParserEntryPoint& entry = select_entry_point(bytes.byte());
  auto streams = velkan::fuzz::decode_streams(bytes, 1);
  if (!streams) return 0;
  check_round_trip((*streams)[0], entry.parse, entry.name);
  return 0;
}
