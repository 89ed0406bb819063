// A TerrainData read from hostile bytes (StoredObjectReadFuzz.h). Beyond the shared checks:
// after the load check the heightmap's arrays fit its level count, every tree names a prototype,
// and every height, detail density and tree is read back without leaving the stored arrays; every
// detail layer names a prototype, and the patch meshes' counting pass and the supported layers
// read only the stored counts.

#include <cmath>

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The module's class entry lives beside its registration function: naming it links both.
    volatile auto keepTerrain = &morix::RegisterTerrainModule;
    (void)keepTerrain;
    morix::fuzz::StartStoredObjectFuzz<morix::TerrainData>(argc, argv, &morix::InitializeSceneContentLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<TerrainData>(data, size, kTransferOptionNone, [](TerrainData& terrain) {
        terrain.CheckConsistency();
        const Heightmap& map = terrain.GetHeightmap();
        const int32_t side = 16 * (1 << map.GetLevels()) + 1;
        fuzz::CheckStoredObject(map.GetLevels() >= 0 && map.GetLevels() <= Heightmap::kMaxLevels, "a level count in range");
        fuzz::CheckStoredObject(map.GetWidth() == side && map.GetHeights().size() == size_t(side) * size_t(side), "samples for the grid");
        fuzz::CheckStoredObject(map.GetPrecomputedErrors().size() == size_t(map.GetTotalPatchCount()), "one error per patch");
        for (int32_t ix = -1; ix <= side; ix += 7)
            for (int32_t iz = -1; iz <= side; iz += 5)
                fuzz::CheckStoredObject(!std::isnan(map.GetHeight(ix, iz)), "a height");
        for (float t = -0.25f; t <= 1.25f; t += 0.125f)
            (void)map.GetInterpolatedHeight(t, 1.0f - t);
        const DetailDatabase& details = terrain.GetDetailDatabase();
        const int32_t samples = details.GetPatchSamples() * details.GetPatchSamples();
        for (size_t p = 0; p < details.GetPatches().size(); ++p)
        {
            const DetailPatch& patch = details.GetPatches()[p];
            fuzz::CheckStoredObject(patch.numberOfObjects.size() == patch.layerIndices.size() * size_t(samples), "densities per layer");
            for (size_t layer = 0; layer < patch.layerIndices.size(); ++layer)
            {
                fuzz::CheckStoredObject(patch.layerIndices[layer] < details.GetDetailPrototypes().size(), "a layer of a prototype");
                for (int32_t s = 0; s < samples; ++s)
                    (void)details.GetDensity(int32_t(p), int32_t(layer), s);
            }
            // The counting pass over the loaded counts, for each mode.
            for (DetailRenderMode mode : {kDetailModeBillboard, kDetailModeLit, kDetailModeWaving})
            {
                uint32_t vertices = 0, indices = 0;
                details.CountPatchMesh(patch, mode, vertices, indices, 1.0f);
                fuzz::CheckStoredObject(vertices <= DetailDatabase::kMaxPatchVertices, "a patch under the vertex limit");
            }
        }
        const int32_t resolution = details.GetDetailResolution();
        if (details.GetPatchCount() > 0)
        {
            int32_t supported[256];
            fuzz::CheckStoredObject(details.GetSupportedLayers(-3, -3, resolution + 6, resolution + 6, supported, 256) <= 256,
                                    "supported layers");
        }
        const TreeDatabase& trees = terrain.GetTreeDatabase();
        for (const TreeInstance& tree : trees.GetInstances())
            fuzz::CheckStoredObject(tree.index >= 0 && size_t(tree.index) < trees.GetTreePrototypes().size(), "a tree of a prototype");
    });
}
