/*
 * Checks the render buffers a script hands over and binds them as targets. Validation and binding
 * are separate steps, and binding repeats none of the null or screen checks, so callers validate
 * first. The simple form moves the pending actions out of the surfaces into local arrays and
 * passes them to the full form, which looks for memoryless conflicts before it builds the target
 * description.
 */
#include "Runtime/Rendering/Scripting/ScriptRenderTargets.h"

#include <algorithm>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"

namespace morix
{
namespace
{
// Limits a script's count to the fixed arrays used below: 12 becomes 8 and -3 becomes 0.
int32_t TakingPart(int32_t colorCount) { return std::clamp(colorCount, 0, kMaxColorRenderTargets); }

// A null surface counts as off screen, so validation has to look for null separately.
bool IsBackBuffer(const RenderSurfaceBase* surface) { return surface != nullptr && surface->backBuffer != 0; }

bool IsMemoryless(const RenderSurfaceBase* surface) { return surface != nullptr && (LoadSurfaceFlags(*surface) & kSurfaceMemoryless) != 0; }

// A memoryless surface has nothing to load from or store into, so only other actions suit it.
bool RefusesActions(const RenderSurfaceBase* surface, uint8_t load, uint8_t store)
{
    return IsMemoryless(surface) && (load == kLoadActionKeep || store == kStoreActionKeep);
}
} // namespace

// Returns the message of the first fault found, or null. A null first colour surface is caught in
// either branch: by the loop when the depth is off screen, by the later test when it is on screen.
const char* ValidateRenderTargetBuffers(int32_t colorCount, const ScriptRenderBuffer* colors, const ScriptRenderBuffer* depth)
{
    const int32_t count = TakingPart(colorCount);
    if (count == 0 || colors == nullptr)
        return "Graphics.SetRenderTarget called with empty (or null) color RenderBuffer array.";
    if (depth == nullptr || depth->surface == nullptr)
        return "Graphics.SetRenderTarget called with bad depth RenderBuffer.";
    const bool firstOnScreen = IsBackBuffer(colors[0].surface);
    // With the first colour and the depth on the same side, every other colour must join them:
    // texture, screen, texture with a texture depth stops at index 1.
    if (firstOnScreen == IsBackBuffer(depth->surface))
    {
        for (int32_t i = 0; i < count; ++i)
        {
            if (colors[i].surface == nullptr)
                return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
            if (IsBackBuffer(colors[i].surface) != firstOnScreen)
                return "Graphics.SetRenderTarget called with the color RenderBuffer array having both from-RT and from-Screen RenderBuffers.";
        }
        return nullptr;
    }
    if (colors[0].surface == nullptr)
        return "Graphics.SetRenderTarget called with bad color RenderBuffer.";
    if (firstOnScreen)
        return "Graphics.SetRenderTarget called with color RenderBuffer from screen and depth RenderBuffer from RenderTexture";
    return "Graphics.SetRenderTarget called with depth RenderBuffer from screen and color RenderBuffer from RenderTexture";
}

void SetRenderTargetsFromScript(int32_t colorCount, const ScriptRenderBuffer* colors, const ScriptRenderBuffer& depth, int32_t mipLevel,
                                int32_t cubeFace, int32_t depthSlice, const uint8_t* colorLoadActions, const uint8_t* colorStoreActions,
                                uint8_t depthLoadAction, uint8_t depthStoreAction)
{
    // All refusals come before the first write to the setup, so a refused call binds nothing.
    const int32_t count = TakingPart(colorCount);
    for (int32_t i = 0; i < count; ++i)
    {
        if (RefusesActions(colors[i].surface, colorLoadActions[i], colorStoreActions[i]))
        {
            MORIX_LOG_WARNING("Memoryless color RenderBuffer with index %d can't be used with load/store action.", i);
            return;
        }
    }
    if (RefusesActions(depth.surface, depthLoadAction, depthStoreAction))
    {
        MORIX_LOG_WARNING("Memoryless depth RenderBuffer can't be used with load/store action.");
        return;
    }

    RenderTexture* textures[kMaxColorRenderTargets] = {};
    RenderTargetsDesc setup;
    setup.colorCount = count;
    setup.depth = depth.surface;
    setup.mipLevel = mipLevel;
    setup.cubeFace = cubeFace;
    setup.depthSlice = depthSlice;
    setup.flags = kRenderTargetsNone;
    setup.depthLoadAction = depthLoadAction;
    setup.depthStoreAction = depthStoreAction;
    for (int32_t i = 0; i < count; ++i)
    {
        setup.colors[i] = colors[i].surface;
        setup.colorLoadActions[i] = colorLoadActions[i];
        setup.colorStoreActions[i] = colorStoreActions[i];
        // ID 0 means no render texture, so the slot stays null while its surface is still bound.
        const InstanceID id = colors[i].renderTextureInstanceID;
        textures[i] = id != 0 ? static_cast<RenderTexture*>(PPtr<RenderTexture>::FromInstanceID(id)) : nullptr;
    }
    RenderTexture::ActivateRenderTargets(setup, textures, kActivateNone);
}

// The pending actions are used up even if the full form then refuses the set. A surface listed
// twice gives its actions to the first slot, and the second reads 0.
void SetRenderTargetsFromScriptWithPendingActions(int32_t colorCount, const ScriptRenderBuffer* colors, const ScriptRenderBuffer& depth,
                                                  int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    const int32_t count = TakingPart(colorCount);
    uint8_t loads[kMaxColorRenderTargets] = {};
    uint8_t stores[kMaxColorRenderTargets] = {};
    for (int32_t i = 0; i < count; ++i)
    {
        if (RenderSurfaceBase* surface = colors[i].surface)
        {
            loads[i] = surface->loadAction;
            stores[i] = surface->storeAction;
            surface->loadAction = 0;
            surface->storeAction = 0;
        }
    }
    uint8_t depthLoad = 0;
    uint8_t depthStore = 0;
    if (RenderSurfaceBase* surface = depth.surface)
    {
        depthLoad = surface->loadAction;
        depthStore = surface->storeAction;
        surface->loadAction = 0;
        surface->storeAction = 0;
    }
    // The count is already limited here, so limiting it again changes nothing and matches the
    // filled entries.
    SetRenderTargetsFromScript(count, colors, depth, mipLevel, cubeFace, depthSlice, loads, stores, depthLoad, depthStore);
}
} // namespace morix
