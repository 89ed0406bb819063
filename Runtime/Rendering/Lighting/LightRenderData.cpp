/*
 * Holds a light's settings and turns them into the values that drawing reads. Settings are clamped
 * by CheckConsistency, and Precalc then derives the linear final colour, the spot-cone values, the
 * area range and last the vertex-light record, which is built from the others. The forward-light
 * setup reads those derived fields and the cached matrices instead of recomputing them, so it
 * shows the state of the last Precalc and SetTransformMatrices. Command buffers and the falloff
 * table are counted references: copying a record takes its own, and destruction gives them back.
 * Access to command buffers and realtime GI goes through hook tables that may be null.
 */
#include "Runtime/Rendering/Lighting/LightRenderData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Cubemap.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"
#include "Runtime/Rendering/Lighting/ForwardLights.h"
#include "Runtime/Rendering/Lighting/LightCommandBufferHooks.h"
#include "Runtime/Rendering/Lighting/LightFalloffTable.h"
#include "Runtime/Rendering/Lighting/LightRegistry.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
constexpr float kDegreesToRadians = 3.14159265358979f / 180.0f;

// Null covers three cases alike: no ID, an ID whose object cannot be found, and an object that is
// not a texture. The type check must precede the static_cast, which verifies nothing itself.
const Texture* ResolveTexture(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(instanceID);
    if (object == nullptr || !object->IsDerivedFrom(Texture::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<const Texture*>(object);
}

// Clamps that turn NaN into the lower bound (std::max and std::clamp keep a NaN, which would
// spread into the colour, the luminance and the light scores).
float AtLeast(float value, float minimum) { return value >= minimum ? value : minimum; }
float Clamped(float value, float minimum, float maximum)
{
    // The negated test is what catches NaN: every ordered comparison with NaN is false, so the
    // negation is true and minimum is returned. Written as value < minimum, NaN would fall through
    // to the last line and be returned.
    if (!(value >= minimum))
        return minimum;
    return value > maximum ? maximum : value;
}

// The exact test refuses types derived from Cubemap, while the looser one below accepts them.
// CheckConsistency uses the exact one for point lights and the looser one for the rest, so a
// cookie of a derived type is dropped whatever the light type.
bool IsExactlyCubemap(const Texture& texture) { return texture.GetTypeRecord() == Cubemap::GetStaticTypeRecord(); }
bool IsCubemap(const Texture& texture) { return texture.IsDerivedFrom(Cubemap::GetStaticTypeRecord()); }

int32_t LightTextureNameId()
{
    // The function-local static looks the name up once, on the first call, and C++ makes that
    // initialisation thread-safe.
    static const int32_t s_Id = FastPropertyName("_LightTexture0").GetId();
    return s_Id;
}
} // namespace

// The label is passed twice: once to allocate the record and once for the record to keep, because
// Release must free it under the label it was allocated with.
LightRenderData* LightRenderData::Create(MemoryLabel label) { return MORIX_NEW(LightRenderData, label, label); }

LightRenderData::LightRenderData(MemoryLabel label) : m_Label(label) {}

namespace
{
// constinit guarantees constant initialisation, so the slot is usable even from code that runs
// during static initialisation.
constinit UpCallSlot<const LightCommandBufferHooks*> s_CommandBufferHooks;

// Guards the indexing of commandBuffers and commandBufferMasks, which have exactly
// kLightEventCount entries.
bool IsLightEvent(int32_t event) { return event >= 0 && event < kLightEventCount; }
} // namespace

void SetLightCommandBufferHooks(const LightCommandBufferHooks* hooks) { s_CommandBufferHooks.Set(hooks); }
const LightCommandBufferHooks* GetLightCommandBufferHooks() { return s_CommandBufferHooks.Get(); }

LightRenderData::~LightRenderData()
{
    RemoveAllCommandBuffers();
    ReleaseFalloffTable();
}

LightRenderData* LightRenderData::CreateCopy(const LightRenderData& source, MemoryLabel label)
{
    // The copy is made field by field, since the atomic count cannot be copied and must start at 1
    // with the new label. A setting added to the record has to be added here too, or the copy
    // silently keeps its default.
    LightRenderData* copy = Create(label);
    copy->ownerID = source.ownerID;
    copy->color = source.color;
    copy->cullingMask = source.cullingMask;
    copy->type = source.type;
    copy->intensity = source.intensity;
    copy->range = source.range;
    copy->areaSize = source.areaSize;
    copy->spotAngle = source.spotAngle;
    copy->cookieSize = source.cookieSize;
    copy->spotCotangent = source.spotCotangent;
    copy->spotInverseCosine = source.spotInverseCosine;
    copy->renderMode = source.renderMode;
    copy->bakingOutput = source.bakingOutput;
    copy->lightmapping = source.lightmapping;
    copy->spareFlag = source.spareFlag;
    copy->drawHalo = source.drawHalo;
    copy->cookie = source.cookie;
    copy->cookieData = source.cookieData;
    copy->colorTemperature = source.colorTemperature;
    copy->useColorTemperature = source.useColorTemperature;
    copy->shadows = source.shadows;
    copy->vertexLightRecord = source.vertexLightRecord;
    copy->finalColor = source.finalColor;
    copy->areaRange = source.areaRange;
    // The copy holds the very buffers, one more reference each.
    const LightCommandBufferHooks* hooks = s_CommandBufferHooks.Get();
    // Without hooks no reference can be taken, so the copy's lists stay empty rather than holding
    // uncounted pointers. The masks are skipped along with them, which keeps the two arrays
    // parallel.
    for (int event = 0; event < kLightEventCount && hooks != nullptr; ++event)
    {
        copy->commandBuffers[event] = source.commandBuffers[event];
        copy->commandBufferMasks[event] = source.commandBufferMasks[event];
        for (RenderingCommandBuffer* buffer : copy->commandBuffers[event])
            hooks->retain(buffer);
    }
    copy->localToWorld = source.localToWorld;
    copy->worldToLocal = source.worldToLocal;
    copy->bounceIntensity = source.bounceIntensity;
    for (int i = 0; i < kLightFalloffSampleCount; ++i)
        copy->falloff.samples[i] = source.falloff.samples[i];
    // The new record's table is still null here, so the pointer can be overwritten without a
    // release; the AddRef then balances the Release in the copy's destructor.
    copy->falloff.table = source.falloff.table;
    if (copy->falloff.table != nullptr)
        copy->falloff.table->AddRef();
    return copy;
}

void LightRenderData::Release()
{
    // fetch_sub returns the count before the subtraction, so 1 means this call dropped the last
    // reference. The acquire-release order makes what other threads did before their own Release
    // visible here before the record is destroyed.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        LightRenderData* self = this;
        MORIX_DELETE(self, m_Label);
    }
}

