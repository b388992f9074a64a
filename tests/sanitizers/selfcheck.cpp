// The C++ half of selfcheck.rs, compiled with the core's sanitizer flags.
#include <cstring>

extern "C" {

int selfcheck_cxx_overflow() {
  char* bytes = new char[16];
  volatile int at = 16;
  bytes[at] = 1;
  int value = bytes[0];
  delete[] bytes;
  return value;
}

// What `kept` points to is lost when the function returns.
void selfcheck_cxx_leak() {
  int* volatile kept = new int[25];
  std::memset(kept, 0, 25 * sizeof(int));
}

int selfcheck_cxx_signed_overflow(int x) { return x + 1; }
}
