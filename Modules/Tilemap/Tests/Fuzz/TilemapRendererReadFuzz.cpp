// A TilemapRenderer read from hostile bytes (StoredObjectReadFuzz.h). Beyond the shared checks:
// after the load check every chunk size component is at least 1, so the chunk arithmetic never
// divides by zero.

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Grid/Registration/GridModule.h"
#include "Modules/Tilemap/Registration/TilemapModule.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The modules' class entries live beside their registration functions: naming them links them.
    volatile auto keepGrid = &morix::RegisterGridModule;
    volatile auto keepTilemap = &morix::RegisterTilemapModule;
    (void)keepGrid;
    (void)keepTilemap;
    morix::fuzz::StartStoredObjectFuzz<morix::TilemapRenderer>(argc, argv, &morix::InitializeSceneContentLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<TilemapRenderer>(data, size, kTransferOptionNone, [](TilemapRenderer& renderer) {
        renderer.CheckConsistency();
        const Vector3Int& chunk = renderer.GetChunkSize();
        fuzz::CheckStoredObject(chunk.x >= 1 && chunk.y >= 1 && chunk.z >= 1, "chunk sizes of at least 1");
        (void)renderer.GetMaxChunkCount();
        (void)renderer.GetMaxFrameAge();
    });
}
