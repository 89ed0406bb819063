// The camera's matrices: each one implicit (derived on request from the camera's fields and
// transform) or explicit (set by a script and kept until reset).
#include "Runtime/Rendering/Camera/Camera.h"

#include <cmath>
#include <cstring>

#include "Foundation/Math/CameraProjection.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"

namespace morix
{
namespace
{
// The device's form of a projection: its clip-space conventions and its flag for flipped render
// targets. Without a device the engine's own (OpenGL) form is used as it is.
Matrix4x4f DeviceProjection(const Matrix4x4f& projection)
{
    Matrix4x4f converted = projection;
    if (GfxDevice* device = CurrentOrMainGfxDevice())
    {
        // The back end's conventions, also when the current device is a client in front of it
        // (as the device's own projection is made); the flip is the current device's.
        GfxDevice* backend = BackendGfxDevice();
        (backend != nullptr ? backend : device)
            ->CalculateDeviceProjectionMatrix(converted, GraphicsCapabilitiesInstance().usesOpenGLTextureCoords, device->GetInvertProjectionMatrix());
    }
    return converted;
}

bool HasNoObliqueTerms(const Matrix4x4f& m) { return m.Get(2, 0) == 0.0f && m.Get(2, 1) == 0.0f; }
} // namespace

void Camera::ComputeWorldToCameraMatrix(Matrix4x4f& out) const
{
    // View space looks down -Z: Scale(1, 1, -1) times the world-to-local matrix, which is
    // that matrix with its third row negated.
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform = gameObject != nullptr ? gameObject->QueryTransform() : nullptr;
    if (transform == nullptr)
    {
        out = Matrix4x4f::identity;
        out.Get(2, 2) = -1.0f;
        return;
    }
    // The matrix depends on the world position and rotation alone (the transform's
    // world-to-local matrix without scale): the same bits give the same matrix.
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    PoseView& view = m_PoseView;
    if (!view.known || std::memcmp(&view.position, &position, sizeof(position)) != 0 ||
        std::memcmp(&view.rotation, &rotation, sizeof(rotation)) != 0)
    {
        view.worldToCamera.SetTRInverse(position, rotation);
        for (int column = 0; column < 4; ++column)
            view.worldToCamera.Get(2, column) = -view.worldToCamera.Get(2, column);
        view.position = position;
        view.rotation = rotation;
        view.known = true;
    }
    out = view.worldToCamera;
}

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_ImplicitWorldToCameraMatrix)
        ComputeWorldToCameraMatrix(m_WorldToCameraMatrix);
    return m_WorldToCameraMatrix;
}

void Camera::GetCameraToWorldMatrix(Matrix4x4f& out) { InvertWorldToCamera(out); }

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_WorldToCameraMatrix = matrix;
    m_ImplicitWorldToCameraMatrix = false;
}

void Camera::ResetWorldToCameraMatrix() { m_ImplicitWorldToCameraMatrix = true; }

void Camera::CalculateImplicitProjection(Matrix4x4f& out)
{
    if (m_Orthographic)
        out.SetOrtho(-m_Aspect * m_OrthographicSize, m_Aspect * m_OrthographicSize, -m_OrthographicSize, m_OrthographicSize, m_NearClip,
                     m_FarClip);
    else
        out.SetPerspective(GetFieldOfView(), m_Aspect, m_NearClip, m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_ImplicitProjectionMatrix && m_ProjectionDirty)
    {
        CalculateImplicitProjection(m_ProjectionMatrix);
        m_ProjectionDirty = false;
    }
    return m_ProjectionMatrix;
}

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ProjectionMatrix = matrix;
    m_ImplicitProjectionMatrix = false;
    if (HasNoObliqueTerms(matrix))
    {
        m_NonObliqueProjection = matrix;
        m_ImplicitNonObliqueProjection = false;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_ImplicitProjectionMatrix = true;
    m_ImplicitNonObliqueProjection = true;
    MarkProjectionDirty();
}

void Camera::CalculateProjection(Matrix4x4f& out, float nearPlane, float farPlane, float fieldOfView, float aspect) const
{
    if (m_Orthographic)
        out.SetOrtho(-m_Aspect * m_OrthographicSize, m_Aspect * m_OrthographicSize, -m_OrthographicSize, m_OrthographicSize, nearPlane,
                     farPlane);
    else
        out.SetPerspective(fieldOfView, aspect, nearPlane, farPlane);
}

void Camera::GetNonObliqueProjectionMatrix(Matrix4x4f& out, float nearPlane)
{
    if (m_ImplicitNonObliqueProjection && m_NonObliqueProjectionDirty)
    {
        CalculateImplicitProjection(m_NonObliqueProjection);
        m_NonObliqueProjectionDirty = false;
    }
    out = m_NonObliqueProjection;
    out.AdjustDepthRange(nearPlane, m_FarClip);
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    MultiplyMatrices4x4(GetProjectionMatrix(), worldToCamera, m_WorldToClipMatrix);
    return m_WorldToClipMatrix;
}

void Camera::GetClipToWorldMatrix(Matrix4x4f& out)
{
    Matrix4x4f worldToClip;
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    MultiplyMatrices4x4(GetProjectionMatrix(), worldToCamera, worldToClip);
    worldToClip.InvertFull(out);
}

