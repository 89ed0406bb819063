// A NavMeshData read from hostile bytes (StoredObjectReadFuzz.h): the binary reads and the
// tolerant read, which converts tiles of the other byte order. Beyond the shared checks: every
// height mesh left after the load check keeps its indices inside its vertices and its tree
// inside its array, and each tile blob that reads as a native "DNAV" header validates or is
// refused by the tile check without a read past its bytes.

#include <cstring>

#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/AI/AIModule.h"
#include "Modules/AI/Data/NavMeshData.h"
#include "Modules/AI/HeightQuery/HeightMeshQuery.h"
#include "Modules/AI/NavMesh/Mesh/NavMeshTileData.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The module's class entries live beside its registration function: naming it links both.
    volatile auto keepModule = &morix::RegisterAIModule;
    (void)keepModule;
    morix::fuzz::StartStoredObjectFuzz<morix::NavMeshData>(argc, argv, &morix::InitializeSceneContentLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<NavMeshData>(data, size, kTransferOptionNone, [](NavMeshData& asset) {
        for (const HeightMeshData& mesh : asset.GetHeightMeshes())
            fuzz::CheckStoredObject(IsHeightMeshSound(mesh), "a height mesh the query can walk");
        for (const NavMeshTileData& tile : asset.GetNavMeshTiles())
        {
            const dynamic_array<uint8_t>& blob = tile.m_MeshData;
            if (blob.size() < sizeof(NavMeshTileHeader))
                continue;
            NavMeshTileHeader header;
            std::memcpy(&header, blob.data(), sizeof(header));
            NavMeshTileLayout layout;
            if (header.magic == 0x444E4156 && header.version == 16 && ComputeNavMeshTileLayout(header, layout) &&
                layout.size == blob.size())
                (void)ValidateNavMeshTileSections(blob.data(), header, layout);
        }
    });
}
