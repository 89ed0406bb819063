#pragma once
// The records a Tilemap stores: the per-cell Tile, the per-cell TileAnimationData, the shared
// reference-counted entries (TilemapRefCountedData) with the rules that take and give them back,
// and the (y, x, z) order every cell-keyed container of the tilemap uses.
//
// Plain values; the tilemap that owns them runs on the main thread.

#include <cmath>
#include <cstdint>
#include <type_traits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/VectorInt.h"
#include "Foundation/Utilities/EnumFlags.h"
#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferTraits.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"

namespace morix
{
// Cells ordered by y, then x, then z: rows bottom to top, each row left to right.
struct CellOrder
{
    bool operator()(const Vector3Int& a, const Vector3Int& b) const
    {
        if (a.y != b.y)
            return a.y < b.y;
        if (a.x != b.x)
            return a.x < b.x;
        return a.z < b.z;
    }
};

enum TileFlags : int32_t
{
    kTileFlagNone = 0,
    kTileFlagLockColor = 1,
    kTileFlagLockTransform = 2,
    // Internal: the frame-sprite index is valid. Never taken from scripts or tile data, and
    // cleared whenever the tile passes through a transfer.
    kTileFlagFrameSpriteSet = 8,
};
MORIX_ENUM_FLAGS(TileFlags);

enum TileColliderType : int32_t
{
    kTileColliderNone = 0,
    kTileColliderSprite = 1,
    kTileColliderGrid = 2,
};

// A cell coordinate worked out in 64 bits, saturated to the int32 range.
inline int32_t SaturateCell(int64_t value)
{
    return value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : static_cast<int32_t>(value));
}

// An index of none in a tile record (stored as 0xFFFFFFFF).
constexpr uint32_t kTileNoIndex = 0xFFFFFFFFu;

struct Tile
{
    static const char* GetTypeString() { return "Tile"; }
    // Seven 32-bit values and a 12-byte reference in a binary stream.
    static constexpr size_t kMinimumStoredBytes = 36;

    uint32_t m_TileIndex = kTileNoIndex;
    uint32_t m_TileSpriteIndex = kTileNoIndex;
    uint32_t m_TileMatrixIndex = kTileNoIndex;
    uint32_t m_TileColorIndex = kTileNoIndex;
    PPtr<GameObject> m_ObjectToInstantiate;
    int32_t m_TileFlags = 0;
    int32_t m_ColliderType = 0;
    // Run-time only: the frame-sprite entry while FrameSpriteSet is set, and the game object
    // spawned for the cell.
    uint32_t m_FrameSpriteIndex = 0;
    InstanceID m_InstantiatedObject = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_TileIndex, "m_TileIndex");
        transfer.Transfer(m_TileSpriteIndex, "m_TileSpriteIndex");
        transfer.Transfer(m_TileMatrixIndex, "m_TileMatrixIndex");
        transfer.Transfer(m_TileColorIndex, "m_TileColorIndex");
        transfer.Transfer(m_ObjectToInstantiate, "m_ObjectToInstantiate");
        transfer.Transfer(m_TileFlags, "m_TileFlags");
        transfer.Transfer(m_ColliderType, "m_ColliderType");
        // The frame sprite is run-time state: the bit never survives a save and load.
        m_TileFlags &= ~kTileFlagFrameSpriteSet;
    }
};

struct TileAnimationData
{
    static const char* GetTypeString() { return "TileAnimationData"; }
    // The sprite count, speed, offset and the looping byte.
    static constexpr size_t kMinimumStoredBytes = 13;

    dynamic_array<PPtr<Sprite>> m_AnimatedSprites{kMemDynamicArray};
    float m_AnimationSpeed = 0.0f;
    float m_AnimationTimeOffset = 0.0f;
    bool m_IsLooping = true;
    // Run-time only.
    double m_LastUpdateTime = 0.0;
    float m_AnimationTime = 0.0f;
    int32_t m_CurrentFrame = -1;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_AnimatedSprites, "m_AnimatedSprites");
        transfer.Align();
        transfer.Transfer(m_AnimationSpeed, "m_AnimationSpeed");
        transfer.Transfer(m_AnimationTimeOffset, "m_AnimationTimeOffset");
        transfer.Transfer(m_IsLooping, "m_IsLooping");
        transfer.Align();
    }
};

template<class T>
struct TilemapRefCountedData
{
    static const char* GetTypeString() { return "TilemapRefCountedData"; }
    static constexpr size_t kMinimumStoredBytes = 4 + TransferMinimumStoredBytes<T>();
    static constexpr bool kTriviallyRelocatable = true;

    uint32_t m_RefCount = 0;
    T m_Data{};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_RefCount, "m_RefCount", kMetaFlagDimension);
        // A colour is described as a vector field, as every stored colour is.
        transfer.Transfer(m_Data, "m_Data", std::is_same_v<T, ColorRGBA> ? kMetaFlagVectorField : kMetaFlagNone);
    }
};

// What Acquire calls equal: handles and colours exactly, matrices element by element within
// 0.00001.
template<class T>
inline bool SharedDataEqual(const PPtr<T>& a, const PPtr<T>& b)
{
    return a.GetInstanceID() == b.GetInstanceID();
}
inline bool SharedDataEqual(const ColorRGBA& a, const ColorRGBA& b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }
inline bool SharedDataEqual(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= 0.00001f))
            return false;
    return true;
}

template<class T>
inline void ClearSharedData(PPtr<T>& data)
{
    data = PPtr<T>();
}
inline void ClearSharedData(ColorRGBA& data) { data = ColorRGBA(0.0f, 0.0f, 0.0f, 0.0f); }
inline void ClearSharedData(Matrix4x4f& data) { data = Matrix4x4f(); }

// Takes an entry for value: the first entry holding it whatever its count; with none, the
// last free entry met during the scan; else a new one. Its count rises by one.
template<class T>
uint32_t AcquireSharedEntry(dynamic_array<TilemapRefCountedData<T>>& entries, const T& value)
{
    const size_t count = entries.size();
    size_t chosen = 0;
    while (chosen < count && !SharedDataEqual(entries[chosen].m_Data, value))
        ++chosen;
    // No match: the scan met every entry, so the last free one met is the last free one.
    if (chosen == count)
    {
        for (size_t i = count; i-- > 0;)
        {
            if (entries[i].m_RefCount == 0)
            {
                chosen = i;
                break;
            }
        }
    }
    if (chosen == count)
        entries.emplace_back();
    TilemapRefCountedData<T>& entry = entries[chosen];
    ++entry.m_RefCount;
    entry.m_Data = value;
    return static_cast<uint32_t>(chosen);
}

// Gives an entry back: none, an index past the end (a damaged file) and a free entry are left
// alone; at a count of 0 the data is cleared.
template<class T>
void ReleaseSharedEntry(dynamic_array<TilemapRefCountedData<T>>& entries, uint32_t index)
{
    if (index == kTileNoIndex || index >= entries.size())
        return;
    TilemapRefCountedData<T>& entry = entries[index];
    if (entry.m_RefCount == 0)
        return;
    if (--entry.m_RefCount == 0)
        ClearSharedData(entry.m_Data);
}

// The entry an index names, or null for none and for an index past the end.
template<class T>
const TilemapRefCountedData<T>* FindSharedEntry(const dynamic_array<TilemapRefCountedData<T>>& entries, uint32_t index)
{
    return index != kTileNoIndex && index < entries.size() ? &entries[index] : nullptr;
}
} // namespace morix
