#pragma once
// Why AwakeFromLoad runs. The values are bit sets that classes test bit by bit (a read from a
// file has the bits 1 and 2, a loading-thread awake having run before it), so they are flags.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum AwakeFromLoadMode : int32_t
{
    kAwakeModeDefault = 0, // after creation and reset, a component of an inactive game object, a copy through memory
    kAwakeModeLoadedFromFile = 3,
    kAwakeModeClone = 4, // cloned or created from code
    kAwakeModeActivation = 8,
    kAwakeModeAnimatedWrite = 16, // an animation wrote one of the object's properties
};
MORIX_ENUM_FLAGS(AwakeFromLoadMode);
} // namespace morix
