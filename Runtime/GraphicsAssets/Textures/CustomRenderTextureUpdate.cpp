// The per-frame work of a custom render texture: the start-of-frame step (timer, surfaces, zone
// arrays, second buffer, material changes), its dependencies, and the two drawing procedures
// the manager runs on it, initialisation and update.
#include "Runtime/GraphicsAssets/Textures/CustomRenderTexture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Textures/CustomRenderTextureManager.h"
#include "Runtime/GraphicsAssets/Textures/Texture3D.h"

namespace morix
{
namespace
{
// Goes through the instance ID at each use, so no raw Material pointer is kept between frames.
// Callers test the result for null.
Material* FindMaterial(InstanceID instanceID) { return PPtr<Material>::FromInstanceID(instanceID).Get(); }

// Pass -1 stands for the texture's own shader pass. With m_ShaderPass at 2, both -1 and 2 count as
// default, so zones using either can share a batch.
bool IsDefaultPass(int32_t pass, uint32_t shaderPass) { return pass == -1 || static_cast<uint32_t>(pass) == shaderPass; }

// Truncation toward zero into 32 bits, saturating: a script may hand over any finite float.
int32_t TruncateToInt(double value)
{
    // Converting a double outside the int32_t range is undefined in C++, hence the two bounds
    // before the cast: -0.5 gives 0 and 1e12 gives INT32_MAX. NaN would pass both comparisons and
    // reach the cast, so callers must filter it first, as GetSliceRange does.
    const double truncated = std::trunc(value);
    if (truncated <= static_cast<double>(INT32_MIN))
        return INT32_MIN;
    if (truncated >= static_cast<double>(INT32_MAX))
        return INT32_MAX;
    return static_cast<int32_t>(truncated);
}
} // namespace

// Returns null for ID 0, for an ID with no object in the map and for an object of another type.
// The type record must match exactly, which is what makes the static_cast valid. Dependency links
// are stored as IDs and resolved here, so a link to a destroyed texture is skipped rather than
// dereferenced.
CustomRenderTexture* CustomRenderTexture::FindExisting(InstanceID instanceID)
{
    Object* object = instanceID != 0 ? FindInInstanceIDMap(instanceID, false) : nullptr;
    return object != nullptr && object->GetTypeRecord() == GetStaticTypeRecord() ? static_cast<CustomRenderTexture*>(object) : nullptr;
}

// ---- Start of frame.

void CustomRenderTexture::PrepareForFrame(float deltaTime)
{
    // Time adds up here every frame, and UpdateTexture compares the sum with the update period
    // before it draws.
    m_UpdateTimer += deltaTime;
    RenderTexture::EnsureCreated(this);
    RebuildZoneArrays();
    UpdateSecondBuffer();

    CustomRenderTextureManager* manager = CustomRenderTextureManager::Get();
    if (UsesInitMaterial())
    {
        // A changed content CRC is how an edit to a material is noticed. RefreshMaterialState
        // stores both hashes again and rebuilds the dependencies, so the early return skips a
        // second comparison that would find nothing new, and one frame asks for at most one update
        // here.
        const Material* initMaterial = FindMaterial(m_InitMaterial);
        if (initMaterial != nullptr && initMaterial->ComputeContentCrc() != m_InitMaterialHash)
        {
            RefreshMaterialState();
            if (manager != nullptr)
                manager->RequestUpdate(*this, 1);
            return;
        }
    }
    if (const Material* material = FindMaterial(m_Material); material != nullptr && material->ComputeContentCrc() != m_MaterialHash)
    {
        RefreshMaterialState();
        if (manager != nullptr)
            manager->RequestUpdate(*this, 1);
    }
}

// Turns the update zones into parallel arrays, one entry per zone copy, plus the batches that
// partition them in order. UpdateTarget finds a batch's entries by summing the counts of the
// batches before it, so the arrays and batches must be rebuilt together. The work is done only
// while m_ZonesDirty is set.
void CustomRenderTexture::RebuildZoneArrays()
{
    if (!m_ZonesDirty)
        return;
    m_ZoneCenters.clear();
    m_ZoneCenters.shrink_to_fit();
    m_ZoneSizesAndRotations.clear();
    m_ZoneSizesAndRotations.shrink_to_fit();
    m_ZonePrimitiveIds.clear();
    m_ZonePrimitiveIds.shrink_to_fit();
    m_ZoneBatches.clear();
    m_ZoneBatches.shrink_to_fit();
    // Without zones, one zone covering the whole texture is made, with the default pass and no
    // swap. In pixel space a 256 x 128 texture of depth 1 gets centre (128, 64, 0.5) and size
    // (256, 128, 1); in normalised space the centre is 0.5 and the size 1 on each axis.
    if (m_UpdateZones.empty())
    {
        if (m_UpdateZoneSpace == UpdateZoneSpace::Pixels)
        {
            const Vector3f size(static_cast<float>(GetWidth()), static_cast<float>(GetHeight()), static_cast<float>(GetVolumeDepth()));
            AddZoneCopy(Vector3f(size.x * 0.5f, size.y * 0.5f, size.z * 0.5f), size, 0.0f, 0, -1, false);
        }
        else
            AddZoneCopy(Vector3f(0.5f, 0.5f, 0.5f), Vector3f(1.0f, 1.0f, 1.0f), 0.0f, 0, -1, false);
    }
    else
    {
        for (size_t i = 0; i < m_UpdateZones.size(); ++i)
        {
            const UpdateZoneInfo& zone = m_UpdateZones[i];
            // The primitive index is the zone's position in m_UpdateZones, and its wrapped copies
            // are given the same index, so a shader sees them as one zone.
            AddZoneCopy(zone.updateZoneCenter, zone.updateZoneSize, zone.rotation, static_cast<int32_t>(i), zone.passIndex, zone.needSwap);
            if (m_WrapUpdateZones)
                AddWrappedCopies(zone, static_cast<int32_t>(i));
        }
    }
    m_ZonesDirty = false;
}

// Appends one entry to each of the three arrays, then either grows the last batch or opens a new
// one. Only the last batch is considered, so zones keep their drawing order even when an earlier
// batch has the same pass.
void CustomRenderTexture::AddZoneCopy(const Vector3f& center, const Vector3f& size, float rotation, int32_t primitiveIndex, int32_t pass,
                                      bool needSwap)
{
    m_ZoneCenters.push_back(Vector4f(center.x, center.y, center.z, 0.0f));
    m_ZoneSizesAndRotations.push_back(Vector4f(size.x, size.y, size.z, rotation));
    m_ZonePrimitiveIds.push_back(primitiveIndex);
    if (!m_ZoneBatches.empty())
    {
        ZoneBatch& last = m_ZoneBatches.back();
        const bool samePass = pass == last.passIndex || (IsDefaultPass(pass, m_ShaderPass) && IsDefaultPass(last.passIndex, m_ShaderPass));
        // A zone joins the last batch if there is room, the pass agrees and it needs no swap. A
        // swap has to happen before the zone is drawn, so such a zone must begin a batch. Twenty
        // zones with one pass and no swaps become batches of 16 and 4.
        if (last.zoneCount != kMaxZonesPerBatch && !needSwap && samePass)
        {
            ++last.zoneCount;
            return;
        }
    }
    m_ZoneBatches.push_back(ZoneBatch{pass, 1, needSwap});
}

// Adds shifted copies of a zone that may cross the texture's borders, so that the part leaving on
// one side is drawn on the opposite one. Only x and y wrap; z is kept, which lets GetSliceRange
// work from the original zones alone.
void CustomRenderTexture::AddWrappedCopies(const UpdateZoneInfo& zone, int32_t primitiveIndex)
{
    const bool pixels = m_UpdateZoneSpace == UpdateZoneSpace::Pixels;
    const float w = pixels ? static_cast<float>(GetWidth()) : 1.0f;
    const float h = pixels ? static_cast<float>(GetHeight()) : 1.0f;
    const Vector3f& c = zone.updateZoneCenter;
    const Vector3f& s = zone.updateZoneSize;
    const float u = c.x / w;
    const float v = c.y / h;
    const float halfX = s.x / (2.0f * w);
    const float halfY = s.y / (2.0f * h);
    // Half the zone's diagonal in normalised coordinates, used as a radius that ignores the
    // rotation angle. With centre (0.9, 0.5) and size (0.4, 0.2) it is about 0.224, so only the
    // right border is crossed (1.124 > 1) and one copy is made at (-0.1, 0.5).
    const float r = std::sqrt(halfX * halfX + halfY * halfY);
    const bool right = u + r > 1.0f;
    const bool top = v + r > 1.0f;
    const bool left = u - r < 0.0f;
    const bool bottom = v - r < 0.0f;
    struct Shift
    {
        bool when;
        float dx;
        float dy;
    };
    // A zone crossing two adjoining borders also needs a diagonal copy for the corner. Near the
    // top right, that gives three copies: shifted by -w, by -h and by both. The shifts are in the
    // zone's own space, pixels or normalised, because w and h are 1 in the latter.
    const Shift shifts[] = {
        {right, -w, 0.0f},         {left, w, 0.0f},           {top, 0.0f, -h},          {bottom, 0.0f, h},
        {top && right, -w, -h},    {bottom && right, -w, h},  {left && top, w, -h},     {bottom && left, w, h},
    };
    for (const Shift& shift : shifts)
    {
        if (shift.when)
            AddZoneCopy(Vector3f(c.x + shift.dx, c.y + shift.dy, c.z), s, zone.rotation, primitiveIndex, zone.passIndex, zone.needSwap);
    }
}

// ---- The second buffer.

bool CustomRenderTexture::SecondBufferMatches() const
{
    // The caller must have checked that m_SecondBuffer is not null. The properties compared are
    // those CreateSecondBuffer copies; one added there has to be compared here too, or a change to
    // it would not replace the buffer.
    const RenderTexture& second = *m_SecondBuffer;
    const RenderTextureDesc& mine = GetDesc();
    const RenderTextureDesc& theirs = second.GetDesc();
    return theirs.width == mine.width && theirs.height == mine.height && theirs.volumeDepth == mine.volumeDepth &&
           theirs.colorFormat == mine.colorFormat && theirs.dimension == mine.dimension &&
           theirs.HasFlag(kRTFlagSRGB) == mine.HasFlag(kRTFlagSRGB) && theirs.HasFlag(kRTFlagMipMap) == mine.HasFlag(kRTFlagMipMap) &&
           theirs.HasFlag(kRTFlagGenerateMips) == mine.HasFlag(kRTFlagGenerateMips) && theirs.depthFormat == mine.depthFormat;
}

// Needs a non-null m_SecondBuffer; UpdateSecondBuffer tests for that before each call.
void CustomRenderTexture::DropSecondBuffer()
{
    if (m_SecondBuffer->IsCreated())
        RenderTexture::Release(m_SecondBuffer);
    m_SecondBuffer = nullptr;
}

// Builds a plain RenderTexture with this texture's size, formats, mip settings and dimension.
// Being of the plain type, it is not taken for a custom render texture by FindExisting or by the
// dependency scan.
void CustomRenderTexture::CreateSecondBuffer()
{
    RenderTexture* second = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // With no second buffer, GetDrawTarget falls back to this texture and CopyFromSecondBuffer
    // does nothing. UpdateSecondBuffer tries again next frame.
    if (second == nullptr)
        return;
    second->Reset();
    second->AwakeFromLoad(kAwakeModeClone);
    second->SetHideFlags(kHideFlagsHiddenAndNotSaved);
    String name(GetName(), kMemTempAlloc);
    name += "_2";
    second->SetName(name.c_str());
    // The description is set in full before Create, so that the surfaces are made with these
    // values.
    const RenderTextureDesc& desc = GetDesc();
    second->SetColorFormat(desc.colorFormat);
    second->SetWidth(desc.width);
    second->SetHeight(desc.height);
    second->SetVolumeDepth(desc.volumeDepth);
    second->SetSRGBReadWrite(desc.HasFlag(kRTFlagSRGB));
    second->SetUseMipMap(desc.HasFlag(kRTFlagMipMap));
    second->SetAutoGenerateMips(desc.HasFlag(kRTFlagGenerateMips));
    second->SetDepthFormat(desc.depthFormat);
    second->SetDimension(static_cast<TextureDimension>(desc.dimension));
    // Kept before creation: a buffer that fails to create is compared as usual next frame.
    m_SecondBuffer = second;
    second->Create();
}

// Runs each frame after this texture's own surfaces have been ensured. It keeps a matching buffer,
// replaces one whose description no longer fits, and drops it once double buffering is turned off.
void CustomRenderTexture::UpdateSecondBuffer()
{
    if (m_DoubleBuffered)
    {
        if (m_SecondBuffer != nullptr && SecondBufferMatches())
            return;
        if (m_SecondBuffer != nullptr)
            DropSecondBuffer();
        CreateSecondBuffer();
    }
    else if (m_SecondBuffer != nullptr)
        DropSecondBuffer();
}

RenderTexture* CustomRenderTexture::GetDrawTarget() { return m_DoubleBuffered && m_SecondBuffer != nullptr ? m_SecondBuffer : this; }

// Copies the drawn result into this texture, the one shaders read. UpdateTexture does this before
// drawing, so a shader sees the previous update's result while the new one goes to the second
// buffer. Batches that need a swap repeat it in mid-update to see what earlier batches drew.
void CustomRenderTexture::CopyFromSecondBuffer()
{
    if (!m_DoubleBuffered || m_SecondBuffer == nullptr)
        return;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->CopyTexture(m_SecondBuffer->GetTextureID(), GetTextureID());
}

// ---- Materials and dependencies.

bool CustomRenderTexture::UsesInitMaterial() const
{
    // An ID whose material cannot be resolved counts as no material, and initialisation then falls
    // back to the texture or to the plain colour.
    return m_InitSource == InitSource::FromMaterial && m_InitMaterial != 0 && DereferenceInstanceID(m_InitMaterial) != nullptr;
}

// Links are kept on both sides: m_Dependencies here and m_Dependents on the texture that is read.
// The other side is cleared first, while the IDs are still at hand; otherwise those textures would
// go on listing this one as a reader.
void CustomRenderTexture::ForgetDependencies()
{
    for (InstanceID dependency : m_Dependencies)
        if (CustomRenderTexture* texture = CustomRenderTexture::FindExisting(dependency))
            texture->m_Dependents.erase(GetInstanceID());
    m_Dependencies.clear();
}

void CustomRenderTexture::AddDependency(InstanceID instanceID)
{
    // A double-buffered texture can be bound to its own material by UpdateTarget. Recording that
    // as a dependency would make the texture wait for itself in the sort.
    if (instanceID == GetInstanceID())
        return;
    CustomRenderTexture* texture = CustomRenderTexture::FindExisting(instanceID);
    if (texture == nullptr)
        return;
    m_Dependencies.insert(instanceID);
    texture->m_Dependents.insert(GetInstanceID());
}

// Walks the material's texture properties and maps each bound texture ID back to its Texture
// object. Unbound slots (ID 0) and textures of other types add nothing. If the material or the map
// is absent, no dependency is added.
void CustomRenderTexture::AddMaterialDependencies(InstanceID materialID)
{
    Material* material = FindMaterial(materialID);
    TextureObjectIdMap* map = GetTextureObjectIdMap();
    if (material == nullptr || map == nullptr)
        return;
    const ShaderPropertyStore& store = material->GetBuiltProperties();
    for (int32_t i = store.GetKindBegin(kShaderPropertyTexture); i < store.GetKindEnd(kShaderPropertyTexture); ++i)
    {
        const TexturePropertyValue& value = store.GetTextureValueAtOffset(store.GetValueOffsetAt(i));
        Texture* texture = value.binding.textureId != 0 ? map->Find(static_cast<TextureID>(value.binding.textureId)) : nullptr;
        if (texture != nullptr && texture->GetTypeRecord() == CustomRenderTexture::GetStaticTypeRecord())
            AddDependency(texture->GetInstanceID());
    }
}

// Records the current material hashes, then rebuilds the dependencies from nothing, so that a
// texture no longer bound drops out. The order matters: forgetting after adding would wipe the new
// links.
void CustomRenderTexture::RefreshMaterialState()
{
    const Material* material = FindMaterial(m_Material);
    m_MaterialHash = material != nullptr ? material->ComputeContentCrc() : 0;
    const Material* initMaterial = UsesInitMaterial() ? FindMaterial(m_InitMaterial) : nullptr;
    m_InitMaterialHash = initMaterial != nullptr ? initMaterial->ComputeContentCrc() : 0;
    ForgetDependencies();
    if (CustomRenderTexture::FindExisting(m_InitTexture) != nullptr)
        AddDependency(m_InitTexture);
    AddMaterialDependencies(m_Material);
    // This material's textures count as dependencies even while UsesInitMaterial is false,
    // although its stored hash is 0 in that case.
    AddMaterialDependencies(m_InitMaterial);
}

// Cuts the links of the textures that read this one. Their hashes are set to 0 so that their next
// PrepareForFrame sees a difference from a non-zero CRC, collects dependencies again and requests
// an update.
void CustomRenderTexture::ClearDependents()
{
    for (InstanceID dependent : m_Dependents)
    {
        if (CustomRenderTexture* texture = CustomRenderTexture::FindExisting(dependent))
        {
            texture->m_MaterialHash = 0;
            texture->m_InitMaterialHash = 0;
            texture->m_Dependencies.erase(GetInstanceID());
        }
    }
    m_Dependents.clear();
}

// True only the first time a given pass is seen, so the caller logs once per pass instead of on
// each batch of each frame.
bool CustomRenderTexture::ReportInvalidZonePass(int32_t pass) { return m_ReportedZonePasses.insert(pass).second; }

bool CustomRenderTexture::ReportTooDeep()
{
    const bool first = !m_ReportedTooDeep;
    m_ReportedTooDeep = true;
    return first;
}

// ---- 3D slices.

void CustomRenderTexture::GetSliceRange(int32_t& begin, int32_t& end) const
{
    // Yields the half-open range [begin, end) of slices that the zones span together. It is one
    // continuous range, so slices lying between two separate zones are included. Without zones it
    // is the full depth.
    const int32_t depth = GetVolumeDepth();
    begin = 0;
    end = depth;
    if (m_UpdateZones.empty())
        return;
    const bool pixels = m_UpdateZoneSpace == UpdateZoneSpace::Pixels;
    // 64-bit values are used because start and extent can each be saturated at a 32-bit limit, and
    // their sum would then overflow an int32_t.
    int64_t first = INT64_MAX;
    int64_t last = INT64_MIN;
    for (const UpdateZoneInfo& zone : m_UpdateZones)
    {
        const double center = zone.updateZoneCenter.z;
        const double size = zone.updateZoneSize.z;
        if (!std::isfinite(center) || !std::isfinite(size))
        {
            // A zone of no real depth: nothing to draw rather than an undefined conversion.
            begin = end = 0;
            return;
        }
        // Pixel zones are already in slices; normalised ones are scaled by the depth. At depth 32,
        // a centre of 0.5 and a size of 0.25 give start 12 and extent 8, so slices 12 to 19 are
        // drawn.
        const double scale = pixels ? 1.0 : static_cast<double>(depth);
        const int64_t start = TruncateToInt((center - 0.5 * size) * scale);
        const int64_t extent = TruncateToInt(size * scale);
        first = std::min(first, start);
        last = std::max(last, start + extent);
    }
    last = std::max<int64_t>(last, 0);
    begin = static_cast<int32_t>(std::clamp<int64_t>(first, 0, depth));
    end = static_cast<int32_t>(std::clamp<int64_t>(last, 0, depth));
    // A negative size can put the end before the beginning. At depth 32, centre 0.5 and size -0.25
    // give 20 and 12, which becomes the empty range [20, 20).
    if (end < begin)
        end = begin;
}

// ---- Drawing (the manager's procedures).

namespace
{
// The slices of a volume or array that drawing visits: its volume depth, up to what any texture
// of its dimension can hold (a depth read from a file is not checked anywhere else, and the null
// device makes surfaces of any depth). A deeper one is reported once.
int32_t DrawableSlices(CustomRenderTexture& texture)
{
    const int32_t depth = texture.GetVolumeDepth();
    // The array limit is raised to at least 1, so a device that reports none still leaves one
    // slice to draw.
    const int32_t limit = texture.GetDimension() == kTexDim3D ? kMaxTexture3DExtent : std::max(GraphicsCapabilitiesInstance().maxTextureArraySlices, 1);
    if (depth <= limit)
        return depth;
    if (texture.ReportTooDeep())
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                               "Custom Render Texture %s has a volume depth of %d, more than the %d slices a texture of its dimension can "
                               "have; only those are drawn.",
                               texture.GetName(), depth, limit);
    return limit;
}
} // namespace

