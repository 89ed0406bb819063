#pragma once
// ShadowMapJob: everything one light's shadow map is drawn from. PrepareShadowMapJob (main
// thread, while the loop gathers its shadowed lights) settles the map's size, format and
// cascade splits and builds the casters' render nodes; it then schedules ShadowMapSetupJob,
// which collects the casters and their shadow-caster passes, measures their bounds and works
// out every projection (six cube faces for point lights, one perspective for spot lights, one
// orthographic view per cascade tile for directional lights, snapped to whole texels).
// RenderShadowMap waits for that job before it reads anything of the record.
//
//     ShadowMapJob* job = PrepareShadowMapJob(results, light, receiverBounds, &cameraParameters);
//     ...                                            // other lights, the pass-entry sort
//     RenderTexture* map = RenderShadowMap(*job, context, 0);
//     ReleaseShadowMapJob(job);                      // drops the preparer's reference
//
// Threads: Prepare on the main thread; the setup job on one worker, writing only its record;
// readers wait on setupHandle. The record is reference-counted (atomic); the last holder
// destroys it.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Runtime/Rendering/Culling/ShadowCasterCulling.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"

namespace morix
{
class Shader;
class SharedMaterialData;
struct CullResults;
struct GraphicsCapabilities;
struct NodeSource;
struct SceneCullOutput;
struct ScriptableCullingParameters;
struct VisibleLight;

constexpr int kMaxShadowCascades = 4;
constexpr int kShadowCubeFaceCount = 6;

// One render node that casts into the map.
struct ShadowCaster
{
    // The node's world box.
    const AABB* bounds = nullptr;
    uint32_t nodeIndex = 0;
    // Bit k: the caster may cast into cascade k.
    uint32_t cascadeMask = 1;
    uint64_t firstPass = 0;
    uint64_t endPass = 0;
};

// One drawable material slot of a caster.
struct ShadowCasterPass
{
    int32_t subMeshIndex = 0;
    int32_t subShaderIndex = 0;
    // The replacement shader when the camera has one, else the material's.
    Shader* shader = nullptr;
    SharedMaterialData* material = nullptr;
};

struct ShadowCascade
{
    bool valid = false;
    Matrix4x4f lightToWorld = Matrix4x4f::identity;
    Matrix4x4f view = Matrix4x4f::identity;
    Matrix4x4f projection = Matrix4x4f::identity;
    Matrix4x4f viewProjection = Matrix4x4f::identity;
    Matrix4x4f worldToShadow = Matrix4x4f::identity;
    Vector3f sphereCenter = Vector3f(0.0f, 0.0f, 0.0f);
    // -1e9 when the cascade has no sphere.
    float sphereRadius = -1e9f;
    float texelWidth = 0.0f;
    float texelHeight = 0.0f;
    float splitNear = 0.0f;
    float splitFar = 0.0f;
    float depthNear = 0.0f;
    float depthFar = 0.0f;
};

// Render-texture formats a shadow map may take (the temporary pool's enumeration).
enum ShadowMapFormat : int32_t
{
    kShadowFormatARGB32 = 0,
    kShadowFormatDepth = 1,
    kShadowFormatShadowmap = 3,
    kShadowFormatRGHalfCube = 12,
    kShadowFormatRFloatCube = 14,
    kShadowFormatRHalfCube = 15,
    kShadowFormatNone = 28,
};

struct alignas(16) ShadowMapJob
{
    explicit ShadowMapJob(LightRenderData& light);
    ~ShadowMapJob();
    ShadowMapJob(const ShadowMapJob&) = delete;
    ShadowMapJob& operator=(const ShadowMapJob&) = delete;

    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }

    MemoryLabel memoryLabel = kMemTempJobAlloc;
    std::atomic<int32_t> refCount{1};
    // Holds one reference.
    LightRenderData* lightData = nullptr;
    // The receiver bounds the caller asked the map for (close fit clips the view to them).
    MinMaxAABB receiverBounds;
    // 0 close fit, 1 stable fit.
    int32_t shadowProjection = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool cube = false;
    int32_t resolutionShift = 0;
    int32_t customResolution = 0;
    float nearPlaneOffset = 0.0f;
    int32_t renderTextureFormat = kShadowFormatShadowmap;
    int32_t depthFormat = 1;
    // Stable fit only: the projection from the camera settings and the camera-to-world matrix.
    Matrix4x4f stableProjection = Matrix4x4f::identity;
    Matrix4x4f stableCameraToWorld = Matrix4x4f::identity;
    MinMaxAABB casterBounds;
    ShadowCullData cullData;
    dynamic_array<ShadowCaster> casters{kMemTempJobAlloc};
    dynamic_array<ShadowCasterPass> passes{kMemTempJobAlloc};
    // Copied from the light by the setup job.
    LightType lightType = LightType::Directional;
    float range = 0.0f;
    int32_t shadowType = 0;
    float shadowBias = 0.0f;
    float shadowNormalBias = 0.0f;
    float shadowNearPlane = 0.0f;
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f direction = Vector3f(0.0f, 0.0f, 1.0f);
    RenderNodeQueue queue{kMemTempJobAlloc};
    // One per cascade; point and spot lights use the first.
    Matrix4x4f worldToShadow[kMaxShadowCascades];
    JobGroupHandle setupHandle;
    ShadowCascade cascades[kMaxShadowCascades];
    // Centre and squared radius; (0, 0, 0, -infinity) when empty.
    Vector4f splitSpheres[kMaxShadowCascades];
    float splitDistances[kMaxShadowCascades + 1] = {};
    float splitFractions[kMaxShadowCascades + 1] = {};
    int32_t columns = 1;
    int32_t rows = 1;
    int32_t tileWidth = 0;
    int32_t tileHeight = 0;
    int32_t producedCascades = 0;
    int32_t cascadeCount = 1;
    Matrix4x4f faceViews[kShadowCubeFaceCount];
    Matrix4x4f faceProjections[kShadowCubeFaceCount];
    Vector3f faceDirections[kShadowCubeFaceCount];
    Matrix4x4f spotWorldToLight = Matrix4x4f::identity;
    Matrix4x4f spotProjection = Matrix4x4f::identity;
    bool tierCascades = false;
    bool reversedDepth = false;
    // 0 disabled, 1 hard only, 2 all.
    int32_t qualityShadows = 0;
    float qualityShadowDistance = 0.0f;
};

