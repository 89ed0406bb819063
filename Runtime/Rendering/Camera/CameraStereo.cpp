// Stereo cameras: per-eye matrices that follow the XR device unless a script set them, and the
// render of both eyes with one cull shared when the eyes are close enough.
#include "Runtime/Rendering/Camera/Camera.h"

#include <cmath>
#include <cstdint>

#include "Runtime/GfxDevice/Plugins/RenderingExtensionPlugins.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/BuiltinLoop/ForwardShadowLights.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"

namespace morix
{
namespace
{
// How far a script's eye may sit from the device's centre eye and still share its cull.
constexpr float kSingleCullTolerance = 0.001f;

// Compares an eye's view matrix with the centre eye's: the upper 3x3 part must agree element by
// element, while the translation may differ by about half the eye separation.
bool EyeWithinSingleCullTolerance(const Matrix4x4f& eye, const Matrix4x4f& centre, const Vector3f& lossyScale, float separation)
{
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            if (!(std::fabs(eye.Get(row, column) - centre.Get(row, column)) < kSingleCullTolerance))
                return false;
    const Vector3f offset(eye.Get(0, 3) - centre.Get(0, 3), eye.Get(1, 3) - centre.Get(1, 3), eye.Get(2, 3) - centre.Get(2, 3));
    // The offset is divided by the camera's scale per axis, so the limit holds in unscaled units:
    // at scale 2, an offset of 0.064 counts as 0.032. A zero scale component gives infinity or
    // NaN, and the test below then fails.
    const Vector3f scaled(offset.x / lossyScale.x, offset.y / lossyScale.y, offset.z / lossyScale.z);
    // With a separation of 0.064 the limit is 0.033, so an eye 0.032 from the centre passes and
    // one 0.034 away does not.
    return Magnitude(scaled) <= separation * 0.5f + kSingleCullTolerance;
}
} // namespace

float Camera::GetStereoSeparation() const
{
    // Eyes a script placed are as far apart as it put them; the device is only asked while the
    // view matrices follow it.
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    float separation = 0.0f;
    // The device's value counts only when the call reports success; otherwise the camera's own
    // separation is returned.
    if (m_StereoViewMatricesMode == kStereoViewFromDevice && device != nullptr && device->GetEyeSeparation != nullptr &&
        device->GetEyeSeparation(separation))
        return separation;
    return m_StereoSeparation;
}

Rectf Camera::GetViewportRectForTarget(const RenderTexture* texture, bool forStereo) const
{
    // The back buffer, a non-stereo render and a real eye texture all keep the camera's own rect.
    // Other textures in a stereo render take the device's eye viewport.
    if (texture == nullptr || !forStereo || texture->GetDesc().HasFlag(kRTFlagEyeTexture))
        return m_NormalizedViewPortRect;
    const VRDeviceModuleInterface* device = GetVRDeviceInterface();
    if (device == nullptr || device->GetEyeViewport == nullptr)
        return m_NormalizedViewPortRect;
    return device->GetEyeViewport();
}

const Matrix4x4f& Camera::GetStereoViewMatrix(StereoscopicEye eye)
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    // While the mode is from-device, each call refreshes the stored matrix. In the script and
    // shared-cull modes, or with stereo off, the last stored one is returned. The reference points
    // at the member, so a later call for the same eye can change what it shows.
    if (m_StereoViewMatricesMode == kStereoViewFromDevice && device != nullptr && device->GetEyeViewMatrix != nullptr && GetStereoEnabled())
        device->GetEyeViewMatrix(*this, eye, m_StereoViewMatrices[eye]);
    return m_StereoViewMatrices[eye];
}

void Camera::SetStereoViewMatrix(StereoscopicEye eye, const Matrix4x4f& matrix)
{
    m_StereoViewMatrices[eye] = matrix;
    // One mode covers both eyes: setting the left matrix alone also stops the right eye following
    // the device, and it keeps its last stored matrix.
    m_StereoViewMatricesMode = kStereoViewFromScript;
}

void Camera::ResetStereoViewMatrices() { m_StereoViewMatricesMode = kStereoViewFromDevice; }

const Matrix4x4f& Camera::GetStereoProjectionMatrix(StereoscopicEye eye)
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    if (m_ImplicitStereoProjection && device != nullptr && device->GetEyeProjectionMatrix != nullptr && GetStereoEnabled())
        device->GetEyeProjectionMatrix(*this, eye, m_StereoProjectionMatrices[eye]);
    return m_StereoProjectionMatrices[eye];
}

void Camera::SetStereoProjectionMatrix(StereoscopicEye eye, const Matrix4x4f& matrix)
{
    m_StereoProjectionMatrices[eye] = matrix;
    // Like the view mode, this flag is shared by both eyes, so the other eye's projection stops
    // being refreshed too.
    m_ImplicitStereoProjection = false;
}

