#pragma once
// The shape module: where new particles start and in which direction they leave. One of
// eighteen shape types (sphere, hemisphere, cone, box, disc, line segment, torus, the mesh
// sources and five legacy values that place nothing), the shape's own transform, per-type
// settings and three direction modifiers. The arc and radius modes sweep by two phases that
// advance once per step.
//
// Placement runs four particles at a time from the module's own four random generators; its
// recipes (draw order, constants, approximations) are behaviour: two systems with the same seed
// place identically only so. The mesh sources place on a table of the mesh's triangles or edges
// sorted by area or length, with a coarse lookup over their running sum for weighted picks.
//
// Settings are written on the main thread once the system's jobs are waited for; placement and
// the phases run in the system's update job (or on the main thread for script emission). The
// mesh tables are built on the main thread only, after the owning system's jobs are waited for;
// the jobs only read them. The mesh data and the skinning record an emission holds are dropped
// at the end of the update inside the job: a skinning record's last release waits for its
// skinning job there, which is allowed in a worker because skinning jobs never wait on particle
// jobs.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Random.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Modules/ParticleSystem/Modules/ModuleKernels.h"
#include "Modules/ParticleSystem/Particles/ParticleSystemModule.h"
#include "Modules/ParticleSystem/Values/MinMaxCurve.h"

namespace morix
{
class MeshRenderer;
class ParticleStore;
class ParticleSystem;
class SkinnedMeshRenderer;
class Transform;
struct ParticleSystemSettings;
struct ParticleSystemState;
struct SkinningRecord;

enum ShapeType : int32_t
{
    kShapeSphere = 0,
    kShapeLegacySphereSurface = 1,
    kShapeHemisphere = 2,
    kShapeLegacyHemisphereSurface = 3,
    kShapeCone = 4,
    kShapeBoxVolume = 5,
    kShapeMeshAsset = 6,
    kShapeLegacyConeRim = 7,
    kShapeSolidCone = 8,
    kShapeLegacySolidConeSurface = 9,
    kShapeDisc = 10,
    kShapeLegacyDiscRim = 11,
    kShapeLineSegment = 12,
    kShapeMeshRendererSource = 13,
    kShapeSkinnedMeshRendererSource = 14,
    kShapeBoxSurface = 15,
    kShapeBoxEdges = 16,
    kShapeDonut = 17,
};

enum ShapeArcMode : int32_t
{
    kShapeArcScattered = 0,
    kShapeArcSweep = 1,
    kShapeArcSweepBackAndForth = 2,
    kShapeArcSpreadOverBatch = 3,
};

enum MeshPlacementMode : int32_t
{
    kMeshPlacementVertex = 0,
    kMeshPlacementEdge = 1,
    kMeshPlacementTriangle = 2,
};

// One triangle (or edge, vertex2 repeating vertex1) of a mesh source: its area (or length), its
// corners and the ordinal of its sub-mesh among the used ones.
struct MeshElement
{
    float weight;
    uint32_t vertex0;
    uint32_t vertex1;
    uint32_t vertex2;
    int32_t colorIndex;
};

// Entry i of n: where the running sum of the sorted weights passes i x total / n.
struct ElementLookupEntry
{
    float cumulativeWeight;
    int32_t firstElement;
};

// The radius or arc of a shape: its value, how positions along it are found, the snapping
// share and the sweeping speed.
struct MultiModeParameter
{
    static constexpr const char* kTypeName = "MultiModeParameter";
    explicit MultiModeParameter(MemoryLabel label) : speed(label) {}
    void Reset(float defaultValue);
    void CopyFrom(const MultiModeParameter& other);
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    float value = 0.0f;
    int32_t mode = kShapeArcScattered;
    float spread = 0.0f;
    MinMaxCurve speed;
};

class ShapeModule final : public ParticleSystemModule
{
public:
    static constexpr const char* kTypeName = "ShapeModule";
    static constexpr int kVersion = 5;

    explicit ShapeModule(MemoryLabel label);
    // Drops what an emission still holds; the system leaves the mesh's users before.
    ~ShapeModule();
    ShapeModule(const ShapeModule&) = delete;
    ShapeModule& operator=(const ShapeModule&) = delete;
    // The settings' defaults; the three mesh references are kept.
    void Reset();
    void ResetToDefaults() { Reset(); }
    void CopyFrom(const ShapeModule& other);
    // The limits of every write path.
    void ClampAll();

    // random takes the seed (lanes s, s + 367, ...); the four phases become 0.
    void ResetRandom(uint32_t seed);
    void ResetRandom(const ParticleSystemSettings& settings);
    // Once per step: each phase advances by its speed at the playback time times the step.
    void AdvancePhases(const ParticleSystemSettings& settings, ParticleSystemState& state, const ParticleStepLengths& steps);
    // Rewrites the box (min x, y, z, max x, y, z) to the shape's start box widened along its
    // directions by d0 (from the origin) and d1 (from the box); d0 and d1 may be made positive.
    void ComputeStartBounds(float box[6], const Vector3f& shapeScale, float distances[2]) const;

    // Places the new particles [first, the store's count) on the shape, in whole groups: the
    // offset added to their positions, their directions written into their velocities.
    // fractionStep and fractionOffset time the sweeping modes; batchCount is the call's count.
    void PlaceParticles(ParticleSystemState& state, ParticleStore& store, float fractionStep, float fractionOffset, const Matrix3x3f& emitterBasis,
                        size_t first, bool computeAxes, uint64_t batchCount);