void LightRenderData::ReleaseFalloffTable()
{
    if (falloff.table != nullptr)
        falloff.table->Release();
    // Clearing the pointer makes a second call harmless and keeps the destructor from releasing
    // the same reference twice.
    falloff.table = nullptr;
}

void LightRenderData::UpdateFalloffTable()
{
    // Stays true only if each sample equals zero, and a negative zero counts as zero. One non-zero
    // or NaN sample sends the choice to the registry.
    bool engineAttenuation = true;
    for (float sample : falloff.samples)
        engineAttenuation = engineAttenuation && sample == 0.0f;
    const LightFalloffHooks* hooks = GetLightFalloffHooks();
    if (engineAttenuation && hooks != nullptr && hooks->acquireRealtimeGITable != nullptr)
    {
        if (LightFalloffTable* table = hooks->acquireRealtimeGITable())
        {
            // The new table is obtained before the old one is released. If both are the same
            // table, its count therefore cannot reach zero in between. The new pointer is stored
            // without an AddRef: the record takes over the reference it came with.
            ReleaseFalloffTable();
            falloff.table = table;
            return;
        }
    }
    // Also reached when the realtime GI hook returns null, so all-zero samples can be served by
    // the registry as well.
    LightRegistry* registry = GetLightRegistry();
    if (registry == nullptr)
        return;
    LightFalloffTable* table = registry->GetFalloffTable(falloff.samples);
    ReleaseFalloffTable();
    falloff.table = table;
}

