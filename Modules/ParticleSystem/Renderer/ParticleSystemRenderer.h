#pragma once
// ParticleSystemRenderer: the renderer of a particle system's particles (class 199, renderer
// type 8, module "ParticleSystem"). It keeps the drawing settings (render mode, sorting, size
// limits, stretching, alignment, pivot, vertex streams, up to four particle meshes, sprite-mask
// interaction) and loads and saves them (version 4, with the upgrades of versions 1 to 3),
// derives the vertex layout of its stream list, keeps its meshes resolved (it is told of their
// deletion through "OnDidModifyMeshDelete"), takes the particle system's bounds, and builds the
// render nodes whose draws submit what its geometry jobs wrote (ParticleGeometryJobs.h).
//
// The stream list m_VertexStreams holds up to 45 codes of ParticleSystemVertexStream and the end
// code 45. The derived activeVertexStreams is what the writers write: the user's list with custom
// streams, else the default (or, in mesh mode, the first mesh's channels). A list without code 0
// gets it in front in the derived list, since the writers always write a position.
//
// Main thread, but for the geometry jobs, which read frameGeometry and the snapshots.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsFormats/Vertex/ChannelLayout.h"
#include "Runtime/Rendering/Renderers/Renderer.h"
#include "Modules/ParticleSystem/Geometry/ParticleRenderRecords.h"
#include "Modules/ParticleSystem/Geometry/ParticleRendererSettings.h"
#include "Modules/ParticleSystem/Geometry/ParticleVertexStreams.h"
#include "Modules/ParticleSystem/Renderer/ParticleRenderPreparation.h"

namespace morix
{
class ParticleSystem;
class RendererCore;
struct CameraCullData;
class VertexLayout;
struct DeviceStencilState;
struct TransformJobData;
struct TransformHierarchyHandle;

// The settings the particle system reads are its base ParticleRendererSettings (render mode,
// stretching, pivot, largest mesh extent, the noise streams).
class alignas(16) ParticleSystemRenderer final : public Renderer, public ParticleRendererSettings
{
public:
    static constexpr int kVersion = 4;
    static constexpr uint32_t kLayoutHashSeed = 0x8f37154bu;
    static constexpr int32_t kDefaultStreamMask = 27;

    explicit ParticleSystemRenderer(MemoryLabel label);
    ~ParticleSystemRenderer() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The class's factory: the instance aligned to 16 under the label.
    static Object* Create(MemoryLabel label, CreationMode mode);

    // Object, Component and Renderer operations.
    void CleanupBeforeDestroy() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void CheckConsistency() override;
    void ResetDefaults() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    int32_t FillRenderNode(RenderNodeQueue& queue, const RenderNodeFillArgs& args) override;

    // The defaults: billboards, unsorted, sizes 0 to 0.5 of the view, length scale 2, normal
    // direction 1, view alignment, no pivot, the streams 0, 1, 3, 4 and no derived layout.
    void ResetSettings();

    // Meshes. UpdateMeshes resolves the four references: meshes of exactly one sub-mesh fill the
    // cache from the front (a strip becomes a triangle list), and the renderer joins each cached
    // mesh's users. GetMeshCount counts the references that name an object.
    void UpdateMeshes();
    int32_t GetMeshCount() const;
    void SetMesh(int slot, InstanceID mesh);
    InstanceID GetMeshID(int slot) const { return m_Meshes[slot]; }
    Mesh* GetCachedMesh(int slot) const { return m_MeshCache[slot]; }
    const dynamic_array<uint32_t>& GetMeshTriangleList(int slot) const { return m_MeshTriangleLists[slot]; }
    float GetMaxMeshExtent() const { return m_MaxMeshExtent; }
    // The handler of "OnDidModifyMeshDelete": the mesh leaves the cache.
    void OnMeshDeleted(Mesh* mesh);

    // Stream lists as scripts see them. The setter keeps min(count, 45) codes (their low bytes)
    // and the end code (no codes store the list {0}), turns custom streams on and makes the layout
    // stale. The count is the codes before the end code, one more when code 0 is missing.
    void SetActiveVertexStreams(const int32_t* codes, int32_t count);
    int32_t GetActiveVertexStreamsCount() const;
    // min(capacity, count) values; a list without code 0 gives 0 for the extra one.
    int32_t GetActiveVertexStreams(int32_t* codes, int32_t capacity) const;

    // "_MaskInteractionEnabled" of the property block: 1 with a mask interaction, else 0.
    void UpdateMaskInteractionProperty();
    void SetMaskInteraction(int32_t value);

