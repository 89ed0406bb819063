// The internal calls of "MorixEngine.GeometryUtility": the six frustum planes of a matrix, the
// test of a box against a set of planes and the bounds of transformed points. Managed arrays
// are read and written in place, never past their length. Any thread attached to the runtime.

#include <algorithm>
#include <cstring>

#include "Foundation/Math/AABB.h"
#include "Foundation/Math/CameraProjection.h"
#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Plane.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Bindings/Graphics/FrameTimingManagerBindings.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"

namespace morix
{
namespace
{
void GeometryUtility_Internal_ExtractPlanes_Injected(MonoArray* planes, const Matrix4x4f* matrix)
{
    if (planes == nullptr || matrix == nullptr)
        return;
    Plane extracted[kFrustumPlaneCount];
    ExtractFrustumPlanes(*matrix, extracted);
    const int32_t count = std::min(ManagedArrayLength(planes), static_cast<int32_t>(kFrustumPlaneCount));
    if (count > 0)
        std::memcpy(ManagedArrayElementAddress(planes, 0, sizeof(Plane)), extracted, sizeof(Plane) * size_t(count));
}

bool GeometryUtility_TestPlanesAABB_Injected(MonoArray* planes, const AABB* bounds)
{
    if (bounds == nullptr)
        return false;
    const int32_t count = ManagedArrayLength(planes);
    const Plane* first = count > 0 ? static_cast<const Plane*>(ManagedArrayElementAddress(planes, 0, sizeof(Plane))) : nullptr;
    return IntersectAABBPlanes(*bounds, first, count);
}

void GeometryUtility_Internal_CalculateBounds_Injected(MonoArray* positions, const Matrix4x4f* matrix, AABB* result)
{
    if (result == nullptr || matrix == nullptr)
        return;
    const int32_t count = ManagedArrayLength(positions);
    const Vector3f* points = count > 0 ? static_cast<const Vector3f*>(ManagedArrayElementAddress(positions, 0, sizeof(Vector3f))) : nullptr;
    AABBFromTransformedPoints(points, count, *matrix, *result);
}

// clang-format off
#define MORIX_GEOMETRY_UTILITY_CALLS(CALL) \
    CALL("GeometryUtility", Internal_ExtractPlanes_Injected, GeometryUtility_Internal_ExtractPlanes_Injected) \
    CALL("GeometryUtility", TestPlanesAABB_Injected, GeometryUtility_TestPlanesAABB_Injected) \
    CALL("GeometryUtility", Internal_CalculateBounds_Injected, GeometryUtility_Internal_CalculateBounds_Injected)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kGeometryUtility, MORIX_GEOMETRY_UTILITY_CALLS)
} // namespace

void RegisterGeometryUtilityBindings() { RegisterInternalCallTable(kGeometryUtilityNames, kGeometryUtilityFunctions); }
} // namespace morix
