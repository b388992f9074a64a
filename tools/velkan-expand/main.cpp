// velkan-expand: runs our macros on source text, the way the compiler would.
//
//   velkan-expand --macro NAME [--args TEXT] [--json] FILE|-
//   velkan-expand [--json] FILE|-
//
// With --macro the whole input is one invocation of the row NAME; without
// it, every invocation of ours in a source file is expanded. The expanded
// tokens go to stdout as source text, the compile errors they carry to
// stderr. Exit status: 0 without errors, 1 when the output holds an error
// or an invocation aborted, 2 for bad usage or input.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "expand.hpp"
#include "platform.hpp"
#include "syntax/escape.hpp"
#include "syntax/unicode.hpp"
#include "text/print_text.hpp"
#include "text/text_helpers.hpp"

namespace velkan::expand {
namespace {

using syntax::SourcePosition;
using syntax::SourceRange;
using syntax::Span;
using syntax::SpanMap;
using syntax::TokenStream;

constexpr int kOk = 0;
constexpr int kErrors = 1;
constexpr int kBadInput = 2;

const char* const kUsage =
    "usage: velkan-expand --macro NAME [--args TEXT] [--json] FILE|-\n"
    "       velkan-expand [--json] FILE|-\n";

struct Options {
  std::string macro;
  bool has_macro = false;
  std::string args;
  bool has_args = false;
  bool json = false;
  std::string file;
};

int usage_error(const std::string& message) {
  std::cerr << "velkan-expand: " << message << "\n" << kUsage;
  return kBadInput;
}

// The texts that were lexed, by SpanMap file index, for quoting source lines
// (borrowed: they live as long as the run).
using Sources = std::map<std::uint32_t, std::string_view>;

std::string json_string(std::string_view text) {
  std::string out = "\"";
  syntax::append_escaped(out, text, syntax::kJsonEscape);
  return out + "\"";
}

std::string json_position(const SpanMap& spans, const std::optional<SourceRange>& range, bool end) {
  if (!range) return "null";
  const SourcePosition& at = end ? range->end : range->start;
  return "{\"file\": " + json_string(spans.files()[range->file]) + ", \"line\": " + std::to_string(at.line) +
         ", \"column\": " + std::to_string(at.column) + "}";
}

// The line `line` (1-based) of `text`.
std::string_view source_line(std::string_view text, std::uint32_t line) {
  std::size_t begin = 0;
  for (std::uint32_t i = 1; i < line; ++i) {
    std::size_t newline = text.find('\n', begin);
    if (newline == std::string_view::npos) return {};
    begin = newline + 1;
  }
  std::size_t end = text.find('\n', begin);
  std::string_view result = text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin);
  if (!result.empty() && result.back() == '\r') result.remove_suffix(1);
  return result;
}

// `error: MESSAGE`, ` --> FILE:LINE:COLUMN` and the source line with the
// range underlined, as the compiler prints them. An error at the call site
// stands at `call_site` (the whole input of a `--macro` invocation), or has
// no position when that is null too.
void print_error(std::ostream& err, const std::string& message, const SpanMap& spans, std::optional<SourceRange> start,
                 std::optional<SourceRange> end, const Sources& sources,
                 const std::optional<SourceRange>& call_site = std::nullopt) {
  err << "error: " << message << "\n";
  if (!start) start = end = call_site;
  if (!start) return;
  const std::string& file = spans.files()[start->file];
  // The arrow and the bars stand in a gutter as wide as the line number.
  std::string number = std::to_string(start->start.line);
  std::string gutter(number.size(), ' ');
  err << gutter << "--> " << file << ":" << start->start.line << ":" << start->start.column << "\n";
  auto source = sources.find(start->file);
  if (source == sources.end()) return;
  std::string_view line = source_line(source->second, start->start.line);
  std::uint32_t first = start->start.column;
  std::uint32_t last = static_cast<std::uint32_t>(syntax::count_chars(line)) + 1;
  if (end && end->file == start->file && end->end.line == start->start.line) last = end->end.column;
  if (last <= first) last = first + 1;
  // Pad with the line's own tabs so the marks stand under their characters.
  std::string pad;
  std::uint32_t column = 1;
  for (std::size_t pos = 0; pos < line.size() && column < first; ++column) {
    syntax::Decoded d = syntax::decode_utf8(line, pos);
    pad += d.code == '\t' ? '\t' : ' ';
    pos += d.length ? d.length : 1;
  }
  err << gutter << " |\n"
      << number << " | " << line << "\n"
      << gutter << " | " << pad << std::string(last - first, '^') << "\n\n";
}

// The range of the whole of `text`, file `file`.
SourceRange whole_text(std::uint32_t file, std::string_view text) {
  std::size_t last_newline = text.rfind('\n');
  std::string_view last_line = last_newline == std::string_view::npos ? text : text.substr(last_newline + 1);
  auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n'));
  return SourceRange{file, {1, 1}, {lines + 1, static_cast<std::uint32_t>(syntax::count_chars(last_line)) + 1}};
}

// Reads the whole of FILE, or stdin for "-"; on failure returns why. A
// directory or a device is refused before it is opened: standard libraries
// differ on what reading one gives (an error, or no text at all), and a FIFO
// would block.
std::string read_input(const std::string& file, std::string& text) {
  if (file == "-") {
    std::ostringstream buffer;
    buffer << std::cin.rdbuf();
    text = buffer.str();
    return std::cin.bad() ? "cannot read standard input" : "";
  }
  const std::filesystem::path path = path_from_argument(file);
  std::error_code error;
  std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::directory) return file + " is a directory, not a source file";
  if (!error && status.type() != std::filesystem::file_type::regular) {
    return file + " is not a regular file (give - to read standard input)";
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return "cannot read " + file;
  // In blocks, into room for the whole file: a character at a time is most
  // of the time spent on a big file.
  if (std::uintmax_t size = std::filesystem::file_size(path, error); !error) text.reserve(size);
  char block[65536];
  while (in.read(block, sizeof block) || in.gcount() > 0) text.append(block, static_cast<std::size_t>(in.gcount()));
  return in.bad() ? "cannot read " + file : "";
}

// Checks that `text` is source text and lexes it; on failure reports why.
bool lex_input(const std::string& name, const std::string& text, SpanMap& spans, Sources& sources, TokenStream& tokens,
               syntax::LexedGroups* lazy = nullptr) {
  if (text.find('\0') != std::string::npos) {
    std::cerr << "velkan-expand: " << name << ": binary data, not source text\n";
    return false;
  }
  for (std::size_t pos = 0; pos < text.size();) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
      continue;
    }
    syntax::Decoded d = syntax::decode_utf8(text, pos);
    if (!d.valid) {
      std::cerr << "velkan-expand: " << name << ": invalid UTF-8 at byte " << pos << "\n";
      return false;
    }
    pos += d.length;
  }
  std::uint32_t file = spans.add_file(name);
  sources[file] = text;
  syntax::Result<TokenStream> lexed =
      lazy ? syntax::lex_lazily(text, file, spans, *lazy) : syntax::lex(text, file, spans);
  if (!lexed) {
    for (const syntax::ErrorMessage& message : lexed.error().messages()) {
      print_error(std::cerr, message.text, spans, spans.range(message.start), spans.range(message.end), sources);
    }
    std::cerr << "velkan-expand: " << name << ": the text does not lex\n";
    return false;
  }
  tokens = lexed.take();
  return true;
}