void Camera::ResetStereoProjectionMatrices() { m_ImplicitStereoProjection = true; }

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(StereoscopicEye eye)
{
    const Matrix4x4f& view = GetStereoViewMatrix(eye);
    // Projection times view. The view reference stays valid across the projection call, which
    // writes to a different array.
    MultiplyMatrices4x4(GetStereoProjectionMatrix(eye), view, m_StereoWorldToClipMatrices[eye]);
    return m_StereoWorldToClipMatrices[eye];
}

const Matrix4x4f& Camera::GetStereoNonJitteredProjectionMatrix(StereoscopicEye eye)
{
    return m_StereoExplicitNonJitteredProjection[eye] ? m_StereoNonJitteredProjection[eye] : GetStereoProjectionMatrix(eye);
}

// Takes a snapshot of the device's projection for one eye. From then on
// GetStereoNonJitteredProjectionMatrix returns it instead of the current projection, and
// UseSingleCull counts the eye as having an explicit one. Without a usable device or stereo,
// nothing changes.
void Camera::CopyStereoDeviceProjectionMatrixToNonJittered(StereoscopicEye eye)
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    if (device == nullptr || device->GetEyeProjectionMatrix == nullptr || !GetStereoEnabled())
        return;
    device->GetEyeProjectionMatrix(*this, eye, m_StereoNonJitteredProjection[eye]);
    m_StereoExplicitNonJitteredProjection[eye] = true;
}

Matrix4x4f Camera::GetStereoProjectionWithDepthRange(StereoscopicEye eye, float nearPlane)
{
    // Works on a copy, so the stored eye projection keeps its own depth range.
    Matrix4x4f projection = GetStereoProjectionMatrix(eye);
    projection.AdjustDepthRange(nearPlane, m_FarClip);
    return projection;
}

bool Camera::UsesSinglePassStereo()
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    return device != nullptr && device->GetSinglePassStereo != nullptr && GetStereoEnabled() && device->GetSinglePassStereo(*this);
}

bool Camera::UseSingleCull()
{
    if (!GetStereoEnabled())
        return false;
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    // 3 is both eye bits, 1 for left and 2 for right. A camera targeting one eye still qualifies
    // when the device draws it in a single pass.
    const bool bothEyes = m_TargetEye == 3 || (device != nullptr && device->GetSinglePassStereo != nullptr && device->GetSinglePassStereo(*this));
    // Script-set projections still qualify when both eyes carry an explicit non-jittered
    // projection; one eye is not enough.
    const bool projectionsShared = m_ImplicitStereoProjection ||
                                   (m_StereoExplicitNonJitteredProjection[kStereoscopicEyeLeft] && m_StereoExplicitNonJitteredProjection[kStereoscopicEyeRight]);
    // Only the from-script mode blocks sharing. The shared-cull mode, which RenderStereo sets for
    // script eyes close to the device's centre, passes.
    return bothEyes && m_StereoViewMatricesMode != kStereoViewFromScript && projectionsShared;
}

bool Camera::AreStereoViewMatricesWithinSingleCullTolerance()
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    if (device == nullptr || device->GetEyeViewMatrix == nullptr)
        return false;
    float separation = m_StereoSeparation;
    if (device->GetEyeSeparation != nullptr)
        device->GetEyeSeparation(separation);
    Matrix4x4f centre;
    device->GetEyeViewMatrix(*this, kStereoscopicEyeCentre, centre);
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    // A camera without a transform is treated as unscaled.
    const Vector3f lossyScale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    // Reads the stored matrices directly rather than through GetStereoViewMatrix, so the device
    // does not refresh them first.
    return EyeWithinSingleCullTolerance(m_StereoViewMatrices[kStereoscopicEyeLeft], centre, lossyScale, separation) &&
           EyeWithinSingleCullTolerance(m_StereoViewMatrices[kStereoscopicEyeRight], centre, lossyScale, separation);
}

