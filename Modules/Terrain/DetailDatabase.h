#pragma once
// DetailDatabase: the detail layers of a TerrainData (grass and small meshes), as stored data
// (meshes, atlas and rendering come later): a grid of m_PatchCount x m_PatchCount patches, each
// listing the layers present in it and m_PatchSamples^2 densities per layer, the detail
// prototypes, random rotations, the waving-grass settings and the preloaded atlas textures. Its
// stored form carries the tree database's lists between the waving-grass speed and the atlas
// textures.
//
// Stored data is checked after a load: a patch whose densities do not fit its layer count and
// the sample count, a patch grid that does not hold the stored count squared, or counts out of
// range would send every reader past its arrays; they are repaired with one logged error.
//
// Main thread.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class GameObject;
class TerrainData;
class Texture2D;
class TreeDatabase;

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

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class DetailDatabase
{
public:
    static constexpr const char* kTypeName = "DetailDatabase";
    static constexpr int kVersion = 2;
    static constexpr int32_t kMaxPatchSamples = 255;
    static const char* GetTypeString() { return kTypeName; }

    DetailDatabase(TerrainData& owner, TreeDatabase& trees);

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
    const dynamic_array<PPtr<Texture2D>>& GetPreloadTextureAtlasData() const { return m_PreloadTextureAtlasData; }
    dynamic_array<PPtr<Texture2D>>& GetPreloadTextureAtlasData() { return m_PreloadTextureAtlasData; }
    // The density of a layer's sample in a patch, 0 for anything outside the stored arrays.
    int32_t GetDensity(int32_t patch, int32_t layerSlot, int32_t sample) const;
    TerrainData& GetOwner() const { return m_Owner; }

private:
    TerrainData& m_Owner;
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
};
} // namespace morix
