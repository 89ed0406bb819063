// Writes the seeds of TilemapReadFuzz: an empty tilemap and one with tiles, an animation and
// shared entries, and of TilemapRendererReadFuzz: a new and a changed renderer, each for the
// binary read (selector 0) and the tolerant read under the class's own tree (selector 2).
// Usage: morix_tilemap_fuzz_seeds <corpus root>.

#include <cstdint>
#include <string>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Grid/Registration/GridModule.h"
#include "Modules/Tilemap/Registration/TilemapModule.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace
{
// Produces each object, puts it in the state wanted, writes its bytes and deletes it. The result
// is false if a single save failed, though the remaining seeds are still attempted.
bool WriteSeeds(const String& root)
{
    bool ok = true;
    for (int variant = 0; variant < 2; ++variant)
    {
        Tilemap* tilemap =
            static_cast<Tilemap*>(ProduceObject(&Tilemap::s_TypeRecord, &Tilemap::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        if (variant == 1)
        {
            const ColorRGBA red(1, 0, 0, 1);
            for (int i = 0; i < 4; ++i)
            {
                // The four cells are (0,0), (1,1), (2,0) and (3,1), all at z 0.
                Tile& tile = tilemap->GetTilesForEdit()[Vector3Int(i, i % 2, 0)];
                // The ids run 100, 101, 100, 101, so two tiles name each asset, while colour,
                // matrix and sprite are the same for all four.
                tile.m_TileIndex = AcquireSharedEntry(tilemap->GetTileAssetArrayForEdit(), PPtr<Object>::FromInstanceID(100 + i % 2));
                tile.m_TileColorIndex = AcquireSharedEntry(tilemap->GetTileColorArrayForEdit(), red);
                tile.m_TileMatrixIndex = AcquireSharedEntry(tilemap->GetTileMatrixArrayForEdit(), Matrix4x4f::Identity());
                tile.m_TileSpriteIndex = AcquireSharedEntry(tilemap->GetTileSpriteArrayForEdit(), PPtr<Sprite>::FromInstanceID(200));
            }
            // Cell (1, 1, 0) is the tile placed at i = 1, so the animation belongs to a stored
            // tile.
            TileAnimationData& animation = tilemap->GetAnimatedTilesForEdit()[Vector3Int(1, 1, 0)];
            animation.m_AnimatedSprites.push_back(PPtr<Sprite>::FromInstanceID(201));
            animation.m_AnimationSpeed = 1.0f;
            // The tiles went straight into the map, so the bounds are given by hand: 4 x 2 x 1
            // from the origin covers x 0 to 3 and y 0 to 1.
            tilemap->SetBoundsInternal(Vector3Int(0, 0, 0), Vector3Int(4, 2, 1));
        }
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*tilemap);
        const std::string name = variant == 1 ? "tilemap-tiles" : "tilemap-empty";
        // The save stands left of the && so that it runs even when ok is already false.
        ok = fuzz::SaveSelectedSeed(root, "TilemapReadFuzz", name, 0, bytes) && ok;
        ok = fuzz::SaveSelectedSeed(root, "TilemapReadFuzz", name, 2, bytes) && ok;
        Object::Delete(tilemap);
    }
    TilemapRenderer* renderer = fuzz::ProduceStoredObject<TilemapRenderer>();
    // Must come before the setters below, since the same renderer becomes the changed seed.
    ok = fuzz::SaveStoredObjectSeeds(root, "TilemapRendererReadFuzz", "new", *renderer) && ok;
    // TilemapRendererReadFuzz requires each component to be at least 1 after its load check.
    renderer->SetChunkSize(Vector3Int(8, 4, 1));
    renderer->SetMaxChunkCount(3);
    renderer->SetMaxFrameAge(2);
    renderer->SetSortOrder(1);
    renderer->SetMaskInteraction(2);
    ok = fuzz::SaveStoredObjectSeeds(root, "TilemapRendererReadFuzz", "changed", *renderer) && ok;
    Object::Delete(renderer);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    // The volatile store has to be performed, which keeps the reference to the registration
    // function and links its module's class entries.
    volatile auto keepGrid = &morix::RegisterGridModule;
    volatile auto keepTilemap = &morix::RegisterTilemapModule;
    (void)keepGrid;
    (void)keepTilemap;
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer, &morix::WriteSeeds);
}
