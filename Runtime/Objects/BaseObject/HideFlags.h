#pragma once
// An object's 7-bit hide flags. The values are those the stored files, the script side and
// the loaders test, so they are kept as numbers; bits 1, 2 and 16 are carried and never
// tested by the run-time.

#include <cstdint>

#include "Foundation/Utilities/EnumFlags.h"

namespace morix
{
enum HideFlags : uint32_t
{
    kHideFlagNone = 0,
    // Keeps a game object through scene unloads; set and cleared by the single-scene load.
    kHideFlagDontUnloadWithScene = 4,
    // On an asset game object: a generated prefab, to which no component may be added.
    kHideFlagGeneratedPrefab = 8,
    // Keeps an object through the collection of unused assets.
    kHideFlagKeepLoaded = 32,
    // Destroying the object is refused.
    kHideFlagNotAllowedToDestroy = 64,
    // The bits 1, 4, 8, 16 and 32: generated objects, hidden and never saved.
    kHideFlagsHiddenAndNotSaved = 61,
    // What objects read from the built-in resource files carry: the bits 1 to 32.
    kHideFlagsBuiltinResource = 63,
};
MORIX_ENUM_FLAGS(HideFlags);
} // namespace morix
