#pragma once
// The text shown for a value of an enumeration that has no name for it. Any thread.

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
// "UNKNOWN:<value>".
String FormatUnnamedValue(int32_t value);
} // namespace morix
