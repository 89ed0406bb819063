#pragma once
// DetailDatabase: the detail layers of a TerrainData (grass and small meshes): a grid of
// m_PatchCount x m_PatchCount patches (patch (x, y) at x + y x count), each listing the layers
// present in it and m_PatchSamples^2 object counts per layer (cell (cx, cy) of block k at
// cx + S x (cy + S x k)), the detail prototypes with their geometry caches, the shared atlas of
// their textures, random rotations, the waving-grass settings and the preloaded atlas textures.
// Its stored form carries the tree database's lists between the waving-grass speed and the atlas
// textures.
//
// Rectangles are (xBase, yBase, width, height) in detail cells over the whole terrain; parts
// outside the grid are clipped, and a rectangle ending on a patch border leaves the next patch
// alone. The block operations take the element count of their array and refuse a short one.
// Layer indices with no prototype (left by a shorter prototype list) are skipped by every
// reader; only the post-load step removes them.
//
// Each patch turns into one mesh per render mode (DetailPatchMesh.cpp): the objects of a cell
// are placed by a generator reseeded per cell, so the same data always gives the same mesh; one
// mesh stays under 65000 vertices.
//
// Stored data is checked after a load: a patch whose densities do not fit its layer count and
// the sample count, a patch grid that does not hold the stored count squared, or counts out of
// range would send every reader past its arrays; they are repaired with one logged error.
//
// Main thread, except AwakeOnLoadingThread and PrebuildAtlas (the loading thread, before the
// owner is visible to the main thread).

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class GameObject;
class Mesh;
class TerrainDataOwner;
class Texture2D;
class TreeDatabase;

enum DetailRenderMode : int32_t
{
    kDetailModeBillboard = 0, // camera-facing grass quads
    kDetailModeLit = 1,       // lit objects that do not wave
    kDetailModeWaving = 2,    // waving grass
};