bool LightRenderData::SetFalloffSamples(const float* samples, int32_t count)
{
    // A count of 0 is tested first, so samples may be null in that case; a null pointer with a
    // count of 13 is refused.
    if (count == 0)
    {
        for (float& sample : falloff.samples)
            sample = 0.0f;
    }
    else if (count == kLightFalloffSampleCount && samples != nullptr)
    {
        for (int i = 0; i < kLightFalloffSampleCount; ++i)
            falloff.samples[i] = samples[i];
    }
    else
    {
        return false;
    }
    // Must follow the writes above, because the table is chosen from falloff.samples and not from
    // the argument.
    UpdateFalloffTable();
    return true;
}

const float* LightRenderData::GetFalloffTableData() const { return falloff.table != nullptr ? falloff.table->GetData() : nullptr; }

bool LightRenderData::AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, int32_t shadowPassMask)
{
    if (!IsLightEvent(event))
    {
        MORIX_LOG_ERROR_OBJECT(ownerID, "Light.AddCommandBuffer: light event %d is outside 0 to %d", event, kLightEventCount - 1);
        return false;
    }
    const LightCommandBufferHooks* hooks = s_CommandBufferHooks.Get();
    // A null buffer is refused silently, whereas missing hooks are logged, since then a real
    // buffer is being turned away.
    if (buffer == nullptr || hooks == nullptr)
    {
        if (buffer != nullptr)
            MORIX_LOG_ERROR_OBJECT(ownerID, "Light.AddCommandBuffer: command buffers are not available");
        return false;
    }
    // One retain per entry: adding the same buffer twice lists it twice with two references. Both
    // arrays grow together, so index i names a buffer in one and its mask in the other.
    hooks->retain(buffer);
    commandBuffers[event].push_back(buffer);
    commandBufferMasks[event].push_back(shadowPassMask);
    return true;
}

void LightRenderData::RemoveCommandBuffer(int32_t event, RenderingCommandBuffer* buffer)
{
    if (!IsLightEvent(event))
    {
        MORIX_LOG_ERROR_OBJECT(ownerID, "Light.RemoveCommandBuffer: light event %d is outside 0 to %d", event, kLightEventCount - 1);
        return;
    }
    const LightCommandBufferHooks* hooks = s_CommandBufferHooks.Get();
    dynamic_array<RenderingCommandBuffer*>& buffers = commandBuffers[event];
    dynamic_array<int32_t>& masks = commandBufferMasks[event];
    // Walking backwards keeps the indices still to be visited valid after an erase. With the list
    // A, B, A and A to remove, i = 2 is erased, i = 1 is skipped and i = 0 is erased, leaving B.
    // Testing before decrementing ends the loop without the unsigned index being used past zero.
    for (size_t i = buffers.size(); i-- > 0;)
    {
        if (buffers[i] != buffer)
            continue;
        // The entry leaves both arrays before its reference is dropped, so the lists never name a
        // buffer this record has already let go.
        buffers.erase(buffers.begin() + static_cast<long>(i));
        masks.erase(masks.begin() + static_cast<long>(i));
        if (hooks != nullptr)
            hooks->release(buffer);
    }
}

