/*
 * Groups neighbouring cameras that share a target into stacks and decides which texture each
 * camera draws into. BuildCameraStacks merges the cameras' feature flags per stack; a
 * CameraStackRenderingState then takes one stack in BeginStack, picks a target type from the
 * flags, and answers the target queries by switching on that type, so the type has to be chosen
 * first. Intermediates come from the temporary texture pool on demand and go back through
 * ReleaseTemporaries or the destructor. ScopedCameraStackRendering runs a lone camera through the
 * same state and then restores the manager's previous camera and stack.
 */
#include "Runtime/Rendering/Camera/CameraStack.h"

#include <cmath>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraTargetFormat.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"

namespace morix
{
namespace
{
constinit UpCallSlot<const CameraStackVRDevice*> s_VRDevice;

// Stacks hold instance IDs, so a camera destroyed in the meantime resolves to null here instead of
// leaving a dangling pointer. The type check protects the cast when the ID names some other kind
// of object.
Camera* ResolveStackCamera(InstanceID id)
{
    if (id == 0)
        return nullptr;
    Object* object = DereferenceInstanceID(id);
    return object != nullptr && object->IsDerivedFrom(Camera::GetStaticTypeRecord()) ? static_cast<Camera*>(object) : nullptr;
}

// Without a quality level the count is 0, which RestrictFlags treats as no multisampling.
int32_t StackQualityAntiAliasing()
{
    const QualitySetting* level = GetCurrentQualityLevel();
    return level != nullptr ? level->antiAliasing : 0;
}

// A working copy of the flags in CameraStack, so that BuildCameraStacks and BeginSingleCamera can
// share the merging and the limits.
struct StackFlags
{
    bool needsIntermediate = false;
    bool hdr = false;
    bool deferred = false;
    bool msaa = false;
    bool dynamicResolution = false;
    bool hasCommandBuffers = false;
};

// What one camera contributes; command buffers join once cameras have them.
void AddCameraFlags(Camera& camera, StackFlags& flags)
{
    const int32_t path = camera.GetRenderingPath();
    // The flags are joined by OR, so one camera is enough to switch a feature on for its whole
    // stack: a plain camera stacked with an HDR one is drawn in HDR as well.
    flags.needsIntermediate |= camera.GetForceIntoRT() || camera.HasImageFilters();
    flags.hdr |= camera.GetAllowHDR();
    flags.deferred |= path == kCameraRenderingPathDeferredLighting || path == kCameraRenderingPathDeferredShading;
    flags.msaa |= camera.GetAllowMSAA();
    flags.dynamicResolution |= camera.GetAllowDynamicResolution() && GraphicsCapabilitiesInstance().hasDynamicResolution;
}

void RestrictFlags(StackFlags& flags)
{
    // Deferred rendering rules out MSAA for the whole stack, even for its forward cameras. A
    // quality setting of 0 or 1 sample clears the flag too, while 2 or more keeps it.
    if (flags.deferred || !GraphicsCapabilitiesInstance().hasMultiSample || StackQualityAntiAliasing() <= 1)
        flags.msaa = false;
    flags.hdr = flags.hdr && GetGraphicsSettings().GetTierSettings().useHDR;
}

StackFlags FlagsOf(const CameraStack& stack)
{
    // The values are matched by position, so their order must follow the members of StackFlags.
    // Those are all bool, and a swapped pair would still compile.
    return {stack.needsIntermediate, stack.hdr, stack.deferred, stack.msaa, stack.dynamicResolution, stack.hasCommandBuffers};
}

void StoreFlags(const StackFlags& flags, CameraStack& stack)
{
    stack.needsIntermediate = flags.needsIntermediate;
    stack.hdr = flags.hdr;
    stack.deferred = flags.deferred;
    stack.msaa = flags.msaa;
    stack.dynamicResolution = flags.dynamicResolution;
    stack.hasCommandBuffers = flags.hasCommandBuffers;
}

bool IsFullStackViewport(const Rectf& rect)
{
    // A small tolerance absorbs rounding: a width of 0.9999999 still counts as full, 0.999 does
    // not. Since the comparisons are negated, a NaN component also counts as full.
    return !(std::fabs(rect.x) > 1e-6f || std::fabs(rect.y) > 1e-6f || std::fabs(rect.width - 1.0f) > 1e-6f ||
             std::fabs(rect.height - 1.0f) > 1e-6f);
}

int32_t EyeFractionSize(int32_t eyeSize, float fraction)
{
    // Rounds to the nearest pixel, halves upwards: an eye size of 1001 at a fraction of 0.5 gives
    // 500.5, plus 0.5 is 501, so the result is 501.
    return static_cast<int32_t>(std::floor(static_cast<float>(eyeSize) * fraction + 0.5f));
}

TempRenderTexturePool* StackTexturePool() { return TempRenderTexturePool::Instance(); }
} // namespace

// These three types have the VR eye texture as their destination, which is what
// GetStackDestination and EndStack test for.
bool IsStereoCameraStackTargetType(int32_t type)
{
    return type == kCameraStackTargetStereoIntermediate || type == kCameraStackTargetStereoEyeTexture ||
           type == kCameraStackTargetStereoResolve;
}

// Null means that there is no VR device. The code below tests both the record and the member it
// needs before it calls through it.
void SetCameraStackVRDevice(const CameraStackVRDevice* device) { s_VRDevice.Set(device); }
const CameraStackVRDevice* GetCameraStackVRDevice() { return s_VRDevice.Get(); }

// ---- Target descriptions and stack building.

void GetCameraTargetDescription(const Camera& camera, CameraTargetDescription& description)
{
    // The reset matters when a description is reused: customColorBufferCount is added up below,
    // and slots that are not filled must not keep old surfaces.
    description = CameraTargetDescription();
    description.viewportRect = camera.GetNormalizedViewportRect();
    description.targetTexture = camera.GetTargetTexture();
    if (camera.GetTargetBuffersSetExplicitly())
    {
        // The loop ends at the smaller of the two counts, so a camera with fewer buffers leaves
        // the remaining slots at their defaults.
        for (int i = 0; i < kCameraStackColorBufferCount && i < camera.GetTargetColorBufferCount(); ++i)
            description.colorBuffers[i] = camera.GetTargetColorBuffer(i);
        description.depthBuffer = camera.GetTargetDepthBuffer();
    }
    description.targetDisplay = camera.GetTargetDisplay();
    const GfxDevice* device = CurrentGfxDevice();
    RenderSurfaceHandle backBuffer = device != nullptr ? const_cast<GfxDevice*>(device)->GetBackBufferColorSurface() : nullptr;
    // Empty slots and the device's own back buffer are not custom: surface A in one slot and the
    // back buffer in another add up to 1.
    for (RenderSurfaceHandle surface : description.colorBuffers)
        description.customColorBufferCount += surface != nullptr && surface != backBuffer ? 1 : 0;
    description.stereo = camera.GetStereoEnabled();
}

bool CameraTargetsMatch(const CameraTargetDescription& a, const CameraTargetDescription& b)
{
    // Plain float comparison: NaN never equals anything, so such a camera starts a stack.
    if (a.targetDisplay != b.targetDisplay || a.stereo != b.stereo || !(a.viewportRect.x == b.viewportRect.x) ||
        !(a.viewportRect.y == b.viewportRect.y) || !(a.viewportRect.width == b.viewportRect.width) ||
        !(a.viewportRect.height == b.viewportRect.height) || a.targetTexture != b.targetTexture || a.depthBuffer != b.depthBuffer)
        return false;
    // The custom buffer count needs no comparison of its own, as it is derived from these buffers.
    for (int i = 0; i < kCameraStackColorBufferCount; ++i)
    {
        if (a.colorBuffers[i] != b.colorBuffers[i])
            return false;
    }
    return true;
}

void BuildCameraStacks(const dynamic_array<InstanceID>& cameraList, std::vector<CameraStack>& stacks)
{
    // 1.
    stacks.clear();
    // 2.
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    // Disabled and vanished cameras drop out before the grouping, so they cannot split a stack:
    // with A and C on the same target, the list A, disabled B, C gives one stack.
    for (InstanceID id : cameraList)
    {
        Camera* camera = ResolveStackCamera(id);
        if (camera != nullptr && camera->GetEnabled())
            cameras.push_back(camera);
    }
    if (cameras.empty())
        return;
    // 3, 4.
    dynamic_array<CameraTargetDescription> descriptions(kMemTempAlloc);
    dynamic_array<size_t> stackOf(kMemTempAlloc);
    descriptions.resize(cameras.size());
    stackOf.resize(cameras.size());
    size_t stackCount = 0;
    // Each camera is compared with its direct predecessor only, which keeps the drawing order.
    // Targets T, T, U, T give the stack indices 0, 0, 1, 2: the last camera does not rejoin the
    // first stack, because U is drawn in between.
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        GetCameraTargetDescription(*cameras[i], descriptions[i]);
        if (i == 0 || !CameraTargetsMatch(descriptions[i - 1], descriptions[i]))
            ++stackCount;
        stackOf[i] = stackCount - 1;
    }
    // 5, 6.
    stacks.resize(stackCount);
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        CameraStack& stack = stacks[stackOf[i]];
        stack.cameraIDs.push_back(cameras[i]->GetInstanceID());
        StackFlags flags = FlagsOf(stack);
        AddCameraFlags(*cameras[i], flags);
        StoreFlags(flags, stack);
        // The cameras of one stack agree in each compared field, so it does not matter whose
        // description stays.
        stack.description = descriptions[i];
    }
    // 7.
    for (CameraStack& stack : stacks)
    {
        // The limits need a second pass because they apply to the merged flags: an MSAA camera may
        // be followed in its stack by a deferred one, which is known only once the stack is
        // complete.
        StackFlags flags = FlagsOf(stack);
        RestrictFlags(flags);
        StoreFlags(flags, stack);
    }
}

