// The real Rust sources that corpus tests read: the crates listed in
// tests/corpus/crates, as the Debian librust-*-dev packages install them.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velkan::testing {

inline std::vector<std::string> corpus_crates() {
  std::ifstream list(std::filesystem::path(VELKAN_SOURCE_DIR) / "tests/corpus/crates");
  std::vector<std::string> names;
  for (std::string line; std::getline(list, line);) {
    if (!line.empty() && line[0] != '#') names.push_back(line);
  }
  return names;
}

// Whether a registry directory such as `regex-1.7.1` holds crate `name`.
inline bool is_crate_directory(const std::string& directory, const std::string& name) {
  return directory.size() > name.size() + 1 && directory.rfind(name, 0) == 0 && directory[name.size()] == '-' &&
         std::isdigit(static_cast<unsigned char>(directory[name.size() + 1]));
}

// Every .rs file of the listed crates; empty when none is installed.
inline std::vector<std::filesystem::path> corpus_files() {
  namespace fs = std::filesystem;
  const fs::path registry = "/usr/share/cargo/registry";
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(registry, error)) return files;
  const std::vector<std::string> crates = corpus_crates();
  for (const fs::directory_entry& package : fs::directory_iterator(registry, error)) {
    const std::string directory = package.path().filename().string();
    if (!std::any_of(crates.begin(), crates.end(),
                     [&](const std::string& name) { return is_crate_directory(directory, name); })) {
      continue;
    }
    for (auto it =
             fs::recursive_directory_iterator(package.path(), fs::directory_options::skip_permission_denied, error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (error) break;
      if (it->is_regular_file(error) && it->path().extension() == ".rs") files.push_back(it->path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace velkan::testing
