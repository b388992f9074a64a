/*
 * Classifies the comment at a byte position by its third and fourth bytes, then finds its end: a
 * line comment by searching for the newline, a block by counting nested openers and closers.
 */
#include "syntax/comment.hpp"

#include <cstddef>
#include <string_view>

namespace velkan::syntax {

bool starts_comment(std::string_view text, std::size_t pos) {
  return pos + 1 < text.size() && text[pos] == '/' && (text[pos + 1] == '/' || text[pos + 1] == '*');
}

// Byte-wise: the characters that matter are ASCII, and no byte of a longer
// UTF-8 sequence is.
Comment read_comment(std::string_view text, std::size_t pos) {
  Comment comment;
  if (!starts_comment(text, pos)) return comment;
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  const char third = at(pos + 2);
  const char fourth = at(pos + 3);
  comment.block = text[pos + 1] == '*';
  const char mark = comment.block ? '*' : '/';
  const bool outer = third == mark && fourth != mark && !(comment.block && fourth == '/');
  comment.kind = third == '!' ? Comment::Kind::InnerDoc : outer ? Comment::Kind::OuterDoc : Comment::Kind::Plain;
  if (!comment.block) {
    std::size_t end = text.find('\n', pos);
    comment.end = end == std::string_view::npos ? text.size() : end;
    return comment;
  }
  std::size_t i = pos + 2;
  for (int depth = 1; depth > 0; ++i) {
    if (i >= text.size()) {
      comment.terminated = false;
      comment.end = text.size();
      return comment;
    }
    if (text[i] == '/' && at(i + 1) == '*') {
      ++i;
      ++depth;
    } else if (text[i] == '*' && at(i + 1) == '/') {
      ++i;
      --depth;
    }
  }
  comment.end = i;
  return comment;
}

}  // namespace velkan::syntax