// ---- Stereo intermediates.

void StereoRenderTexture::Create(const RenderTextureDesc& desc)
{
    // A second allocation would overwrite the held pointers and the textures could no longer be
    // returned to the pool, so the first ones are kept.
    if (!IsEmpty())
    {
        MORIX_LOG_ERROR("StereoRenderTexture already allocated.");
        return;
    }
    // Without a pool the object stays empty, and GetOrCreateIntermediate tries again at its next
    // call.
    TempRenderTexturePool* pool = StackTexturePool();
    if (pool == nullptr)
        return;
    m_Textures[0] = pool->Get(desc);
    // A vrUsage of 1 takes a second texture with the same description; for other values the second
    // slot stays null.
    if (desc.vrUsage == 1)
        m_Textures[1] = pool->Get(desc);
}

void StereoRenderTexture::Release()
{
    if (IsEmpty())
    {
        MORIX_LOG_ERROR("Can't release a temp StereoRenderTexture that is not allocated.");
        return;
    }
    ReleaseQuiet();
}

// Release without the error for an empty object, for callers such as the destructor that do not
// know whether anything was allocated. The pointers are cleared even if the pool is gone, so a
// repeated call does nothing.
void StereoRenderTexture::ReleaseQuiet()
{
    TempRenderTexturePool* pool = StackTexturePool();
    for (RenderTexture*& texture : m_Textures)
    {
        if (texture != nullptr && pool != nullptr)
            pool->Release(texture);
        texture = nullptr;
    }
}

