#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"

#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Plane.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

namespace morix
{
void LoadUnitOrthoProjection(GfxDevice& device, float nearPlane, float farPlane)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, nearPlane, farPlane);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void LoadPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool setView)
{
    Matrix4x4f projection;
    projection.SetOrtho(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setView)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect) { device.SetViewport(RectRoundToInt(rect)); }

void UpdateCameraWorldClipPlanes(GfxDevice& device)
{
    // The projection as given, not the device's form: a depth range of 0 .. 1 (reversed or not)
    // or a flipped target would move the near and far planes that the extraction assumes at
    // -w and w, and swap bottom with top. The planes are the camera's, whatever the device.
    // Read in this order on every compiler (argument order is unspecified): projection, view.
    const Matrix4x4f& projection = device.GetProjectionMatrix();
    const Matrix4x4f& view = device.GetViewMatrix();
    Matrix4x4f viewProjection;
    MultiplyMatrices4x4(projection, view, viewProjection);
    Plane planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(viewProjection, planes);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValues();
    for (int i = 0; i < kFrustumPlaneCount; ++i)
    {
        const Plane& plane = planes[i];
        values.GetWritableVector(static_cast<BuiltinShaderVector>(kCameraWorldClipPlanesFirstVector + i)) =
            Vector4f(plane.normal.x, plane.normal.y, plane.normal.z, plane.distance);
    }
}

void GfxDeviceMatrixBackup::Save(GfxDevice& device)
{
    m_Device = &device;
    m_World = device.GetWorldMatrix();
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
}

void GfxDeviceMatrixBackup::Restore()
{
    if (m_Device == nullptr)
        return;
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
    m_Device->SetWorldMatrix(m_World);
    UpdateCameraWorldClipPlanes(*m_Device);
}

void GfxDeviceViewProjBackup::Save(GfxDevice& device)
{
    m_Device = &device;
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
}

void GfxDeviceViewProjBackup::Restore()
{
    if (m_Device == nullptr)
        return;
    m_Device->SetProjectionMatrix(m_Projection);
    m_Device->SetViewMatrix(m_View);
    UpdateCameraWorldClipPlanes(*m_Device);
}
} // namespace morix
