/*
 * Moves the leading block of the culling record shared with managed code into a cull's own
 * parameters, and fixes both layouts at build time. The assertions stop the build when a checked
 * field shifts on either side. The copy itself goes field by field, so what follows the block in
 * NodeCullParameters keeps its values.
 */
#include "Runtime/Rendering/Culling/ScriptableCullingParameters.h"

#include <algorithm>
#include <cstddef>

#include "Runtime/Rendering/Culling/NodeCullParameters.h"

namespace morix
{
// The layout managed code shares, byte for byte.
static_assert(offsetof(ScriptableCullingParameters, reserved0) == 0);
static_assert(offsetof(ScriptableCullingParameters, isOrthographic) == 4);
static_assert(offsetof(ScriptableCullingParameters, lodCameraPosition) == 8);
static_assert(offsetof(ScriptableCullingParameters, fieldOfView) == 20);
static_assert(offsetof(ScriptableCullingParameters, orthographicSize) == 24);
static_assert(offsetof(ScriptableCullingParameters, viewPixelHeight) == 28);
static_assert(offsetof(ScriptableCullingParameters, cullingPlanes) == 32);
// Ten planes of 16 bytes follow offset 32, which gives 192. Changing the plane limit would move
// every later field.
static_assert(offsetof(ScriptableCullingParameters, cullingPlaneCount) == 192);
static_assert(offsetof(ScriptableCullingParameters, cullingMask) == 196);
static_assert(offsetof(ScriptableCullingParameters, sceneMask) == 200);
static_assert(offsetof(ScriptableCullingParameters, layerFarLimits) == 208);
// 32 floats take 128 bytes from offset 208.
static_assert(offsetof(ScriptableCullingParameters, layerCullMode) == 336);
static_assert(offsetof(ScriptableCullingParameters, cullingMatrix) == 340);
static_assert(offsetof(ScriptableCullingParameters, cameraPosition) == 404);
// The matrix's 64 bytes from 340 and the position's 12 from 404 end exactly at 416.
static_assert(offsetof(ScriptableCullingParameters, shadowDistance) == kSceneCullBlockSize);
// Measured to the end of the last field, because sizeof rounds 1548 up to 1552 for the 8-byte
// alignment.
static_assert(offsetof(ScriptableCullingParameters, stereoSeparation) + sizeof(float) == kScriptableCullingParametersDataSize);

// The scene-cull block is NodeCullParameters' head.
static_assert(offsetof(NodeCullParameters, pipelineReserved) == offsetof(ScriptableCullingParameters, reserved0));
static_assert(offsetof(NodeCullParameters, lodParameters) == offsetof(ScriptableCullingParameters, isOrthographic));
static_assert(offsetof(NodeCullParameters, cullingPlanes) == offsetof(ScriptableCullingParameters, cullingPlanes));
static_assert(offsetof(NodeCullParameters, cullingPlaneCount) == offsetof(ScriptableCullingParameters, cullingPlaneCount));
static_assert(offsetof(NodeCullParameters, sceneMask) == offsetof(ScriptableCullingParameters, sceneMask));
static_assert(offsetof(NodeCullParameters, layerCullDistances) == offsetof(ScriptableCullingParameters, layerFarLimits));
static_assert(offsetof(NodeCullParameters, layerCullMode) == offsetof(ScriptableCullingParameters, layerCullMode));
static_assert(offsetof(NodeCullParameters, worldToClipMatrix) == offsetof(ScriptableCullingParameters, cullingMatrix));
static_assert(offsetof(NodeCullParameters, sphericalCenter) == offsetof(ScriptableCullingParameters, cameraPosition));
// Offset 4 plus 28 bytes is 32, where the planes begin, so the nested struct leaves no gap.
static_assert(sizeof(LodCameraParameters) == 28);

void CopySceneCullBlock(const ScriptableCullingParameters& parameters, NodeCullParameters& out)
{
    out.pipelineReserved = parameters.reserved0;
    out.lodParameters.isOrthographic = parameters.isOrthographic;
    out.lodParameters.cameraPosition = parameters.lodCameraPosition;
    out.lodParameters.fieldOfView = parameters.fieldOfView;
    out.lodParameters.orthographicSize = parameters.orthographicSize;
    out.lodParameters.cameraPixelHeight = parameters.viewPixelHeight;
    // All ten planes are copied whatever the count says; entries past cullingPlaneCount come along
    // unchanged.
    std::copy(parameters.cullingPlanes, parameters.cullingPlanes + kScriptableMaxCullingPlanes, out.cullingPlanes);
    out.cullingPlaneCount = parameters.cullingPlaneCount;
    out.cullingMask = parameters.cullingMask;
    out.sceneMask = parameters.sceneMask;
    std::copy(parameters.layerFarLimits, parameters.layerFarLimits + kScriptableLayerCount, out.layerCullDistances);
    // The number is carried over without translation, so LayerCullMode must use the same values as
    // ScriptableLayerCullMode: 0, 1 and 2.
    out.layerCullMode = static_cast<LayerCullMode>(parameters.layerCullMode);
    out.worldToClipMatrix = parameters.cullingMatrix;
    // Taken from cameraPosition, not from lodCameraPosition: the two are separate fields and
    // managed code may edit one without the other.
    out.sphericalCenter = parameters.cameraPosition;
}

} // namespace morix
