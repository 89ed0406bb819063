#include "Modules/Animation/Values/StringToHash.h"

#include "Foundation/Hashing/CRC32.h"
#include "Foundation/Strings/ManagedStringAccess.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
uint32_t StringToHash(const char* utf8, size_t count)
{
    if (utf8 == nullptr || count == 0)
        return 0;
    return ComputeCrc32(utf8, count);
}

uint32_t StringToHash(MonoString* name)
{
    if (name == nullptr)
        return 0;
    const int32_t length = ManagedStringLengthOf(name);
    if (length <= 0)
        return 0;
    // Hashed from the units in place; the first unit above 127 starts over from the UTF-8 form.
    bool ascii = false;
    const uint32_t crc = Crc32UpdateAsciiUnits(Crc32Begin(), ManagedStringCharsOf(name), static_cast<size_t>(length), ascii);
    if (ascii)
        return Crc32End(crc);
    const String text = ManagedStringToEngineString(name);
    return StringToHash(text.c_str(), text.length());
}
} // namespace morix
