// A Tilemap read from hostile bytes: the binary read in either byte order, the tolerant read
// under the class's own stored tree, or under a hostile tree given in front of the data. The
// first byte picks: bit 0 the byte order, bit 1 the tolerant read, bit 2 a tree from the input.
// What must hold: no read outside the bytes; every query on every stored cell answers without
// touching memory outside the shared arrays (indices past their end read as none); the counts
// match the tiles; releasing every tile's entries stays inside the arrays; the written form reads
// back to the same bytes; editing what was read (refreshes, the per-cell setters, compressing and
// resizing the bounds, clearing cells) stays inside the arrays and leaves every index in range.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/Grid/Registration/GridModule.h"
#include "Modules/Tilemap/Registration/TilemapModule.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/HostileObjectRead.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

Tilemap* Produce()
{
    return static_cast<Tilemap*>(ProduceObject(&Tilemap::s_TypeRecord, &Tilemap::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

const TypeTree& OwnTree()
{
    static TypeTree* tree = nullptr;
    if (tree == nullptr)
    {
        tree = new TypeTree();
        Tilemap* tilemap = Produce();
        test::BuildObjectTypeTree(*tilemap, *tree);
        Object::Delete(tilemap);
    }
    return *tree;
}

uint32_t CountUsers(const Tilemap& tilemap, size_t index, uint32_t Tile::*field)
{
    uint32_t users = 0;
    for (const auto& [cell, tile] : tilemap.GetTiles())
        users += tile.*field == index ? 1 : 0;
    return users;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The modules' class entries live beside their registration functions: naming them links them.
    volatile auto keepGrid = &morix::RegisterGridModule;
    volatile auto keepTilemap = &morix::RegisterTilemapModule;
    (void)keepGrid;
    (void)keepTilemap;
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    morix::RegisterTypeConversions();
    (void)OwnTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HostileObjectInput input;
    if (!fuzz::SplitHostileObjectInput(data, size, kMaxInputSize, input))
        return 0;
    Tilemap* tilemap = Produce();
    fuzz::ReadHostileObject(input, *tilemap, OwnTree());

    // Every query on every stored cell.
    dynamic_array<InstanceID> block(kMemTempAlloc);
    for (const auto& [cell, tile] : tilemap->GetTiles())
    {
        (void)tilemap->GetTileAsset(cell);
        (void)tilemap->GetSprite(cell);
        (void)tilemap->GetTransformMatrix(cell);
        (void)tilemap->GetColor(cell);
        (void)tilemap->GetTileFlags(cell);
        (void)tilemap->GetColliderType(cell);
        (void)tilemap->GetInstantiatedObject(cell);
        if ((tile.m_TileFlags & kTileFlagFrameSpriteSet) != 0)
            std::abort();
    }
    (void)tilemap->GetUsedTilesCount();
    (void)tilemap->GetOrientationMatrix();
    (void)tilemap->GetTileAnchorInCell();
    tilemap->GetTileAssetsBlock(tilemap->GetOrigin(), Vector3Int(std::min(tilemap->GetSize().x, 64), std::min(tilemap->GetSize().y, 64),
                                                                  std::min(tilemap->GetSize().z, 4)),
                                block);
    // The counts were recomputed from the tiles.
    for (size_t i = 0; i < tilemap->GetTileAssetArray().size(); ++i)
        if (tilemap->GetTileAssetArray()[i].m_RefCount != CountUsers(*tilemap, i, &Tile::m_TileIndex))
            std::abort();
    for (size_t i = 0; i < tilemap->GetTileColorArray().size(); ++i)
        if (tilemap->GetTileColorArray()[i].m_RefCount != CountUsers(*tilemap, i, &Tile::m_TileColorIndex))
            std::abort();

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*tilemap);
    Tilemap* again = Produce();
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again);
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();

    // Editing the copy: every index in range (or none) after compressing, counts still the tiles'.
    again->SetGameObjectInternal(nullptr);
    again->RefreshAllTiles();
    dynamic_array<Vector3Int> cells(kMemTempAlloc);
    for (const auto& [cell, tile] : again->GetTiles())
        cells.push_back(cell);
    for (size_t i = 0; i < cells.size(); ++i)
    {
        const Vector3Int& cell = cells[i];
        again->SetColor(cell, ColorRGBA(float(i % 3), 0, 0, 1));
        again->SetTransformMatrix(cell, Matrix4x4f::Identity());
        again->AddTileFlags(cell, kTileFlagLockColor);
        again->SetColliderType(cell, int32_t(i % 3));
        if (i % 4 == 0)
            again->ClearTileData(cell);
    }
    again->CompressBounds();
    const auto inRange = [](uint32_t index, size_t count) { return index == kTileNoIndex || index < count; };
    for (const auto& [cell, tile] : again->GetTiles())
        if (!inRange(tile.m_TileIndex, again->GetTileAssetArray().size()) || !inRange(tile.m_TileSpriteIndex, again->GetTileSpriteArray().size()) ||
            !inRange(tile.m_TileMatrixIndex, again->GetTileMatrixArray().size()) || !inRange(tile.m_TileColorIndex, again->GetTileColorArray().size()))
            std::abort();
    for (size_t i = 0; i < again->GetTileColorArray().size(); ++i)
        if (again->GetTileColorArray()[i].m_RefCount != CountUsers(*again, i, &Tile::m_TileColorIndex))
            std::abort();
    again->SetSize(Vector3Int(again->GetSize().x / 2, again->GetSize().y / 2, again->GetSize().z));
    again->ResizeBounds();

    // Giving every tile's entries back stays inside the arrays whatever the indices say.
    for (const auto& [cell, tile] : tilemap->GetTiles())
    {
        ReleaseSharedEntry(tilemap->GetTileAssetArrayForEdit(), tile.m_TileIndex);
        ReleaseSharedEntry(tilemap->GetTileSpriteArrayForEdit(), tile.m_TileSpriteIndex);
        ReleaseSharedEntry(tilemap->GetTileMatrixArrayForEdit(), tile.m_TileMatrixIndex);
        ReleaseSharedEntry(tilemap->GetTileColorArrayForEdit(), tile.m_TileColorIndex);
    }
    for (const auto& entry : tilemap->GetTileAssetArray())
        if (entry.m_RefCount != 0)
            std::abort();
    Object::Delete(again);
    Object::Delete(tilemap);
    return 0;
}
