/*
 * Stores a probe's settings, decides which texture it offers, and runs its side of a realtime
 * refresh. Setters and loading mark the data dirty, and the registry is asked to schedule the
 * work. RenderProbe starts a refresh and hands out a frame number as its id; CopyRefreshResult
 * ends it by filling the target or the probe's own texture and recording the finishing frame.
 * GetTexture then picks among the target, own, baked and custom textures by mode. The probe has to
 * be in the registry before SetDirty can schedule anything, so the order in AddToManager matters.
 */
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRenderFunctions.h"

namespace morix
{
namespace
{
// Data stored at version 1 gets its intensity converted at the end of Transfer.
constexpr int32_t kReflectionProbeVersion = 2;

// (49, 77, 121, 0) / 255, as the stored default's float bits.
const ColorRGBA kDefaultBackground{49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};

// "m_BakedTexture" and "m_CustomBakedTexture": references whose parts animation skips.
struct ProbeTextureReference
{
    static constexpr bool kIsObjectReference = true;
    static const TypeRecord* GetReferencedTypeRecord() { return Texture::GetStaticTypeRecord(); }
    // Bound to the probe's own field, so a read or a remap lands there with no copy back.
    InstanceID& instanceID;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // A remap treats the reference as one ID to be replaced, together with its expected type.
        // Other transfers go through its separate parts, which is where the flags apply.
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    }
};

// Gives the plain 32-bit culling mask the stored shape of a bit field. It holds a copy, unlike the
// colour and texture wrappers, so the caller must write m_Bits back after the transfer.
struct ProbeLayerBits
{
    static constexpr const char* kTypeName = "BitField";
    uint32_t m_Bits = ~0u;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This version belongs to the bit field's own layout and is separate from
        // kReflectionProbeVersion.
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", kMetaFlagLayerMaskBits | kMetaFlagHiddenPart);
    }
};

// The background colour's channels are hidden parts of a vector-like field.
struct ProbeBackgroundColor
{
    static constexpr const char* kTypeName = "ColorRGBA";
    // A reference, so channels read from storage go straight into the probe's colour.
    ColorRGBA& color;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(color.r, "r", kMetaFlagHiddenPart);
        transfer.Transfer(color.g, "g", kMetaFlagHiddenPart);
        transfer.Transfer(color.b, "b", kMetaFlagHiddenPart);
        transfer.Transfer(color.a, "a", kMetaFlagHiddenPart);
    }
};

// A NaN value fails the comparison and yields the minimum.
float AtLeast(float value, float minimum) { return value >= minimum ? value : minimum; }
} // namespace

// The background colour is set here because it is the one data member without an initializer in
// the class.
ReflectionProbe::ReflectionProbe(MemoryLabel label) : Behaviour(label), m_BackGroundColor(kDefaultBackground) {}

ReflectionProbe::~ReflectionProbe() = default;

// One body serves reading, writing and remapping, so the order and the name strings define the
// stored layout. Moving or renaming an entry changes the format.
template<class TransferFunction>
void ReflectionProbe::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(kReflectionProbeVersion);
    transfer.Transfer(m_Type, "m_Type", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Mode, "m_Mode", kMetaFlagNotAnimatable);
    transfer.Transfer(m_RefreshMode, "m_RefreshMode", kMetaFlagNotAnimatable);
    transfer.Transfer(m_TimeSlicingMode, "m_TimeSlicingMode", kMetaFlagNotAnimatable);
    transfer.Transfer(m_Resolution, "m_Resolution");
    transfer.Transfer(m_UpdateFrequency, "m_UpdateFrequency", kMetaFlagNotAnimatable);
    transfer.Transfer(m_BoxSize, "m_BoxSize", kMetaFlagVectorField);
    transfer.Transfer(m_BoxOffset, "m_BoxOffset", kMetaFlagVectorField);
    transfer.Transfer(m_NearClip, "m_NearClip");
    transfer.Transfer(m_FarClip, "m_FarClip");
    transfer.Transfer(m_ShadowDistance, "m_ShadowDistance");
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    ProbeBackgroundColor background{m_BackGroundColor};
    transfer.Transfer(background, "m_BackGroundColor", kMetaFlagVectorField);
    ProbeLayerBits cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    // Copies the mask back from the wrapper. Without this line a loaded culling mask would be
    // lost.
    m_CullingMask = cullingMask.m_Bits;
    transfer.Transfer(m_IntensityMultiplier, "m_IntensityMultiplier");
    transfer.Transfer(m_BlendDistance, "m_BlendDistance");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_BoxProjection, "m_BoxProjection");
    transfer.Transfer(m_RenderDynamicObjects, "m_RenderDynamicObjects");
    transfer.Transfer(m_UseOcclusionCulling, "m_UseOcclusionCulling");
    transfer.Transfer(m_Importance, "m_Importance");
    // The four flags and the 16-bit importance come to six bytes, so the stream is realigned
    // before the texture references.
    transfer.Align();
    ProbeTextureReference custom{m_CustomBakedTexture};
    transfer.Transfer(custom, "m_CustomBakedTexture");
    ProbeTextureReference baked{m_BakedTexture};
    transfer.Transfer(baked, "m_BakedTexture");

    // Only this reader asks for the stored version. The conversion has to come after the
    // multiplier has been read, and data at version 2 is left as it is.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Older data stored the multiplier in linear terms.
        if (transfer.IsStoredVersionAtMost(1))
            m_IntensityMultiplier = LinearToGammaSpace(m_IntensityMultiplier);
    }
}