void LightRenderData::RemoveCommandBuffers(int32_t event)
{
    if (!IsLightEvent(event))
    {
        MORIX_LOG_ERROR_OBJECT(ownerID, "Light.RemoveCommandBuffers: light event %d is outside 0 to %d", event, kLightEventCount - 1);
        return;
    }
    const LightCommandBufferHooks* hooks = s_CommandBufferHooks.Get();
    // Emptied first: a buffer's last release must not find itself still listed.
    dynamic_array<RenderingCommandBuffer*> released(kMemTempAlloc);
    released.swap(commandBuffers[event]);
    commandBufferMasks[event].clear();
    if (hooks != nullptr)
        for (RenderingCommandBuffer* buffer : released)
            hooks->release(buffer);
}

int32_t LightRenderData::GetCommandBufferCount(int32_t event) const
{
    // A query with a bad event answers 0 without logging, unlike the calls that change the lists.
    return IsLightEvent(event) ? static_cast<int32_t>(commandBuffers[event].size()) : 0;
}

// Counts entries, not distinct buffers: one buffer attached at two events counts as 2.
int32_t LightRenderData::GetTotalCommandBufferCount() const
{
    int32_t total = 0;
    for (int event = 0; event < kLightEventCount; ++event)
        total += static_cast<int32_t>(commandBuffers[event].size());
    return total;
}

void LightRenderData::ReplaceCommandBuffersWithSnapshots()
{
    const LightCommandBufferHooks* hooks = s_CommandBufferHooks.Get();
    if (hooks == nullptr)
        return;
    // The element is bound by reference so that the list slot itself is rewritten. An entry whose
    // snapshot comes back null keeps its buffer and reference. Positions do not change, so the
    // masks still match.
    for (int event = 0; event < kLightEventCount; ++event)
        for (RenderingCommandBuffer*& buffer : commandBuffers[event])
            if (RenderingCommandBuffer* snapshot = hooks->snapshot(buffer))
            {
                // The old entry's reference is dropped only once the snapshot exists. The snapshot
                // is stored without a retain, so the reference it came with becomes the entry's.
                hooks->release(buffer);
                buffer = snapshot;
            }
}

// Leaves the baking output, the matrices, the command buffers and vertexLightRecord as they were;
// Precalc is what brings the vertex-light record into line with the defaults.
void LightRenderData::Reset()
{
    color = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    cullingMask = -1;
    type = LightType::Point;
    intensity = 1.0f;
    range = 10.0f;
    areaSize = Vector2f(1.0f, 1.0f);
    spotAngle = 30.0f;
    cookieSize = 10.0f;
    // These derived values are written as constants that must agree with the defaults above. For
    // 30 degrees the half angle is 15, whose cotangent is 3.7320508 and inverse cosine 1.0352762.
    // A changed default angle needs both changed as well.
    spotCotangent = 3.7320508f;
    spotInverseCosine = 1.0352762f;
    renderMode = 0;
    lightmapping = kLightmapBakeRealtime;
    spareFlag = false;
    drawHalo = false;
    // Only the cached device texture is cleared while the cookie ID stays, so UpdateCookieData has
    // to run before the cache describes the cookie again.
    cookieData.deviceTextureID = 0;
    colorTemperature = 6570.0f;
    useColorTemperature = false;
    shadows = ShadowSettings();
    finalColor = ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
    // Matches GetAreaRange for the default intensity 1 and area 1 by 1: 0.5 × sqrt(1 / 0.005 - 1)
    // = 0.5 × sqrt(199), about 7.0534.
    areaRange = 7.0533681f;
    bounceIntensity = 1.0f;
    // Without realtime GI the registry's default table stands in for its manager's.
    for (float& sample : falloff.samples)
        sample = 0.0f;
    UpdateFalloffTable();
}

