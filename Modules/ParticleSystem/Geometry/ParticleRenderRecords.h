#pragma once
// The records a particle renderer hands its geometry jobs: its modes, the camera's state, the
// snapshots of its settings and of the view, the meshes of mesh mode, one system's job record
// and where the geometry of the latest preparation lies. Plain values, filled by the renderer
// (Renderer/ParticleRenderPreparation.h) and read by the writers of this folder.

#include <cstdint>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/GfxDevice/Records/DynamicGeometryChunk.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.h"

namespace morix
{
class Mesh;
class ParticleStore;
class ParticleSystemModules;
class VertexLayout;
struct MeshSharedData;

// The renderer's settings the writers branch on: its render mode, alignment, mask interaction
// and the vertex channels of mesh mode.
enum ParticleSystemRenderMode : uint16_t
{
    kParticleSystemRenderBillboard = 0,
    kParticleSystemRenderStretched = 1,
    kParticleSystemRenderHorizontal = 2,
    kParticleSystemRenderVertical = 3,
    kParticleSystemRenderMesh = 4,
    kParticleSystemRenderNone = 5,
};

enum ParticleRenderAlignment : int32_t
{
    kParticleAlignView = 0,
    kParticleAlignWorld = 1,
    kParticleAlignLocal = 2,
    kParticleAlignFacing = 3,
    kParticleAlignVelocity = 4,
};

enum ParticleMaskInteraction : int32_t
{
    kParticleMaskNone = 0,
    kParticleMaskVisibleInside = 1,
    kParticleMaskVisibleOutside = 2,
};
inline constexpr int kParticleMaskInteractionCount = 3;

// Vertex channels of VertexData order.
enum ParticleVertexChannel : int32_t
{
    kParticleChannelPosition = 0,
    kParticleChannelNormal = 1,
    kParticleChannelColor = 2,
    kParticleChannelTexCoord0 = 3,
    kParticleChannelTangent = 7,
};

// What the size limits and the view need of the camera that renders: whether it is orthographic,
// the view-size factor f and the projection factor p. A particle at view depth z (negative in
// front) is drawn at most m_MaxParticleSize of the view's height: world size z * size * (-f) / p
// under perspective (f = 2, p = the projection's (1, 1), the cotangent of half the field of view),
// f * size under an orthographic camera (f = twice its orthographic size).
struct ParticleCameraState
{
    bool orthographic = false;
    float viewSizeFactor = 2.0f;
    float projectionFactor = 1.0f;
    // World units per second.
    Vector3f velocity{0.0f, 0.0f, 0.0f};
};

// The geometry job's view of the renderer's settings, copied at preparation.
struct ParticleParameterSnapshot
{
    uint16_t renderMode = 0;
    uint16_t sortMode = 0;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t renderAlignment = 0;
    Vector3f pivot{0.0f, 0.0f, 0.0f};
    bool useCustomVertexStreams = false;
    bool usesNoiseTotalStreams = false;
    bool usesNoiseSampleStreams = false;
    uint32_t layoutHash = 0;
    int32_t trailLightingKey = 0;
    uint8_t vertexStreams[kParticleStreamListBytes] = {};
    uint8_t activeVertexStreams[kParticleStreamListBytes] = {};
    uint16_t vertexStride = 0;
    uint16_t customVertexBytes = 0;
    uint16_t texCoordStreamCount = 0;
    float maxMeshExtent = 0.0f;
    const Mesh* meshCache[4] = {};
};

// The texture-sheet word: tile columns in bits 0-11, rows in 12-23, the animated coordinate sets
// in 24-29, whether per-particle frames were computed in bit 30, flips possible in bit 31.
enum ParticleSheetWordBits : uint32_t
{
    kParticleSheetColumnsMask = 0xFFFu,
    kParticleSheetRowsShift = 12,
    kParticleSheetChannelsShift = 24,
    kParticleSheetChannelsMask = 0x3Fu << 24,
    kParticleSheetAnimated = 1u << 30,
    kParticleSheetFlips = 1u << 31,
};

// The geometry job's view of the camera and the system.
struct ParticleRenderSnapshot
{
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    // Identity when the system simulates in world space.
    Matrix4x4f particleToWorld;
    Matrix4x4f particleToCamera;
    // The system's rotation for local alignment, else identity.
    Matrix4x4f localAlignment;
    // Camera space once PrepareParticleJob ran.
    Vector3f cameraVelocity{0.0f, 0.0f, 0.0f};
    uint32_t sheetWord = 0;
    // The third row of particleToCamera: dot with (position, 1) is the view depth.
    Vector4f depthRow{0.0f, 0.0f, 0.0f, 0.0f};
    float minSizeSlope = 0.0f;
    float maxSizeSlope = 0.0f;
    float minSizeConstant = 0.0f;
    // -1: no limit.
    float maxSizeConstant = -1.0f;
    float frameCount = 1.0f;
    float tileWidth = 1.0f;
    float tileHeight = 1.0f;
    // The flat billboards' axes, in camera space.
    Vector3f axisA{-1.0f, 0.0f, 0.0f};
    Vector3f axisB{0.0f, 0.0f, 1.0f};
    // Normal weight and offset of the corner normals.
    float normalBend = 0.0f;
    Vector3f baseNormal{0.0f, 0.0f, 0.0f};
    Vector3f systemScale{1.0f, 1.0f, 1.0f};

