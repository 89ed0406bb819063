#pragma once
// The hash under which scripts name animator layers, states, parameters and playable outputs:
// the CRC-32 of the name's UTF-8 bytes, 0 for a null or empty name. A name and its hash are
// interchangeable wherever a binding takes either.
//
// Any thread attached to the scripting runtime.

#include <cstddef>
#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// A name whose UTF-16 units are all below 128 is hashed from the units' low bytes, without a
// conversion or an allocation; any other from its UTF-8 form. Both give the hash of the same text.
uint32_t StringToHash(MonoString* name);
// The same over UTF-8 bytes.
uint32_t StringToHash(const char* utf8, size_t count);
} // namespace morix