MORIX_IMPLEMENT_TYPE_RECORD(ReflectionProbe);
MORIX_IMPLEMENT_OBJECT_TRANSFER(ReflectionProbe);

// Repeats the defaults of the member initializers, so a changed default has to be changed in both
// places. Of the run-time state only the render id is reset; the data index, the realtime texture
// and the render context are left alone.
void ReflectionProbe::Reset()
{
    Behaviour::Reset();
    m_Type = kReflectionProbeTypeCube;
    m_Mode = kReflectionProbeModeBaked;
    m_RefreshMode = kReflectionProbeRefreshOnAwake;
    m_TimeSlicingMode = kReflectionProbeTimeSliceAllFacesAtOnce;
    m_Resolution = 128;
    m_UpdateFrequency = 0;
    m_Importance = 1;
    m_BoxSize = Vector3f(10.0f, 10.0f, 10.0f);
    m_BoxOffset = Vector3f(0.0f, 0.0f, 0.0f);
    m_NearClip = 0.3f;
    m_FarClip = 1000.0f;
    m_ShadowDistance = 100.0f;
    m_CullingMask = ~0u;
    m_ClearFlags = 1;
    m_BackGroundColor = kDefaultBackground;
    m_BakedTexture = 0;
    m_CustomBakedTexture = 0;
    m_IntensityMultiplier = 1.0f;
    m_BlendDistance = 1.0f;
    m_HDR = true;
    m_BoxProjection = false;
    m_RenderDynamicObjects = false;
    m_UseOcclusionCulling = true;
    m_CurrentRenderID = -1;
}

// Brings stored values into range. The order counts for the clip planes: the near clip is settled
// first because the far clip is measured against it.
void ReflectionProbe::CheckConsistency()
{
    Behaviour::CheckConsistency();
    // This floor is lower than the one for realtime textures; CreateRealtimeTexture raises
    // anything under kMinBakedCubemapResolution when it makes the texture.
    if (m_Resolution < 2)
        m_Resolution = 2;
    m_NearClip = std::isnan(m_NearClip) ? 0.01f : AtLeast(m_NearClip, 0.01f);
    if (m_UpdateFrequency < 0)
        m_UpdateFrequency = 0;
    if (m_Importance < 0)
        m_Importance = 0;
    m_ShadowDistance = std::isnan(m_ShadowDistance) ? 0.0f : AtLeast(m_ShadowDistance, 0.0f);
    // The negated comparison is also true for NaN, so a NaN far clip is replaced too. A near clip
    // of 0.3 with a far clip of 0.1 gives a far clip of about 0.30001.
    if (!(m_FarClip >= m_NearClip + 1e-5f))
        m_FarClip = m_NearClip + 1e-5f;
    // Written as a negation for the same reason: both a negative and a NaN multiplier become 0.
    if (!(m_IntensityMultiplier >= 0.0f))
        m_IntensityMultiplier = 0.0f;
    if (!(m_BlendDistance >= 0.0f))
        m_BlendDistance = 0.0f;
}