struct DetailPatch
{
    static constexpr const char* kTypeName = "DetailPatch";
    AABB bounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f));
    uint8_t dirty = 0;
    dynamic_array<uint8_t> layerIndices{kMemTerrain};
    dynamic_array<uint8_t> numberOfObjects{kMemTerrain};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct DetailPrototype
{
    static constexpr const char* kTypeName = "DetailPrototype";
    static constexpr int kVersion = 2;
    PPtr<GameObject> prototype;
    PPtr<Texture2D> prototypeTexture;
    float minWidth = 1.0f;
    float maxWidth = 2.0f;
    float minHeight = 1.0f;
    float maxHeight = 2.0f;
    float noiseSpread = 10.0f;
    float bendFactor = 1.0f;
    ColorRGBA healthyColor = ColorRGBA(67.0f / 255.0f, 249.0f / 255.0f, 42.0f / 255.0f, 1.0f);
    ColorRGBA dryColor = ColorRGBA(205.0f / 255.0f, 188.0f / 255.0f, 26.0f / 255.0f, 1.0f);
    float lightmapFactor = 1.0f;
    int32_t renderMode = 2;
    int32_t usePrototypeMesh = 0;

    // The geometry of one object, filled by SetupPrototypeGeometry; empty vertices, UVs, colours
    // and triangles mark a prototype that places nothing. Not stored.
    dynamic_array<Vector3f> m_Vertices{kMemTerrain};
    dynamic_array<Vector3f> m_Normals{kMemTerrain};
    dynamic_array<Vector2f> m_UVs{kMemTerrain};
    dynamic_array<ColorRGBA32> m_Colors{kMemTerrain};
    dynamic_array<uint16_t> m_Triangles{kMemTerrain};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class DetailDatabase
{
public:
    static constexpr const char* kTypeName = "DetailDatabase";
    static constexpr int kVersion = 2;
    static constexpr int32_t kMaxPatchSamples = 255;
    static constexpr int32_t kMaxPatchCount = 512;
    // Detail cells per terrain side at most: beyond it a grid is no terrain's.
    static constexpr int32_t kMaxDetailResolution = 4096;
    // Vertices of one patch mesh at most (16-bit indices, with room to spare).
    static constexpr uint32_t kMaxPatchVertices = 65000;
    // Indices of one patch mesh at most: only a prototype with far more indices than vertices
    // reaches it, and it is cut there instead of asking for gigabytes.
    static constexpr uint32_t kMaxPatchIndices = 65000u * 12u;
    static constexpr int32_t kAtlasHideFlags = 61;
    static constexpr int32_t kAtlasMaxSize = 2048;
    static const char* GetTypeString() { return kTypeName; }

    DetailDatabase(TerrainDataOwner& owner, TreeDatabase& trees);
    ~DetailDatabase();
    DetailDatabase(const DetailDatabase&) = delete;
    DetailDatabase& operator=(const DetailDatabase&) = delete;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The post-load check of the stored shapes (see above); valid data is untouched.
    void CheckConsistency();

    dynamic_array<DetailPatch>& GetPatches() { return m_Patches; }
    const dynamic_array<DetailPatch>& GetPatches() const { return m_Patches; }
    dynamic_array<DetailPrototype>& GetDetailPrototypes() { return m_DetailPrototypes; }
    const dynamic_array<DetailPrototype>& GetDetailPrototypes() const { return m_DetailPrototypes; }
    int32_t GetPatchCount() const { return m_PatchCount; }
    int32_t GetPatchSamples() const { return m_PatchSamples; }
    const dynamic_array<Vector3f>& GetRandomRotations() const { return m_RandomRotations; }
    const ColorRGBA& GetWavingGrassTint() const { return m_WavingGrassTint; }
    float GetWavingGrassStrength() const { return m_WavingGrassStrength; }
    float GetWavingGrassAmount() const { return m_WavingGrassAmount; }
    float GetWavingGrassSpeed() const { return m_WavingGrassSpeed; }
    // The waving settings only store: the detail renderer reads them at its next draw.
    void SetWavingGrassTint(const ColorRGBA& tint) { m_WavingGrassTint = tint; }
    void SetWavingGrassStrength(float strength) { m_WavingGrassStrength = strength; }
    void SetWavingGrassAmount(float amount) { m_WavingGrassAmount = amount; }
    void SetWavingGrassSpeed(float speed) { m_WavingGrassSpeed = speed; }
    const dynamic_array<PPtr<Texture2D>>& GetPreloadTextureAtlasData() const { return m_PreloadTextureAtlasData; }
    dynamic_array<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }
    // The density of a layer's sample in a patch, 0 for anything outside the stored arrays.
    int32_t GetDensity(int32_t patch, int32_t layerSlot, int32_t sample) const;
    TerrainDataOwner& GetOwner() const { return m_Owner; }

    // --- Layers (DetailDatabase.cpp) ---
    // Stores both and replaces every patch by an empty one, also for the same values; prototypes
    // and atlas stay, nobody is told. Out of range (below 0, above 512 patches, samples outside
    // 1 .. 255 or above 4096 cells a side): logged, nothing changes.
    void SetDetailResolution(int32_t patchCount, int32_t patchSamples);
    int32_t GetDetailResolution() const { return m_PatchCount * m_PatchSamples; }
    // The layers present in the patches the rectangle touches, ascending; returns their count and
    // writes at most outCapacity of them when out is given.
    int32_t GetSupportedLayers(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t* out, size_t outCapacity) const;
    // out[x + width y] = the layer's count of each cell inside the grid; other elements untouched.
    void GetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, int32_t* out, size_t outCount) const;
    // Counts clamped to 0 .. 255; a block left all zero goes with its entry; then the users are
    // told 16 and every dirty flag cleared.
    void SetLayer(int32_t xBase, int32_t yBase, int32_t width, int32_t height, int32_t layer, const int32_t* values, size_t valueCount);
    void ResetDirtyDetails();
    // The post-load step: entries naming no prototype dropped, one error per index, ascending.
    void RemoveInvalidLayers();
    void RemoveDetailPrototype();
    // A patch outside the grid is empty and not dirty.
    bool IsPatchEmpty(int32_t x, int32_t y) const;
    bool IsPatchDirty(int32_t x, int32_t y) const;

    // --- Prototypes and atlas (DetailPrototypes.cpp) ---
    // Fills every prototype's geometry cache; out[i] = the texture prototype i gives the atlas.
    void SetupPrototypeGeometry(Texture2D** out);
    void RefreshPrototypes();
    void RefreshPrototypesIfDirty();
    void AwakeFromLoad(AwakeFromLoadMode mode);
    void AwakeOnLoadingThread();
    void PrebuildAtlas();
    // The list copied in (caches too), refreshed, the users told 8.
    void SetDetailPrototypes(const DetailPrototype* prototypes, size_t count);
    void DestroyAtlas();
    Texture2D* GetAtlasTexture() const { return m_AtlasTexture; }
    bool ArePrototypesDirty() const { return m_PrototypesDirty; }
    bool HasPendingAtlasRects() const { return m_PendingAtlasRects != nullptr; }
    // The current atlas was packed on the loading thread and finished by the main thread.
    bool IsAtlasFromLoadingThread() const { return m_AtlasFromLoadingThread; }

    // --- Patch meshes (DetailPatchMesh.cpp) ---
    // The objects of one patch and mode as a new hidden mesh the caller owns; null when nothing
    // stands there. Patches outside the grid give null.
    Mesh* CreatePatchMesh(int32_t px, int32_t py, const Vector3f& size, DetailRenderMode mode, float density);
    // The counting pass: the vertices and indices the patch's layers of the mode take, each layer
    // cut at the vertex limit (warned once per layer).
    void CountPatchMesh(const DetailPatch& patch, DetailRenderMode mode, uint32_t& vertexCount, uint32_t& indexCount, float density) const;
    // The build pass into the mesh, never past the counts.
    void BuildPatchMesh(int32_t px, int32_t py, Mesh& mesh, const Vector3f& size, DetailRenderMode mode, float density,
                        uint32_t vertexCount, uint32_t indexCount);
    // The generator's state (x, y, z, w).
    void GetRandomState(uint32_t out[4]) const;