// Culls for the eyes first, once or per eye, then renders each eye through the callback and
// finally restores the camera's mono state. Does nothing without a callback or an active device.
void Camera::RenderStereo(CameraRenderFlags renderFlags, CameraCullFlags extraCullFlags, CameraRenderCallback* callback)
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    if (callback == nullptr || device == nullptr)
        return;
    m_IsRenderingStereo = true;

    // The eyes are rendered by overwriting the camera's ordinary matrices, so these are saved
    // together with the flags that tell whether they are implicit.
    const Matrix4x4f savedWorldToCamera = m_WorldToCameraMatrix;
    const Matrix4x4f savedProjection = m_ProjectionMatrix;
    const Matrix4x4f savedNonOblique = m_NonObliqueProjection;
    const bool savedImplicitWorldToCamera = m_ImplicitWorldToCameraMatrix;
    const bool savedImplicitProjection = m_ImplicitProjectionMatrix;
    const bool savedImplicitNonOblique = m_ImplicitNonObliqueProjection;
    const Rectf savedViewport = m_NormalizedViewPortRect;

    // Must come before UseSingleCull, which refuses the from-script mode. The eyes still use the
    // script's matrices afterwards, since only the from-device mode asks the device.
    if (m_StereoViewMatricesMode != kStereoViewFromDevice && AreStereoViewMatricesWithinSingleCullTolerance())
        m_StereoViewMatricesMode = kStereoViewSharedCull;

    // Mask 3 runs left to right, 1 only left, 2 only right. An empty mask falls through to the
    // right eye.
    const int32_t firstEye = (m_TargetEye & 1) != 0 ? kStereoscopicEyeLeft : kStereoscopicEyeRight;
    const int32_t lastEye = (m_TargetEye & 2) != 0 ? kStereoscopicEyeRight : firstEye;

    if (device->GetEyeAspect != nullptr)
    {
        // The first eye's aspect serves both eyes and stays explicit until ResetAspect at the end.
        m_Aspect = device->GetEyeAspect(m_NormalizedViewPortRect, static_cast<StereoscopicEye>(firstEye));
        m_ImplicitAspect = false;
        MarkProjectionDirty();
    }

    const bool single = UseSingleCull();
    if (device->BeginCamera != nullptr)
        device->BeginCamera(*this, single);
    // Indexed by eye when culling separately; a shared cull fills only slot 0, which both eyes
    // then read.
    CullResults results[kStereoscopicEyeCount];
    if (single)
    {
        Matrix4x4f view = Matrix4x4f::identity, projection = Matrix4x4f::identity;
        if (device->GetCullingMatrices != nullptr)
            device->GetCullingMatrices(*this, view, projection);
        // One view and projection from the device stand in for both eyes during the shared cull.
        SetWorldToCameraMatrix(view);
        SetProjectionMatrix(projection);
        Cull(results[0], extraCullFlags | kCullFlagStereo);
    }
    else
    {
        m_IsRenderingStereo = false;
        for (int32_t eye = firstEye; eye <= lastEye; ++eye)
        {
            const auto stereoEye = static_cast<StereoscopicEye>(eye);
            SetWorldToCameraMatrix(GetStereoViewMatrix(stereoEye));
            SetProjectionMatrix(GetStereoProjectionMatrix(stereoEye));
            Cull(results[eye], extraCullFlags);
        }
    }
    UpdateVelocity();

    for (int32_t eye = firstEye; eye <= lastEye; ++eye)
    {
        const auto stereoEye = static_cast<StereoscopicEye>(eye);
        // The eye index itself is carried in the pointer; it is not an address to dereference.
        void* eyeData = reinterpret_cast<void*>(static_cast<intptr_t>(eye));
        SendRenderingExtEvent(kRenderingExtEventBeforeEye, eyeData);
        if (device->BeginEye != nullptr)
            device->BeginEye(*this, stereoEye);
        SendRenderingExtEvent(kRenderingExtEventEyeBegun, eyeData);
        if (m_StereoExplicitNonJitteredProjection[eye])
            SetNonJitteredProjectionMatrix(m_StereoNonJitteredProjection[eye]);
        // Set again for each eye because culling leaves other matrices behind: the shared culling
        // pair, or the last culled eye's, so the left eye would otherwise draw with the right
        // eye's.
        SetWorldToCameraMatrix(GetStereoViewMatrix(stereoEye));
        SetProjectionMatrix(GetStereoProjectionMatrix(stereoEye));
        const bool rendered = callback->RenderCamera(*this, single ? results[0] : results[eye], renderFlags);
        // The device is told whether the callback rendered, and a false result does not stop the
        // next eye.
        if (device->EndEye != nullptr)
            device->EndEye(*this, stereoEye, rendered);
        // Gives the next eye the camera's own rect again, whatever BeginEye or the callback did to
        // it.
        SetNormalizedViewportRect(savedViewport);
    }

    m_IsRenderingStereo = false;
    // The scene cache and the shadow maps are cleared once, after the last eye, not between eyes.
    if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
        cache->Truncate(GetInstanceID(), 0);
    ResetTargetBuffers();
    SetCurrentTargetTexture(GetTargetTexture());
    ActivateTargets();
    m_ShadowMapCache->Clear(nullptr);
    SetNormalizedViewportRect(savedViewport);
    // Written straight to the members so that each matrix returns with its saved implicit flag;
    // the projection must then be marked dirty by hand.
    m_WorldToCameraMatrix = savedWorldToCamera;
    m_ProjectionMatrix = savedProjection;
    m_NonObliqueProjection = savedNonOblique;
    m_ImplicitWorldToCameraMatrix = savedImplicitWorldToCamera;
    m_ImplicitProjectionMatrix = savedImplicitProjection;
    m_ImplicitNonObliqueProjection = savedImplicitNonOblique;
    MarkProjectionDirty();
    ResetAspect();
}
} // namespace morix