int run(const std::vector<std::string>& args) {
  Options options;
  std::vector<std::string> positional;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return kOk;
    }
    if (arg == "--json") {
      options.json = true;
    } else if (arg == "--macro" || arg == "--args") {
      if (i + 1 >= args.size()) return usage_error(arg + " needs a value");
      (arg == "--macro" ? options.macro : options.args) = args[++i];
      (arg == "--macro" ? options.has_macro : options.has_args) = true;
    } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
      return usage_error("unknown option " + arg);
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 1) return usage_error(positional.empty() ? "no input file" : "more than one input file");
  options.file = positional[0];
  if (options.has_args && !options.has_macro) return usage_error("--args needs --macro");

  const lib::MacroEntry* entry = nullptr;
  if (options.has_macro) {
    entry = lib::find_macro(options.macro);
    if (!entry) return usage_error("no macro named `" + options.macro + "`");
    if (options.has_args && entry->kind != lib::MacroKind::Attribute) {
      return usage_error("--args is for attribute macros; `" + options.macro + "` is function-like");
    }
  }

  std::string text;
  if (std::string problem = read_input(options.file, text); !problem.empty()) {
    std::cerr << "velkan-expand: " << problem << "\n";
    return kBadInput;
  }
  const std::string name = options.file == "-" ? "<stdin>" : options.file;
  SpanMap spans;
  Sources sources;
  // The contents of the input's groups two levels deep; before the trees,
  // which outlive it otherwise.
  syntax::LexedGroups groups;
  TokenStream input;
  if (!lex_input(name, text, spans, sources, input, &groups)) return kBadInput;

  Outcome outcome;
  if (entry) {
    TokenStream arguments;
    if (options.has_args && !lex_input("<args>", options.args, spans, sources, arguments)) return kBadInput;
    lib::Expansion expansion = invoke(*entry, std::move(arguments), std::move(input), Span::call_site());
    if (expansion.abort_message) {
      outcome.aborted.emplace_back(*expansion.abort_message);
    } else {
      outcome.tokens = std::move(expansion.tokens);
    }
  } else {
    outcome = expand_file(input, spans);
  }

  std::vector<Diagnostic> errors = find_compile_errors(outcome.tokens);
  if (options.json) {
    std::string json = "{\"output\": " + json_string(syntax::to_source_text(outcome.tokens)) + ", \"errors\": [";
    for (std::size_t i = 0; i < errors.size(); ++i) {
      if (i) json += ", ";
      json += "{\"message\": " + json_string(errors[i].message) +
              ", \"start\": " + json_position(spans, spans.range(errors[i].start), false) +
              ", \"end\": " + json_position(spans, spans.range(errors[i].end), true) + "}";
    }
    json += "], \"aborted\": " + (outcome.aborted.empty() ? std::string("null") : json_string(outcome.aborted.front()));
    std::cout << json << "}\n";
  } else {
    if (syntax::write_source_text(outcome.tokens, std::cout)) std::cout << "\n";
    for (const std::string& message : outcome.aborted)
      print_error(std::cerr, message, spans, std::nullopt, std::nullopt, sources);
    // The invocation of `--macro` is the whole input (the first file lexed);
    // in scan mode no error is left at the call site.
    const std::optional<SourceRange> input_range =
        entry && !errors.empty() ? std::optional<SourceRange>(whole_text(0, text)) : std::nullopt;
    for (const Diagnostic& error : errors) {
      print_error(std::cerr, error.message, spans, spans.range(error.start), spans.range(error.end), sources,
                  input_range);
    }
  }
  std::cout.flush();
  return errors.empty() && outcome.aborted.empty() ? kOk : kErrors;
}

}  // namespace
}  // namespace velkan::expand

int main(int argc, char** argv) {
  velkan::expand::StandardStreams streams;
  velkan::expand::return_big_blocks();
  try {
    return velkan::expand::run(velkan::expand::command_line(argc, argv));
  } catch (const std::exception& e) {
    std::cerr << "velkan-expand: " << e.what() << "\n";
    return 2;
  }
}
