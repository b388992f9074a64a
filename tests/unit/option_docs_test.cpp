// The option table of the entry attributes is the one list of their
// options: the documentation that names them is held to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "entry/configuration.hpp"

namespace velkan::entry {
namespace {

std::string read_source(std::string_view path) {
  std::ifstream in(std::string(VELKAN_SOURCE_DIR) + "/" + std::string(path), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The names between backquotes in `text`, sorted.
std::vector<std::string> quoted_names(std::string_view text) {
  std::vector<std::string> names;
  for (std::size_t open = text.find('`'); open != std::string_view::npos; open = text.find('`', open)) {
    std::size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos) break;
    names.emplace_back(text.substr(open + 1, close - open - 1));
    open = close + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> table_names() { return quoted_names(Configuration::option_list()); }

TEST(OptionDocs, TheTableHasTheOptions) {
  EXPECT_EQ(table_names(),
            (std::vector<std::string>{"crate", "flavor", "start_paused", "unhandled_panic", "worker_threads"}));
  for (const std::string& name : table_names()) EXPECT_TRUE(Configuration::is_option(name)) << name;
}

// Each options table of the attributes' docs (`main`, `test`) names every
// option once in its first column.
TEST(OptionDocs, TheBridgeDocsListTheTable) {
  const std::string source = read_source("bridge/lib.rs");
  ASSERT_FALSE(source.empty());
  const std::string_view header = "/// | Option | Values | Default |\n";
  int tables = 0;
  for (std::size_t at = source.find(header); at != std::string::npos; at = source.find(header, at)) {
    ++tables;
    at += header.size();
    at = source.find('\n', at) + 1;  // the rule under the header
    std::string first_column;
    while (source.compare(at, 6, "/// | ") == 0) {
      std::size_t end = source.find('\n', at);
      std::string_view row(source.data() + at + 6, end - at - 6);
      first_column += row.substr(0, row.find(" |"));
      at = end + 1;
    }
    EXPECT_EQ(quoted_names(first_column), table_names()) << "table " << tables;
  }
  EXPECT_EQ(tables, 2);
}

TEST(OptionDocs, TheReadmeListsTheTable) {
  const std::string readme = read_source("README.md");
  // The list may be wrapped anywhere, the line break included.
  const std::string_view start = "The options";
  std::size_t at = readme.find(start);
  ASSERT_NE(at, std::string::npos);
  at = readme.find_first_not_of(" \n", at + start.size());
  ASSERT_EQ(readme.compare(at, 1, "("), 0);
  ++at;
  EXPECT_EQ(quoted_names(std::string_view(readme).substr(at, readme.find(')', at) - at)), table_names());
}

}  // namespace
}  // namespace velkan::entry
