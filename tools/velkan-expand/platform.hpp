// What differs between operating systems for velkan-expand. Everywhere else
// the tool holds the command line and file names as UTF-8 and reads and
// writes the standard streams byte for byte.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace velkan::expand {

// The arguments of the command line, the program's name first. On Windows
// they are read as UTF-16, whatever the code page, and given in UTF-8 (a
// lone surrogate as its three-byte form, so that every name comes back).
std::vector<std::string> command_line(int argc, char** argv);

// On Windows, takes the standard streams out of text mode, which adds `\r`
// before each `\n` written and ends the input at the first Ctrl-Z.
void use_binary_streams();

// The file named by `name`, an argument as command_line gives it.
std::filesystem::path path_from_argument(const std::string& name);

}  // namespace velkan::expand
