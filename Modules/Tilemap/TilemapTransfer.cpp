/*
 * Moves a tilemap's data to and from a stream, or walks just its object references, with the path
 * chosen at compile time from the kind of transfer. The storage path goes through a temporary
 * TilemapStoredForm in both directions: a read fills it, checks that the bytes sufficed and then
 * hands it to the members, while a write copies the members in and sends it. The reference path
 * works on the live containers in place. Both paths clear the frame-sprite bit on the live tiles,
 * so even a save changes the tilemap.
 */
#include "Modules/Tilemap/Tilemap.h"

#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
constexpr TransferMetaFlags kStorageFlags = kMetaFlagNotAnimatable | kMetaFlagHiddenPart;

// One stored entry of a cell-keyed map: the cell is described as a vector field.
template<class Second>
struct CellPair
{
    static const char* GetTypeString() { return "pair"; }
    // The cell's three 32-bit coordinates take 12 bytes; with a Tile's 36 the smallest pair is 48
    // bytes.
    static constexpr size_t kMinimumStoredBytes = 12 + TransferMinimumStoredBytes<Second>();

    Vector3Int first;
    Second second;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first", kMetaFlagVectorField);
        transfer.Transfer(second, "second");
    }
};

// Every stored field of a tilemap in its stored order, as one value: a read fills it apart from
// the component and hands it over only when the bytes held it all.
struct TilemapStoredForm
{
    // The two cell lists are unpacked into the tilemap's maps entry by entry, so temporary memory
    // will do for them. The four shared arrays after them trade their storage with the tilemap's
    // own by swap, so they use the same lasting label as ordinary arrays.
    dynamic_array<CellPair<Tile>> tiles{kMemTempAlloc};
    dynamic_array<CellPair<TileAnimationData>> animatedTiles{kMemTempAlloc};
    Tilemap::AssetEntries assets{kMemDynamicArray};
    Tilemap::SpriteEntries sprites{kMemDynamicArray};
    Tilemap::MatrixEntries matrices{kMemDynamicArray};
    Tilemap::ColorEntries colors{kMemDynamicArray};
    // These starting values matter on a read: a field the transfer leaves untouched keeps its
    // value from here, and that value then overwrites the tilemap's member.
    float animationFrameRate = 1.0f;
    ColorRGBA color{1.0f, 1.0f, 1.0f, 1.0f};
    Vector3Int origin{0, 0, 0};
    Vector3Int size{0, 0, 1};
    Vector3f tileAnchor{0.5f, 0.5f, 0.0f};
    int32_t tileOrientation = 0;
    Matrix4x4f tileOrientationMatrix = Matrix4x4f::Identity();

    // Reading and writing both run this one list, so they agree on the layout. In a binary stream
    // the order of the calls and the Align are the format: moving, adding or dropping a line makes
    // existing data read wrongly.
    template<class TransferFunction>
    void TransferFields(TransferFunction& transfer)
    {
        // Sent as an array of pairs but described as a map, which is why CellPair calls itself
        // "pair".
        transfer.TransferWithTypeString(tiles, "m_Tiles", "map", kStorageFlags);
        transfer.TransferWithTypeString(animatedTiles, "m_AnimatedTiles", "map", kStorageFlags);
        transfer.Transfer(assets, "m_TileAssetArray", kStorageFlags);
        transfer.Transfer(sprites, "m_TileSpriteArray", kStorageFlags);
        transfer.Transfer(matrices, "m_TileMatrixArray", kStorageFlags);
        transfer.Transfer(colors, "m_TileColorArray", kStorageFlags);
        transfer.Transfer(animationFrameRate, "m_AnimationFrameRate", kMetaFlagNotAnimatable);
        transfer.Transfer(color, "m_Color", kMetaFlagVectorField);
        transfer.Transfer(origin, "m_Origin", kMetaFlagNotAnimatable | kMetaFlagVectorField);
        transfer.Transfer(size, "m_Size", kMetaFlagNotAnimatable | kMetaFlagVectorField);
        transfer.Transfer(tileAnchor, "m_TileAnchor", kMetaFlagNotAnimatable | kMetaFlagVectorField);
        transfer.Transfer(tileOrientation, "m_TileOrientation", kMetaFlagNotAnimatable);
        transfer.Align();
        transfer.Transfer(tileOrientationMatrix, "m_TileOrientationMatrix", kMetaFlagNotAnimatable);
    }
};
} // namespace

