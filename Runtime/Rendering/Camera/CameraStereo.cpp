// Stereo cameras: per-eye matrices that follow the XR device unless a script set them, and the
// render of both eyes with one cull shared when the eyes are close enough.
#include "Runtime/Rendering/Camera/Camera.h"

#include <cmath>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"

namespace morix
{
float Camera::GetStereoSeparation() const
{
    // Eyes a script placed are as far apart as it put them; the device is only asked while the
    // view matrices follow it.
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    float separation = 0.0f;
    if (m_StereoViewMatricesMode == kStereoViewFromDevice && device != nullptr && device->GetEyeSeparation != nullptr &&
        device->GetEyeSeparation(separation))
        return separation;
    return m_StereoSeparation;
}

const Matrix4x4f& Camera::GetStereoViewMatrix(StereoscopicEye eye)
{
    const VRDeviceModuleInterface* device = GetActiveXRDevice();
    if (m_StereoViewMatricesMode == kStereoViewFromDevice && device != nullptr && device->GetEyeViewMatrix != nullptr && GetStereoEnabled())
        device->GetEyeViewMatrix(*this, eye, m_StereoViewMatrices[eye]);
    return m_StereoViewMatrices[eye];
}

void Camera::SetStereoViewMatrix(StereoscopicEye eye, const Matrix4x4f& matrix)
{
    m_StereoViewMatrices[eye] = matrix;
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
    m_ImplicitStereoProjection = false;
}

void Camera::ResetStereoProjectionMatrices() { m_ImplicitStereoProjection = true; }

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(StereoscopicEye eye)
{
    const Matrix4x4f& view = GetStereoViewMatrix(eye);
    MultiplyMatrices4x4(GetStereoProjectionMatrix(eye), view, m_StereoWorldToClipMatrices[eye]);
    return m_StereoWorldToClipMatrices[eye];
}
} // namespace morix
