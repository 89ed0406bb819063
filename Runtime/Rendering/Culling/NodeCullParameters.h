#pragma once
// What one camera's node cull tests against: LOD camera values, up to ten culling planes,
// layer and scene masks, per-layer cull distances, the node sources and the LOD decisions.
// Planes are (inward normal, distance): a point p is inside when normal.p + distance >= 0.
// Cameras fill six planes, left, right, bottom, top, near, far; plane 5 is the far plane.
// The leading fields up to the spherical centre are laid out as the scriptable pipeline's
// culling parameters begin.
//
// Threads: filled on the main thread before the cull; read by culling jobs.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Plane.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/NodeSource.h"
#include "Runtime/Rendering/Settings/RenderingPath.h"

namespace morix
{
struct LODSetVisibility;
struct OcclusionBakedData;
struct PortalStates;
struct SceneCullOutput;

enum class LayerCullMode : int32_t
{
    None = 0,
    Planar = 1,
    Spherical = 2,
};

// Runs at the end of each node-cull range; it may shrink the range's list.
using CustomNodeCullFunction = void (*)(const RenderableSceneNode* nodes, const AABB* bounds, VisibleIndexList& list, void* userData);

struct NodeCullParameters
{
    static constexpr int kMaxCullingPlanes = 10;
    static constexpr int kLayerCount = 32;
    static constexpr int kFarPlaneIndex = 5;

    int32_t pipelineReserved = 0;
    LodCameraParameters lodParameters;
    Plane cullingPlanes[kMaxCullingPlanes];
    int32_t cullingPlaneCount = 0;
    uint32_t cullingMask = 0;
    uint64_t sceneMask = 0x8000000000000000ull;
    float layerCullDistances[kLayerCount] = {};
    LayerCullMode layerCullMode = LayerCullMode::None;
    Matrix4x4f worldToClipMatrix = Matrix4x4f::identity;
    Vector3f sphericalCenter = Vector3f(0.0f, 0.0f, 0.0f);

    NodeSource sources[kNodeSourceCount];
    // Indexed by a node's LOD set index; lodSetCount entries. A node of a LOD group whose set
    // or group lies outside these arrays counts as not visible.
    const LODSetVisibility* lodVisibility = nullptr;
    int32_t lodSetCount = 0;

    uint8_t shadowMaskFlag = 0;
    uint8_t cullLights = 0;
    uint8_t stereo = 0;
    uint8_t scriptablePipeline = 0;
    CameraRenderingPath renderingPath = kCameraRenderingPathVertexLit;
    float stereoValue = 0.0f;
    Matrix4x4f stereoMatrices[2] = {Matrix4x4f::identity, Matrix4x4f::identity};

    SceneCullOutput* sceneCullOutput = nullptr;
    // Null when occlusion culling is off.
    const OcclusionBakedData* occlusionData = nullptr;
    PortalStates* portalStates = nullptr;
    // When set, the occlusion query runs as a single job.
    void* occlusionQueryOverride = nullptr;
    int32_t requestValue = 0;

    CustomNodeCullFunction customCullFunction = nullptr;
    void* customCullUserData = nullptr;

    // Copies the LOD values and at most ten planes, sets the culling mask, the scene mask to
    // bit 63 and the layer cull mode to none.
    void Init(const LodCameraParameters& lod, uint32_t mask, const Plane* planes, int32_t planeCount);
    // Copies at most ten planes and their count (a negative count counts as 0).
    void SetPlanes(const Plane* planes, int32_t planeCount);
};
} // namespace morix