// ---- The rendering state of one stack.

CameraStackRenderingState::~CameraStackRenderingState()
{
    // A state left without its end still gives its textures back.
    TempRenderTexturePool* pool = StackTexturePool();
    // ReleaseTemporaries leaves null pointers behind, so after a regular end nothing is given back
    // twice.
    for (RenderTexture*& texture : m_BuiltinTemporaries)
    {
        if (texture != nullptr && pool != nullptr)
            pool->Release(texture);
        texture = nullptr;
    }
    m_Intermediate.ReleaseQuiet();
}

// Takes over a stack made by BuildCameraStacks, whose flags are already limited. Unlike
// BeginSingleCamera, it leaves m_CurrentCamera alone and creates no intermediate.
void CameraStackRenderingState::BeginStack(const CameraStack& stack, bool isFirstStack)
{
    m_NeedsIntermediate = stack.needsIntermediate;
    m_HDR = stack.hdr;
    m_Deferred = stack.deferred;
    m_MSAA = stack.msaa;
    m_DynamicResolution = stack.dynamicResolution;
    m_HasCommandBuffers = stack.hasCommandBuffers;
    m_Description = stack.description;
    m_FirstStack = isFirstStack;
    FindEyeCameras(stack);
    // The choice reads the flags, the description and m_FirstStack, so it has to follow the
    // assignments above.
    m_TargetType = ChooseTargetType();
    // Both become null if the stack is empty or the camera no longer exists. In a stack of one
    // they are the same camera.
    m_FirstCamera = stack.cameraIDs.empty() ? nullptr : ResolveStackCamera(stack.cameraIDs.front());
    m_LastCamera = stack.cameraIDs.empty() ? nullptr : ResolveStackCamera(stack.cameraIDs.back());
    if (GetCameraStackVRDevice() != nullptr)
        UpdateRenderViewportScaleAllowed();
}

