// velkan-macro-names: the rows of the macro table, one a line, as
// "NAME attribute" or "NAME function-like", for the tests that run every
// macro through velkan-expand.
#include <cstdio>

#include "lib/macro_table.hpp"

int main() {
  for (const velkan::lib::MacroEntry& row : velkan::lib::macro_table()) {
    const char* kind = row.kind == velkan::lib::MacroKind::Attribute ? "attribute" : "function-like";
    std::printf("%.*s %s\n", static_cast<int>(row.name.size()), row.name.data(), kind);
  }
  return 0;
}
