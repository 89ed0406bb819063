#pragma once
// What must hold after a camera read hostile bytes: the consistency rules bring its planes and
// rendering path into range, its derived state can be asked for, and its written form reads
// back to the same bytes. A failure aborts, so libFuzzer records the input.

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Foundation/Math/Plane.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::fuzz
{
inline void Check(bool condition, const char* what)
{
    if (!condition)
    {
        std::fprintf(stderr, "camera fuzz check failed: %s\n", what);
        std::abort();
    }
}

inline Camera* ProduceCamera()
{
    return static_cast<Camera*>(
        ProduceObject(Camera::GetStaticTypeRecord(), Camera::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

inline void CheckReadCamera(Camera& camera)
{
    camera.CheckConsistency();
    Check(camera.GetSerializedRenderingPath() >= -1 && camera.GetSerializedRenderingPath() <= 3, "rendering path in range");
    // Derived state from any values: rectangles saturate, matrices may hold NaN but never trap.
    (void)camera.GetRoundedPixelRect();
    (void)camera.IsValidToRender();
    Plane planes[6];
    float farPlaneBase = 0.0f;
    camera.CalculateFrustumPlanes(planes, camera.GetCullingMatrix(), farPlaneBase, false, camera.GetFarClipPlane());
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(camera, kTransferOptionNoComponentLinks);
    Camera* copy = ProduceCamera();
    Check(test::ReadObjectBytes(written, *copy, kTransferOptionNoComponentLinks) == written.size(), "written form reads back whole");
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*copy, kTransferOptionNoComponentLinks);
    Check(again.size() == written.size() && std::equal(again.begin(), again.end(), written.begin()), "written form is stable");
    Object::Delete(copy);
}
} // namespace morix::fuzz