const Matrix4x4f& Camera::GetCullingMatrix()
{
    if (m_ImplicitCullingMatrix)
        m_CullingMatrix = GetWorldToClipMatrix();
    return m_CullingMatrix;
}

void Camera::SetCullingMatrix(const Matrix4x4f& matrix)
{
    m_CullingMatrix = matrix;
    m_ImplicitCullingMatrix = false;
}

void Camera::ResetCullingMatrix() { m_ImplicitCullingMatrix = true; }

const Matrix4x4f& Camera::GetNonJitteredProjectionMatrix()
{
    return m_UseExplicitNonJitteredProjection ? m_NonJitteredProjection : GetProjectionMatrix();
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_NonJitteredProjection = matrix;
    m_UseExplicitNonJitteredProjection = true;
}

float Camera::GetProjectionNear()
{
    if (m_ImplicitProjectionMatrix)
        return m_NearClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    if (m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f || m.Get(1, 2) != 0.0f || m.Get(2, 0) != 0.0f ||
        m.Get(2, 1) != 0.0f)
        return m_NearClip;
    const Vector3f normal(m.Get(2, 0) + m.Get(3, 0), m.Get(2, 1) + m.Get(3, 1), m.Get(2, 2) + m.Get(3, 2));
    return -(m.Get(2, 3) + m.Get(3, 3)) / Magnitude(normal);
}

float Camera::GetProjectionFar()
{
    if (m_ImplicitProjectionMatrix)
        return m_FarClip;
    const Matrix4x4f& m = m_ProjectionMatrix;
    if (m.Get(0, 1) != 0.0f || m.Get(0, 2) != 0.0f || m.Get(1, 0) != 0.0f || m.Get(1, 2) != 0.0f || m.Get(2, 0) != 0.0f ||
        m.Get(2, 1) != 0.0f)
        return m_FarClip;
    const Vector3f normal(m.Get(3, 0) - m.Get(2, 0), m.Get(3, 1) - m.Get(2, 1), m.Get(3, 2) - m.Get(2, 2));
    return (m.Get(3, 3) - m.Get(2, 3)) / Magnitude(normal);
}

void Camera::CalculateFrustumPlanes(Plane planes[6], const Matrix4x4f& cullingMatrix, float& farPlaneBase, bool forceFromTransform,
                                    float farDistance)
{
    ExtractFrustumPlanes(cullingMatrix, planes);
    if (m_ImplicitWorldToCameraMatrix || forceFromTransform)
    {
        // Rebuilt from the position, the near and far planes stay exact for large clip ranges.
        Matrix4x4f worldToCamera;
        ComputeWorldToCameraMatrix(worldToCamera);
        if (m_ImplicitWorldToCameraMatrix)
            m_WorldToCameraMatrix = worldToCamera;
        // The matrix is rigid (a rotation, a mirror and a move), so its inverse is its
        // transpose: the camera-to-world Z axis is the third row and the position is -R^T t.
        const Matrix4x4f& m = worldToCamera;
        const Vector3f forward = NormalizeSafe(Vector3f(m.Get(2, 0), m.Get(2, 1), m.Get(2, 2)));
        const Vector3f position(-(m.Get(0, 0) * m.Get(0, 3) + m.Get(1, 0) * m.Get(1, 3) + m.Get(2, 0) * m.Get(2, 3)),
                                -(m.Get(0, 1) * m.Get(0, 3) + m.Get(1, 1) * m.Get(1, 3) + m.Get(2, 1) * m.Get(2, 3)),
                                -(m.Get(0, 2) * m.Get(0, 3) + m.Get(1, 2) * m.Get(1, 3) + m.Get(2, 2) * m.Get(2, 3)));
        const float along = Dot(forward, position);
        planes[kFrustumPlaneNear] = Plane(-forward, along - m_NearClip);
        planes[kFrustumPlaneFar] = Plane(forward, -along + farDistance);
        farPlaneBase = -along;
    }
    else
        farPlaneBase = planes[kFrustumPlaneFar].distance - farDistance;
}

void Camera::InitMotionMatrices()
{
    Matrix4x4f viewProjection;
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    MultiplyMatrices4x4(DeviceProjection(GetProjectionMatrix()), worldToCamera, viewProjection);
    m_PreviousViewProjection = viewProjection;
    m_CurrentViewProjection = viewProjection;
    if (GetStereoEnabled())
    {
        for (int eye = 0; eye < kStereoscopicEyeCount; ++eye)
        {
            MultiplyMatrices4x4(DeviceProjection(m_StereoProjectionMatrices[eye]), m_StereoViewMatrices[eye], viewProjection);
            m_PreviousStereoViewProjection[eye] = viewProjection;
            m_CurrentStereoViewProjection[eye] = viewProjection;
            m_StereoExplicitNonJitteredProjection[eye] = false;
        }
    }
    m_UseExplicitNonJitteredProjection = false;
}

void Camera::UpdatePreviousViewProjection()
{
    if (GetStereoEnabled())
    {
        for (int eye = 0; eye < kStereoscopicEyeCount; ++eye)
            m_PreviousStereoViewProjection[eye] = m_CurrentStereoViewProjection[eye];
    }
    else
        m_PreviousViewProjection = m_CurrentViewProjection;
}
} // namespace morix