// Hands the shader the target being drawn. Info holds width, height, depth and the target index,
// which is the face for a cube and the slice for a volume. Parameters hold 1 for pixel-space
// zones, the index divided by the depth (slice 3 of 8 gives 0.375), and 1 for a 3D texture.
void CustomRenderTextureManager::SetTargetParameters(Material& material, const CustomRenderTexture& texture, int32_t targetIndex)
{
    const float depth = static_cast<float>(texture.GetVolumeDepth());
    const Vector4f info(static_cast<float>(texture.GetWidth()), static_cast<float>(texture.GetHeight()), depth, static_cast<float>(targetIndex));
    const Vector4f parameters(texture.GetUpdateZoneSpace() == CustomRenderTexture::UpdateZoneSpace::Pixels ? 1.0f : 0.0f,
                              static_cast<float>(targetIndex) / depth, texture.GetDimension() == kTexDim3D ? 1.0f : 0.0f, 0.0f);
    material.SetVector(FastPropertyName::FromId(m_PropertyIDs[kPropertyInfo]), info);
    material.SetVector(FastPropertyName::FromId(m_PropertyIDs[kPropertyParameters]), parameters);
}

void CustomRenderTextureManager::InitializeTexture(CustomRenderTexture& texture)
{
    struct Target
    {
        int32_t face;
        int32_t slice;
        int32_t index;
    };
    // Both buffers get the initial content. UpdateTexture starts by copying the second buffer over
    // this texture, so initialising only this one would lose the result at the first update.
    auto initialize = [&](const Target& target) {
        RenderTexture::SetActive(texture.GetDrawTarget(), 0, target.face, target.slice);
        InitializeTarget(texture, target.index);
        if (texture.GetDoubleBuffered())
        {
            RenderTexture::SetActive(&texture, 0, target.face, target.slice);
            InitializeTarget(texture, target.index);
        }
    };
    // Surfaces that could not be made (a size or depth the device refuses) take no drawing.
    if (!texture.IsCreated())
        return;
    const TextureDimension dimension = texture.GetDimension();
    if (dimension == kTexDimCube)
    {
        // Every face, whatever the update mask says.
        for (int32_t face = 0; face < 6; ++face)
            initialize(Target{face, 0, face});
    }
    else if (dimension == kTexDim2D)
        initialize(Target{-1, 0, 0});
    else
    {
        const int32_t slices = DrawableSlices(texture);
        for (int32_t i = 0; i < slices; ++i)
            initialize(Target{-1, dimension == kTexDim3D ? i : 0, i});
    }
}

