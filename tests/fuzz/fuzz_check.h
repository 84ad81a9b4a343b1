// How a fuzz target reports a broken promise: the message on standard error, then an abort, so
// that libFuzzer keeps the input as a finding.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition, message)                                                              \
  do {                                                                                              \
    if (!(condition)) {                                                                             \
      std::fprintf(stderr, "broken promise: %s\n  %s\n", #condition, std::string(message).c_str()); \
      std::abort();                                                                                 \
    }                                                                                               \
  } while (0)
