/*
 * Formats the number in decimal, so -3 gives "UNKNOWN:-3".
 */
#include "Runtime/Files/Utilities/UnnamedValue.h"

#include "Foundation/Strings/Formatting.h"

namespace morix
{
String FormatUnnamedValue(int32_t value) { return FormatString("UNKNOWN:%i", value); }
} // namespace morix
