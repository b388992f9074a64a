# clang in MSVC mode (x86_64-pc-windows-msvc: LLP64, 16-bit wchar_t, MSVC's
# name lookup) against Microsoft's own standard library headers, which include
# far less transitively than libstdc++ or libc++. A compile check, run by
# scripts/test-msvc-stl: nothing it builds is linked or run.
#
#   -DVELKAN_MSVC_STL=DIR        the folder of the headers (stl-*, shim, shim-mingw, crt-overrides)
#   -DVELKAN_MSVC_STL_VERSION=V  17.14 (Visual Studio 2022) or 16.10 (2019, MSVC 19.29)
#
# The C runtime's headers are mingw-w64's, under the folder's wrappers.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_CXX_COMPILER clang-cl-19)
set(CMAKE_CXX_COMPILER_TARGET x86_64-pc-windows-msvc)
set(CMAKE_AR llvm-lib-19)
set(CMAKE_LINKER lld-link)
set(CMAKE_MT llvm-mt-19)
set(CMAKE_RC_COMPILER llvm-rc-19)
# Nothing can be linked against mingw-w64's C headers and no MSVC libraries.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELKAN_MSVC_STL VELKAN_MSVC_STL_VERSION)

if(NOT VELKAN_MSVC_STL OR NOT IS_DIRECTORY "${VELKAN_MSVC_STL}/stl-${VELKAN_MSVC_STL_VERSION}/stl/inc")
  message(FATAL_ERROR "no Microsoft STL ${VELKAN_MSVC_STL_VERSION} under VELKAN_MSVC_STL='${VELKAN_MSVC_STL}'")
endif()
# The compiler version each library was released with.
if(VELKAN_MSVC_STL_VERSION STREQUAL "16.10")
  set(msvc_version 19.29)
else()
  set(msvc_version 19.44)
endif()

# The crate's flags for MSVC (build.rs and `cc`'s defaults) come from the
# build description: -std:c++20 from CMAKE_CXX_STANDARD, -MD from the default
# runtime, /EHsc from CMake's defaults for cl, /W4 and /utf-8 from
# CMakeLists.txt. Added here: /O2, as build.rs asks, and cl's warnings made
# errors. `/X` leaves out the host's include paths; `__cplusplus` reads
# 199711L as under cl without /Zc:__cplusplus.
set(CMAKE_CXX_FLAGS_INIT "/X /O2 /permissive- /WX -fms-compatibility-version=${msvc_version}")
# In this order: shim-mingw wraps the C headers that follow it.
foreach(dir stl-${VELKAN_MSVC_STL_VERSION}/stl/inc shim shim-mingw crt-overrides)
  string(APPEND CMAKE_CXX_FLAGS_INIT " -imsvc \"${VELKAN_MSVC_STL}/${dir}\"")
endforeach()
string(APPEND CMAKE_CXX_FLAGS_INIT " -imsvc /usr/share/mingw-w64/include"
       " /D_UCRT /U__cplusplus /D__cplusplus=199711L -Wno-builtin-macro-redefined")
