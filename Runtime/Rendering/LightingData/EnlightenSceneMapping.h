#pragma once
// EnlightenSceneMapping: how the loaded scenes' realtime-GI systems map onto renderers, atlas
// places and terrain chunks. Each system covers a run of renderers (or one chunk of a
// terrain), sits at an offset in one realtime lightmap atlas and is named by the hashes of
// its input and radiosity data. The lightmap settings own one mapping: the first scene's,
// extended by AppendScene for every additively loaded scene and cut down by RemoveScene when
// one unloads, with every index renumbered. The realtime GI asks it which system a renderer
// belongs to, where a system sits in its atlas and how a terrain is split into systems.
//
// The indices come from scene files. Validate checks every stored index against the arrays it
// names and empties a mapping that fails (with an error): the readers run it after every read
// and before appending; the lookups range-check what they dereference as well.
//
// SceneIndexRangeList is the same per-scene range record for the lightmap settings' own
// lightmap lists.
//
// Threads: main thread only (the realtime-GI workers get copies of hashes and scale-offsets).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Math/Vector4.h"

namespace morix
{
class Object;
struct TypeRecord;
struct EnlightenRendererInformation
{
    static constexpr const char* kTypeName = "EnlightenRendererInformation";
    // The renderer's instance ID (stored as an object reference).
    int32_t renderer = 0;
    // Scale x, scale y, offset x, offset y of the renderer inside its system.
    Vector4f dynamicLightmapSTInSystem;
    int32_t systemId = 0;
    Hash128 instanceHash;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemInformation
{
    static constexpr const char* kTypeName = "EnlightenSystemInformation";
    uint32_t rendererIndex = 0;
    uint32_t rendererSize = 0;
    int32_t atlasIndex = 0;
    int32_t atlasOffsetX = 0;
    int32_t atlasOffsetY = 0;
    Hash128 inputSystemHash;
    Hash128 radiositySystemHash;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct EnlightenSystemAtlasInformation
{
    static constexpr const char* kTypeName = "EnlightenSystemAtlasInformation";
    int32_t atlasSize = 0;
    Hash128 atlasHash;
    int32_t firstSystemId = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A terrain's systems: numChunksInX x numChunksInY consecutive systems from firstSystemId,
// row by row.
struct EnlightenTerrainChunksInformation
{
    static constexpr const char* kTypeName = "EnlightenTerrainChunksInformation";
    int32_t firstSystemId = 0;
    int32_t numChunksInX = 0;
    int32_t numChunksInY = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// One scene's run of systems (or of lightmaps); the leading 16 bytes stay zero.
struct SceneIndexRange
{
    uint8_t reserved[16] = {};
    int32_t sceneHandle = 0;
    int32_t first = 0;
    int32_t count = 0;
};

class SceneIndexRangeList
{
public:
    explicit SceneIndexRangeList(MemoryLabel label) : m_Ranges(label) {}

    // The position of the first range of the scene, -1 when none.
    int32_t Find(int32_t sceneHandle) const;
    // Nothing for a count of 0; else the list becomes exactly (handle, 0, count).
    void SetSingle(int32_t sceneHandle, int32_t count);
    void Append(int32_t sceneHandle, int32_t first, int32_t count);

    dynamic_array<SceneIndexRange>& GetRanges() { return m_Ranges; }
    const dynamic_array<SceneIndexRange>& GetRanges() const { return m_Ranges; }

private:
    dynamic_array<SceneIndexRange> m_Ranges;
};

// RemoveScene's answer when no atlas index of another scene needs shifting.
constexpr int64_t kNoAtlasShift = -1;

class EnlightenSceneMapping
{
public:
    static constexpr const char* kTypeName = "EnlightenSceneMapping";

    explicit EnlightenSceneMapping(MemoryLabel label);

    void Clear();
    // Every list, the scene ranges and the renderer index become copies of the other's
    // (nothing when it is this one).
    void CopyFrom(const EnlightenSceneMapping& other);

    // The five stored lists, each aligned after (EnlightenSceneMappingTransfer.h defines it for
    // the lightmap settings' transfer). Reads rebuild the renderer index; scene ranges are not
    // stored.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    bool IsEmpty() const { return m_Renderers.empty() && m_Systems.empty() && m_SystemAtlases.empty() && m_TerrainChunks.empty(); }

    // Every stored index inside the array it names, each system's renderer run inside the
    // renderers, terrain chunk runs of at least 1 x 1 inside the systems, scene ranges that
    // tile the systems in order. A mapping that fails is emptied with an error naming what
    // (context names the scene or file); true when it passed.
    bool Validate(const char* context);

    // The index of instance IDs to renderer positions: one pair per ID, the lowest position.
    void BuildRendererIndex();

    const EnlightenRendererInformation* FindRendererInformation(int32_t instanceID) const;
    Hash128 GetInstanceHash(int32_t instanceID) const;
    Hash128 GetInputSystemHash(int32_t instanceID) const;
    // The system hash of the renderer whose instance ID is given (0 for a null object).
    Hash128 GetRadiositySystemHash(int32_t instanceID) const;
    const EnlightenRendererInformation* GetRendererInformationOfSystem(int32_t systemIndex) const;
    int32_t GetRendererCountOfSystem(int32_t systemIndex) const;
    int32_t FindSystemIndex(const Hash128& inputSystemHash) const;
    const EnlightenSystemInformation* FindSystem(const Hash128& inputSystemHash) const;
    const EnlightenSystemAtlasInformation* GetSystemAtlas(const EnlightenSystemInformation* system) const;
    const EnlightenSystemAtlasInformation* FindSystemAtlas(const Hash128& inputSystemHash) const;
    bool HasRadiositySystem(const Hash128& radiositySystemHash) const;
    void GetRadiositySystemHashes(dynamic_array<Hash128>& out) const;
    void GetProbesetHashes(dynamic_array<Hash128>& out) const;
    // The first terrain record whose first system's first renderer is the terrain; the counts
    // are written only where places are given.
    bool GetTerrainChunks(int32_t terrainInstanceID, int32_t& firstSystemId, int32_t* numChunksInX, int32_t* numChunksInY) const;
    // Scale and offset of the chunk whose system has the hash, within its terrain:
    // (1/a, 1/b, (i mod a)/a, (i div a)/b) for chunk i of a x b.
    bool GetTerrainChunkScaleOffset(int32_t terrainInstanceID, const Hash128& inputSystemHash, Vector4f& scaleOffset) const;
    bool GetTerrainChunkCounts(const Hash128& inputSystemHash, int32_t& numChunksInX, int32_t& numChunksInY) const;

    // The position of the first range of the scene, -1 when none.
    int32_t FindSceneRange(int32_t sceneHandle) const;
    // The ranges become one range over every system (none when there are no systems).
    void SetSingleSceneRange(int32_t sceneHandle);
    // Appends the other mapping's renderers, systems, atlases and terrain chunks (not its probe
    // sets) behind these, renumbered, with a scene range for them.
    void AppendScene(int32_t sceneHandle, const EnlightenSceneMapping& other);
    // Cuts out the scene range at the position with its systems, renderers, atlases and terrain
    // chunks and renumbers the rest. kNoAtlasShift when the range was the last one (or nothing
    // was removed); else the atlas threshold hi + 1 in the low 32 bits and the shift
    // -(hi - lo + 1) in the high 32 bits, for the lightmap settings to move the realtime
    // lightmap index of every renderer at or past the threshold.
    int64_t RemoveScene(int32_t position);

    dynamic_array<EnlightenRendererInformation>& GetRenderers() { return m_Renderers; }
    dynamic_array<EnlightenSystemInformation>& GetSystems() { return m_Systems; }
    dynamic_array<Hash128>& GetProbesets() { return m_Probesets; }
    dynamic_array<SceneIndexRange>& GetSceneRanges() { return m_SceneRanges; }
    dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() { return m_SystemAtlases; }
    dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunkRecords() { return m_TerrainChunks; }
    const dynamic_array<EnlightenRendererInformation>& GetRenderers() const { return m_Renderers; }
    const dynamic_array<EnlightenSystemInformation>& GetSystems() const { return m_Systems; }
    const dynamic_array<SceneIndexRange>& GetSceneRanges() const { return m_SceneRanges; }
    const dynamic_array<EnlightenSystemAtlasInformation>& GetSystemAtlases() const { return m_SystemAtlases; }
    const dynamic_array<EnlightenTerrainChunksInformation>& GetTerrainChunkRecords() const { return m_TerrainChunks; }

private:
    struct IndexEntry
    {
        int32_t instanceID;
        int32_t position;
    };
    const EnlightenSystemInformation* SystemOfRenderer(int32_t instanceID) const;
    // The instance ID of the first renderer of the system, or false.
    bool FirstRendererOfSystem(int32_t systemIndex, int32_t& instanceID) const;

    dynamic_array<EnlightenRendererInformation> m_Renderers;
    dynamic_array<EnlightenSystemInformation> m_Systems;
    dynamic_array<Hash128> m_Probesets;
    dynamic_array<SceneIndexRange> m_SceneRanges;
    dynamic_array<EnlightenSystemAtlasInformation> m_SystemAtlases;
    dynamic_array<EnlightenTerrainChunksInformation> m_TerrainChunks;
    dynamic_array<IndexEntry> m_RendererIndex;
};

// The renderer's dynamic lightmap scale-offset within its system. A renderer that carries its
// own dynamic scale-offset (sx, sy, ox, oy) gives (x / sx, y / sy, z - ox x / sx, w - oy y / sy)
// of the record's (x, y, z, w); without one (null) the record's own values.
Vector4f ComputeDynamicLightmapST(const EnlightenRendererInformation& record, const Vector4f* ownScaleOffset);

// Appends every loaded object of the type (null: none) that belongs to a scene (not
// persistent, so no asset).
void CollectSceneObjectsOfType(const TypeRecord* type, dynamic_array<Object*>& objects);
// The same for terrain components, found by their class name: nothing while no terrain class
// is registered.
void CollectSceneTerrains(dynamic_array<Object*>& terrains);

// The first element equal to the hash, or null; position is its index, or count - 1 when none.
const Hash128* FindHash128(const dynamic_array<Hash128>& hashes, const Hash128& hash, int32_t& position);
} // namespace morix
