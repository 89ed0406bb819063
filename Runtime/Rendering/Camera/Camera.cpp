/*
 * Holds a camera's settings, works out which target and pixel rectangle it draws to, and saves and
 * loads its fields. Setters that shape the projection store the value and mark the projection
 * dirty, and changes of viewport or target display also recompute the aspect while it is
 * automatic. Sizes flow from GetRenderTargetSize through GetPixelRect into ResetAspect, so the
 * choice of target decides all three. A camera is in the list of all cameras from construction
 * until clean-up, while AddToManager and RemoveFromManager control separately whether the camera
 * manager knows it. Render-event and render-stage callbacks share one array and are told apart by
 * a flag.
 */
#include "Runtime/Rendering/Camera/Camera.h"

#include <cmath>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/StaticObjectHolder.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/FieldRenames.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/ScalableBufferManager.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/Platform/Linux/Displays.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/BuiltinLoop/BuiltinLoopState.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Camera/CameraScriptingHooks.h"
#include "Runtime/Rendering/Camera/RenderLoopCallback.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/CullingGroupManager.h"
#include "Runtime/Rendering/Culling/LODCameraPass.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderingMessages.h"

namespace morix
{
const VRDeviceModuleInterface* GetActiveXRDevice()
{
    // The module may be absent and its function table may lack IsActive, so both are checked
    // before the call; callers get either an active device or null and need no further test of
    // activity.
    const VRDeviceModuleInterface* device = GetVRDeviceInterface();
    return device != nullptr && device->IsActive != nullptr && device->IsActive() ? device : nullptr;
}

namespace
{
constexpr float kDefaultNearClip = 0.3f;
constexpr float kDefaultFarClip = 1000.0f;
constexpr float kDefaultFieldOfView = 60.0f;
constexpr float kDefaultOrthographicSize = 5.0f;
// GetStereoEnabled tests the target eye only against 0, which turns device stereo off for the
// camera; this default is non-zero, so a new camera takes part in stereo.
constexpr int32_t kDefaultTargetEye = 3;
// Applied by CheckConsistency to perspective cameras only; an orthographic camera may keep a near
// plane at zero or behind it.
constexpr float kMinimumNearClip = 0.01f;
// The smallest gap CheckConsistency leaves between the near and far planes, so the depth range
// cannot collapse to zero.
constexpr float kMinimumClipRange = 0.01f;
constexpr const char* kFieldOfViewDrivenWarning = "Cannot set field of view on this camera while VR is enabled.";

// Holds every constructed camera that has not been cleaned up yet, whether or not it is registered
// with the camera manager. The pointers are not owned: the constructor adds one and
// RemoveFromAllCameras takes it out.
struct AllCamerasList
{
    dynamic_array<Camera*> cameras{kMemCamera};
};
StaticObject<AllCamerasList> s_AllCameras(kMemCamera, "Camera", "AllCameras");

bool XRDeviceActive() { return GetActiveXRDevice() != nullptr; }

// The saved layer mask: a "BitField" holding "m_Bits".
struct CameraLayerBits
{
    static constexpr const char* kTypeName = "BitField";
    // All 32 layers are on unless a value is given; Transfer fills this from m_CullingMask before
    // use.
    uint32_t m_Bits = ~0u;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Bits, "m_Bits", kMetaFlagLayerMaskBits | kMetaFlagHiddenPart);
    }
};

// The render texture the camera draws into, saved as a reference to class "RenderTexture".
// Its two parts carry the flag that keeps the reference out of animation.
struct CameraTargetTextureReference
{
    static constexpr bool kIsObjectReference = true;
    // The registered type is looked up on each call, so a class registered after the first call is
    // still picked up. The placeholder is built once and has static lifetime, which keeps the
    // returned pointer valid in both cases.
    static const TypeRecord* GetReferencedTypeRecord()
    {
        // Render textures come with their own layer; until their class is registered the
        // reference keeps its stored name and resolves to nothing.
        static TypeRecord s_Placeholder = [] {
            TypeRecord record;
            record.className = "RenderTexture";
            return record;
        }();
        const TypeRecord* registered = FindTypeByName("RenderTexture");
        return registered != nullptr ? registered : &s_Placeholder;
    }
    // A reference to the camera's own m_TargetTexture, so a read lands directly in the camera and
    // needs no copying back, unlike the layer mask.
    InstanceID& instanceID;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The remapping pass works on the reference as a whole and needs its type; the other
        // transfers visit it as separate parts carrying the flags. The choice is made at compile
        // time, so only the matching call is instantiated for each transfer type.
        if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
            TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
        else
            TransferObjectReferenceParts(transfer, instanceID, kMetaFlagNotAnimatable | kMetaFlagHiddenPart);
    }
};
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(Camera);

// Creates the list on first use. The result is the live array, not a copy: creating or destroying
// a camera while walking it changes its contents and may reallocate it. Its order carries no
// meaning, since removal swaps entries.
const dynamic_array<Camera*>& GetAllCameras() { return s_AllCameras.GetOrCreate().cameras; }