    // The world bounds of the particles, from the particle system.
    void SetWorldBounds(const AABB& bounds);
    const AABB& GetWorldBounds() const { return m_WorldBounds; }

    // What the particle system tells and reads: the particles' box in world space (centre and
    // half extents, as SetWorldBounds), whether there is something to draw (true lets the
    // enabled renderer of an active game object join the renderable scene, false takes it out),
    // and the settings the bounds depend on (ParticleRendererSettings). The system hears of the
    // visibility through BecameVisible (it resumes) and BecameInvisible (it is culled).
    void SetLocalBounds(const AABB& bounds) { SetWorldBounds(bounds); }
    const AABB& GetParticleBounds() const { return m_WorldBounds; }
    void SetHasContent(bool hasContent) { SetRenderable(hasContent); }

    // Render preparation (ParticleRenderPreparation.h). UpdateVertexLayout derives the active list,
    // the stride and the channels while layoutHash is 0, then sets layoutHash.
    void UpdateVertexLayout();
    void PrepareRenderSettings(ParticleSystem& system, const ParticleCameraState& camera, const Matrix4x4f& worldToCamera,
                               ParticleRenderSnapshot& render, ParticleParameterSnapshot& parameters);
    // Mesh mode: the mesh list of the record (references taken). False when the geometry needs
    // 32-bit indices that the device lacks.
    bool PrepareMeshes(MeshParticleList& list, const ParticleStore& store, bool device32BitIndices);

    // The transform sync's update of renderer type 8: world bounds as the system reported them,
    // local bounds brought into the transform's space.
    static void UpdateTransformBounds(TransformJobData& data, const TransformHierarchyHandle* handles, const uint64_t* systemBits,
                                      uint32_t count);

    static void InitializeClass();
    static void CleanupClass();
    // The renderer type 8 list's entry after each cull: the geometry jobs of the visible
    // renderers (ParticleRendererTypeCallback).
    static void PrepareGeometry(RendererCore* const* renderers, int32_t count, const CameraCullData* cullData, void* secondaryData);
    // The stencil states of the three mask interactions, made on the device thread's device.
    static void CreateParticleMaskStencilStates();
    static void ClearParticleMaskStencilStates();
    static const DeviceStencilState* GetMaskStencilState(int32_t maskInteraction);

    // Settings, read and written directly by the scripting surface (with those of
    // ParticleRendererSettings).
    uint16_t m_SortMode = kParticleSortNone;
    float m_MinParticleSize = 0.0f;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    int32_t m_RenderAlignment = kParticleAlignView;
    bool m_UseCustomVertexStreams = false;
    // Derived.
    uint32_t layoutHash = 0;
    int32_t trailLightingKey = 0;
    uint8_t m_VertexStreams[kParticleStreamListBytes] = {};
    uint8_t activeVertexStreams[kParticleStreamListBytes] = {};
    uint16_t vertexStride = 0;
    uint16_t customVertexBytes = 0;
    uint16_t texCoordStreamCount = 0;
    // The derived vertex channels, {format, dimension} each.
    ChannelFormat vertexChannels[kShaderChannelCount] = {};
    ParticleGeometryFrameState frameGeometry;
    VertexLayout* vertexLayout = nullptr;
    int32_t m_MaskInteraction = kParticleMaskNone;

private:
    template<class TransferFunction>
    void TransferMeshes(TransferFunction& transfer);
    template<class TransferFunction>
    void ReadOldData(TransferFunction& transfer, uint16_t renderModeBefore);
    void RebuildStreamsFromMask(int32_t mask);

    Mesh* m_MeshCache[4] = {};
    MeshUserNode m_MeshUserNodes[4];
    dynamic_array<uint32_t> m_MeshTriangleLists[4];
    InstanceID m_Meshes[4] = {};
    AABB m_WorldBounds;
};

// Classes 199: renderer type 8 of module "ParticleSystem". Main thread, before type indices
// are assigned.
void RegisterParticleSystemRendererType();
// The older name the particle module's registration calls.
inline void RegisterClass_ParticleSystemRenderer() { RegisterParticleSystemRendererType(); }

// The particle system on the renderer's game object, when there is one.
ParticleSystem* FindParticleSystem(const ParticleSystemRenderer& renderer);

// Strip indices as a triangle list: every position i whose three indices differ gives
// (a, b, c), (b, a, c) at odd i.
void ConvertStripToTriangles(const uint32_t* strip, size_t count, dynamic_array<uint32_t>& out);
} // namespace morix
