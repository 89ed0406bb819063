#include "Modules/TextRendering/FontEngine/FontFaceKey.h"

#include <algorithm>
#include <cstring>

namespace morix
{
bool FontFaceKey::Less(const FontFaceKey& a, const FontFaceKey& b)
{
    const size_t shorter = std::min(a.family.length(), b.family.length());
    // memcmp compares as unsigned bytes: a byte of 0x80 or more sorts after every ASCII one.
    const int order = shorter == 0 ? 0 : std::memcmp(a.family.c_str(), b.family.c_str(), shorter);
    if (order != 0)
        return order < 0;
    if (a.family.length() != b.family.length())
        return a.family.length() < b.family.length();
    return static_cast<uint32_t>(a.style) < static_cast<uint32_t>(b.style);
}
} // namespace morix