Camera::Camera(MemoryLabel label)
    : Behaviour(label)
    , m_ClearFlags(kCameraClearSkybox)
    , m_BackGroundColor(kDefaultBackground)
    , m_NormalizedViewPortRect(0.0f, 0.0f, 1.0f, 1.0f)
    , m_NearClip(kDefaultNearClip)
    , m_FarClip(kDefaultFarClip)
    , m_FieldOfView(kDefaultFieldOfView)
    , m_Orthographic(false)
    , m_OrthographicSize(kDefaultOrthographicSize)
    , m_Depth(0.0f)
    , m_CullingMask(~0u)
    , m_RenderingPath(kCameraRenderingPathUseSettings)
    , m_TargetTexture(0)
    , m_TargetDisplay(0)
    , m_TargetEye(kDefaultTargetEye)
    , m_HDR(true)
    , m_AllowMSAA(true)
    , m_AllowDynamicResolution(false)
    , m_ForceIntoRT(false)
    , m_OcclusionCulling(true)
    , m_StereoConvergence(10.0f)
    , m_StereoSeparation(0.022f)
    , m_WorldToCameraMatrix(Matrix4x4f::identity)
    , m_ProjectionMatrix(Matrix4x4f::identity)
    , m_WorldToClipMatrix(Matrix4x4f::identity)
    , m_NonObliqueProjection(Matrix4x4f::identity)
    , m_CullingMatrix(Matrix4x4f::identity)
    , m_ReplacementTag(kMemCamera)
    , m_RenderEventCallbacks(kMemCamera)
{
    for (int eye = 0; eye < kStereoscopicEyeCount; ++eye)
    {
        m_StereoViewMatrices[eye] = Matrix4x4f::identity;
        m_StereoProjectionMatrices[eye] = Matrix4x4f::identity;
    }
    // Graphics settings' transparency sort: default mode, along +Z.
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    // The state object must exist before the loop is stored in it; the destructor undoes the two
    // steps in the opposite order.
    m_RenderLoop = MORIX_NEW(RenderLoopState, kMemCamera);
    m_RenderLoop->loop = BuiltinRenderLoop::Create();
    m_ShadowMapCache = MORIX_NEW(CameraShadowMapCache, kMemCamera);
    // Raw memory for one list per camera event, with the lists constructed in place below. Because
    // it is not a new[] array, the destructor has to run each list's destructor by hand and then
    // free the block with the same label.
    m_CommandBuffers = static_cast<CommandBufferList*>(
        AllocateWithLabel(sizeof(CommandBufferList) * kCameraEventCount, 16, kMemCamera, kAllocateOptionNone, __FILE__, __LINE__));
    for (int event = 0; event < kCameraEventCount; ++event)
        new (&m_CommandBuffers[event]) CommandBufferList();
    // Done last, so code that walks the list finds a camera whose members are already set up.
    s_AllCameras.GetOrCreate().cameras.push_back(this);
}

Camera::~Camera()
{
    // A camera destroyed without its main-thread clean-up (never registered) still leaves the
    // list of all cameras.
    RemoveFromAllCameras();
    // The loop is reached through m_RenderLoop, so it has to be destroyed before the state that
    // holds its pointer is deleted.
    if (m_RenderLoop != nullptr)
        BuiltinRenderLoop::Destroy(m_RenderLoop->loop);
    MORIX_DELETE(m_RenderLoop, kMemCamera);
    MORIX_DELETE(m_ShadowMapCache, kMemCamera);
    // The lists are emptied while they are still alive; only then are they destructed and their
    // memory released.
    RemoveAllCommandBuffers();
    for (int event = 0; event < kCameraEventCount; ++event)
        m_CommandBuffers[event].~CommandBufferList();
    FreeWithLabel(m_CommandBuffers, kMemCamera);
}

// Filters live in the built-in render loop, not in the camera. Without a loop the request is
// dropped silently and is not kept for later.
void Camera::AddImageFilter(const ImageFilter& filter)
{
    if (BuiltinRenderLoop* loop = GetBuiltinRenderLoopObject())
        loop->imageFilters.Add(filter);
}

void Camera::RemoveImageFilter(const ImageFilter& filter)
{
    // A filter is identified by its component and callback together, so the caller can pass a
    // freshly built filter and does not need the object it added.
    if (BuiltinRenderLoop* loop = GetBuiltinRenderLoopObject())
        loop->imageFilters.Remove(filter.component, filter.callback);
}

bool Camera::HasImageFilters() const
{
    const BuiltinRenderLoop* loop = GetBuiltinRenderLoopObject();
    return loop != nullptr && !loop->imageFilters.IsEmpty();
}

// Takes this camera out by moving the last entry into its place, which avoids shifting the rest:
// removing B from A, B, C, D leaves A, D, C. Calling it again finds no match and does nothing, so
// the destructor can call it after MainThreadCleanup already has.
void Camera::RemoveFromAllCameras()
{
    // Get does not create the list, unlike GetOrCreate, so destroying a camera cannot bring the
    // list into being.
    AllCamerasList* all = s_AllCameras.Get();
    if (all == nullptr)
        return;
    dynamic_array<Camera*>& cameras = all->cameras;
    for (size_t i = 0; i < cameras.size(); ++i)
    {
        if (cameras[i] == this)
        {
            cameras[i] = cameras.back();
            cameras.pop_back();
            return;
        }
    }
}