    uint32_t GetSheetColumns() const { return sheetWord & kParticleSheetColumnsMask; }
    uint32_t GetSheetRows() const { return (sheetWord >> kParticleSheetRowsShift) & kParticleSheetColumnsMask; }
    bool IsSheetAnimated() const { return (sheetWord & kParticleSheetAnimated) != 0; }
    bool HasSheetFlips() const { return (sheetWord & kParticleSheetFlips) != 0; }
    uint32_t GetSheetChannels() const { return (sheetWord >> kParticleSheetChannelsShift) & 0x3Fu; }
};

// One mesh of a mesh-mode system: its shared data (one reference held by the record), its
// indices and counts.
struct MeshParticleEntry
{
    MeshSharedData* sharedData = nullptr;
    const void* indices = nullptr;
    uint32_t indexCount = 0;
    // 2 or 4.
    uint32_t indexSize = 2;
    uint32_t vertexCount = 0;
};

enum class ParticleIndexFormat : uint32_t
{
    k16Bit = 0,
    k32Bit = 1,
};

struct MeshParticleList
{
    uint32_t count = 0;
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    ParticleIndexFormat indexFormat = ParticleIndexFormat::k16Bit;
    // The particles the counts were reached with (the vertex limit may leave the rest out).
    uint32_t acceptedParticles = 0;
    MeshParticleEntry entries[4];
};

// One system's geometry job: what it frees its shared data with, its snapshots and its holds.
struct ParticleGeometryJobRecord
{
    MemoryLabel label = kMemDefault;
    ParticleRenderSnapshot render;
    MeshParticleList meshes;
    ParticleParameterSnapshot parameters;
    // One reference held (null for the shared quad-index job).
    ParticleStore* store = nullptr;
    ParticleSystemModules* modules = nullptr;
};

// Where a renderer's geometry of the latest preparation lies; copied into its render nodes.
struct ParticleGeometryFrameState
{
    DynamicGeometryChunkHandle geometryChunk;
    uint32_t vertexByteOffset = 0;
    uint32_t indexByteOffset = 0;
    uint32_t particleCount = 0;
    MeshParticleList meshList;
    VertexLayout* vertexLayout = nullptr;
    uint32_t vertexStride = 0;
    DynamicGeometryChunkHandle trailChunk;
    uint32_t trailVertexCount = 0;
    uint32_t trailVertexByteOffset = 0;
    bool trailHasLightingData = false;
};

enum ParticleSortMode : uint16_t
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortOldestInFront = 2,
    kParticleSortYoungestInFront = 3,
};
} // namespace morix
