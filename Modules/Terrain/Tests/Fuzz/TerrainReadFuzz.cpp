// A Terrain component read from hostile bytes (StoredObjectReadFuzz.h). Beyond the shared checks:
// the data reference goes through the setter (no renderer set survives it), the lightmap word
// and the scale-offsets read back, and the queries that need data answer neutrally without it.

#include <cmath>

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Terrain/Terrain.h"
#include "Modules/Terrain/TerrainModule.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The module's class entry lives beside its registration function: naming it links both.
    volatile auto keepTerrain = &morix::RegisterTerrainModule;
    (void)keepTerrain;
    morix::fuzz::StartStoredObjectFuzz<morix::Terrain>(argc, argv, &morix::InitializeSceneContentLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<Terrain>(data, size, kTransferOptionNone, [](Terrain& terrain) {
        fuzz::CheckStoredObject(terrain.GetCameraRendererCount() == 0, "no renderer set after a read");
        fuzz::CheckStoredObject(terrain.GetPendingChangeFlags() == 0, "no pending change after a read");
        const uint32_t pair = terrain.GetLightmapIndices();
        fuzz::CheckStoredObject(terrain.GetLightmapIndex(0) == ((pair & 0xFFFFu) == 0xFFFFu ? -1 : int32_t(pair & 0xFFFFu)),
                                "the baked index");
        (void)terrain.GetEffectiveLightmapScaleOffset(1);
        if (terrain.GetTerrainDataPtr() == nullptr)
            fuzz::CheckStoredObject(terrain.SampleHeight(Vector3f(1.0f, 2.0f, 3.0f)) == 0.0f, "no data, height 0");
        (void)terrain.GetWorldBounds();
    });
}