// Fills the target that the caller has made active. An initialisation material takes precedence
// over a texture; if neither exists, the target is cleared to the initialisation colour without an
// error. A failed blit logs and falls through to the same clear, so the target does not keep
// undefined content.
void CustomRenderTextureManager::InitializeTarget(CustomRenderTexture& texture, int32_t targetIndex)
{
    Texture* initTexture = PPtr<Texture>::FromInstanceID(texture.GetInitTexture()).Get();
    const bool usesMaterial = texture.UsesInitMaterial();
    const CustomRenderTextureBlitHooks* blit = GetCustomRenderTextureBlitHooks();
    const bool canBlit = blit != nullptr && blit->BlitWithMaterialPass != nullptr;
    if (initTexture != nullptr && !usesMaterial)
    {
        Material* blitMaterial = GetBlitMaterial();
        if (canBlit && blitMaterial != nullptr)
        {
            static const FastPropertyName color("_Color");
            static const FastPropertyName mainTexture("_MainTex");
            // The blit material is shared by all custom render textures, so colour and source are
            // set anew before each draw.
            blitMaterial->SetColor(color, texture.GetInitColor());
            blitMaterial->SetTexture(mainTexture, initTexture);
            blit->BlitWithMaterialPass(&texture, *blitMaterial, 0, -1);
            return;
        }
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                               "Custom Render Texture %s cannot copy its initialization texture (no blit available); it is cleared to its "
                               "initialization color instead.",
                               texture.GetName());
    }
    else if (usesMaterial)
    {
        Material* initMaterial = FindMaterial(texture.GetInitMaterial());
        if (canBlit && initMaterial != nullptr)
        {
            SetTargetParameters(*initMaterial, texture, targetIndex);
            blit->BlitWithMaterialPass(&texture, *initMaterial, 0, -1);
            return;
        }
        MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                               "Custom Render Texture %s cannot draw its initialization material (no blit available); it is cleared to its "
                               "initialization color instead.",
                               texture.GetName());
    }
    // Only the colour flag is passed, so the depth and stencil arguments have no effect here.
    if (GfxDevice* device = CurrentOrMainGfxDevice())
        device->Clear(kGfxClearColor, texture.GetInitColor(), 1.0f, 0);
}

