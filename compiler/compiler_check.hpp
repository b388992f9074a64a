// The core is C++20. A compiler without it stops here, with one message,
// instead of at the first concept or `std::span` in the sources.
#pragma once

#if defined(_MSVC_LANG)
#define VELKAN_CPLUSPLUS _MSVC_LANG
#else
#define VELKAN_CPLUSPLUS __cplusplus
#endif

#if VELKAN_CPLUSPLUS < 202002L
// The message stays on one line, as compilers quote it.
// clang-format off
#error "velkan-macros needs a C++20 compiler: g++ 11, clang 13, Apple clang 14 or MSVC 19.29 (Visual Studio 2019 16.11), or later"
// clang-format on
#endif
