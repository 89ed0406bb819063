// Writes the seeds of SpeedTreeWindAssetReadFuzz: a new wind asset and one with every parameter,
// the anchor, the branch length and half the options changed, for the binary read (selector 0)
// and the tolerant read under the class's own tree (selector 2).
// Usage: morix_terrain_fuzz_seeds <corpus root>.

#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Terrain/SpeedTreeWindAsset.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace morix
{
namespace
{
bool WriteSeeds(const String& root)
{
    bool ok = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        SpeedTreeWindAsset* asset = fuzz::ProduceStoredObject<SpeedTreeWindAsset>();
        if (variant == 1)
        {
            SpeedTreeWind& wind = asset->GetWind();
            float values[333];
            for (int i = 0; i < 333; ++i)
                values[i] = 0.05f * float(i % 41) + 0.01f;
            std::memcpy(&wind.m_sParams, values, sizeof(values));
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
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer,
                                      &morix::WriteSeeds);
}
