#pragma once
// The fixed value names of the animation runtime ("T", "Q", ..., "GravityWeight", ...,
// "DynamicCurve"), beside the names assets bring, each with its id: the CRC-32 of its text,
// the same id value sets use for that name. Callers address entries by index
// (kBuiltinAnimationNameGravityWeight is the gravity-weight curve of clips).
//
// Threads: any thread; the table is built once, on first use, under the language's guard of
// function-local statics, and is read-only afterwards.

#include <cstdint>

namespace morix
{
enum BuiltinAnimationNameIndex : int32_t
{
#define MORIX_BUILTIN_ANIMATION_NAME(identifier, text) kBuiltinAnimationName##identifier,
#include "Modules/Animation/Evaluation/BuiltinAnimationNames.inc"
#undef MORIX_BUILTIN_ANIMATION_NAME
    kBuiltinAnimationNameCount
};

struct BuiltinAnimationName
{
    uint32_t id;
    const char* name;
};

// The kBuiltinAnimationNameCount entries in index order.
const BuiltinAnimationName* GetBuiltinAnimationNameTable();
// The entry's id; 0 for an index outside the table.
uint32_t GetBuiltinAnimationNameID(int32_t index);
// The entry's text; null for an index outside the table.
const char* GetBuiltinAnimationName(int32_t index);
} // namespace morix
