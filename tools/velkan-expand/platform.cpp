// The Windows side of the command line, the standard streams and file
// names; elsewhere the system's bytes are already what the tool works on.
#include "platform.hpp"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "syntax/unicode.hpp"
#endif

namespace velkan::expand {

#ifdef _WIN32

namespace {

std::string utf8_from_wide(const wchar_t* text) {
  std::string out;
  for (std::size_t i = 0; text[i]; ++i) {
    char32_t unit = static_cast<char16_t>(text[i]);
    char32_t next = static_cast<char16_t>(text[i + 1]);
    if (unit >= 0xD800 && unit <= 0xDBFF && next >= 0xDC00 && next <= 0xDFFF) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    }
    syntax::append_utf8(out, unit);
  }
  return out;
}

std::wstring wide_from_utf8(const std::string& text) {
  std::wstring out;
  for (std::size_t pos = 0; pos < text.size();) {
    syntax::Decoded d = syntax::decode_utf8(text, pos);
    char32_t code = d.code;
    std::size_t length = d.length;
    // The three-byte form of a lone surrogate, as utf8_from_wide writes it.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    if (!d.valid && pos + 3 <= text.size() && byte(0) == 0xED && byte(1) >= 0xA0 && byte(1) <= 0xBF &&
        (byte(2) & 0xC0) == 0x80) {
      code = 0xD000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
      length = 3;
    }
    if (code >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<wchar_t>(code));
    }
    pos += length;
  }
  return out;
}

}  // namespace

std::vector<std::string> command_line(int, char**) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (!wide) return args;
  for (int i = 0; i < count; ++i) args.push_back(utf8_from_wide(wide[i]));
  LocalFree(wide);
  return args;
}

void use_binary_streams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
}

std::filesystem::path path_from_argument(const std::string& name) { return std::filesystem::path(wide_from_utf8(name)); }

#else

std::vector<std::string> command_line(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void use_binary_streams() {}

std::filesystem::path path_from_argument(const std::string& name) { return std::filesystem::path(name); }

#endif

}  // namespace velkan::expand
