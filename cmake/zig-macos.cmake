# macOS through zig's clang, with zig's own libc++ and macOS headers and its
# Mach-O linker and archiver: VELKAN_ZIG names zig, VELKAN_ZIG_TARGET the
# target (aarch64-macos or x86_64-macos).
set(CMAKE_SYSTEM_NAME Darwin)
string(REGEX REPLACE "-.*" "" CMAKE_SYSTEM_PROCESSOR "${VELKAN_ZIG_TARGET}")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELKAN_ZIG VELKAN_ZIG_TARGET)
set(CMAKE_CXX_COMPILER "${VELKAN_ZIG}" c++ -target ${VELKAN_ZIG_TARGET})
set(CMAKE_CXX_ARCHIVE_CREATE "\"${VELKAN_ZIG}\" ar qc <TARGET> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_APPEND "\"${VELKAN_ZIG}\" ar q <TARGET> <OBJECTS>")
set(CMAKE_CXX_ARCHIVE_FINISH "\"${VELKAN_ZIG}\" ranlib <TARGET>")