void ReflectionProbe::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // Set for every mode, ahead of the return, because baked and custom probes have data to
    // rebuild as well.
    m_DataDirty = true;
    if (m_Mode != kReflectionProbeModeRealtime)
        return;
    // Every-frame probes are not scheduled here; SetDirty does that once they are registered.
    if (m_RefreshMode == kReflectionProbeRefreshOnAwake)
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->ScheduleRefresh(kReflectionProbeStepFullRefresh, *this, kReflectionProbeAllFaces);
    if (m_HDR && !ReflectionProbeRegistry::IsHDRRenderTextureSupported())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "HDR Render Texture not supported, disabling HDR on reflection probe.");
        m_HDR = false;
    }
}

void ReflectionProbe::AddToManager()
{
    // Registration comes before SetDirty, which schedules a refresh only for a registered probe.
    // In the other order an every-frame realtime probe would get no refresh from being enabled.
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->AddProbe(*this);
    SetDirty();
}

void ReflectionProbe::RemoveFromManager()
{
    if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
        registry->RemoveProbe(GetInstanceID());
    // With a negative index the texture setters stop pushing data to the registry.
    m_DataIndex = -1;
    DeleteRealtimeTexture();
    m_RenderContext = nullptr;
    // The texture is gone, so GetTexture falls back to the baked one until another refresh has
    // finished.
    m_RealtimeTextureValid = false;
}

RenderTexture* FindLiveRenderTexture(InstanceID texture)
{
    // The type is checked before the downcast because an instance ID alone does not tell what kind
    // of object it names. An ID of 0 skips the lookup.
    Object* object = texture != 0 ? FindInInstanceIDMap(texture, false) : nullptr;
    return object != nullptr && object->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()) ? static_cast<RenderTexture*>(object) : nullptr;
}

void ReflectionProbe::DeleteRealtimeTexture()
{
    // The lookup guards against a texture that was destroyed elsewhere first. The ID is cleared
    // either way, so a repeated call does nothing.
    if (RenderTexture* texture = FindLiveRenderTexture(m_RealtimeTexture))
        Object::Delete(texture);
    m_RealtimeTexture = 0;
}

// In realtime mode the choice falls through three steps: a target texture that still resolves,
// then the probe's own texture once a refresh has completed, then the baked texture. A probe
// without a target therefore shows its baked texture during its first refresh.
InstanceID ReflectionProbe::GetTexture() const
{
    switch (m_Mode)
    {
    case kReflectionProbeModeBaked:
        return m_BakedTexture;
    case kReflectionProbeModeRealtime:
        if (m_TargetTexture != 0 && PPtr<Texture>::FromInstanceID(m_TargetTexture).Get() != nullptr)
            return m_TargetTexture;
        // Both conditions are needed: the flag alone would outlive a destroyed texture, and the
        // texture alone may not have been filled yet.
        if (FindLiveRenderTexture(m_RealtimeTexture) != nullptr && m_RealtimeTextureValid)
            return m_RealtimeTexture;
        return m_BakedTexture;
    case kReflectionProbeModeCustom:
        return m_CustomBakedTexture;
    default:
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Unknown probe mode: %d", m_Mode);
        return 0;
    }
}

AABB ReflectionProbe::GetBounds() const
{
    // A probe without a game object or transform is placed at the origin.
    Vector3f position(0.0f, 0.0f, 0.0f);
    if (m_GameObject != nullptr)
    {
        if (const Transform* transform = m_GameObject->QueryTransform())
            position = transform->GetPosition();
    }
    // Absolute values keep the extent from going negative. A box size of (10, -4, 2) gives an
    // extent of (5, 2, 1).
    const Vector3f extent(std::fabs(m_BoxSize.x) * 0.5f, std::fabs(m_BoxSize.y) * 0.5f, std::fabs(m_BoxSize.z) * 0.5f);
    return AABB(position + m_BoxOffset, extent);
}

Vector4f ReflectionProbe::GetTextureHDRDecodeValues() const
{
    const InstanceID texture = GetTexture();
    // A null texture is passed on when the probe has none, so the intensity still reaches the
    // computation.
    return ComputeHDRDecodeValues(texture != 0 ? PPtr<Texture>::FromInstanceID(texture).Get() : nullptr, m_IntensityMultiplier);
}

