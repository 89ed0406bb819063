#pragma once
// A MemoryLabel names the owner of every block the engine allocates. Labels 0 to 143
// come from the fixed table in MemoryLabels.inc; labels from 144 up name custom
// allocators registered at run time. Labels 0 to 4 are the temporary labels.

#include <cstdint>

namespace morix
{
using MemoryLabel = int32_t;

enum MemoryLabelId : MemoryLabel
{
#define MORIX_MEMORY_LABEL(name) kMem##name,
#define MORIX_MEMORY_LABEL_UNNAMED(number) kMemUnnamed##number,
#include "Foundation/Memory/MemoryLabels.inc"
#undef MORIX_MEMORY_LABEL
#undef MORIX_MEMORY_LABEL_UNNAMED
    kMemLabelCount
};

static_assert(kMemLabelCount == 144, "the label table has 144 rows");

constexpr MemoryLabel kMemFirstCustomLabel = kMemLabelCount;
constexpr int kMaxCustomAllocators = 512;

constexpr bool IsTemporaryLabel(MemoryLabel label) { return label >= 0 && label <= kMemTempBackgroundJobAlloc; }

// The label's name from the table; "Custom" beyond it, "" for the unnamed rows.
const char* GetMemoryLabelName(MemoryLabel label);
} // namespace morix