LightType LightRenderData::CheckConsistency()
{
    // A cookie ID that resolves to no texture skips these checks and is kept. A refused cookie
    // loses only its ID here; cookieData is refreshed by UpdateCookieData.
    if (const Texture* texture = ResolveTexture(cookie))
    {
        if (type == LightType::Point)
        {
            if (!IsExactlyCubemap(*texture))
                cookie = 0;
        }
        else if (IsCubemap(*texture))
        {
            cookie = 0;
        }
        else if (type == LightType::Spot && texture->GetDataWidth() != texture->GetDataHeight())
        {
            MORIX_LOG_ERROR_OBJECT(ownerID, "Spotlight cookies must be square (width and height must be equal)");
            cookie = 0;
        }
    }

    type = static_cast<LightType>(std::clamp(static_cast<int32_t>(type), 0, 3));
    if (lightmapping != kLightmapBakeMixed && lightmapping != kLightmapBakeBaked && lightmapping != kLightmapBakeRealtime)
        lightmapping = kLightmapBakeRealtime;
    // Comes after the fallback above so that area lights end up baked whatever value was stored.
    if (type == LightType::Area)
        lightmapping = kLightmapBakeBaked;
    intensity = AtLeast(intensity, 0.0f);
    range = AtLeast(range, 0.0f);
    areaSize.x = AtLeast(areaSize.x, 0.0f);
    areaSize.y = AtLeast(areaSize.y, 0.0f);
    cookieSize = AtLeast(cookieSize, 0.0f);
    bounceIntensity = AtLeast(bounceIntensity, 0.0f);
    // Keeps the half angle between 0.5 and 89.5 degrees, where neither the sine nor the cosine
    // that UpdateSpotValues divides by is zero.
    spotAngle = Clamped(spotAngle, 1.0f, 179.0f);
    shadows.m_Bias = Clamped(shadows.m_Bias, 0.0f, 10.0f);
    shadows.m_NormalBias = Clamped(shadows.m_NormalBias, 0.0f, 3.0f);
    shadows.m_Strength = Clamped(shadows.m_Strength, 0.0f, 1.0f);
    // The lower bound shrinks with short ranges: range 2 allows a near plane of 0.02, while range
    // 50 stops at 0.1. It reads range, so range must already be free of negatives and NaN.
    shadows.m_NearPlane = Clamped(shadows.m_NearPlane, std::min(0.1f, 0.01f * range), 10.0f);
    return type;
}

void LightRenderData::Precalc()
{
    // The two modes differ in where intensity is applied. With the usual sRGB curve, a channel of
    // 0.5 at intensity 2 gives about 0.21 × 2 = 0.43 here, but the other branch converts 0.5 × 2 =
    // 1.0 and gets 1.0. Colour temperature counts only in this branch, and alpha is never
    // converted.
    if (GetGraphicsSettings().GetLightsUseLinearIntensity())
    {
        const ColorRGBA tint = useColorTemperature ? CorrelatedColorTemperatureToRGB(colorTemperature) : ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f);
        finalColor = ColorRGBA(GammaToLinearSpace(color.r) * tint.r * intensity, GammaToLinearSpace(color.g) * tint.g * intensity,
                               GammaToLinearSpace(color.b) * tint.b * intensity, color.a * tint.a * intensity);
    }
    else
    {
        finalColor = ColorRGBA(GammaToLinearSpace(color.r * intensity), GammaToLinearSpace(color.g * intensity),
                               GammaToLinearSpace(color.b * intensity), color.a * intensity);
    }
    UpdateSpotValues();
    // The record reads the area range, so it comes first.
    areaRange = GetAreaRange();
    BuildVertexLightRecord();
}

void LightRenderData::UpdateSpotValues()
{
    // Trigonometric functions take radians, and the cone is measured from its axis, hence half the
    // angle. At 90 degrees the half is 45, giving a cotangent of 1 and an inverse cosine of about
    // 1.414.
    const float half = spotAngle * 0.5f * kDegreesToRadians;
    spotCotangent = std::cos(half) / std::sin(half);
    spotInverseCosine = 1.0f / std::cos(half);
}