void ReflectionProbe::SetImportance(int32_t importance)
{
    // The narrowing happens before the sign test, so large inputs wrap: 40000 becomes -25536,
    // which is logged and stored as 0.
    const int16_t stored = static_cast<int16_t>(importance);
    if (stored < 0)
    {
        PostLogMessageFormat(kLogModeInfo, GetInstanceID(), MORIX_SOURCE_FILE, __LINE__,
                             "Reflection Probe importance should be positive. The new value will be 0.");
        m_Importance = 0;
        return;
    }
    m_Importance = stored;
}

void ReflectionProbe::SetMode(ReflectionProbeMode mode)
{
    if (m_Mode == mode)
        return;
    // The mode is stored before SetDirty, which reads it. Switching a registered every-frame probe
    // to realtime therefore schedules a refresh at once.
    m_Mode = mode;
    SetDirty();
}

void ReflectionProbe::SetRefreshMode(ReflectionProbeRefreshMode mode)
{
    if (m_RefreshMode == mode)
        return;
    // SetDirty looks at the new refresh mode, so changing a registered realtime probe to every
    // frame starts its first refresh here.
    m_RefreshMode = mode;
    SetDirty();
}

void ReflectionProbe::SetBakedTexture(InstanceID texture)
{
    if (m_BakedTexture == texture)
        return;
    m_BakedTexture = texture;
    SetDirty();
    // A probe that holds a data index has its entry updated immediately as well as being marked
    // dirty. Without an index there is no entry to update.
    if (m_DataIndex >= 0)
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->UpdateProbeData(*this, m_DataIndex);
}

void ReflectionProbe::SetCustomBakedTexture(InstanceID texture)
{
    if (m_CustomBakedTexture == texture)
        return;
    m_CustomBakedTexture = texture;
    SetDirty();
    // Same immediate update as for the baked texture.
    if (m_DataIndex >= 0)
        if (ReflectionProbeRegistry* registry = GetReflectionProbeRegistry())
            registry->UpdateProbeData(*this, m_DataIndex);
}

// The flag is set for every probe, registered or not. Scheduling is limited to realtime
// every-frame probes, since the other refresh modes start their work from AwakeFromLoad or
// RenderProbe.
void ReflectionProbe::SetDirty()
{
    m_DataDirty = true;
    if (m_Mode != kReflectionProbeModeRealtime || m_RefreshMode != kReflectionProbeRefreshEveryFrame)
        return;
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    if (registry != nullptr && registry->IsRegistered(*this))
        registry->ScheduleRefresh(kReflectionProbeStepFullRefresh, *this, kReflectionProbeAllFaces);
}

// ---- Realtime refresh.

int32_t ReflectionProbe::RenderProbe(ReflectionProbeTimeSlicingMode timeSlicingMode, InstanceID targetTexture, bool force)
{
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    if (registry == nullptr || !registry->IsRegistered(*this))
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "Attempting to update a disabled Reflection Probe. Action will be ignored.");
    // A caller that arrives during a time-sliced refresh gets the id of the running one and can
    // wait on that. Force drops the running refresh and starts over.
    if (m_RefreshInProgress && !force)
        return m_CurrentRenderID;
    m_RefreshInProgress = false;
    // A context dropped by a forced restart goes back to the pool, not out of it for good.
    if (m_RenderContext != nullptr)
        m_RenderContext->free = true;
    m_RenderContext = nullptr;
    // Replaces the earlier target even when it is 0, which sends the result back to the probe's
    // own texture.
    m_TargetTexture = targetTexture;
    m_DataDirty = true;
    if (registry != nullptr)
    {
        // Without time slicing one full step does everything. The in-progress flag stays false on
        // this path, so a second call is not turned away.
        if (timeSlicingMode == kReflectionProbeTimeSliceNone)
            registry->ScheduleRefresh(kReflectionProbeStepFullRefresh, *this, kReflectionProbeAllFaces);
        else
        {
            if (timeSlicingMode == kReflectionProbeTimeSliceIndividualFaces)
            {
                // Queues six separate jobs, one bit each, with masks 1, 2, 4, 8, 16 and 32. The
                // other sliced mode queues a single job for all faces.
                for (int32_t face = 0; face < 6; ++face)
                    registry->ScheduleFaceRender(*this, 1 << face);
            }
            else
                registry->ScheduleFaceRender(*this, kReflectionProbeAllFaces);
            // The two filter steps are queued after the faces, whose rendered content they depend
            // on.
            registry->ScheduleRefresh(kReflectionProbeStepFilterFirstMip, *this, kReflectionProbeAllFaces);
            registry->ScheduleRefresh(kReflectionProbeStepFilterAndFinish, *this, kReflectionProbeAllFaces);
            // Stays set until CopyRefreshResult clears it, or a forced call restarts the refresh.
            m_RefreshInProgress = true;
        }
    }
    const TimeManager* time = TimeManagerInstance();
    // The id is the starting frame, and IsFinishedRendering compares it with the last finishing
    // frame. A refresh started at frame 100 and finished at 108 reports done because 108 >= 100.
    // Two refreshes started in one frame share an id.
    m_CurrentRenderID = time != nullptr ? time->GetFrameCount() : 0;
    return m_CurrentRenderID;
}