void Camera::MainThreadCleanup()
{
    // In order: the command buffers of every event, the target texture's GPU surfaces, the
    // command buffers' frame state, the render loop's per-camera data and the depth textures
    // belong to the render loops and render textures, which hold nothing per camera in this
    // build (a target texture resolves to none). Then the shadow-map cache unless stereo, the
    // culling groups aiming at it, the list of all cameras and the camera's own one-frame draws.
    if (!GetStereoEnabled())
        m_ShadowMapCache->Clear(nullptr);
    // The groups manager and the scene cache below are optional, and clean-up goes on without
    // them. All of these remove by instance ID, so this must run while the camera still has its
    // ID.
    if (CullingGroupManager* groups = GetCullingGroupManagerPtr())
        groups->RemoveTargetCamera(GetInstanceID());
    RemoveFromAllCameras();
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->Remove(GetInstanceID());
    RemoveCameraFromLODRegistries(GetInstanceID());
}

void Camera::Reset()
{
    Behaviour::Reset();
    m_BackGroundColor = kDefaultBackground;
    m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    m_NearClip = kDefaultNearClip;
    m_FarClip = kDefaultFarClip;
    m_RenderingPath = kCameraRenderingPathUseSettings;
    m_Orthographic = false;
    m_OrthographicSize = kDefaultOrthographicSize;
    m_FieldOfView = kDefaultFieldOfView;
    // Zero means that no field of view is waiting, so a later RestoreFieldOfView cannot overwrite
    // the default just set.
    m_SavedFieldOfView = 0.0f;
    m_Depth = 0.0f;
    m_HDR = true;
    m_AllowMSAA = true;
    m_ForceIntoRT = false;
    m_Aspect = 1.0f;
    m_ClearFlags = kCameraClearSkybox;
    MarkProjectionDirty();
    m_OpaqueSortMode = 0;
    m_TargetDisplay = 0;
    m_TargetEye = kDefaultTargetEye;
    ResetTransparencySortSettings();
    m_Scene = nullptr;
}

// Brings loaded or edited values into range. A rendering path above the deferred one is lowered to
// it, and a negative one falls back to the settings' choice.
void Camera::CheckConsistency()
{
    Behaviour::CheckConsistency();
    if (m_RenderingPath > kCameraRenderingPathDeferredShading)
        m_RenderingPath = kCameraRenderingPathDeferredShading;
    else if (m_RenderingPath < 0)
        m_RenderingPath = kCameraRenderingPathUseSettings;
    // The near plane is corrected first because the far plane is then measured from it. A
    // perspective camera with near 0.001 and far 0.005 ends with near 0.01 and far 0.02.
    if (!m_Orthographic && m_NearClip < kMinimumNearClip)
        m_NearClip = kMinimumNearClip;
    if (m_FarClip < m_NearClip + kMinimumClipRange)
        m_FarClip = m_NearClip + kMinimumClipRange;
}

void Camera::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    Behaviour::AwakeFromLoad(awakeMode);
    // Re-entering the manager puts a changed depth or target into effect.
    if ((awakeMode & 1) == 0 && IsAddedToManager())
    {
        RemoveFromManager();
        AddToManager();
    }
    // The game object is tested before GetGameObject is used, and the scripting hook is optional,
    // so loading also works without a scripting layer.
    if ((awakeMode & 4) != 0 && GetGameObjectPtr() != nullptr)
    {
        const CameraScriptingHooks* hooks = GetCameraScriptingHooks();
        if (hooks != nullptr && hooks->registerImageFiltersWithCameras != nullptr)
            hooks->registerImageFiltersWithCameras(GetGameObject());
    }
    // Loading writes the fields directly and bypasses the setters, so the dirty mark and the
    // aspect update they would have made are done here.
    MarkProjectionDirty();
    UpdateAutomaticAspect();
}

// Registers the camera and restarts its motion history. Taking the current position as the last
// one makes the next UpdateVelocity measure from here, not from where the camera was when last
// registered.
void Camera::AddToManager()
{
    GetCameraManager().AddCamera(*this);
    UpdateAutomaticAspect();
    m_Velocity = Vector3f::zero;
    m_LastPosition = GetPosition();
    InitMotionMatrices();
}

void Camera::RemoveFromManager()
{
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->Truncate(GetInstanceID(), 0);
    // The manager is fetched as a pointer and may be gone by now, whereas AddToManager requires it
    // to exist.
    if (CameraManager* manager = GetCameraManagerPtr())
        manager->RemoveCamera(this);
}

// ---- Properties.

void Camera::SetNearClipPlane(float value)
{
    // Stored as given, with no clamping. CheckConsistency corrects ranges, and IsValidToRender
    // refuses a near plane that is not in front of the far plane.
    m_NearClip = value;
    MarkProjectionDirty();
}

void Camera::SetFarClipPlane(float value)
{
    m_FarClip = value;
    MarkProjectionDirty();
}

