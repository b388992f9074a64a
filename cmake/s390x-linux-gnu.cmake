# Linux on s390x with Debian's cross compilers; CMAKE_CROSSCOMPILING_EMULATOR,
# given on the command line, runs the tests.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(CMAKE_C_COMPILER s390x-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER s390x-linux-gnu-g++)
