// What differs between operating systems for velkan-expand. Everywhere else
// the tool holds the command line and file names as UTF-8 and reads and
// writes the standard streams byte for byte.
#pragma once

#include <filesystem>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

namespace velkan::expand {

// The arguments of the command line, the program's name first. On Windows
// they are read as UTF-16, whatever the code page, and given in UTF-8 (a
// lone surrogate as its three-byte form, so that every name comes back).
std::vector<std::string> command_line(int argc, char** argv);

// How text reaches what a standard stream is connected to: files, pipes and
// devices get the bytes; a console gets characters, since it would render
// the bytes in its code page.
enum class StreamKind { Bytes, Console };

// The kind for a handle that is a character device or not and whose console
// mode can be read or not: only a character device with a console mode is a
// console (`NUL` is a character device too).
StreamKind stream_kind(bool character_device, bool has_console_mode);

// The UTF-16 of `text`; bytes that are not UTF-8 become U+FFFD, but the
// three-byte form of a lone surrogate, as command_line writes it, gives the
// surrogate back.
std::u16string utf16_from_utf8(std::string_view text);

// The length of `text` without a multi-byte sequence cut off at its end,
// which the next write completes.
std::size_t complete_utf8_length(std::string_view text);

// On Windows, takes the standard streams out of text mode, which adds `\r`
// before each `\n` written and ends the input at the first Ctrl-Z, and sends
// what goes to stdout or stderr on a console through the console's
// character interface. Lives as long as the program writes; its destructor
// gives the streams their own buffers back.
class StandardStreams {
 public:
  StandardStreams();
  StandardStreams(const StandardStreams&) = delete;
  StandardStreams& operator=(const StandardStreams&) = delete;
  ~StandardStreams();

 private:
  std::streambuf* cout_ = nullptr;
  std::streambuf* cerr_ = nullptr;
};

// Where the C library allows it (glibc), has every block of a megabyte or
// more mapped on its own, so that freeing it gives the memory back at once:
// the big levels of a big file are built from such blocks (see the lexer).
void return_big_blocks();

// The file named by `name`, an argument as command_line gives it.
std::filesystem::path path_from_argument(const std::string& name);

}  // namespace velkan::expand
