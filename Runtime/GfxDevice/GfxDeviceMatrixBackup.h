#pragma once
// Saving and restoring a device's world, view and projection matrices around screen-space
// drawing, and the 0..1 orthographic projection such drawing uses.
//
//     GfxDeviceMatrixBackup backup;
//     backup.Save(device);
//     LoadUnitOrthoProjection(device, -1.0f, 100.0f);
//     ... draw in 0..1 coordinates ...
//     backup.Restore(device);
//
// Threads: the thread that drives the device.

#include "Runtime/Foundation/Math/Matrix4x4.h"

namespace morix
{
class GfxDevice;

class GfxDeviceMatrixBackup
{
public:
    void Save(GfxDevice& device);
    void Restore(GfxDevice& device) const;

private:
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// An orthographic projection over 0 to 1 in x and y with the given planes, an identity view and
// world matrix.
void LoadUnitOrthoProjection(GfxDevice& device, float zNear, float zFar);
} // namespace morix
