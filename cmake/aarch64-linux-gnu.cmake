# Linux on aarch64 with Debian's cross compilers; CMAKE_CROSSCOMPILING_EMULATOR,
# given on the command line, runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
