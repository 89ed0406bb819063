#pragma once
// Screen-space helpers on a graphics device: loading orthographic projections, setting the
// viewport from a float rectangle, the device's world-space camera clip planes, and saving and
// restoring the device's matrices around an excursion. The matrix math they rest on
// (frustum planes, rectangle rounding, projecting points) is in Foundation/Math/CameraProjection.h.
//
// No state of their own. Threads: the thread that drives the device.

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"

namespace morix
{
class GfxDevice;

// The built-in shader vectors the clip planes go to ("morix_CameraWorldClipPlanes0" to 5).
constexpr int kCameraWorldClipPlanesFirstVector = 88;

// Ortho (0, 1, 0, 1, near, far) and an identity view. Screen-space passes use (-1, 100).
void LoadUnitOrthoProjection(GfxDevice& device, float nearPlane = -1.0f, float farPlane = 100.0f);
// Ortho over the rectangle's pixels, near -1 and far 100; an identity view when setView.
void LoadPixelOrthoProjection(const Rectf& rect, GfxDevice& device, bool setView = true);
// The viewport from the rectangle rounded to pixels.
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);
// The six planes of the device's projection times its view, in left, right, bottom, top,
// near, far order, into the built-in clip-plane vectors.
void UpdateCameraWorldClipPlanes(GfxDevice& device);
// Always false: the image-filter chain's multisampled-surface hint.
inline bool UseMultisampleSurfaceHint() { return false; }

// The device's world, view and projection matrices; Restore sets projection, view, world
// (the view resets the world) and then the clip planes.
class GfxDeviceMatrixBackup
{
public:
    void Save(GfxDevice& device);
    void Restore();

private:
    GfxDevice* m_Device = nullptr;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// The same for view and projection only.
class GfxDeviceViewProjBackup
{
public:
    void Save(GfxDevice& device);
    void Restore();

private:
    GfxDevice* m_Device = nullptr;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};
} // namespace morix