    // The mesh sources (MeshShapeSource.cpp). Interns the material colour names; once at start-up.
    static void InitializeMeshSourceNames();
    // From the system's awake: the system owns the mesh link, the source is resolved and the
    // tables built; random reseeded from the system's seed and the phases zeroed.
    void AttachToSystem(ParticleSystem& system);
    // Leaves the mesh's user list (both link pointers cleared).
    void DetachFromMesh();
    // With a cached mesh: m_MeshMaterialIndex into 0 .. max(sub-meshes - 1, 0).
    void ClampMeshMaterialIndex();
    // cachedMesh and sourceBounds from the source, the link moved to the front of the mesh's
    // users, the material index clamped, the tables built (whether a mesh was found or not).
    void ResolveMeshSource();
    // The element table, its total, the lookup and the sub-mesh colours from cachedMesh; any
    // failure (missing indices, unsupported topology, no float positions) clears everything.
    void BuildMeshElements();
    void ForgetMesh() { cachedMesh = nullptr; }
    // The used sub-meshes' colours from the renderer's materials ("_Color", else "_TintColor").
    void FillSubMeshColors();
    // Main thread, before any placement of an emission: re-resolves a changed source, takes a
    // counted reference to the mesh's data and, for a skinned source, a record of its pose made
    // against the matrix. Nothing for other types or while already held.
    void BeginMeshEmission(const Matrix4x4f& worldToLocal);
    // Drops what BeginMeshEmission took; any thread.
    void EndMeshEmission();
    bool IsMeshType() const { return type == kShapeMeshAsset || type == kShapeMeshRendererSource || type == kShapeSkinnedMeshRendererSource; }
    bool UsesRendererSource() const { return type == kShapeMeshRendererSource || type == kShapeSkinnedMeshRendererSource; }
    Transform* ResolveSourceRendererTransform() const;
    // Both the radius and the arc place at random.
    bool HasScatteredPlacement() const { return radius.mode == kShapeArcScattered && arc.mode == kShapeArcScattered; }
    bool AlignsToDirection() const { return alignToDirection; }

    // Version 5; the tolerant read upgrades versions 2 to 4.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    static const ModuleAnimatedProperty kAnimatedProperties[32];
    float GetAnimatedProperty(int32_t index) const;
    void SetAnimatedProperty(int32_t index, float value);

    int32_t type = kShapeCone;
    MultiModeParameter radius;
    float angle = 25.0f;
    float length = 5.0f;
    float radiusThickness = 1.0f;
    float donutRadius = 0.2f;
    Vector3f boxThickness{0.0f, 0.0f, 0.0f};
    MultiModeParameter arc;
    Vector3f m_Position{0.0f, 0.0f, 0.0f};
    Vector3f m_Rotation{0.0f, 0.0f, 0.0f};
    Vector3f m_Scale{1.0f, 1.0f, 1.0f};
    int32_t placementMode = kMeshPlacementVertex;
    int32_t m_MeshMaterialIndex = 0;
    float m_MeshNormalOffset = 0.0f;
    bool m_UseMeshMaterialIndex = false;
    bool m_UseMeshColors = true;
    PPtr<Mesh> m_Mesh;
    PPtr<MeshRenderer> m_MeshRenderer;
    PPtr<SkinnedMeshRenderer> m_SkinnedMeshRenderer;
    float randomDirectionAmount = 0.0f;
    float sphericalDirectionAmount = 0.0f;
    float randomPositionAmount = 0.0f;
    bool alignToDirection = false;

    // Run time: the mesh sources' tables and what one emission holds.
    float elementWeightTotal = 0.0f;
    int32_t verticesPerElement = 3;
    Mesh* cachedMesh = nullptr;
    AABB sourceBounds;
    bool cachedUseMeshMaterialIndex = false;
    int32_t cachedMeshMaterialIndex = 0;
    bool cachedUseMeshColors = false;
    MeshSharedData* meshData = nullptr;
    dynamic_array<MeshElement> elements;
    dynamic_array<ElementLookupEntry> elementLookup;
    // Search aids of the weighted pick, giving the same element as the walks: the running sum
    // through each element, and the sums a walk back from each lookup entry's element meets
    // (between the previous entry's element and its own), with where that range begins.
    dynamic_array<float> elementCumulative;
    dynamic_array<float> elementBackwardSums;
    dynamic_array<int32_t> elementLookupLow;
    dynamic_array<ColorRGBA32> subMeshColors;
    MeshUserNode meshUserLink{nullptr};
    SkinningRecord* skinningRecord = nullptr;
    // The vertex count the tables were built against: placement refuses data with fewer vertices.
    uint32_t elementVertexCount = 0;

    XorshiftRandom4 random;
    float radiusPhase = 0.0f;
    float radiusPhasePrevious = 0.0f;
    float arcPhase = 0.0f;
    float arcPhasePrevious = 0.0f;

private:
    // The run-time mesh state of a reset: no cached mesh, zero bounds, the cached settings
    // false, 0 and false, nothing held.
    void ResetMeshSourceState();
    template<class TransferFunction>
    void UpgradeOldData(TransferFunction& transfer);
};
} // namespace morix
