// Finding the compile errors that output tokens carry.
#include "expand.hpp"
#include "syntax/unicode.hpp"

namespace velkan::expand {

using syntax::Delimiter;
using syntax::TokenStream;
using syntax::TokenTree;

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `::core::compile_error! { "…" }` at `stream[i]`: the rendering of a
// syntax error.
bool is_compile_error_at(const TokenStream& s, std::size_t i) {
  if (i + 7 >= s.size()) return false;
  return s[i].is_punct(':') && s[i].is_joint() && s[i + 1].is_punct(':') && s[i + 2].is_ident("core") &&
         s[i + 3].is_punct(':') && s[i + 3].is_joint() && s[i + 4].is_punct(':') && s[i + 5].is_ident("compile_error") &&
         s[i + 6].is_punct('!') && s[i + 7].is_group(Delimiter::Brace) && s[i + 7].stream().size() == 1 &&
         s[i + 7].stream()[0].is_literal();
}

}  // namespace

std::optional<std::string> string_value(const std::string& text) {
  if (text.size() >= 3 && text[0] == 'r') {
    std::size_t hashes = 1;
    while (hashes < text.size() && text[hashes] == '#') ++hashes;
    hashes -= 1;
    std::size_t open = 1 + hashes;
    std::size_t close = text.rfind('"');
    if (open >= text.size() || text[open] != '"' || close <= open) return std::nullopt;
    return text.substr(open + 1, close - open - 1);
  }
  if (text.size() < 2 || text[0] != '"') return std::nullopt;
  std::size_t close = text.rfind('"');
  if (close == 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 1; i < close; ++i) {
    char c = text[i];
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (++i >= close) return std::nullopt;
    switch (text[i]) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '0': out.push_back('\0'); break;
      case '\\': case '\'': case '"': out.push_back(text[i]); break;
      case 'x': {
        if (i + 2 >= close) return std::nullopt;
        int hi = hex_value(text[i + 1]);
        int lo = hex_value(text[i + 2]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        break;
      }
      case 'u': {
        std::size_t end = text.find('}', i);
        if (end == std::string::npos || end >= close || text[i + 1] != '{') return std::nullopt;
        char32_t code = 0;
        for (std::size_t j = i + 2; j < end; ++j) {
          if (text[j] == '_') continue;
          int digit = hex_value(text[j]);
          if (digit < 0) return std::nullopt;
          code = code * 16 + static_cast<char32_t>(digit);
        }
        syntax::append_utf8(out, code);
        i = end;
        break;
      }
      case '\n':
        // A line continuation skips the line end and the blanks after it.
        while (i + 1 < close && (text[i + 1] == ' ' || text[i + 1] == '\t' || text[i + 1] == '\n' || text[i + 1] == '\r')) ++i;
        break;
      default:
        return std::nullopt;
    }
  }
  return out;
}

std::vector<Diagnostic> find_compile_errors(const TokenStream& stream) {
  std::vector<Diagnostic> found;
  // Streams still to search, each with the index to resume at, so that the
  // errors come out in source order.
  std::vector<std::pair<const TokenStream*, std::size_t>> stack{{&stream, 0}};
  while (!stack.empty()) {
    auto& [current, index] = stack.back();
    if (index >= current->size()) {
      stack.pop_back();
      continue;
    }
    const TokenStream& s = *current;
    std::size_t i = index;
    if (is_compile_error_at(s, i)) {
      const TokenTree& literal = s[i + 7].stream()[0];
      std::optional<std::string> message = string_value(literal.text());
      // The message ends where its brace group does, as the compiler reports
      // it; the rendering gives the group and the literal one span.
      found.push_back(Diagnostic{message ? *message : literal.text(), s[i].span(), s[i + 7].span()});
      index = i + 8;
      continue;
    }
    index = i + 1;
    if (s[i].is_group()) stack.emplace_back(&s[i].stream(), 0);
  }
  return found;
}

}  // namespace velkan::expand
