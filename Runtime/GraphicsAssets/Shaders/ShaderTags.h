#pragma once
// The process's shader tag registry: every tag name and tag value text gets a 32-bit id, texts
// compared ignoring ASCII letter case ("Vertex" and "VERTEX" are one tag). The well-known
// texts (WellKnownShaderTags.inc) take ids 0 to 17 at start-up, then the pass-type texts
// (ShaderPassTypes.inc) are registered into the pass-type table; any other text gets the next
// id the first time it is asked for. Ids are never reused or renumbered; there is no limit.
// Id 0 ("<invalid>") means no tag: the empty text maps to it without a look-up.
//
// The registry lives from its start-up entry (order -1, after the keywords) to its clean-up;
// asked without it, ShaderTagToID answers 0.
//
// Threads: any thread; look-ups of known texts take the registry's lock shared, a new text is
// copied outside the lock and its id decided under the exclusive hold, after a second look.

#include <cstddef>
#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
using ShaderTagID = int32_t;

enum WellKnownShaderTag : ShaderTagID
{
#define MORIX_SHADER_TAG(identifier, text) kShaderTag##identifier,
#include "Runtime/GraphicsAssets/Shaders/WellKnownShaderTags.inc"
#undef MORIX_SHADER_TAG
    kWellKnownShaderTagCount
};

enum ShaderPassType : int32_t
{
#define MORIX_SHADER_PASS_TYPE(identifier, text) kShaderPassType##identifier,
#include "Runtime/GraphicsAssets/Shaders/ShaderPassTypes.inc"
#undef MORIX_SHADER_PASS_TYPE
    kShaderPassTypeCount
};

// The text's id, registering it when new; 0 for the empty text.
ShaderTagID ShaderTagToID(const char* text);
ShaderTagID ShaderTagToID(const char* text, size_t length);
inline ShaderTagID ShaderTagToID(const String& text) { return ShaderTagToID(text.c_str(), text.length()); }
// A copy of the id's text: empty for 0, "<unknown tag>" for an id no text has.
String ShaderTagIDToName(ShaderTagID id);
// The tag id of a pass type (the "LIGHTMODE" value that selects it); 0 outside the table.
ShaderTagID GetShaderPassTypeTagID(ShaderPassType passType);
// The number of texts registered.
int GetShaderTagCount();

// The registry's start-up and clean-up (the start-up entry calls them; tests may too).
void InitShaderTags();
void CleanupShaderTags();
} // namespace morix
