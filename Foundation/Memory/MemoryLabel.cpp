/*
 * Turns a memory label into text by indexing an array built from the same table as the label enum,
 * so position equals label.
 */
#include "Foundation/Memory/MemoryLabel.h"

namespace morix
{
namespace
{
constexpr const char* kLabelNames[kMemLabelCount] = {
#define MORIX_MEMORY_LABEL(name) #name,
#define MORIX_MEMORY_LABEL_UNNAMED(number) "",
#include "Foundation/Memory/MemoryLabels.inc"
#undef MORIX_MEMORY_LABEL
#undef MORIX_MEMORY_LABEL_UNNAMED
};
} // namespace

const char* GetMemoryLabelName(MemoryLabel label)
{
    if (label >= kMemLabelCount)
        return "Custom";
    if (label < 0)
        return "";
    return kLabelNames[label];
}
} // namespace morix