void CustomRenderTextureManager::UpdateTexture(CustomRenderTexture& texture)
{
    // The period limits only textures that update every frame; other modes go straight on. With a
    // period of 0.5 and a timer at 0.3 it returns without restarting the timer, so time keeps
    // adding up until the period is reached.
    if (texture.GetUpdateMode() == CustomRenderTexture::UpdateMode::EveryFrame && texture.GetUpdatePeriod() > texture.GetUpdateTimer())
        return;
    texture.RestartUpdateTimer();
    if (!texture.IsCreated())
        return;
    // Must come before any drawing: the material reads this texture while the target is the second
    // buffer, and the copy brings over what the last update drew.
    texture.CopyFromSecondBuffer();
    const TextureDimension dimension = texture.GetDimension();
    if (dimension == kTexDimCube)
    {
        for (int32_t face = 0; face < 6; ++face)
        {
            // Bit n of the mask enables face n, so a mask of 5 updates faces 0 and 2.
            if ((texture.GetCubemapFaceMask() & (1u << face)) == 0)
                continue;
            RenderTexture::SetActive(texture.GetDrawTarget(), 0, face, 0);
            UpdateTarget(texture, face);
        }
    }
    else if (dimension == kTexDim3D)
    {
        int32_t begin = 0;
        int32_t end = 0;
        texture.GetSliceRange(begin, end);
        // The zone range is clamped to the volume depth only, so the limit of drawable slices is
        // applied on top of it.
        end = std::min(end, DrawableSlices(texture));
        for (int32_t slice = begin; slice < end; ++slice)
        {
            RenderTexture::SetActive(texture.GetDrawTarget(), 0, -1, slice);
            UpdateTarget(texture, slice);
        }
    }
    else
    {
        RenderTexture::SetActive(texture.GetDrawTarget(), 0, -1, 0);
        UpdateTarget(texture, 0);
    }
}