float LightRenderData::GetAreaRange() const
{
    // Below the threshold intensity the light reaches nowhere (the root would be of a negative).
    const float ratio = intensity / 0.005f - 1.0f;
    // A zero-sized light reaches nowhere either, even at an infinite intensity (0 x inf).
    const float size = std::max(areaSize.x, areaSize.y);
    // Negated tests again send NaN to the zero result, and they run before the square root, so its
    // operand is positive.
    if (!(ratio > 0.0f) || !(size > 0.0f))
        return 0.0f;
    // In double: a huge intensity makes the float ratio infinite, and a tiny size times that
    // would be 0 x inf; the float of the product saturates instead of overflowing.
    const double range = 0.5 * double(size) * std::sqrt(double(intensity) / 0.005 - 1.0);
    // An infinite product fails the comparison and yields the largest finite float, so the range
    // stays finite even for an infinite intensity.
    return range < double(std::numeric_limits<float>::max()) ? float(range) : std::numeric_limits<float>::max();
}

// Does not touch vertexLightRecord, whose position and direction come from localToWorld; they
// follow the new transform at the next BuildVertexLightRecord.
void LightRenderData::SetTransformMatrices(const Transform& transform)
{
    localToWorld = transform.GetLocalToWorldMatrixNoScale();
    worldToLocal = transform.GetWorldToLocalMatrixNoScale();
}

void LightRenderData::SetCookie(const Texture* texture)
{
    // The ID must be stored first, because UpdateCookieData finds the texture again through it.
    cookie = texture != nullptr ? texture->GetInstanceID() : 0;
    UpdateCookieData();
}

void LightRenderData::UpdateCookieData() { ReadCookieRecord(cookieData); }

void LightRenderData::ReadCookieRecord(LightCookieRecord& out) const
{
    const Texture* texture = ResolveTexture(cookie);
    if (texture == nullptr)
    {
        // Only the device texture is written here and the other fields keep their former values,
        // so a reader has to test deviceTextureID before using them.
        out.deviceTextureID = 0;
        return;
    }
    out.deviceTextureID = static_cast<uint32_t>(texture->GetTextureID());
    out.dimension = static_cast<int32_t>(texture->GetDimension());
    out.xrUsage = texture->GetXRUsage();
    out.multisampled = texture->IsBoundMultisampled() ? 1 : 0;
    out.texelSizeX = texture->GetTexelSizeX();
    out.texelSizeY = texture->GetTexelSizeY();
    out.deviceWidth = texture->GetGLWidth();
    out.deviceHeight = texture->GetGLHeight();
    out.decodeValues = GetTextureDecodeValues(texture->GetUsageMode(), texture->GetActiveTextureColorSpace());
}

LightmapBakeMode LightRenderData::GetBakingMode() const
{
    // Built from bakingOutput and not from the lightmapping setting: a light set to baked whose
    // isBaked is false still reports realtime, unless it is an area light.
    LightmapBakeMode mode;
    mode.mixedLightingMode = bakingOutput.lightmapBakeMode.mixedLightingMode;
    if (type == LightType::Area)
        mode.lightmapBakeType = kLightmapBakeBaked;
    else
        mode.lightmapBakeType = bakingOutput.isBaked ? bakingOutput.lightmapBakeMode.lightmapBakeType : kLightmapBakeRealtime;
    return mode;
}

int32_t LightRenderData::GetBakeModeForRendering() const { return GetLightBakeMode(*this); }

int32_t LightRenderData::GetShadowResolution() const
{
    if (shadows.m_Resolution != -1)
        return shadows.m_Resolution;
    const QualitySetting* level = GetCurrentQualityLevel();
    // With no current quality level the answer is 0. m_CustomResolution plays no part in it.
    return level != nullptr ? level->shadowResolution : 0;
}

void LightRenderData::RemoveAllCommandBuffers()
{
    for (int event = 0; event < kLightEventCount; ++event)
        RemoveCommandBuffers(event);
}