// Does for one camera what BuildCameraStacks and BeginStack do for a list, with the same merging
// and limits, so the camera gets the target type that a first stack holding just this camera would
// get.
void CameraStackRenderingState::BeginSingleCamera(Camera& camera)
{
    m_FirstStack = true;
    StackFlags flags;
    AddCameraFlags(camera, flags);
    RestrictFlags(flags);
    m_NeedsIntermediate = flags.needsIntermediate;
    m_HDR = flags.hdr;
    m_Deferred = flags.deferred;
    m_MSAA = flags.msaa;
    m_DynamicResolution = flags.dynamicResolution;
    m_HasCommandBuffers = flags.hasCommandBuffers;
    GetCameraTargetDescription(camera, m_Description);
    m_CurrentCamera = m_FirstCamera = m_LastCamera = &camera;
    m_TargetType = ChooseTargetType();
    // This may take the intermediate from the pool at once, and its description depends on the
    // target type and flags set above, so it comes last.
    camera.SetCurrentTargetTexture(GetOrCreateIntermediate());
}

// Looks at the last two cameras of the stack. The target eye of the last one settles its side, 1
// for left and 2 for right, and a stereo camera before it takes the other side. For a stack A, B
// with B on eye 2, B becomes the right camera and A the left. If the last camera has neither
// value, both stay null.
void CameraStackRenderingState::FindEyeCameras(const CameraStack& stack)
{
    m_LeftEyeCamera = m_RightEyeCamera = nullptr;
    if (stack.cameraIDs.empty())
        return;
    Camera* last = ResolveStackCamera(stack.cameraIDs.back());
    if (last == nullptr)
        return;
    if (last->GetStereoTargetEye() == 2)
        m_RightEyeCamera = last;
    if (last->GetStereoTargetEye() == 1)
        m_LeftEyeCamera = last;
    if (stack.cameraIDs.size() < 2)
        return;
    Camera* previous = ResolveStackCamera(stack.cameraIDs[stack.cameraIDs.size() - 2]);
    if (previous == nullptr || !previous->GetStereoEnabled())
        return;
    if (m_LeftEyeCamera == last)
        m_RightEyeCamera = previous;
    else if (m_RightEyeCamera == last)
        m_LeftEyeCamera = previous;
}

bool CameraStackRenderingState::FirstCameraKeepsTarget() const
{
    // These two types draw straight into the destination, where the earlier colour is already
    // present. With the other types, a first camera that clears just depth or nothing expects to
    // see that colour beneath its own drawing.
    if (m_TargetType == kCameraStackTargetTexture || m_TargetType == kCameraStackTargetBackBuffer)
        return false;
    if (!IsFirstCamera())
        return false;
    const uint32_t clear = m_CurrentCamera->GetClearFlags();
    return clear == kCameraClearDepth || clear == kCameraClearNothing;
}

int32_t CameraStackRenderingState::ChooseTargetType() const
{
    // 1.
    if (m_Description.stereo)
        return ChooseStereoTargetType();
    // 2.
    if (const RenderTexture* texture = m_Description.targetTexture)
    {
        const int32_t format = texture->GetColorFormat();
        // A target texture is drawn into directly if its format suits the stack: it is HDR, it is
        // a depth format, or the stack is not HDR. Deferred rendering still needs an intermediate
        // when the texture is multisampled, so 4 samples give an intermediate and 1 sample gives
        // the texture itself. An HDR stack on a plain colour texture goes through an intermediate
        // in either case.
        if (IsHDRRenderTextureFormat(format) || format == kRTFormatDefaultHDR || !m_HDR || IsDepthRenderTextureFormat(format))
            return m_Deferred && texture->GetAntiAliasing() > 1 ? kCameraStackTargetIntermediate : kCameraStackTargetTexture;
        return kCameraStackTargetIntermediate;
    }
    // 3.
    if (m_NeedsIntermediate || m_HDR || m_Deferred || m_DynamicResolution)
        return kCameraStackTargetIntermediate;
    // Reached without a target texture and with the four flags above clear, so MSAA alone decides
    // whether the back buffer can be drawn into directly.
    return m_MSAA ? kCameraStackTargetIntermediate : kCameraStackTargetBackBuffer;
}