// The per-renderer-type lists of the scene cull (EngineCallbacks::renderEvents) hear of the
// light's casters before its map is built: for each type with callbacks, the casters of that
// type over the sources' lists, with the rendering camera's cull data (its instance ID; its
// secondary block a copy of the camera's culling parameters, zeroed without a camera) and, as
// the last argument, the light's world-to-light matrix.
void InvokeShadowCasterTypeCallbacks(const SceneCullOutput& casterOutput, const NodeSource* sources, const LightRenderData& light,
                                     const ScriptableCullingParameters* camera);

// The format of a point light's cube map: Shadowmap (a depth cube compared on sampling) with
// native shadow cube maps; else, where the device asks for 8-bit encoded cube maps, ARGB32 or
// none; else the first supported of RFloat, RGHalf and RHalf, whose red channel holds the
// distance to the light over its range (cleared to 1), or none.
int32_t ChoosePointShadowMapFormat(const GraphicsCapabilities& caps);

// Refused (null, silently) for empty bounds (either corner), no caster cull result, a point
// light without cube render targets or any usable cube format, and no render node.
// camera: the culling parameters of the camera the map is drawn for (null without one).
ShadowMapJob* PrepareShadowMapJob(CullResults& results, const VisibleLight& light, const AABB& receiverBounds,
                                  const ScriptableCullingParameters* camera);
// The setup job's body (job-system signature).
void ShadowMapSetupJob(void* job);
// Drops one reference; the last destroys the record.
void ReleaseShadowMapJob(ShadowMapJob* job);

// Cascade splits: a light that is not directional, or an orthographic camera, gets one cascade
// (near, shadow distance); a directional one the quality's count (1, 2 or 4) when the tier
// uses cascades. Entries past the count are each 1.01 times the one before.
struct ShadowCascadeSplitInputs
{
    bool directional = true;
    bool orthographic = false;
    bool tierCascades = false;
    int32_t qualityCascades = 1;
    float twoSplit = 0.33f;
    Vector3f fourSplit = Vector3f(0.067f, 0.2f, 0.467f);
    float nearPlane = 0.3f;
    float shadowDistance = 50.0f;
};
// Returns the cascade count.
int32_t ComputeShadowCascadeSplits(const ShadowCascadeSplitInputs& inputs, float distances[kMaxShadowCascades + 1],
                                   float fractions[kMaxShadowCascades + 1]);

// The map's edge length (square maps; two cascades halve the height later). rectSize is the
// light's screen rectangle (width, height) in viewport fractions.
int32_t CalculateShadowMapSize(const ShadowCullData& data, LightType type, const Vector2f& rectSize, int32_t shift,
                               int32_t customResolution, const GraphicsCapabilities& caps);
int32_t CalculateShadowMapSize(const ShadowCullData& data, LightType type, const Vector2f& rectSize, int32_t shift,
                               int32_t customResolution);
int32_t GetShadowMapSizeLimit(LightType type, int32_t customResolution, int32_t shift, const GraphicsCapabilities& caps);

// The texture bias: x, y and z scaled by 0.5 and offset by 0.5.
Matrix4x4f GetShadowTextureBias();

// Cube face f (+X, -X, +Y, -Y, +Z, -Z): the view (rows r, u, b then the move to the light),
// the 90-degree projection from near to far and the face direction (-b).
void CalculatePointShadowFace(int32_t face, const Vector3f& position, float nearPlane, float farPlane, Matrix4x4f& view,
                              Matrix4x4f& projection, Vector3f& direction);
// max(min(0.01 range, 0.1), shadow near plane).
float GetLocalShadowNearPlane(float range, float shadowNearPlane);

// Fills the job's matrices from its casters and light values (the setup job after it has
// collected the casters); split out for tests.
void CalculateShadowProjections(ShadowMapJob& job);
} // namespace morix
