#pragma once
// The report of an object whose transfer consumed another number of bytes than its file
// stores for it. The asset-file reader calls it, with or without a store (a script behaviour's
// script is named only while the store is up); each case is logged as one error. Any thread
// that reads.

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
void ReportMismatchedSerialization(const TypeRecord* type, uint32_t expectedBytes, uint32_t readBytes, Object& object);
} // namespace morix
