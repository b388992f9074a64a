# Linux on i686 with Debian's cross compilers; CMAKE_CROSSCOMPILING_EMULATOR,
# given on the command line, runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
