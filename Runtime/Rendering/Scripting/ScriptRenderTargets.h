#pragma once
// Render targets chosen by scripts (Graphics.SetRenderTarget). A script hands render buffers:
// the instance ID of the render texture a surface belongs to (0 for the screen) and the surface.
// Validation answers the message of the first fault, which the binding throws as an
// "ArgumentException"; applying refuses a memoryless surface that would have to be loaded or
// stored (a warning, no target changed) and otherwise binds the targets through
// RenderTexture::ActivateRenderTargets. At most eight colour buffers take part: later ones are
// neither checked, consumed nor bound.
//
//     if (const char* fault = ValidateRenderTargetBuffers(count, colors, depth))
//         ThrowArgumentException(fault);
//     SetRenderTargetsFromScriptWithPendingActions(count, colors, depth, 0, -1, 0);
//
// Threads: main thread (script calls).

#include <cstdint>

#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"

namespace morix
{
// The script's value type: laid out as the managed "RenderBuffer" struct.
struct ScriptRenderBuffer
{
    int32_t renderTextureInstanceID = 0;
    RenderSurfaceBase* surface = nullptr;
};

// Null when the set may be applied, else the message to throw.
const char* ValidateRenderTargetBuffers(int32_t colorCount, const ScriptRenderBuffer* colors, const ScriptRenderBuffer* depth);
// Applies a validated set; the action arrays hold min(colorCount, 8) entries.
void SetRenderTargetsFromScript(int32_t colorCount, const ScriptRenderBuffer* colors, const ScriptRenderBuffer& depth, int32_t mipLevel,
                                int32_t cubeFace, int32_t depthSlice, const uint8_t* colorLoadActions, const uint8_t* colorStoreActions,
                                uint8_t depthLoadAction, uint8_t depthStoreAction);
// The simple form: takes each surface's pending load and store actions (resetting them to 0),
// then applies.
void SetRenderTargetsFromScriptWithPendingActions(int32_t colorCount, const ScriptRenderBuffer* colors, const ScriptRenderBuffer& depth,
                                                  int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
} // namespace morix
