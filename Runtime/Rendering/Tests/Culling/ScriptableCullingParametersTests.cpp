// The culling parameters managed code shares: every field at its byte offset.
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Compares the byte offset of each listed field of ScriptableCullingParameters with a written-down
// number, so that a field added, removed or resized shows up by name. The macro makes one
// FieldOffset per field, and a single loop compares them, going on after a mismatch. Two last
// checks pin the end of the data and the alignment, which the offsets alone do not show.
struct FieldOffset
{
    const char* name;
    size_t actual;
    size_t expected;
};

// One field name yields both the text for the failure message and the offsetof operand, so the two
// cannot drift apart.
#define MORIX_FIELD(field, offset)                                                                                                         \
    FieldOffset { #field, offsetof(ScriptableCullingParameters, field), offset }

TEST(ScriptableCullingParameters, EveryFieldSitsAtItsSharedOffset)
{
    // A row can be checked from its neighbours: sceneMask at 200 takes 8 bytes, so layerFarLimits
    // starts at 208.
    const FieldOffset fields[] = {
        MORIX_FIELD(reserved0, 0),
        MORIX_FIELD(isOrthographic, 4),
        MORIX_FIELD(lodCameraPosition, 8),
        MORIX_FIELD(fieldOfView, 20),
        MORIX_FIELD(orthographicSize, 24),
        MORIX_FIELD(viewPixelHeight, 28),
        MORIX_FIELD(cullingPlanes, 32),
        MORIX_FIELD(cullingPlaneCount, 192),
        MORIX_FIELD(cullingMask, 196),
        MORIX_FIELD(sceneMask, 200),
        MORIX_FIELD(layerFarLimits, 208),
        MORIX_FIELD(layerCullMode, 336),
        MORIX_FIELD(cullingMatrix, 340),
        MORIX_FIELD(cameraPosition, 404),
        MORIX_FIELD(shadowDistance, 416),
        MORIX_FIELD(cullingFlags, 420),
        MORIX_FIELD(probeSortMode, 424),
        MORIX_FIELD(pixelRect, 428),
        MORIX_FIELD(viewDirection, 444),
        MORIX_FIELD(projectionNear, 456),
        MORIX_FIELD(projectionFar, 460),
        MORIX_FIELD(nearClipPlane, 464),
        MORIX_FIELD(farClipPlane, 468),
        MORIX_FIELD(aspect, 472),
        MORIX_FIELD(cameraToWorld, 476),
        MORIX_FIELD(viewProjection, 540),
        MORIX_FIELD(inverseViewProjection, 604),
        MORIX_FIELD(shadowViewProjection, 668),
        MORIX_FIELD(rebuiltProjection, 732),
        MORIX_FIELD(stereoViewProjections, 796),
        MORIX_FIELD(worldToCamera, 924),
        MORIX_FIELD(up, 988),
        MORIX_FIELD(right, 1000),
        MORIX_FIELD(forward, 1012),
        MORIX_FIELD(eulerAngles, 1024),
        MORIX_FIELD(velocity, 1036),
        MORIX_FIELD(farPlaneWidth, 1048),
        MORIX_FIELD(reserved1, 1052),
        MORIX_FIELD(shadowCullingPlanes, 1056),
        MORIX_FIELD(shadowCullingPlanesCopy, 1152),
        MORIX_FIELD(farPlaneBase, 1248),
        MORIX_FIELD(reserved2, 1252),
        MORIX_FIELD(cameraLayerDistances, 1264),
        MORIX_FIELD(cameraLayerSpherical, 1392),
        MORIX_FIELD(reserved3, 1396),
        MORIX_FIELD(cameraCullingMask, 1400),
        MORIX_FIELD(cameraInstanceID, 1404),
        MORIX_FIELD(intermediateRenderersOnly, 1408),
        MORIX_FIELD(cameraType, 1412),
        MORIX_FIELD(stereoView, 1416),
        MORIX_FIELD(stereoProjection, 1480),
        MORIX_FIELD(stereoSeparation, 1544),
    };
    // One resized field shifts those behind it too, so the first name reported is the place to
    // look.
    for (const FieldOffset& field : fields)
        EXPECT_EQ(field.actual, field.expected) << field.name;
    // Measured from the last field, 1544 + 4 = 1548, because sizeof would include tail padding:
    // with 8-byte alignment the size rounds up to 1552.
    EXPECT_EQ(offsetof(ScriptableCullingParameters, stereoSeparation) + sizeof(float), size_t(1548)) << "the data ends at byte 1548";
    EXPECT_EQ(alignof(ScriptableCullingParameters), size_t(8)) << "the scene mask is a 64-bit word";
}
#undef MORIX_FIELD
} // namespace MORIX_TEST_LOCAL
} // namespace morix
