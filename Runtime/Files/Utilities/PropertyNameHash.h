#pragma once
// The 32-bit hash behind script-visible property names: the standard CRC-32 (that of zlib
// and IEEE 802.3) of the name's UTF-8 bytes. The scripting binding that makes a property
// name from a script string hands its UTF-16 units to PropertyNameHashOfUTF16, which gives
// the same value as PropertyNameHash of the same text.
//
// Pure functions: any thread.

#include <cstddef>
#include <cstdint>

namespace morix
{
// 0 for a null pointer; else the CRC-32 of the bytes up to the terminator (0 for "").
uint32_t PropertyNameHash(const char* name);
// 0 for null units; the CRC-32 of the units' low bytes when every unit is below 128, else of
// the text's UTF-8 form.
uint32_t PropertyNameHashOfUTF16(const uint16_t* units, size_t count);
} // namespace morix
