// Conversions between world, screen and viewport points through a camera, rays through the
// screen and the frustum's corners. Screen and viewport agree over the float pixel rectangle;
// projection and unprojection work over the rounded one, as the rasteriser sees it.
#include "Runtime/Rendering/Camera/Camera.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Ray.h"

namespace morix
{
namespace
{
constexpr float kConversionEpsilon = 1e-7f;
// How far past the near plane a perspective ray's second point is taken.
constexpr float kRayProbeDistance = 1000.0f;
// Normalized depth of the points a frustum corner is read from (inside the frustum for any
// depth range, away from the far plane's precision loss).
constexpr float kCornerClipDepth = 0.95f;
} // namespace

Vector3f Camera::ScreenToViewportPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f((point.x - rect.x) / rect.width, (point.y - rect.y) / rect.height, point.z);
}

Vector3f Camera::ViewportToScreenPoint(const Vector3f& point) const
{
    const Rectf rect = GetPixelRect();
    return Vector3f(point.x * rect.width + rect.x, point.y * rect.height + rect.y, point.z);
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& point, bool* ok)
{
    Matrix4x4f cameraToWorld;
    GetCameraToWorldMatrix(cameraToWorld);
    Vector3f screen;
    const bool projected = CameraProject(point, cameraToWorld, GetWorldToClipMatrix(), GetRoundedPixelRect(), screen);
    if (ok != nullptr)
        *ok = projected;
    return screen;
}

Vector3f Camera::WorldToViewportPoint(const Vector3f& point)
{
    return ScreenToViewportPoint(WorldToScreenPoint(point, nullptr));
}

void Camera::GetUnprojectionMatrices(Matrix4x4f& cameraToWorld, Matrix4x4f& clipToWorld)
{
    // The world-to-camera matrix is derived once; the implicit one is rigid, so its inverse
    // is its affine inverse. The inverses are kept while both matrices stay bit for bit the same.
    const Matrix4x4f& worldToCamera = GetWorldToCameraMatrix();
    const Matrix4x4f& projection = GetProjectionMatrix();
    UnprojectionCache& cache = m_UnprojectionCache;
    const bool affine = m_ImplicitWorldToCameraMatrix;
    if (!cache.valid || cache.affine != affine || std::memcmp(&cache.worldToCamera, &worldToCamera, sizeof(Matrix4x4f)) != 0 ||
        std::memcmp(&cache.projection, &projection, sizeof(Matrix4x4f)) != 0)
    {
        cache.worldToCamera = worldToCamera;
        cache.projection = projection;
        cache.affine = affine;
        if (affine)
            worldToCamera.InvertAffine(cache.cameraToWorld);
        else
            worldToCamera.InvertFull(cache.cameraToWorld);
        Matrix4x4f worldToClip;
        MultiplyMatrices4x4(projection, worldToCamera, worldToClip);
        worldToClip.InvertFull(cache.clipToWorld);
        cache.valid = true;
    }
    cameraToWorld = cache.cameraToWorld;
    clipToWorld = cache.clipToWorld;
}

bool Camera::UnprojectScreenPoint(const Vector3f& point, const RectInt& viewport, Vector3f& out)
{
    Matrix4x4f cameraToWorld, clipToWorld;
    GetUnprojectionMatrices(cameraToWorld, clipToWorld);
    return CameraUnProject(point, cameraToWorld, clipToWorld, viewport, out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& point)
{
    const RectInt viewport = GetRoundedPixelRect();
    Vector3f world;
    if (!UnprojectScreenPoint(point, viewport, world))
    {
        MORIX_LOG_ERROR("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", point.x, point.y, point.z,
                        viewport.x, viewport.y, viewport.width, viewport.height);
        return Vector3f::zero;
    }
    return world;
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& point) { return ScreenToWorldPoint(ViewportToScreenPoint(point)); }

Ray Camera::ScreenPointToRay(const Vector2f& point)
{
    const RectInt viewport = GetRoundedPixelRect(true);
    const auto fallback = [&]() {
        // A camera with no pixels on its target is an ordinary state (a minimised window, a
        // zero viewport) and asks for no message.
        if (viewport.x > 0 || viewport.y > 0 || viewport.width > 0 || viewport.height > 0)
            MORIX_LOG_ERROR("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", point.x, point.y, viewport.x,
                            viewport.y, viewport.width, viewport.height);
        return Ray(GetPosition(), Vector3f(0.0f, 0.0f, 1.0f));
    };
    Matrix4x4f cameraToWorld, clipToWorld;
    GetUnprojectionMatrices(cameraToWorld, clipToWorld);
    Vector3f origin;
    if (!CameraUnProject(Vector3f(point.x, point.y, m_NearClip), cameraToWorld, clipToWorld, viewport, origin))
        return fallback();
    if (m_Orthographic)
        return Ray(origin, -cameraToWorld.GetAxisZ());
    Vector3f far;
    if (!CameraUnProject(Vector3f(point.x, point.y, m_NearClip + kRayProbeDistance), cameraToWorld, clipToWorld, viewport, far))
        return fallback();
    return Ray(origin, Normalize(far - origin));
}

Ray Camera::ViewportPointToRay(const Vector2f& point)
{
    const Vector3f screen = ViewportToScreenPoint(Vector3f(point.x, point.y, 0.0f));
    return ScreenPointToRay(Vector2f(screen.x, screen.y));
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float z, StereoscopicEye eye, Vector3f corners[4])
{
    const Matrix4x4f projection = eye == kStereoscopicEyeCentre ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye);
    Matrix4x4f inverse;
    projection.InvertFull(inverse);
    const Vector2f uv[4] = {
        {viewport.x, viewport.y},
        {viewport.x, viewport.y + viewport.height},
        {viewport.x + viewport.width, viewport.y + viewport.height},
        {viewport.x + viewport.width, viewport.y},
    };
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f c = inverse.MultiplyVector4(Vector4f(2.0f * uv[i].x - 1.0f, 2.0f * uv[i].y - 1.0f, kCornerClipDepth, 1.0f));
        Vector3f corner = Vector3f::zero;
        if (std::fabs(c.w) > kConversionEpsilon)
            corner = Vector3f(c.x, c.y, c.z) / c.w;
        // Scaled along its line through the eye to view-space depth z (view space looks down -Z).
        corners[i] = corner.z != 0.0f ? corner * (z / -corner.z) : corner;
    }
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& point)
{
    Matrix4x4f inverse;
    GetProjectionMatrix().InvertFull(inverse);
    const Vector4f v(2.0f * point.x - 1.0f, 2.0f * point.y - 1.0f, 2.0f * ((point.z - m_NearClip) / m_FarClip) - 1.0f, 1.0f);
    const Vector4f q = inverse.MultiplyVector4(v);
    Vector3f result = Vector3f::zero;
    if (std::fabs(q.w) > kConversionEpsilon)
        result = Vector3f(q.x, q.y, q.z) / q.w;
    result.z = point.z;
    return result;
}

float Camera::GetFrustumWidthAt(float z)
{
    const Rectf rect = GetPixelRect();
    const Vector3f left = ScreenToWorldPoint(Vector3f(rect.x, rect.y, z));
    const Vector3f right = ScreenToWorldPoint(Vector3f(rect.x + rect.width, rect.y, z));
    return Magnitude(right - left);
}

float Camera::GetFrustumWidthAtFar() { return GetFrustumWidthAt(m_FarClip); }

float Camera::GetFrustumWidthAtNear() { return GetFrustumWidthAt(m_NearClip); }
} // namespace morix