// Prefers the eye texture and falls back to an intermediate for whatever cannot be drawn there
// directly, such as a half-width viewport, an HDR stack or a stack that is not the first.
int32_t CameraStackRenderingState::ChooseStereoTargetType() const
{
    // 1.
    if (!IsFullStackViewport(m_Description.viewportRect) || m_NeedsIntermediate || m_HDR || m_Deferred || m_HasCommandBuffers ||
        !m_FirstStack)
        return kCameraStackTargetStereoIntermediate;
    // 2.
    if (!m_MSAA)
        return kCameraStackTargetStereoEyeTexture;
    // 3.
    const CameraStackVRDevice* vr = GetCameraStackVRDevice();
    // A missing device or callback counts as mode 0, which ends at the eye texture below.
    const int32_t mode = vr != nullptr && vr->GetStereoRenderingMode != nullptr ? vr->GetStereoRenderingMode() : 0;
    const GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    // In modes 2 and 5, MSAA can go straight into the eye texture only if the device resolves it
    // automatically, and mode 5 needs multiview as well. Otherwise the samples go to a separate
    // resolve target.
    if (mode == 2)
        return caps.hasMultiSampleAutoResolve ? kCameraStackTargetStereoEyeTexture : kCameraStackTargetStereoResolve;
    if (mode == 5)
        return caps.hasMultiview && caps.hasMultiSampleAutoResolve ? kCameraStackTargetStereoEyeTexture : kCameraStackTargetStereoResolve;
    return kCameraStackTargetStereoEyeTexture;
}

RenderTexture* CameraStackRenderingState::EyeTexture() const
{
    const CameraStackVRDevice* vr = GetCameraStackVRDevice();
    return vr != nullptr && vr->GetEyeTexture != nullptr ? vr->GetEyeTexture(m_Eye) : nullptr;
}

RenderTexture* CameraStackRenderingState::GetStereoTarget(bool forceIntermediate)
{
    // With a stereo intermediate, the eye cameras and the last camera are the ones that write out
    // to the eye texture. In a stack A, B, C without eye cameras, A and B get the intermediate and
    // C gets the eye texture, unless the caller forces the intermediate.
    const bool isEyeOrLast = m_CurrentCamera != nullptr &&
                             (m_CurrentCamera == m_LeftEyeCamera || m_CurrentCamera == m_RightEyeCamera || m_CurrentCamera == m_LastCamera);
    switch (m_TargetType)
    {
        case kCameraStackTargetStereoEyeTexture: return EyeTexture();
        case kCameraStackTargetStereoResolve: return IntermediateForEye();
        case kCameraStackTargetStereoIntermediate: return isEyeOrLast && !forceIntermediate ? EyeTexture() : IntermediateForEye();
        default: MORIX_LOG_ERROR("Unknown camera stack stereo target type: %d.", m_TargetType); return nullptr;
    }
}

// With scene set, the last camera stays in the intermediate like the ones before it; without it,
// the last camera is sent to its own target texture, so that its output leaves the intermediate.
// GetStereoTarget applies the same rule through forceIntermediate. Null stands for the back
// buffer.
RenderTexture* CameraStackRenderingState::GetTarget(bool scene)
{
    switch (m_TargetType)
    {
        case kCameraStackTargetBackBuffer: return nullptr;
        case kCameraStackTargetTexture: return m_Description.targetTexture;
        case kCameraStackTargetIntermediate:
            if (!scene && IsLastCamera())
                return m_CurrentCamera->GetTargetTexture();
            return IntermediateForEye();
        default: return GetStereoTarget(scene);
    }
}

// Gives the place where the stack's picture ends up, whichever camera is current, and so bypasses
// the intermediate. Null means the back buffer, but is also the result when there is no current
// camera.
RenderTexture* CameraStackRenderingState::GetStackDestination() const
{
    if (m_TargetType == kCameraStackTargetBackBuffer)
        return nullptr;
    if (IsStereoCameraStackTargetType(m_TargetType))
        return EyeTexture();
    return m_CurrentCamera != nullptr ? m_CurrentCamera->GetTargetTexture() : nullptr;
}