// A zero range fails for spot and point lights. ComputeWorldToLightMatrix divides by range without
// a test of its own, so this is the check to make first.
bool LightRenderData::IsRenderable() const
{
    switch (type)
    {
        case LightType::Spot: return range >= 0.001f && spotAngle >= 0.001f;
        case LightType::Point: return range >= 1e-8f;
        default: return true;
    }
}

void LightRenderData::SetLightKeywords(ShaderKeywordSet& keywords) const
{
    // Relies on the light-type keywords having consecutive values from kShaderKeywordSpot to
    // kShaderKeywordPointCookie. Clearing them first leaves at most one set, and none for an area
    // light.
    for (int keyword = kShaderKeywordSpot; keyword <= kShaderKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
    switch (type)
    {
        // Spot has a single keyword with or without a cookie; SetupCookieAndColor supplies the
        // default spot cookie when the light has none.
        case LightType::Spot: keywords.Enable(kShaderKeywordSpot); break;
        case LightType::Directional: keywords.Enable(HasCookie() ? kShaderKeywordDirectionalCookie : kShaderKeywordDirectional); break;
        case LightType::Point: keywords.Enable(HasCookie() ? kShaderKeywordPointCookie : kShaderKeywordPoint); break;
        default: break;
    }
}

void LightRenderData::SetupForwardAddLight(ShaderPassContext& context, const LightCookieRecord* cookieTexture,
                                           const LightCookieRecord* defaultSpotCookie, const LightCookieRecord* defaultPointCookie,
                                           float factor) const
{
    if (GfxDevice* device = CurrentGfxDevice())
    {
        BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
        const Vector3f forward = GetForward();
        const Vector3f position = GetPosition();
        // The w component tells the two meanings apart. A directional light gives the direction
        // towards the light, so a light shining along (0, -1, 0) is stored as (0, 1, 0, 0); the
        // others give their position with w 1.
        values.GetWritableVector(kShaderVecWorldSpaceLightPos0) = type == LightType::Directional
                                                                      ? Vector4f(-forward.x, -forward.y, -forward.z, 0.0f)
                                                                      : Vector4f(position.x, position.y, position.z, 1.0f);
        // The reference points into the device's own values, so where ComputeWorldToLightMatrix
        // leaves its output unchanged, the matrix set before stays in force.
        Matrix4x4f& worldToLight = values.GetWritableMatrix(kShaderMatWorldToLight);
        ComputeWorldToLightMatrix(worldToLight);
    }
    SetLightKeywords(context.keywords);
    SetupCookieAndColor(context, cookieTexture, defaultSpotCookie, defaultPointCookie, factor);
}

void LightRenderData::SetupCookieAndColor(ShaderPassContext& context, const LightCookieRecord* cookieTexture,
                                          const LightCookieRecord* defaultSpotCookie, const LightCookieRecord* defaultPointCookie,
                                          float factor) const
{
    if (GfxDevice* device = CurrentGfxDevice())
    {
        // Taken from the vertex-light record because that colour is already in the active colour
        // space; Precalc must have run since the last colour or intensity change.
        const ColorRGBA& c = vertexLightRecord.color;
        device->GetBuiltinParamValues().GetWritableVector(kShaderVecLightColor) =
            Vector4f(c.r * factor, c.g * factor, c.b * factor, c.a * factor);
    }
    // The light must name a cookie and the caller must pass its record; otherwise the type's
    // default is used.
    const bool hasCookie = HasCookie() && cookieTexture != nullptr;
    const LightCookieRecord* chosen = nullptr;
    switch (type)
    {
        case LightType::Directional: chosen = hasCookie ? cookieTexture : nullptr; break;
        case LightType::Spot: chosen = hasCookie ? cookieTexture : defaultSpotCookie; break;
        case LightType::Point: chosen = hasCookie ? cookieTexture : defaultPointCookie; break;
        default: break;
    }
    // With nothing chosen, as for an area light or a directional light without a cookie, the
    // texture property keeps its earlier value.
    if (chosen != nullptr)
        context.properties.SetTextureId(LightTextureNameId(), static_cast<int32_t>(chosen->deviceTextureID),
                                        static_cast<TextureDimension>(chosen->dimension), chosen->xrUsage);
}

void LightRenderData::ComputeWorldToLightMatrix(Matrix4x4f& out) const
{
    switch (type)
    {
        case LightType::Spot:
        {
            Matrix4x4f projection = Matrix4x4f::Identity();
            // Makes w equal to 2 × z × tan(half angle), so dividing by w puts the cone's edge at
            // 0.5 from the centre at any depth. At 90 degrees the cotangent is 1: a point at x =
            // 1, z = 1 gets w = 2 and x / w = 0.5.
            projection.Get(3, 2) = 2.0f / spotCotangent;
            projection.Get(3, 3) = 0.0f;
            const float inverseRange = 1.0f / range;
            Matrix4x4f scale;
            scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
            out = projection * scale * worldToLocal;
            break;
        }
        case LightType::Directional:
        {
            if (!HasCookie())
                break;
            const float inverseSize = 1.0f / cookieSize;
            Matrix4x4f translate;
            translate.SetTranslate(Vector3f(0.5f, 0.5f, 0.0f));
            Matrix4x4f scale;
            scale.SetScale(Vector3f(inverseSize, inverseSize, 0.0f));
            // Applied right to left: into light space, scaled by the cookie size, then shifted to
            // centre the cookie on the light's axis. With cookieSize 10, x from -5 to 5 becomes 0
            // to 1. The zero scale drops the depth.
            out = translate * scale * worldToLocal;
            break;
        }
        case LightType::Point:
        {
            const float inverseRange = 1.0f / range;
            Matrix4x4f scale;
            scale.SetScale(Vector3f(inverseRange, inverseRange, inverseRange));
            // The result's length is the distance as a fraction of the range: with range 10, a
            // point 5 units away has length 0.5.
            out = scale * worldToLocal;
            break;
        }
        default: break;
    }
}

void LightRenderData::BuildVertexLightRecord()
{
    VertexLightRecord& record = vertexLightRecord;
    const Vector3f position = GetPosition();
    const Vector3f forward = GetForward();
    switch (type)
    {
        case LightType::Spot:
            record.position = Vector4f(position.x, position.y, position.z, 1.0f);
            record.spotDirection = Vector4f(forward.x, forward.y, forward.z, 0.0f);
            record.spotAngle = spotAngle;
            record.quadraticAttenuation = LightAttenuationQuadratic(range);
            break;
        case LightType::Directional:
            // Holds the forward axis as it is, the opposite sign to what SetupForwardAddLight
            // stores for the same light.
            record.position = Vector4f(forward.x, forward.y, forward.z, 0.0f);
            record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            record.spotAngle = -1.0f;
            record.quadraticAttenuation = 0.0f;
            break;
        case LightType::Point:
            record.position = Vector4f(position.x, position.y, position.z, 1.0f);
            record.spotDirection = Vector4f(1.0f, 0.0f, 0.0f, 0.0f);
            record.spotAngle = -1.0f;
            record.quadraticAttenuation = LightAttenuationQuadratic(range);
            break;
        // Area lights keep whatever position, direction and attenuation the record held; the type,
        // colour and range below are still written.
        case LightType::Area: break;
        default: MORIX_LOG_ERROR_OBJECT(ownerID, "Unsupported light type"); break;
    }
    record.type = static_cast<int32_t>(type);
    // finalColor is linear, so it can be used directly in linear space and has to be converted
    // back for gamma space. Alpha passes through in both cases.
    if (GetActiveColorSpace() == kColorSpaceLinear)
        record.color = finalColor;
    else
        record.color =
            ColorRGBA(LinearToGammaSpace(finalColor.r), LinearToGammaSpace(finalColor.g), LinearToGammaSpace(finalColor.b), finalColor.a);
    record.range = GetEffectiveRange();
}
} // namespace morix
