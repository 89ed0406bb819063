// Writes the seeds of TerrainDataReadFuzz (a new terrain data and one with heights, splat
// layers, detail prototypes and trees), of TerrainReadFuzz (a new Terrain and one with changed
// settings) and of SpeedTreeWindAssetReadFuzz (a new wind asset and
// one with every parameter, the anchor, the branch length and half the options changed), each for
// the binary read (selector 0) and the tolerant read under the class's own tree (selector 2).
// Usage: morix_terrain_fuzz_seeds <corpus root>.

#include <cstdint>
#include <cstring>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainData.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace morix
{
namespace
{
bool WriteSeeds(const String& root)
{
    TerrainData* empty = fuzz::ProduceStoredObject<TerrainData>();
    bool ok = fuzz::SaveStoredObjectSeeds(root, "TerrainDataReadFuzz", "new", *empty);
    Object::Delete(empty);

    TerrainData* filled = fuzz::ProduceStoredObject<TerrainData>();
    Heightmap& map = filled->GetHeightmap();
    map.SetResolution(33);
    float values[33 * 33];
    for (int k = 0; k < 33 * 33; ++k)
        values[k] = float(k % 97) / 97.0f;
    map.SetHeights(0, 0, 33, 33, values);
    filled->GetSplatDatabase().GetSplatPrototypes().resize(5);
    filled->GetSplatDatabase().GetAlphaTextures().resize(2);
    filled->GetDetailDatabase().GetDetailPrototypes().resize(2);
    const TreePrototype prototypes[3] = {};
    filled->GetTreeDatabase().SetTreePrototypes(prototypes, 3);
    for (int k = 0; k < 20; ++k)
    {
        TreeInstance tree;
        tree.position = Vector3f(float(k) / 20.0f, 0.5f, 1.0f - float(k) / 20.0f);
        tree.index = k % 3;
        filled->GetTreeDatabase().GetInstances().push_back(tree);
    }
    ok = fuzz::SaveStoredObjectSeeds(root, "TerrainDataReadFuzz", "filled", *filled) && ok;
    Object::Delete(filled);

    for (int variant = 0; variant < 2; ++variant)
    {
        Terrain* terrain = fuzz::ProduceStoredObject<Terrain>();
        if (variant == 1)
        {
            terrain->m_TreeDistance = 300.0f;
            terrain->m_DrawTreesAndFoliage = false;
            terrain->SetLegacySpecular(ColorRGBA(0.1f, 0.2f, 0.3f, 0.4f));
            terrain->SetLightmapIndices(0x00020001u);
            terrain->SetLightmapScaleOffset(Vector4f(0.5f, 0.5f, 0.25f, 0.0f), 1);
            terrain->m_ExplicitProbeSetHash.hash1 = 0x0123456789ABCDEFull;
        }
        ok = fuzz::SaveStoredObjectSeeds(root, "TerrainReadFuzz", variant == 1 ? "terrain-changed" : "terrain-default", *terrain) && ok;
        Object::Delete(terrain);
    }

    for (int variant = 0; variant < 2; ++variant)
    {
        SpeedTreeWindAsset* asset = fuzz::ProduceStoredObject<SpeedTreeWindAsset>();
        if (variant == 1)
        {
            SpeedTreeWind& wind = asset->GetWind();
            float parameters[333];
            for (int i = 0; i < 333; ++i)
                parameters[i] = 0.05f * float(i % 41) + 0.01f;
            std::memcpy(&wind.m_sParams, parameters, sizeof(parameters));
            wind.m_afBranchWindAnchor[1] = 0.5f;
            wind.m_fMaxBranchLevel1Length = 3.0f;
            for (int option = 0; option < SpeedTreeWind::NUM_WIND_OPTIONS; option += 2)
                wind.m_Options[option] = true;
        }
        ok = fuzz::SaveStoredObjectSeeds(root, "SpeedTreeWindAssetReadFuzz", variant == 1 ? "wind-changed" : "wind-default", *asset) && ok;
        Object::Delete(asset);
    }
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    volatile auto keepTerrain = &morix::RegisterTerrainModule;
    (void)keepTerrain;
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer,
                                      &morix::WriteSeeds);
}