RenderTexture* CameraStackRenderingState::GetOrCreateIntermediate()
{
    switch (m_TargetType)
    {
        case kCameraStackTargetBackBuffer: return nullptr;
        case kCameraStackTargetStereoEyeTexture: return EyeTexture();
        case kCameraStackTargetTexture: return m_Description.targetTexture;
        case kCameraStackTargetIntermediate:
        case kCameraStackTargetStereoIntermediate:
        case kCameraStackTargetStereoResolve:
            // The first request takes the textures from the pool and later ones reuse them until
            // they are released, so the cameras of a stack build on the same picture.
            if (m_Intermediate.IsEmpty())
                m_Intermediate.Create(m_TargetType == kCameraStackTargetIntermediate ? GetIntermediateDesc() : GetStereoIntermediateDesc());
            return IntermediateForEye();
        default: return nullptr;
    }
}

namespace
{
void ApplyCommonIntermediateFields(RenderTextureDesc& desc, bool msaa, bool hdr, bool deferred)
{
    const int32_t antiAliasing = StackQualityAntiAliasing();
    // Keeps the sample count between 1 and 8: with MSAA on, a quality setting of 4 gives 4 and 16
    // gives 8; with MSAA off the result is 1.
    desc.antiAliasing =
        msaa && GraphicsCapabilitiesInstance().hasMultiSample && antiAliasing > 0 ? (antiAliasing < 8 ? antiAliasing : 8) : 1;
    desc.colorFormat = GetCameraTargetColorFormat(hdr, deferred, GetCameraStackVRDevice() != nullptr);
}
} // namespace

RenderTextureDesc CameraStackRenderingState::GetIntermediateDesc() const
{
    RenderTextureDesc desc;
    ApplyCommonIntermediateFields(desc, m_MSAA, m_HDR, m_Deferred);
    desc.width = -1;
    desc.height = -1;
    // The two values differ in the bit 0x400, which is set when the target is dynamically scaled.
    desc.flags = UsesDynamicScale() ? 0x486u : 0x86u;
    return desc;
}

RenderTextureDesc CameraStackRenderingState::GetStereoIntermediateDesc() const
{
    RenderTextureDesc desc;
    ApplyCommonIntermediateFields(desc, m_MSAA, m_HDR, m_Deferred);
    const CameraStackVRDevice* vr = GetCameraStackVRDevice();
    const RenderTextureDesc eye = vr != nullptr && vr->GetEyeTextureDesc != nullptr ? vr->GetEyeTextureDesc() : RenderTextureDesc();
    // The intermediate covers just the viewport's share of the eye: an eye 1600 wide with a
    // viewport width of 0.5 gives 800. Slices, dimension and vrUsage follow the eye texture
    // unchanged, and vrUsage also decides whether Create takes a second texture.
    desc.width = EyeFractionSize(eye.width, m_Description.viewportRect.width);
    desc.height = EyeFractionSize(eye.height, m_Description.viewportRect.height);
    desc.volumeDepth = eye.volumeDepth;
    desc.dimension = eye.dimension;
    desc.vrUsage = eye.vrUsage;
    uint32_t flags = 0x82;
    // The two values differ in the bit 0x80, which is left out if the device does not use OpenGL
    // texture coordinates and the eye texture does not allow a vertical flip.
    if (m_TargetType == kCameraStackTargetStereoResolve)
        flags = !GraphicsCapabilitiesInstance().usesOpenGLTextureCoords && (eye.flags & kRTFlagVerticalFlipAllowed) == 0 ? 0x102u : 0x182u;
    // Both branches set 0x4; a device that wants bound depth adds 0x800.
    if (vr != nullptr && vr->WantsBoundDepthIntermediates != nullptr && vr->WantsBoundDepthIntermediates())
        flags |= 0x804;
    else
        flags |= 0x4;
    // The bit is set or cleared explicitly, so the outcome depends on UsesDynamicScale alone.
    desc.flags = UsesDynamicScale() ? (flags | kRTFlagDynamicScale) : (flags & ~uint32_t(kRTFlagDynamicScale));
    return desc;
}

