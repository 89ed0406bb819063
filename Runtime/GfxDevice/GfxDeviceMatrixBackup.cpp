#include "Runtime/GfxDevice/GfxDeviceMatrixBackup.h"

#include "Runtime/GfxDevice/GfxDevice.h"

namespace morix
{
void GfxDeviceMatrixBackup::Save(GfxDevice& device)
{
    m_World = device.GetWorldMatrix();
    m_View = device.GetViewMatrix();
    m_Projection = device.GetProjectionMatrix();
}

void GfxDeviceMatrixBackup::Restore(GfxDevice& device) const
{
    // The projection first: setting the view forms the view-projection from it and resets the
    // world matrix, which comes last.
    device.SetProjectionMatrix(m_Projection);
    device.SetViewMatrix(m_View);
    device.SetWorldMatrix(m_World);
}

void LoadUnitOrthoProjection(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}
} // namespace morix