RenderTexture* ReflectionProbe::CreateRealtimeTexture(bool mips)
{
    GfxDevice* device = CurrentOrMainGfxDevice();
    if (device == nullptr)
        return nullptr;
    // Tested again here, so the format falls back to the default one when HDR is unsupported,
    // whatever the probe's flag says.
    const bool hdr = m_HDR && ReflectionProbeRegistry::IsHDRRenderTextureSupported();
    const int32_t colorFormat = hdr ? device->GetDefaultHDRRTFormat() : device->GetDefaultRTFormat();
    int32_t resolution = m_Resolution;
    // A target that resolves overrides the probe's resolution with its own width, so the two match
    // in size. Mip levels are kept only if the target has them too.
    if (Texture* target = m_TargetTexture != 0 ? PPtr<Texture>::FromInstanceID(m_TargetTexture).Get() : nullptr)
    {
        resolution = target->GetDataWidth();
        mips = mips && target->HasMipMap();
    }
    // The limits also apply to a size taken from the target: 8 becomes 16 and 4096 becomes 2048,
    // each with a warning.
    if (resolution < kMinBakedCubemapResolution)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                 "The minimum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when "
                                 "baking the cubemap.",
                                 kMinBakedCubemapResolution, GetName());
        resolution = kMinBakedCubemapResolution;
    }
    else if (resolution > kMaxBakedCubemapResolution)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(),
                                 "The maximum cubemap resolution is %d. The reflection probe '%s' will use this resolution instead when "
                                 "baking the cubemap.",
                                 kMaxBakedCubemapResolution, GetName());
        resolution = kMaxBakedCubemapResolution;
    }
    RenderTexture* texture = static_cast<RenderTexture*>(
        ProduceObject(RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemTexture, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    // The texture is a run-time product of the probe, so it is kept out of view and out of saved
    // data.
    texture->SetHideFlags(kHideFlagsHiddenAndNotSaved);
    texture->SetName(GetName());
    texture->SetWidth(resolution);
    texture->SetHeight(resolution);
    texture->SetColorFormat(colorFormat);
    texture->SetDepthFormat(0);
    texture->SetDimension(m_Type == kReflectionProbeTypeCube ? kTexDimCube : kTexDim2D);
    // Conversion on read and write is wanted only for a non-HDR texture in linear colour space.
    texture->SetSRGBReadWrite(GetActiveColorSpace() == kColorSpaceLinear && !hdr);
    texture->SetUseMipMap(mips);
    // With automatic generation off, the mip levels hold only what is explicitly written to them.
    texture->SetAutoGenerateMips(false);
    if (mips)
        texture->SetFilterMode(kTexFilterTrilinear);
    texture->SetAnisoLevel(0);
    // Size, format, dimension and mip settings all come before this call, which creates the
    // texture from them.
    texture->Create();
    texture->AwakeFromLoad(kAwakeModeDefault);
    return texture;
}

// Last step of a refresh. It picks the destination, copies the context's first texture into it,
// and then updates the state that GetTexture and IsFinishedRendering read.
void ReflectionProbe::CopyRefreshResult(ReflectionProbeRenderContext& context, bool mips)
{
    const ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    const ReflectionProbeRenderFunctions* render = registry != nullptr ? registry->m_Render : nullptr;
    Texture* target = m_TargetTexture != 0 ? PPtr<Texture>::FromInstanceID(m_TargetTexture).Get() : nullptr;
    RenderTexture* destination = nullptr;
    if (target != nullptr && target->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()))
    {
        destination = static_cast<RenderTexture*>(target);
        // GetTexture prefers the target while it exists, so the probe's own texture would only
        // take up memory.
        DeleteRealtimeTexture();
    }
    else
    {
        // The texture of an earlier refresh is reused while it lives; a new one is made only when
        // it is gone or was never created.
        destination = FindLiveRenderTexture(m_RealtimeTexture);
        if (destination == nullptr)
        {
            destination = CreateRealtimeTexture(mips);
            // Only the ID is kept. A failed creation stores 0, and the next refresh tries again.
            m_RealtimeTexture = destination != nullptr ? destination->GetInstanceID() : 0;
        }
    }
    // For a cube the same texture is passed as both blend inputs, so the blend amounts to a plain
    // copy.
    if (destination != nullptr && context.first != nullptr && render != nullptr)
    {
        // A card's picture is a 2D texture: it is copied, not blended as a cube.
        if (m_Type == kReflectionProbeTypeCube && render->blendCubemaps != nullptr)
            render->blendCubemaps(*context.first, *context.first, *destination, 1.0f);
        else if (m_Type == kReflectionProbeTypeCard && render->copyCard != nullptr)
            render->copyCard(*context.first, *destination);
    }
    m_RealtimeTextureValid = true;
    m_RefreshInProgress = false;
    const TimeManager* time = TimeManagerInstance();
    // This frame number is what makes IsFinishedRendering true for ids handed out up to now.
    m_LastCompletedRenderFrame = time != nullptr ? time->GetFrameCount() : 0;
}

