#pragma once
// CameraView: what the floors below the cameras read of the camera they work for (its
// matrices, placement, clip planes, pixel size and layer distances), filled once by the camera
// (Camera::GetView) and handed down: the shadow culling record, the screen-space shadow mask,
// the sky. Tests and the scriptable pipeline may fill one themselves.
//
// Plain value: any thread.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
struct CameraView
{
    Matrix4x4f cameraToWorld = Matrix4x4f::identity;
    Matrix4x4f worldToClip = Matrix4x4f::identity;
    // The matrix the culling planes were extracted from.
    Matrix4x4f cullingMatrix = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    bool projectionImplicit = true;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    float pixelWidth = 0.0f;
    float pixelHeight = 0.0f;
    float nearClip = 0.3f;
    float farClip = 1000.0f;
    float fieldOfView = 60.0f;
    float aspect = 1.0f;
    float orthographicSize = 5.0f;
    bool orthographic = false;
    // The far plane's distance term less the far distance (Camera::CalculateFrustumPlanes).
    float layerFarPlaneOffset = 0.0f;
    float layerCullDistances[32] = {};
    bool layerCullSpherical = false;
    // Renders both eyes (the view above is the centre one).
    bool stereo = false;
};
} // namespace morix
