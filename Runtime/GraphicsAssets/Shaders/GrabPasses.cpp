/*
 * Gets a temporary texture for a grab, has a rectangle of the current target copied into it and
 * publishes it as a texture property. GrabPassOnCurrentCamera does this in one go, while
 * RenderLoopGrabTextures::Prepare sets up a record first and ApplyPreparedGrabPass copies later.
 * Both get their texture from GetGrabPassTexture, which reaches the camera and the pool through
 * the installed hooks and remembers what it handed out in process-wide variables.
 * ReleaseGrabPassTextures must empty those between camera renders, because named textures are
 * looked up by name alone.
 */
#include "Runtime/GraphicsAssets/Shaders/GrabPasses.h"

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/RenderTextureDesc.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"

namespace morix
{
namespace
{
// One named grab of the current render. The texture is on loan from the GetTemporary hook and goes
// back through ReleaseTemporary.
struct NamedGrabTexture
{
    int32_t name;
    RenderTexture* texture;
};

constexpr TextureFilterMode kGrabTextureFilterBilinear = kTexFilterBilinear;

// Constant-initialised, so the slot can be filled from another file's static initialiser without
// depending on the order in which those run.
constinit UpCallSlot<const GrabPassHooks*> s_GrabPassHooks;
RenderTexture* s_SharedGrabTexture = nullptr;
dynamic_array<NamedGrabTexture> s_NamedGrabTextures{kMemDynamicArray};

int32_t DefaultGrabTextureName()
{
    // The id is looked up on the first call and kept. Callers pass -1 for an unnamed grab, and
    // this id is what replaces it as property and record key.
    static const int32_t name = FastPropertyName("_GrabTexture").GetId();
    return name;
}

// Fills the descriptor and the rectangle to copy from the hook's description of the target.
// Samples, depth bits and the two fields zero and extra are left alone, so they keep the values
// the caller's descriptor came with.
void DescribeGrabTexture(const GrabPassHooks& hooks, void* camera, GrabTextureDesc& desc, RectInt& rect)
{
    GrabTargetInfo info;
    hooks.DescribeTarget(camera, info);
    // Both the target and the device must support dynamic scaling. The flags then go from 0x86 to
    // 0x486, which adds the bit 0x400.
    const bool dynamic = info.dynamicallyScaled && GraphicsCapabilitiesInstance().hasDynamicResolution;
    desc.flags = dynamic ? kGrabTextureFlagsDynamicallyScaled : kGrabTextureFlags;
    if (info.renderTexture)
    {
        desc.width = info.width;
        desc.height = info.height;
        desc.volumeDepth = info.volumeDepth;
        desc.colorFormat = info.colorFormat;
        desc.dimension = info.dimension;
        // A render texture is copied from its origin at full size. The back buffer branch keeps
        // the pixel rectangle's own corner, so a camera drawing to part of the screen grabs just
        // that part.
        rect = RectInt(0, 0, info.width, info.height);
    }
    else
    {
        desc.width = info.pixelRect.width;
        desc.height = info.pixelRect.height;
        desc.volumeDepth = 1;
        desc.colorFormat = info.cameraColorFormat;
        desc.dimension = 2;
        rect = info.pixelRect;
    }
}
} // namespace

// The slot keeps the pointer, so the record must stay alive for as long as it is installed.
void SetGrabPassHooks(const GrabPassHooks* hooks) { s_GrabPassHooks.Set(hooks); }
const GrabPassHooks* GetGrabPassHooks() { return s_GrabPassHooks.Get(); }

RenderTexture* GetPooledGrabTexture(const GrabTextureDesc& grab)
{
    TempRenderTexturePool* pool = TempRenderTexturePool::Instance();
    // An empty or negative size ends here, before a descriptor reaches the pool.
    if (pool == nullptr || grab.width <= 0 || grab.height <= 0)
        return nullptr;
    // The grab descriptor's words are the pool descriptor's first ten.
    RenderTextureDesc desc;
    desc.width = grab.width;
    desc.height = grab.height;
    desc.antiAliasing = grab.samples;
    desc.volumeDepth = grab.volumeDepth;
    desc.bindTextureMS = grab.zero;
    desc.colorFormat = grab.colorFormat;
    desc.depthFormat = grab.depthBits;
    desc.dimension = grab.dimension;
    desc.shadowSamplingMode = grab.extra;
    desc.vrUsage = 0;
    desc.flags = grab.flags;
    return pool->Get(desc);
}

void ReleasePooledGrabTexture(RenderTexture* texture)
{
    if (TempRenderTexturePool* pool = TempRenderTexturePool::Instance())
        pool->Release(texture);
}

// The texture must not be null. With grabNow false the contents stay unfilled until
// ApplyPreparedGrabPass copies into the colour surface.
void PreparePooledGrabTexture(RenderTexture* texture, const RectInt& rect, bool grabNow)
{
    texture->SetName("GrabPass Temp");
    // The surfaces have to exist before GrabPixels can copy into them.
    texture->Create();
    texture->CorrectVerticalTexelSize(false);
    if (grabNow)
        texture->GrabPixels(rect.x, rect.y, rect.width, rect.height);
    texture->SetFilterMode(kGrabTextureFilterBilinear);
}

RenderSurfaceHandle GetGrabTextureColorSurface(RenderTexture* texture)
{
    if (texture == nullptr)
        return nullptr;
    // Falls back to the plain colour surface when an anti-aliased texture has no resolved one.
    if (texture->GetAntiAliasing() > 1 && texture->GetResolvedColorSurfaceHandle() != nullptr)
        return texture->GetResolvedColorSurfaceHandle();
    return texture->GetColorSurfaceHandle();
}

RenderTexture* GetGrabPassTexture(void* camera, int32_t name, bool shared, bool grabNow, bool& found)
{
    found = false;
    const GrabPassHooks* hooks = GetGrabPassHooks();
    if (hooks == nullptr || hooks->DescribeTarget == nullptr || hooks->GetTemporary == nullptr)
        return nullptr;
    GrabTextureDesc desc;
    RectInt rect;
    DescribeGrabTexture(*hooks, camera, desc, rect);
    RenderTexture* texture = nullptr;
    if (shared)
    {
        // The previous shared texture goes back before the new one is asked for, so the two are
        // not held at the same time.
        if (s_SharedGrabTexture != nullptr && hooks->ReleaseTemporary != nullptr)
            hooks->ReleaseTemporary(s_SharedGrabTexture);
        s_SharedGrabTexture = nullptr;
        texture = hooks->GetTemporary(desc);
        s_SharedGrabTexture = texture;
    }
    else
    {
        // The search compares names and neither camera nor size, so an entry left over from
        // another camera's render would be handed out here.
        for (const NamedGrabTexture& entry : s_NamedGrabTextures)
        {
            if (entry.name != name)
                continue;
            found = true;
            if (entry.texture != nullptr)
                return entry.texture;
        }
        texture = hooks->GetTemporary(desc);
        s_NamedGrabTextures.push_back(NamedGrabTexture{name, texture});
    }
    if (texture != nullptr && !found && hooks->PrepareTexture != nullptr)
        hooks->PrepareTexture(texture, rect, grabNow);
    return texture;
}

void GrabPassOnCurrentCamera(int32_t name, GlobalShaderState& state)
{
    const GrabPassHooks* hooks = GetGrabPassHooks();
    void* camera = hooks != nullptr && hooks->GetCurrentCamera != nullptr ? hooks->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    // From here on the real property id is used, and the shared flag alone remembers that the pass
    // had no name.
    const bool shared = name == -1;
    const int32_t property = shared ? DefaultGrabTextureName() : name;
    bool found = false;
    RenderTexture* texture = GetGrabPassTexture(camera, property, shared, true, found);
    if (texture == nullptr)
        return;
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    state.properties.SetTextureWithScaleOffset(TexturePropertyIds(property), texture, scale, offset);
}

int RenderLoopGrabTextures::Prepare(const ShaderPass& pass, void* camera, GlobalShaderState& state)
{
    const int32_t grabName = pass.GetGrabTextureName().GetId();
    const bool shared = grabName == -1;
    const int32_t name = shared ? DefaultGrabTextureName() : grabName;
    // A second pass with the same grab name shares the first one's record, texture and surface.
    // This also keeps the assignment at the end from overwriting a record whose property store
    // still has to be released.
    if (m_Records.find(name) != m_Records.end())
        return 1;
    const GrabPassHooks* hooks = GetGrabPassHooks();
    bool found = false;
    RenderTexture* texture = GetGrabPassTexture(camera, name, shared, false, found);
    // A texture implies that hooks were installed, as GetGrabPassTexture returns null without
    // them. The short-circuit therefore guards the use of hooks here, and the check on surface
    // guards the uses below.
    RenderSurfaceHandle surface = texture != nullptr && hooks->GetColorSurface != nullptr ? hooks->GetColorSurface(texture) : nullptr;
    if (surface == nullptr)
        return 0;
    Record record;
    record.surface = surface;
    RectInt rect;
    if (hooks->GetRenderLoopGrabRect != nullptr)
        hooks->GetRenderLoopGrabRect(camera, rect);
    RectInt targetRect;
    // The description is taken again for its size, which bounds the rectangle below. targetRect is
    // not used, since the area comes from GetRenderLoopGrabRect.
    DescribeGrabTexture(*hooks, camera, record.desc, targetRect);
    // Clamped to the texture: a negative corner shrinks the size.
    if (rect.x < 0)
    {
        // With x = -10 and width 100 the width becomes 90 and x becomes 0, so the right edge stays
        // at 90. The width must change first, while x still holds the overhang.
        rect.width += rect.x;
        rect.x = 0;
    }
    if (rect.y < 0)
    {
        rect.height += rect.y;
        rect.y = 0;
    }
    rect.width = rect.width > record.desc.width ? record.desc.width : rect.width;
    rect.height = rect.height > record.desc.height ? record.desc.height : rect.height;
    record.rect = rect;
    // A reused named texture starts as done, because an earlier grab of this render already covers
    // it.
    record.bits = (found ? uint32_t(kGrabDone) : 0u) | (shared ? uint32_t(kGrabShared) : 0u);
    record.properties = ShaderPropertyStore::Create(m_Label);
    const float scale[2] = {1.0f, 1.0f};
    const float offset[2] = {0.0f, 0.0f};
    // The record gets its own copy of the property, so ApplyPreparedGrabPass can publish it again
    // after other passes have changed the state's store.
    record.properties->SetTextureWithScaleOffset(TexturePropertyIds(name), texture, scale, offset);
    state.properties.SetTextureWithScaleOffset(TexturePropertyIds(name), texture, scale, offset);
    m_Records[name] = record;
    return 1;
}

void RenderLoopGrabTextures::Clear()
{
    // The map's records own their property stores. The textures belong to the grab globals and are
    // not released here.
    for (auto& entry : m_Records)
        if (entry.second.properties != nullptr)
            entry.second.properties->Release();
    m_Records.clear();
}

const RenderLoopGrabTextures::Record* RenderLoopGrabTextures::Find(int32_t name) const
{
    const auto found = m_Records.find(name);
    return found != m_Records.end() ? &found->second : nullptr;
}

RenderLoopGrabTextures::Record* RenderLoopGrabTextures::Find(int32_t name)
{
    const auto found = m_Records.find(name);
    return found != m_Records.end() ? &found->second : nullptr;
}

void ApplyPreparedGrabPass(int32_t name, GlobalShaderState& state, RenderLoopGrabTextures& grabs)
{
    RenderLoopGrabTextures::Record* record = grabs.Find(name == -1 ? DefaultGrabTextureName() : name);
    if (record == nullptr)
        return;
    // Tests both bits together. A named record goes from 0 to 2 and then stops grabbing, while a
    // shared one goes from 1 to 3, which never equals 2, so it grabs again at each application.
    if ((record->bits & 3u) != RenderLoopGrabTextures::kGrabDone)
    {
        if (GfxDevice* device = CurrentOrMainGfxDevice())
            device->GrabIntoRenderSurface(record->surface, record->rect);
        record->bits |= RenderLoopGrabTextures::kGrabDone;
    }
    if (record->properties != nullptr)
        state.properties.CopyTextureFrom(name == -1 ? DefaultGrabTextureName() : name, *record->properties);
}

void ReleaseGrabPassTextures()
{
    const GrabPassHooks* hooks = GetGrabPassHooks();
    const bool canRelease = hooks != nullptr && hooks->ReleaseTemporary != nullptr;
    if (s_SharedGrabTexture != nullptr && canRelease)
        hooks->ReleaseTemporary(s_SharedGrabTexture);
    // Forgotten at once, so a later shared grab cannot release the same texture a second time.
    s_SharedGrabTexture = nullptr;
    for (const NamedGrabTexture& entry : s_NamedGrabTextures)
        if (entry.texture != nullptr && canRelease)
            hooks->ReleaseTemporary(entry.texture);
    s_NamedGrabTextures.clear();
}

// Calls no hook, so it does not need the pool or its owner to be still there.
void ResetGrabPassTextures()
{
    s_SharedGrabTexture = nullptr;
    s_NamedGrabTextures = dynamic_array<NamedGrabTexture>(kMemDynamicArray);
}
} // namespace morix
