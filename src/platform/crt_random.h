// The C run-time random generator, reproduced exactly so that a seeded run
// makes the same choices on every platform: state = state * 214013 + 2531011,
// result = (state >> 16) & 0x7FFF. One generator per process, seeded once.
#pragma once

#include <cstdint>

namespace crt {

void srand(std::uint32_t seed);
int rand(); // 0 .. 32767
constexpr int RAND_MAX_VALUE = 0x7FFF;

} // namespace crt