private:
    // The patch range and each patch's cell range of a rectangle; visit(patch index, px, py,
    // sx0, sx1, sy0, sy1) for every patch whose ranges are both non-empty.
    template<class Visit>
    void ForEachPatchInRect(int32_t xBase, int32_t yBase, int32_t width, int32_t height, Visit&& visit) const;
    const DetailPatch* FindPatch(int32_t x, int32_t y) const;
    // Its counts hold one block per entry (the load check sees to it; unchecked data may not).
    bool IsPatchWellFormed(const DetailPatch& patch) const;
    bool IsLayerValid(uint8_t layer) const { return layer < m_DetailPrototypes.size(); }
    // A layer with a prototype of the mode that has geometry.
    bool IsLayerDrawable(uint8_t layer, DetailRenderMode mode) const;
    // The objects a layer's block takes in the counting pass, before the vertex limit.
    uint32_t CountLayerObjects(const DetailPatch& patch, size_t block, float density) const;
    // The counting pass: objects per layer entry after the limits, the totals; warns when asked.
    uint32_t CountPatchLayers(const DetailPatch& patch, DetailRenderMode mode, float density, uint32_t* layerObjects, uint32_t& vertexCount,
                              uint32_t& indexCount, bool warn) const;
    void ApplyAtlasRects(const Rectf* rects, size_t count);
    Texture2D* CreateAtlas(bool registered);
    void Reseed(uint32_t seed);
    uint32_t NextRandom();

    TerrainDataOwner& m_Owner;
    TreeDatabase& m_Trees;
    dynamic_array<DetailPatch> m_Patches;
    dynamic_array<DetailPrototype> m_DetailPrototypes;
    int32_t m_PatchCount = 0;
    int32_t m_PatchSamples = 8;
    dynamic_array<Vector3f> m_RandomRotations;
    ColorRGBA m_WavingGrassTint = ColorRGBA(0.7f, 0.6f, 0.5f, 0.0f);
    float m_WavingGrassStrength = 0.5f;
    float m_WavingGrassAmount = 0.5f;
    float m_WavingGrassSpeed = 0.5f;
    dynamic_array<PPtr<Texture2D>> m_PreloadTextureAtlasData;
    Texture2D* m_AtlasTexture = nullptr;
    // Rectangles of a loading-thread atlas build, one per preload texture, until the main thread
    // applies them.
    Rectf* m_PendingAtlasRects = nullptr;
    size_t m_PendingAtlasRectCount = 0;
    bool m_PrototypesDirty = true;
    bool m_AtlasFromLoadingThread = false;
    uint32_t m_Random[4] = {0u, 1u, 0x6C078966u, 0x714ACB3Fu};
};
} // namespace morix
