#pragma once

#include <cstdint>

namespace morix
{
// a × b into product; false when the product does not fit 64 bits (product is then unspecified).
inline bool CheckedMultiply(uint64_t a, uint64_t b, uint64_t& product) { return !__builtin_mul_overflow(a, b, &product); }
} // namespace morix