// Draws all zone batches into the active target. Without a material, device or pass context it
// draws nothing.
void CustomRenderTextureManager::UpdateTarget(CustomRenderTexture& texture, int32_t targetIndex)
{
    Material* material = FindMaterial(texture.GetMaterial());
    GfxDevice* device = CurrentOrMainGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    if (material == nullptr || device == nullptr || context == nullptr)
        return;
    // The viewport spans the whole target even for small zones, because zone centres and sizes are
    // relative to the full texture.
    device->SetViewport(RectInt{0, 0, texture.GetWidth(), texture.GetHeight()});
    SetTargetParameters(*material, texture, targetIndex);
    const TextureDimension dimension = texture.GetDimension();
    const bool doubleBuffered = texture.GetDoubleBuffered();
    // The texture is bound as its own input only with double buffering, since sampling a surface
    // while rendering to it is undefined. The other slots are set to null so that a material
    // shared between textures does not keep a binding from the one drawn before.
    material->SetTexture(FastPropertyName::FromId(m_PropertyIDs[kPropertySelfTexture2D]),
                         doubleBuffered && dimension == kTexDim2D ? &texture : nullptr);
    material->SetTexture(FastPropertyName::FromId(m_PropertyIDs[kPropertySelfTexture3D]),
                         doubleBuffered && dimension == kTexDim3D ? &texture : nullptr);
    material->SetTexture(FastPropertyName::FromId(m_PropertyIDs[kPropertySelfTextureCube]),
                         doubleBuffered && dimension == kTexDimCube ? &texture : nullptr);
    if (m_DepthState != nullptr)
        device->SetDepthState(m_DepthState);

    const dynamic_array<ZoneBatch>& batches = texture.GetZoneBatches();
    const int32_t passCount = material->GetPassCount();
    uint32_t first = 0;
    for (size_t b = 0; b < batches.size(); ++b)
    {
        const ZoneBatch& batch = batches[b];
        const uint32_t start = first;
        // Advanced before the pass check, so that a batch skipped for an invalid pass still moves
        // the later ones on to their own entries.
        first += batch.zoneCount;
        // The first batch needs no copy of its own here, as UpdateTexture has already made one
        // before drawing began.
        if (batch.needsSwap && b != 0)
            texture.CopyFromSecondBuffer();
        const int32_t pass = batch.passIndex == -1 ? static_cast<int32_t>(texture.GetShaderPass()) : batch.passIndex;
        // Zone passes come from scripts unchecked: a pass the material lacks draws nothing.
        if (pass < 0 || pass >= passCount)
        {
            if (texture.ReportInvalidZonePass(pass))
                MORIX_LOG_ERROR_OBJECT(texture.GetInstanceID(),
                                       "Custom Render Texture %s: update zone pass %d does not exist on material %s (%d passes); those zones "
                                       "are not drawn.",
                                       texture.GetName(), pass, material->GetName(), passCount);
            continue;
        }
        // Whole 16-element arrays every time: an entry made by a shorter first batch would cap
        // every later one (a material set after registration never had its arrays prepared).
        const int32_t count = static_cast<int32_t>(batch.zoneCount);
        // The count is at most kMaxZonesPerBatch because AddZoneCopy closes a full batch, so the
        // copies below fit the fixed arrays. Unused entries stay zero.
        const size_t bytes = sizeof(Vector4f) * static_cast<size_t>(count);
        Vector4f centers[CustomRenderTexture::kMaxZonesPerBatch] = {};
        Vector4f sizes[CustomRenderTexture::kMaxZonesPerBatch] = {};
        // The shader reads integer bit patterns out of the float array.
        float primitiveIds[CustomRenderTexture::kMaxZonesPerBatch] = {};
        std::memcpy(centers, texture.GetZoneCenters().data() + start, bytes);
        std::memcpy(sizes, texture.GetZoneSizesAndRotations().data() + start, bytes);
        std::memcpy(primitiveIds, texture.GetZonePrimitiveIds().data() + start, sizeof(float) * static_cast<size_t>(count));
        const int32_t reserved = static_cast<int32_t>(CustomRenderTexture::kMaxZonesPerBatch);
        material->SetVectorArray(FastPropertyName::FromId(m_PropertyIDs[kPropertyCenters]), centers, reserved);
        material->SetVectorArray(FastPropertyName::FromId(m_PropertyIDs[kPropertySizesAndRotations]), sizes, reserved);
        material->SetFloatArray(FastPropertyName::FromId(m_PropertyIDs[kPropertyPrimitiveIDs]), primitiveIds, reserved);
        // The pass is applied after the batch's arrays are set, so that it picks up these values
        // and not those of the batch before.
        material->SetPassOfSubShader(pass, *context, 0, true);
        // Six vertices make the two triangles of one zone, so three zones draw 18. No vertex
        // buffer is bound; the shader has to derive positions from the arrays.
        device->DrawNullGeometry(kPrimitiveTriangles, 6 * count, 1);
    }
}
} // namespace morix