// The real target decides before the cameras do: first the target texture, then the first colour
// buffer or, without one, the depth buffer. The cameras' merged flag counts only if none of these
// is set.
bool CameraStackRenderingState::UsesDynamicScale() const
{
    if (const RenderTexture* texture = m_Description.targetTexture)
        return texture->GetDesc().HasFlag(kRTFlagDynamicScale) && GraphicsCapabilitiesInstance().hasDynamicResolution;
    if (RenderSurfaceHandle surface = m_Description.colorBuffers[0] != nullptr ? m_Description.colorBuffers[0] : m_Description.depthBuffer)
        return (surface->flags & kSurfaceDynamicallyScaled) != 0;
    return m_DynamicResolution;
}

void CameraStackRenderingState::UpdateRenderViewportScaleAllowed() const
{
    const CameraStackVRDevice* vr = GetCameraStackVRDevice();
    // Set again for each stack that begins, so a forward stack after a deferred one allows scaling
    // again.
    if (vr != nullptr && vr->SetRenderViewportScaleAllowed != nullptr)
        vr->SetRenderViewportScaleAllowed(!m_Deferred);
}

// Hands a stereo stack over to the VR device. EndOfStack takes no arguments, so the intermediate
// and the camera have to be passed before it. This must also run before ReleaseTemporaries, which
// empties the intermediate.
void CameraStackRenderingState::EndStack()
{
    const CameraStackVRDevice* vr = GetCameraStackVRDevice();
    if (vr == nullptr || !IsStereoCameraStackTargetType(m_TargetType))
        return;
    if (vr->SetStackIntermediate != nullptr)
        vr->SetStackIntermediate(m_Intermediate, m_TargetType == kCameraStackTargetStereoResolve);
    if (vr->SetCurrentCamera != nullptr)
        vr->SetCurrentCamera(m_CurrentCamera);
    if (vr->EndOfStack != nullptr)
        vr->EndOfStack();
}

void CameraStackRenderingState::ReleaseTemporaries()
{
    TempRenderTexturePool* pool = StackTexturePool();
    for (RenderTexture*& texture : m_BuiltinTemporaries)
    {
        if (texture != nullptr && pool != nullptr)
            pool->Release(texture);
        texture = nullptr;
    }
    // Stacks drawn directly into their destination have no intermediate, and Release would log an
    // error for them.
    if (!m_Intermediate.IsEmpty())
        m_Intermediate.Release();
}

CameraStackRenderingState* GetCurrentCameraStackState()
{
    const CameraManager* manager = GetCameraManagerPtr();
    // The cast is unchecked, so whatever is set as the manager's current stack must be a
    // CameraStackRenderingState.
    return manager != nullptr ? static_cast<CameraStackRenderingState*>(manager->GetCurrentCameraStack()) : nullptr;
}

// ---- One camera rendered on its own.

ScopedCameraStackRendering::ScopedCameraStackRendering(Camera& camera)
{
    CameraManager& manager = GetCameraManager();
    // Saving both lets one camera be rendered in the middle of another's stack. The outer stack is
    // kept as a plain pointer and therefore has to outlive this object.
    m_SavedCamera = manager.GetCurrentCameraID();
    m_SavedStack = manager.GetCurrentCameraStack();
    // Made current before the state begins, so that code reached from BeginSingleCamera finds this
    // state through GetCurrentCameraStackState.
    manager.SetCurrentCameraAndStack(&camera, &m_State);
    m_State.BeginSingleCamera(camera);
}

ScopedCameraStackRendering::~ScopedCameraStackRendering()
{
    // The textures go back while this state is still the current one; the outer camera and stack
    // return afterwards, provided the manager still exists.
    m_State.ReleaseTemporaries();
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->RestoreCurrentCameraAndStack(m_SavedCamera, m_SavedStack);
    m_State.ReleaseIntermediateQuiet();
}
int32_t GetActiveColorGamut()
{
    static int32_t s_Frame = -1;
    static int32_t s_Gamut = 0;
    const TimeManager* time = TimeManagerInstance();
    const int32_t frame = time != nullptr ? time->GetFrameCount() : -1;
    if (frame != s_Frame)
    {
        s_Gamut = 0;
        s_Frame = frame;
    }
    return s_Gamut;
}
} // namespace morix
