#include "Modules/Animation/Evaluation/BuiltinAnimationNames.h"

#include <cstring>

#include "Foundation/Hashing/CRC32.h"

namespace morix
{
namespace builtin_animation_names_detail
{
const char* const kBuiltinAnimationNameTexts[kBuiltinAnimationNameCount] = {
#define MORIX_BUILTIN_ANIMATION_NAME(identifier, text) text,
#include "Modules/Animation/Evaluation/BuiltinAnimationNames.inc"
#undef MORIX_BUILTIN_ANIMATION_NAME
};

struct BuiltinAnimationNameTable
{
    BuiltinAnimationName entries[kBuiltinAnimationNameCount] = {};

    BuiltinAnimationNameTable()
    {
        for (int32_t i = 0; i < kBuiltinAnimationNameCount; ++i)
        {
            const char* text = kBuiltinAnimationNameTexts[i];
            entries[i] = BuiltinAnimationName{ComputeCrc32(text, std::strlen(text)), text};
        }
    }
};

// Built exactly once even when evaluation jobs ask first at the same time.
const BuiltinAnimationNameTable& Table()
{
    static const BuiltinAnimationNameTable table;
    return table;
}
} // namespace builtin_animation_names_detail

using namespace builtin_animation_names_detail;

const BuiltinAnimationName* GetBuiltinAnimationNameTable() { return Table().entries; }

uint32_t GetBuiltinAnimationNameID(int32_t index)
{
    return index >= 0 && index < kBuiltinAnimationNameCount ? Table().entries[index].id : 0;
}

const char* GetBuiltinAnimationName(int32_t index)
{
    return index >= 0 && index < kBuiltinAnimationNameCount ? Table().entries[index].name : nullptr;
}
} // namespace morix
