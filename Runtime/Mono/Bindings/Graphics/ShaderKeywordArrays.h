#pragma once
// The keyword set of a script's string array, as the variant-collection calls take it: each
// element converted to UTF-8 and handed to KeywordSetFromStringArray (trimmed of spaces and
// tabs, empty names and null elements skipped, unknown names created as keywords).
//
// Threads: a thread attached to the runtime.

#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
// A null array gives the empty set.
ShaderKeywordSet KeywordSetFromManagedStringArray(MonoArray* names);
} // namespace morix