// True only if the active device offers DrivesFieldOfView and answers yes, the camera is in stereo
// and it is a game or VR camera. Other camera types keep control of their field of view even while
// a device is active.
bool Camera::IsFieldOfViewDrivenByXR() const
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    return device != nullptr && device->DrivesFieldOfView != nullptr && device->DrivesFieldOfView() && GetStereoEnabled() &&
           (m_CameraType == kCameraTypeGame || m_CameraType == kCameraTypeVR);
}

float Camera::GetFieldOfView() { return m_FieldOfView; }

void Camera::SetFieldOfView(float value)
{
    if (IsFieldOfViewDrivenByXR())
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "%s", kFieldOfViewDrivenWarning);
        return;
    }
    m_FieldOfView = value;
    MarkProjectionDirty();
}

void Camera::ResetFieldOfView()
{
    m_FieldOfView = kDefaultFieldOfView;
    MarkProjectionDirty();
}

void Camera::RestoreFieldOfView()
{
    // A saved value of about zero stands for nothing saved, so calls without an earlier save
    // change nothing.
    if (std::fabs(m_SavedFieldOfView) <= 1e-6f)
        return;
    if (IsFieldOfViewDrivenByXR())
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "%s", kFieldOfViewDrivenWarning);
    else
    {
        m_FieldOfView = m_SavedFieldOfView;
        MarkProjectionDirty();
    }
    // Cleared in both branches: if the device drives the field of view, the saved value is dropped
    // with the warning and is not tried again later.
    m_SavedFieldOfView = 0.0f;
}

void Camera::SetOrthographic(bool value)
{
    m_Orthographic = value;
    MarkProjectionDirty();
}

void Camera::SetOrthographicSize(float value)
{
    m_OrthographicSize = value;
    MarkProjectionDirty();
}

// Fixes the aspect by hand. With the automatic flag off, later viewport, display or manager
// changes leave it alone until ResetAspect is called.
void Camera::SetAspect(float aspect)
{
    m_Aspect = aspect;
    MarkProjectionDirty();
    m_ImplicitAspect = false;
}

// Takes the aspect from the dynamically scaled pixel rectangle and turns automatic updating back
// on. A full viewport on 1920 by 1080 gives about 1.78, and one of half the width gives about
// 0.89; a rectangle without height gives 1 to avoid dividing by zero.
void Camera::ResetAspect()
{
    const Rectf rect = GetPixelRect(true);
    m_Aspect = rect.height != 0.0f ? rect.width / rect.height : 1.0f;
    MarkProjectionDirty();
    m_ImplicitAspect = true;
}

