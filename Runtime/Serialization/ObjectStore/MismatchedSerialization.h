#pragma once
// The report of an object whose transfer consumed another number of bytes than its file
// stores for it. The asset-file reader calls it (the store installs it as the reader's
// reporter at set-up); each case is logged as one error. Any thread that reads.

#include <cstdint>

#include "Runtime/Foundation/Utilities/CommonHandles.h"

namespace morix
{
void ReportMismatchedSerialization(const TypeRecord* type, uint32_t expectedBytes, uint32_t readBytes, Object& object);
} // namespace morix