bool ReflectionProbe::RenderCard(RenderTexture& target)
{
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    const ReflectionProbeRenderFunctions* render = registry != nullptr ? registry->m_Render : nullptr;
    const Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObject().QueryTransform() : nullptr;
    // A non-null render table implies a non-null registry, which is why the registry can be used
    // below without another test.
    if (render == nullptr || render->renderCard == nullptr || transform == nullptr)
        return false;
    const Matrix4x4f world = transform->GetLocalToWorldMatrix();
    const Vector3f position = world.GetPosition();
    // Columns 2 and 1 of the matrix are the transform's Z and Y axes in world space.
    const Vector3f z(world.Get(0, 2), world.Get(1, 2), world.Get(2, 2));
    const Vector3f y(world.Get(0, 1), world.Get(1, 1), world.Get(2, 1));
    const Vector3f scale = transform->GetWorldScaleLossy();
    ReflectionProbeCaptureSettings settings = MakeReflectionProbeCaptureSettings(*this);
    // The camera stands on the card's plane, its near clip in front, and looks back at it.
    settings.position = position + z * m_NearClip;
    ReflectionProbeCardView view;
    // No rotation can be built from a degenerate axis, such as one flattened by a zero scale, so
    // the view falls back to identity.
    if (!LookRotationToQuaternion(-z, -y, view.rotation))
        view.rotation = Quaternionf::identity();
    // The floor of 0.01 keeps the division below finite for a flat card, and negative scales end
    // up at the floor too. A scale of (4, 2) gives a size of 2 and an aspect of 2.
    const float height = std::max(scale.y, 0.01f);
    view.orthographicSize = height;
    view.aspect = std::max(scale.x, 0.01f) / height;
    // Has to be a named object: it lives until the function returns and so covers the render call,
    // where a temporary would end on this line.
    const ReflectionProbeShadowDistanceScope shadows(m_ShadowDistance);
    return render->renderCard(registry->m_ProbeCamera, settings, view, target);
}

void RegisterClass_ReflectionProbe()
{
    RegisterClass<ReflectionProbe>({.className = "ReflectionProbe", .classID = 215, .base = &Behaviour::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(ReflectionProbe);
} // namespace morix