// Visits the references where they lie, so a transfer that replaces an id changes the live tilemap
// directly. Reference counts, indices and plain values are not passed on.
template<class TransferFunction>
void Tilemap::TransferReferences(TransferFunction& transfer)
{
    constexpr TransferMetaFlags kReferenceFlags = kMetaFlagNotAnimatable | kMetaFlagHiddenPart;
    for (auto& [cell, tile] : m_Tiles)
    {
        transfer.Transfer(tile.m_ObjectToInstantiate, "m_ObjectToInstantiate", kReferenceFlags);
        // Tile::Transfer is not called on this path, so the bit it would clear is cleared here by
        // hand.
        tile.m_TileFlags &= ~kTileFlagFrameSpriteSet;
    }
    for (auto& [cell, animation] : m_AnimatedTiles)
        for (PPtr<Sprite>& sprite : animation.m_AnimatedSprites)
            transfer.Transfer(sprite, "data", kReferenceFlags);
    for (TilemapRefCountedData<PPtr<Object>>& entry : m_TileAssetArray)
        transfer.Transfer(entry.m_Data, "m_Data", kReferenceFlags);
    for (TilemapRefCountedData<PPtr<Sprite>>& entry : m_TileSpriteArray)
        transfer.Transfer(entry.m_Data, "m_Data", kReferenceFlags);
    // The matrices and colours hold no references; their pass visits nothing.
    transfer.PushMetaFlags(kReferenceFlags);
    transfer.PopMetaFlags();
    transfer.PushMetaFlags(kReferenceFlags);
    transfer.PopMetaFlags();
}

template<class TransferFunction>
void Tilemap::TransferStorage(TransferFunction& transfer)
{
    TilemapStoredForm stored;
    if constexpr (TransferFunction::IsReading())
    {
        stored.TransferFields(transfer);
        // Only a reader that has a cache reader can tell that it ran past its end; for other kinds
        // this check compiles away. The return comes before any member below is touched, so a
        // cut-off read leaves the tiles and shared arrays as they were.
        if constexpr (requires { transfer.GetCacheReader().IsOutOfBounds(); })
        {
            if (transfer.GetCacheReader().IsOutOfBounds())
                return;
        }
        m_Tiles.clear();
        for (CellPair<Tile>& entry : stored.tiles)
            m_Tiles.emplace(entry.first, entry.second);
        m_AnimatedTiles.clear();
        // When a cell is stored twice, the first record stays and the later one is dropped without
        // being moved from.
        for (CellPair<TileAnimationData>& entry : stored.animatedTiles)
            if (m_AnimatedTiles.find(entry.first) == m_AnimatedTiles.end())
                m_AnimatedTiles.emplace(entry.first, std::move(entry.second));
        // The swap takes over the arrays just read without copying them; the old contents end up
        // in stored and are freed with it on return.
        m_TileAssetArray.swap(stored.assets);
        m_TileSpriteArray.swap(stored.sprites);
        m_TileMatrixArray.swap(stored.matrices);
        m_TileColorArray.swap(stored.colors);
        m_AnimationFrameRate = stored.animationFrameRate;
        m_Color = stored.color;
        m_Origin = stored.origin;
        m_Size = stored.size;
        m_TileAnchor = stored.tileAnchor;
        m_TileOrientation = stored.tileOrientation;
        m_TileOrientationMatrix = stored.tileOrientationMatrix;
        // These run last, so that they see the new tiles, shared arrays and bounds together and
        // not a mix of old and new.
        RecountSharedEntries();
        WarnOfIndicesPastEnd();
        CheckStoredBoundsHoldTiles();
    }
    else
    {
        stored.tiles.reserve(m_Tiles.size());
        // Not const, because writing alters the live tile. With flags of 9 (lock color and frame
        // sprite) the copy takes 9 to the stream and the live tile is left with 1; a later read of
        // that 9 also ends as 1, since Tile::Transfer clears the bit.
        for (auto& [cell, tile] : m_Tiles)
        {
            CellPair<Tile>& entry = stored.tiles.emplace_back();
            entry.first = cell;
            entry.second = tile;
            // The stream gets the flags as they stand; the bit goes afterwards.
            tile.m_TileFlags &= ~kTileFlagFrameSpriteSet;
        }
        stored.animatedTiles.reserve(m_AnimatedTiles.size());
        for (const auto& [cell, animation] : m_AnimatedTiles)
        {
            CellPair<TileAnimationData>& entry = stored.animatedTiles.emplace_back();
            entry.first = cell;
            // Copied field by field: the run-time clock and current frame stay at their defaults
            // in the copy, as they are not stored.
            entry.second.m_AnimatedSprites = animation.m_AnimatedSprites;
            entry.second.m_AnimationSpeed = animation.m_AnimationSpeed;
            entry.second.m_AnimationTimeOffset = animation.m_AnimationTimeOffset;
            entry.second.m_IsLooping = animation.m_IsLooping;
        }
        // Copies, not swaps, since the tilemap goes on using its arrays after the save.
        stored.assets = m_TileAssetArray;
        stored.sprites = m_TileSpriteArray;
        stored.matrices = m_TileMatrixArray;
        stored.colors = m_TileColorArray;
        stored.animationFrameRate = m_AnimationFrameRate;
        stored.color = m_Color;
        stored.origin = m_Origin;
        stored.size = m_Size;
        stored.tileAnchor = m_TileAnchor;
        stored.tileOrientation = m_TileOrientation;
        stored.tileOrientationMatrix = m_TileOrientationMatrix;
        stored.TransferFields(transfer);
    }
}

template<class TransferFunction>
void Tilemap::Transfer(TransferFunction& transfer)
{
    // The base part comes first in the stream, so this call must stay ahead of the tilemap's own
    // fields.
    GridLayout::Transfer(transfer);
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        TransferReferences(transfer);
    else
        TransferStorage(transfer);
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(Tilemap);
} // namespace morix
