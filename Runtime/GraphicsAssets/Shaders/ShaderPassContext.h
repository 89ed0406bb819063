#pragma once
// ShaderPassContext: what a shader pass is applied with beyond the material's own data: the
// keywords that choose the pass's programs and the properties every pass can read. One global
// instance holds the global shader keywords and properties that scripts set; callers that need
// a variation of it work on a copy.
//
// The global instance lives from the engine's graphics initialisation
// (CreateGlobalShaderPassContext) to its graphics shutdown (DestroyGlobalShaderPassContext),
// under the "Shader" label, and is null outside that span.
//
// Threads: the global instance is created, changed and destroyed on the main thread; render
// work in jobs uses copies made before the jobs start.

#include <cstdint>

#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

namespace morix
{
class ShaderPassContext
{
public:
    explicit ShaderPassContext(MemoryLabel label, bool ownedByHeap = false) : properties(label, ownedByHeap) {}
    ShaderPassContext(const ShaderPassContext&) = delete;
    ShaderPassContext& operator=(const ShaderPassContext&) = delete;

    // Everything of the source; the property store through ShaderPropertyStore::CopyFrom.
    void CopyFrom(const ShaderPassContext& source);

    // Copied with the record, otherwise not interpreted here.
    int32_t stateWord = 0;
    ShaderKeywordSet keywords;
    ShaderPropertyStore properties;
    // Read by pass application when it sets a pass's render state.
    uint8_t stateFlag = 0;
};

// The global shader state is a pass context.
using GlobalShaderState = ShaderPassContext;

// Makes the global instance (state word 0, no keywords, an empty store, state flag 1); a second
// call keeps the first instance.
void CreateGlobalShaderPassContext();
void DestroyGlobalShaderPassContext();
// The global instance, null before creation and after destruction.
ShaderPassContext* GetGlobalShaderPassContext();
} // namespace morix
