// The Windows side of the command line, the standard streams and file
// names; elsewhere the system's bytes are already what the tool works on.
#include "platform.hpp"

#include <iostream>

#include "syntax/unicode.hpp"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h before it.
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <optional>
#endif

namespace velkan::expand {

namespace {

// The UTF-16 units of the character at byte `pos` of `text` into `units`;
// returns how many bytes it takes up.
std::size_t utf16_at(std::string_view text, std::size_t pos, char16_t units[2], int& count) {
  syntax::Decoded d = syntax::decode_utf8(text, pos);
  char32_t code = d.code;
  std::size_t length = d.length ? d.length : 1;
  // The three-byte form of a lone surrogate, as utf8_from_wide writes it.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  if (!d.valid && pos + 3 <= text.size() && byte(0) == 0xED && byte(1) >= 0xA0 && byte(1) <= 0xBF &&
      (byte(2) & 0xC0) == 0x80) {
    code = 0xD000 | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    length = 3;
  }
  if (code >= 0x10000) {
    units[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
    units[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    count = 2;
  } else {
    units[0] = static_cast<char16_t>(code);
    count = 1;
  }
  return length;
}

}  // namespace

StreamKind stream_kind(bool character_device, bool has_console_mode) {
  return character_device && has_console_mode ? StreamKind::Console : StreamKind::Bytes;
}

std::u16string utf16_from_utf8(std::string_view text) {
  std::u16string out;
  char16_t units[2];
  int count = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    pos += utf16_at(text, pos, units, count);
    out.append(units, static_cast<std::size_t>(count));
  }
  return out;
}

std::size_t complete_utf8_length(std::string_view text) {
  const std::size_t size = text.size();
  for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
    auto byte = static_cast<unsigned char>(text[size - back]);
    if ((byte & 0xC0) == 0x80) continue;
    std::size_t needed = byte >= 0xF8 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return needed > back ? size - back : size;
  }
  return size;
}

void return_big_blocks() {
#if defined(__GLIBC__)
  // Fixed, rather than raised to the size of each mapped block freed.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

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

// A stream buffer that writes to a console as characters. It converts in
// fixed buffers, so that flushing it allocates nothing; a character cut off
// by a full buffer waits for its other bytes.
class ConsoleBuffer final : public std::streambuf {
 public:
  explicit ConsoleBuffer(HANDLE handle) : handle_(handle) { setp(bytes_, bytes_ + sizeof bytes_); }

 protected:
  int_type overflow(int_type c) override {
    if (!write_out(false)) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return write_out(true) ? 0 : -1; }

 private:
  // Writes what is buffered; without `all`, keeps a character cut off at the
  // end for the next write.
  bool write_out(bool all) {
    std::string_view pending(pbase(), static_cast<std::size_t>(pptr() - pbase()));
    const std::size_t complete = all ? pending.size() : complete_utf8_length(pending);
    bool ok = true;
    std::size_t units = 0;
    char16_t pair[2];
    int count = 0;
    for (std::size_t pos = 0; pos < complete;) {
      pos += utf16_at(pending.substr(0, complete), pos, pair, count);
      for (int i = 0; i < count; ++i) wide_[units++] = pair[i];
      if (units + 2 > kWideUnits || pos >= complete) {
        ok = ok && write_console(units);
        units = 0;
      }
    }
    const std::size_t rest = pending.size() - complete;
    std::memmove(bytes_, pbase() + complete, rest);
    setp(bytes_, bytes_ + sizeof bytes_);
    pbump(static_cast<int>(rest));
    return ok;
  }

  bool write_console(std::size_t units) {
    const wchar_t* data = reinterpret_cast<const wchar_t*>(wide_);
    while (units > 0) {
      DWORD written = 0;
      if (!WriteConsoleW(handle_, data, static_cast<DWORD>(units), &written, nullptr) || written == 0) return false;
      data += written;
      units -= written;
    }
    return true;
  }

  static constexpr std::size_t kWideUnits = 2048;
  HANDLE handle_;
  char bytes_[4096];
  char16_t wide_[kWideUnits];
};

std::optional<ConsoleBuffer> console_out;
std::optional<ConsoleBuffer> console_err;

// Puts `stream` on a console buffer when `which` is a console; returns the
// buffer it had, or nullptr when it keeps it.
std::streambuf* attach_console(DWORD which, std::ostream& stream, std::optional<ConsoleBuffer>& buffer) {
  HANDLE handle = GetStdHandle(which);
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return nullptr;
  const bool character_device = GetFileType(handle) == FILE_TYPE_CHAR;
  DWORD mode = 0;
  if (stream_kind(character_device, character_device && GetConsoleMode(handle, &mode)) != StreamKind::Console) {
    return nullptr;
  }
  buffer.emplace(handle);
  return stream.rdbuf(&*buffer);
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

StandardStreams::StandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  cout_ = attach_console(STD_OUTPUT_HANDLE, std::cout, console_out);
  cerr_ = attach_console(STD_ERROR_HANDLE, std::cerr, console_err);
}

std::filesystem::path path_from_argument(const std::string& name) {
  std::u16string wide = utf16_from_utf8(name);
  return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
}

#else

std::vector<std::string> command_line(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

StandardStreams::StandardStreams() {}

std::filesystem::path path_from_argument(const std::string& name) { return std::filesystem::path(name); }

#endif

// Flushes the console buffers once they no longer serve the streams; they
// allocate nothing.
StandardStreams::~StandardStreams() {
  if (cout_) std::cout.rdbuf(cout_)->pubsync();
  if (cerr_) std::cerr.rdbuf(cerr_)->pubsync();
}

}  // namespace velkan::expand