void Camera::UpdateAutomaticAspect()
{
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetDepth(float depth)
{
    m_Depth = depth;
    // Only a live, enabled camera is registered again; an inactive one just keeps the number.
    // Going through AddToManager also zeroes the velocity and restarts the motion matrices.
    if (GetGameObjectPtr() != nullptr && GetGameObject().IsActiveInHierarchy() && GetEnabled())
    {
        RemoveFromManager();
        AddToManager();
    }
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    // The rectangle may reach beyond 0 to 1: GetPixelRect cuts it to the target, and
    // IsValidToRender rejects one that lies wholly outside.
    m_NormalizedViewPortRect = rect;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetTargetDisplay(int32_t display)
{
    m_TargetDisplay = display;
    if (m_ImplicitAspect)
        ResetAspect();
}

void Camera::SetStereoTargetEye(int32_t eye)
{
    // An XR device would be told whether this camera now uses stereo.
    m_TargetEye = eye;
}

// Keeps the rule that motion vectors imply depth: a request for motion vectors alone is stored as
// both flags, with a warning. Other combinations are stored unchanged.
void Camera::SetDepthTextureMode(CameraDepthTextureMode mode)
{
    if ((mode & kDepthTextureModeMotionVectors) != 0 && (mode & kDepthTextureModeDepth) == 0)
    {
        MORIX_LOG_WARNING_OBJECT(GetInstanceID(), "%s", "Motion vectors require depth texture. Adding this flag to depthTexureMode");
        mode |= kDepthTextureModeDepth;
    }
    m_DepthTextureMode = mode;
}

void Camera::SetTransparencySortMode(TransparencySortMode mode)
{
    m_TransparencySortMode = mode;
    // Records that the value was set on this camera; ResetTransparencySortSettings hands control
    // back by setting the flag again.
    m_TransparencySortFromSettings = false;
}

void Camera::SetTransparencySortAxis(const Vector3f& axis)
{
    // The axis is stored at unit length, with +Z as the fallback when the given one cannot be
    // normalised.
    m_TransparencySortAxis = NormalizeSafe(axis, Vector3f(0.0f, 0.0f, 1.0f));
    m_TransparencySortFromSettings = false;
}

void Camera::ResetTransparencySortSettings()
{
    // The graphics settings' values.
    m_TransparencySortMode = 0;
    m_TransparencySortAxis = Vector3f(0.0f, 0.0f, 1.0f);
    m_TransparencySortFromSettings = true;
}

// The array size in the signature is not enforced by the language: the caller must supply
// kCameraLayerCount floats, because the loop reads that many.
void Camera::SetLayerCullDistances(const float distances[kCameraLayerCount])
{
    for (int i = 0; i < kCameraLayerCount; ++i)
        m_LayerCullDistances[i] = distances[i];
}

RenderTexture* Camera::GetTargetTexture() const
{
    if (m_TargetTexture == 0 || FindTypeByName("RenderTexture") == nullptr)
        return nullptr;
    Object* object = DereferenceInstanceID(m_TargetTexture);
    // The ID could resolve to an object of another class, so the type is checked before the static
    // cast; a mismatch counts as having no target texture.
    return object != nullptr && object->IsDerivedFrom(RenderTexture::GetStaticTypeRecord()) ? static_cast<RenderTexture*>(object) : nullptr;
}

void Camera::SetReplacementShader(Object* shader, const char* tag)
{
    // Kept as an instance ID and resolved again on each GetReplacementShader call, so the camera
    // holds no direct pointer to the shader. Zero means none.
    m_ReplacementShader = shader != nullptr ? shader->GetInstanceID() : 0;
    m_ReplacementTag = tag != nullptr ? tag : "";
}

void Camera::ResetReplacementShader()
{
    m_ReplacementShader = 0;
    m_ReplacementTag = String(kMemCamera);
}

Object* Camera::GetReplacementShader() const { return m_ReplacementShader != 0 ? DereferenceInstanceID(m_ReplacementShader) : nullptr; }

Vector3f Camera::GetPosition() const
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

void Camera::UpdateVelocity()
{
    const Vector3f position = GetPosition();
    const TimeManager* time = TimeManagerInstance();
    // Used when there is no time manager or the frame time is 0.00001 or less, as when time stands
    // still; the velocity is then the plain displacement, and no huge quotient arises.
    float inverseDelta = 1.0f;
    if (time != nullptr && time->GetDeltaTime() > 1e-5f)
        inverseDelta = 1.0f / time->GetDeltaTime();
    m_Velocity = (position - m_LastPosition) * inverseDelta;
    m_LastPosition = position;
}

// ---- The target and the rectangle on it.

Vector2f Camera::GetRenderTargetSize(bool stereo, bool applyDynamicScale) const
{
    // The first source that applies wins: the target texture, then the first colour buffer if it
    // is not a back buffer, then a secondary display, then the screen.
    if (const RenderTexture* texture = GetTargetTexture())
    {
        if (applyDynamicScale)
            return Vector2f(static_cast<float>(texture->GetScaledWidth()), static_cast<float>(texture->GetScaledHeight()));
        return Vector2f(static_cast<float>(texture->GetWidth()), static_cast<float>(texture->GetHeight()));
    }
    if (const RenderSurfaceBase* color = m_TargetColorBuffers[0]; color != nullptr && color->backBuffer == 0)
    {
        float width = static_cast<float>(color->width);
        float height = static_cast<float>(color->height);
        const ScalableBufferManager* scaling = GetScalableBufferManagerPtr();
        if (applyDynamicScale && (color->flags & kSurfaceDynamicallyScaled) != 0 && scaling != nullptr)
        {
            // Rounded up, so a width of 1001 at a scale of 0.5 becomes 501 and a positive size
            // does not shrink to zero.
            width = std::ceil(width * scaling->GetWidthScale());
            height = std::ceil(height * scaling->GetHeightScale());
        }
        return Vector2f(width, height);
    }
    // An XR eye texture comes next once an XR device exists.
    (void)stereo;
    if (m_TargetDisplay != 0)
    {
        // A display number without a record falls through to the main screen's size.
        if (const DisplayRecord* display = DisplayRecordAt(m_TargetDisplay))
            return Vector2f(static_cast<float>(display->renderingWidth), static_cast<float>(display->renderingHeight));
    }
    const ScreenManager* screen = ScreenManagerInstance();
    // Without a screen the size is zero; GetPixelRect then yields an empty rectangle, and
    // SetPixelRect and ResetAspect have their own branches for that.
    if (screen == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
}

// Scales the normalised viewport to pixels and cuts it to the target edge by edge. On 800 by 600,
// a viewport at x -0.25 with width 1 runs from -200 to 600 and comes out as left 0, width 600, so
// the cut part is lost and the rectangle is not shifted.
Rectf Camera::GetPixelRect(bool applyDynamicScale) const
{
    const Vector2f size = GetRenderTargetSize(GetStereoEnabled(), applyDynamicScale);
    const Rectf& viewport = m_NormalizedViewPortRect;
    const float left = std::fmax(0.0f, viewport.x * size.x);
    const float bottom = std::fmax(0.0f, viewport.y * size.y);
    const float right = std::fmin(size.x, (viewport.x + viewport.width) * size.x);
    const float top = std::fmin(size.y, (viewport.y + viewport.height) * size.y);
    // A viewport wholly off the target would give right less than left; the lower bound of zero
    // turns that into an empty rectangle with no negative size.
    return Rectf(left, bottom, std::fmax(0.0f, right - left), std::fmax(0.0f, top - bottom));
}

RectInt Camera::GetRoundedPixelRect(bool applyDynamicScale) const { return RectRoundToInt(GetPixelRect(applyDynamicScale)); }

// The inverse of GetPixelRect, without the cutting. On an 800 by 600 target, a rectangle at (100,
// 150) of 400 by 300 is stored as (0.125, 0.25, 0.5, 0.5). An empty target stores an empty
// viewport, which avoids the division and makes IsValidToRender return false.
void Camera::SetPixelRect(const Rectf& rect)
{
    const Vector2f size = GetRenderTargetSize(GetStereoEnabled(), UsesDynamicResolution());
    if (size.x > 0.0f && size.y > 0.0f)
        m_NormalizedViewPortRect = Rectf(rect.x / size.x, rect.y / size.y, rect.width / size.x, rect.height / size.y);
    else
        m_NormalizedViewPortRect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    if (m_ImplicitAspect)
        ResetAspect();
}

Rectf Camera::GetCameraOrScreenRect(const Camera* camera)
{
    if (camera != nullptr)
        return camera->GetPixelRect();
    const ScreenManager* screen = ScreenManagerInstance();
    if (screen == nullptr)
        return Rectf();
    return Rectf(0.0f, 0.0f, static_cast<float>(screen->GetWidth()), static_cast<float>(screen->GetHeight()));
}

// The answer follows what is being drawn into. The current target texture needs both its own flag
// and device support, an explicit surface answers by its flag alone, and the camera's own setting
// counts only when neither is set.
bool Camera::UsesDynamicResolution() const
{
    const bool deviceSupport = GraphicsCapabilitiesInstance().hasDynamicResolution;
    if (m_CurrentTargetTexture != nullptr)
        return m_CurrentTargetTexture->GetDesc().HasFlag(kRTFlagDynamicScale) && deviceSupport;
    // The depth buffer is asked only when there is no first colour buffer, which covers depth-only
    // targets.
    if (const RenderSurfaceBase* surface = m_TargetColorBuffers[0] != nullptr ? m_TargetColorBuffers[0] : m_TargetDepthBuffer)
        return (surface->flags & kSurfaceDynamicallyScaled) != 0;
    return m_AllowDynamicResolution && deviceSupport;
}

bool Camera::GetStereoEnabled() const
{
    const bool deviceStereo = XRDeviceActive() && m_TargetEye != 0;
    const ScreenManager* screen = ScreenManagerInstance();
    const bool screenStereo = screen != nullptr && screen->IsStereoscopic();
    if (!deviceStereo && !screenStereo)
        return false;
    // With a target texture that resolves, available stereo is not enough: the camera counts as
    // stereo only while it is marked as rendering in stereo. An ID that no longer resolves is
    // treated as drawing to the screen.
    if (m_TargetTexture != 0 && GetTargetTexture() != nullptr)
        return m_IsRenderingStereo;
    return true;
}

// Rejects settings that would give an empty picture or a degenerate projection. A viewport at x
// -0.5 with width 0.5 ends exactly at the left edge and fails; with width 0.6 a strip stays
// visible and it passes.
bool Camera::IsValidToRender() const
{
    const Rectf& viewport = m_NormalizedViewPortRect;
    if (viewport.width <= 1e-5f || viewport.height <= 1e-5f)
        return false;
    if (viewport.x >= 1.0f || viewport.x + viewport.width <= 0.0f)
        return false;
    if (viewport.y >= 1.0f || viewport.y + viewport.height <= 0.0f)
        return false;
    if (m_NearClip >= m_FarClip)
        return false;
    // Only perspective needs a near plane in front of the eye. Size and field of view are tested
    // by magnitude, so negative values pass and only those close to zero fail.
    if (!m_Orthographic)
        return m_NearClip > 0.0f && std::fabs(m_FieldOfView) >= 1e-6f;
    return std::fabs(m_OrthographicSize) >= 1e-6f;
}

// ---- Render-event callbacks.

void Camera::AddRenderEventCallback(CameraRenderEventFunction function, void* userData, int32_t event)
{
    const RenderEventCallback entry{function, userData, event};
    // Adding the same entry twice has no effect, so a callback runs once per event and a single
    // removal is enough.
    for (const RenderEventCallback& existing : m_RenderEventCallbacks)
    {
        if (existing == entry)
            return;
    }
    m_RenderEventCallbacks.push_back(entry);
}

void Camera::RemoveRenderEventCallback(CameraRenderEventFunction function, void* userData, int32_t event)
{
    const RenderEventCallback entry{function, userData, event};
    for (size_t i = 0; i < m_RenderEventCallbacks.size(); ++i)
    {
        if (m_RenderEventCallbacks[i] == entry)
        {
            // Erasing in place keeps the remaining callbacks in the order they were added, which
            // is the order they run in.
            m_RenderEventCallbacks.erase(m_RenderEventCallbacks.begin() + static_cast<long>(i));
            return;
        }
    }
}

void Camera::InvokeRenderEventCallbacks(int32_t event)
{
    for (size_t i = 0; i < m_RenderEventCallbacks.size(); ++i)
    {
        // The entry is copied before the call because a callback may add to or remove from the
        // array and move its storage, which would leave a reference dangling. The size is read
        // again on every turn, so a callback appended for the same event during the loop runs in
        // this pass too.
        const RenderEventCallback entry = m_RenderEventCallbacks[i];
        if (entry.event == event && !entry.stage)
            entry.function(*this, entry.userData);
    }
}

void Camera::AddRenderStageCallback(CameraRenderEventFunction function, void* userData, int32_t stage)
{
    // The fourth value marks this as a stage entry; the two invoke methods filter on it, so an
    // event and a stage with the same number do not trigger each other.
    const RenderEventCallback entry{function, userData, stage, true};
    for (const RenderEventCallback& existing : m_RenderEventCallbacks)
        if (existing == entry)
            return;
    m_RenderEventCallbacks.push_back(entry);
}

void Camera::RemoveRenderStageCallback(CameraRenderEventFunction function, void* userData, int32_t stage)
{
    const RenderEventCallback entry{function, userData, stage, true};
    for (size_t i = 0; i < m_RenderEventCallbacks.size(); ++i)
        if (m_RenderEventCallbacks[i] == entry)
        {
            m_RenderEventCallbacks.erase(m_RenderEventCallbacks.begin() + static_cast<long>(i));
            return;
        }
}

void Camera::InvokeRenderStageCallbacks(int32_t stage)
{
    // By index: a callback may add or remove callbacks.
    for (size_t i = 0; i < m_RenderEventCallbacks.size(); ++i)
    {
        const RenderEventCallback entry = m_RenderEventCallbacks[i];
        if (entry.stage && entry.event == stage)
            entry.function(*this, entry.userData);
    }
}

// Copies settings, matrices and cached state from the other camera. Command buffers, image
// filters, callbacks and the shadow-map cache are not copied: this camera keeps its own.
void Camera::CopyFrom(const Camera& other)
{
    GameObject* gameObject = GetGameObjectPtr();
    const GameObject* otherObject = other.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    const Transform* otherTransform = otherObject != nullptr ? otherObject->QueryTransform() : nullptr;
    // Placement and layer are copied only if both cameras have a transform; the camera settings
    // below are copied in any case.
    if (transform != nullptr && otherTransform != nullptr)
    {
        transform->SetLocalScale(otherTransform->GetLocalScale());
        transform->SetPosition(otherTransform->GetPosition());
        // Normalised so that rounding drift in the source rotation is not carried over.
        transform->SetRotation(Normalize(otherTransform->GetRotation()));
        gameObject->SetLayer(static_cast<int>(otherObject->GetLayer()));
    }
    m_ClearFlags = other.m_ClearFlags;
    m_BackGroundColor = other.m_BackGroundColor;
    m_NormalizedViewPortRect = other.m_NormalizedViewPortRect;
    m_NearClip = other.m_NearClip;
    m_FarClip = other.m_FarClip;
    m_FieldOfView = other.m_FieldOfView;
    m_Orthographic = other.m_Orthographic;
    m_OrthographicSize = other.m_OrthographicSize;
    m_Depth = other.m_Depth;
    m_CullingMask = other.m_CullingMask;
    m_RenderingPath = other.m_RenderingPath;
    m_TargetTexture = other.m_TargetTexture;
    m_TargetDisplay = other.m_TargetDisplay;
    m_TargetEye = other.m_TargetEye;
    m_HDR = other.m_HDR;
    m_AllowMSAA = other.m_AllowMSAA;
    m_AllowDynamicResolution = other.m_AllowDynamicResolution;
    m_ForceIntoRT = other.m_ForceIntoRT;
    m_OcclusionCulling = other.m_OcclusionCulling;
    m_StereoConvergence = other.m_StereoConvergence;
    m_StereoSeparation = other.m_StereoSeparation;

    // The matrices go together with the dirty and implicit flags copied further down. Copying one
    // without the other would pair a cached matrix with a flag describing a different one.
    m_WorldToCameraMatrix = other.m_WorldToCameraMatrix;
    m_ProjectionMatrix = other.m_ProjectionMatrix;
    m_WorldToClipMatrix = other.m_WorldToClipMatrix;
    m_NonObliqueProjection = other.m_NonObliqueProjection;
    m_CullingMatrix = other.m_CullingMatrix;
    for (int eye = 0; eye < kStereoscopicEyeCount; ++eye)
    {
        m_StereoViewMatrices[eye] = other.m_StereoViewMatrices[eye];
        m_StereoProjectionMatrices[eye] = other.m_StereoProjectionMatrices[eye];
        m_StereoWorldToClipMatrices[eye] = other.m_StereoWorldToClipMatrices[eye];
    }
    m_SavedFieldOfView = other.m_SavedFieldOfView;
    m_TargetColorBufferCount = other.m_TargetColorBufferCount;
    for (int i = 0; i < kMaxCameraColorTargets; ++i)
    {
        // Only the pointers are copied, so both cameras then refer to the same surfaces.
        m_TargetColorBuffers[i] = other.m_TargetColorBuffers[i];
        m_TargetColorTextures[i] = other.m_TargetColorTextures[i];
    }
    m_TargetDepthBuffer = other.m_TargetDepthBuffer;
    m_ReplacementShader = other.m_ReplacementShader;
    m_ReplacementTag = other.m_ReplacementTag;
    m_EventMask = other.m_EventMask;
    m_Velocity = other.m_Velocity;
    m_LastPosition = other.m_LastPosition;
    for (int i = 0; i < kCameraLayerCount; ++i)
        m_LayerCullDistances[i] = other.m_LayerCullDistances[i];
    m_LayerCullSpherical = other.m_LayerCullSpherical;
    m_Aspect = other.m_Aspect;
    m_OpaqueSortMode = other.m_OpaqueSortMode;
    m_TransparencySortMode = other.m_TransparencySortMode;
    m_TransparencySortAxis = other.m_TransparencySortAxis;
    m_TransparencySortFromSettings = other.m_TransparencySortFromSettings;
    m_DepthTextureMode = other.m_DepthTextureMode;
    m_ProjectionDirty = other.m_ProjectionDirty;
    m_NonObliqueProjectionDirty = other.m_NonObliqueProjectionDirty;
    m_ImplicitWorldToCameraMatrix = other.m_ImplicitWorldToCameraMatrix;
    m_ImplicitProjectionMatrix = other.m_ImplicitProjectionMatrix;
    m_ImplicitNonObliqueProjection = other.m_ImplicitNonObliqueProjection;
    m_ImplicitCullingMatrix = other.m_ImplicitCullingMatrix;
    m_ImplicitAspect = other.m_ImplicitAspect;
    m_StereoViewMatricesMode = other.m_StereoViewMatricesMode;
    m_ImplicitStereoProjection = other.m_ImplicitStereoProjection;
    m_ClearStencilAfterLightingPass = other.m_ClearStencilAfterLightingPass;
    m_CameraType = other.m_CameraType;
    m_Scene = other.m_Scene;
}

// ---- The saved form.

template<class TransferFunction>
void Camera::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_ClearFlags, "m_ClearFlags");
    transfer.Transfer(m_BackGroundColor, "m_BackGroundColor");
    transfer.Transfer(m_NormalizedViewPortRect, "m_NormalizedViewPortRect");
    transfer.Transfer(m_NearClip, "near clip plane");
    transfer.Transfer(m_FarClip, "far clip plane");
    transfer.Transfer(m_FieldOfView, "field of view");
    transfer.Transfer(m_Orthographic, "orthographic");
    // Pads after the single-byte bool so that the float that follows starts on an aligned
    // position; leaving it out would shift the rest of the layout.
    transfer.Align();
    transfer.Transfer(m_OrthographicSize, "orthographic size");
    transfer.Transfer(m_Depth, "m_Depth");
    // The mask is wrapped to give it its saved type and then copied back. On writing, the copy
    // back changes nothing; on reading, it is what delivers the loaded value.
    CameraLayerBits cullingMask{m_CullingMask};
    transfer.Transfer(cullingMask, "m_CullingMask");
    m_CullingMask = cullingMask.m_Bits;
    transfer.Transfer(m_RenderingPath, "m_RenderingPath", kMetaFlagNotAnimatable);
    CameraTargetTextureReference targetTexture{m_TargetTexture};
    transfer.Transfer(targetTexture, "m_TargetTexture");
    transfer.Transfer(m_TargetDisplay, "m_TargetDisplay", kMetaFlagNotAnimatable);
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Read by name with conversion into an int first.
        int32_t targetEye = m_TargetEye;
        // The local starts from the current value, so a transfer that leaves it untouched leaves
        // the member as it was.
        transfer.Transfer(targetEye, "m_TargetEye");
        m_TargetEye = targetEye;
    }
    else
        transfer.Transfer(m_TargetEye, "m_TargetEye");
    transfer.Transfer(m_HDR, "m_HDR");
    transfer.Transfer(m_AllowMSAA, "m_AllowMSAA");
    transfer.Transfer(m_AllowDynamicResolution, "m_AllowDynamicResolution", kMetaFlagNotAnimatable);
    transfer.Transfer(m_ForceIntoRT, "m_ForceIntoRT");
    transfer.Transfer(m_OcclusionCulling, "m_OcclusionCulling");
    // Closes the run of bools above in the same way before the stereo floats.
    transfer.Align();
    transfer.Transfer(m_StereoConvergence, "m_StereoConvergence");
    transfer.Transfer(m_StereoSeparation, "m_StereoSeparation");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Camera);

namespace
{
// Handed to RegisterClass below as the class's initialisation hook, so the renames are registered
// under the same name as the class.
void InitializeCameraClass() { RegisterBuiltinFieldRenames("Camera"); }
} // namespace

void RegisterClass_Camera()
{
    RegisterClass<Camera>(
        {.className = "Camera", .classID = 20, .base = &Behaviour::s_TypeRecord, .initializeClass = &InitializeCameraClass});
}
MORIX_REGISTER_CORE_CLASS(Camera);
} // namespace morix
