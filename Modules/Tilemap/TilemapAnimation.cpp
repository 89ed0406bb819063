// What a tile asset's answers do to its cell (the tile data, the animation, the frame sprite
// shown), and the per-frame playback of tile animations over the regions cameras saw.
#include <cmath>
#include <cstdint>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Modules/Tilemap/TileScripts.h"
#include "Modules/Tilemap/Tilemap.h"

namespace morix
{
// Resolves the asset index to a live tile object, asks it for its data and hands the answer to
// SetTileData, then does the same for the animation. The return value tells whether the asset
// supplied tile data, and RefreshTile clears the cell when it is false. An index without an entry
// gives asset 0.
bool Tilemap::RefreshTileFromAsset(const Vector3Int& cell, uint32_t assetIndex, bool withAnimation)
{
    const auto* entry = FindSharedEntry(m_TileAssetArray, assetIndex);
    const InstanceID asset = entry != nullptr ? entry->m_Data.GetInstanceID() : 0;
    if (!IsLiveTileObject(asset))
        return false;
    TileData data;
    const bool gotData = CallGetTileData(asset, *this, cell, data);
    if (gotData)
    {
        SetTileData(cell, data);
        if (withAnimation)
        {
            TileAnimationFrames animation;
            if (CallGetTileAnimationData(asset, *this, cell, animation))
            {
                SetTileAnimationData(cell, animation);
                return true;
            }
        }
    }
    // No animation from the asset: the record goes quietly.
    m_AnimatedTiles.erase(cell);
    return gotData;
}

// Writes an asset's answer into a stored tile: references to the old shared entries are released
// and new ones acquired, so reference counts follow the tile's indices. A cell without a tile is
// left alone.
void Tilemap::SetTileData(const Vector3Int& cell, const TileData& data)
{
    DropIndicesPastEnd();
    const Tile* tile = GetTile(cell);
    if (tile == nullptr)
        return;
    // A tile counts as having data when its sprite, matrix and color indices are all set. A sprite
    // that is not live leaves kTileNoIndex, so such a tile is treated as new on its next refresh.
    const bool hadData = tile->m_TileSpriteIndex != kTileNoIndex && tile->m_TileMatrixIndex != kTileNoIndex && tile->m_TileColorIndex != kTileNoIndex;
    if (hadData)
    {
        SendTilePreChange(cell, kTileChangeData);
        if (tile->m_InstantiatedObject != data.gameObject)
            DestroyInstantiatedObject(cell);
    }
    // A fresh lookup, since receivers of the message and the destruction of the object may have
    // edited the map.
    auto found = m_Tiles.find(cell);
    if (found == m_Tiles.end())
        return;
    Tile& stored = found->second;
    ReleaseSharedEntry(m_TileSpriteArray, stored.m_TileSpriteIndex);
    stored.m_TileSpriteIndex = IsLiveTileObject(data.sprite) ? AcquireSharedEntry(m_TileSpriteArray, PPtr<Sprite>::FromInstanceID(data.sprite)) : kTileNoIndex;
    // A cell that already has data keeps its own matrix and color unless the asset locks them. A
    // color put there by SetColor survives a refresh, but with kTileFlagLockColor in the new flags
    // the asset's color replaces it.
    if (!hadData || (data.flags & kTileFlagLockTransform) != 0)
    {
        ReleaseSharedEntry(m_TileMatrixArray, stored.m_TileMatrixIndex);
        stored.m_TileMatrixIndex = AcquireSharedEntry(m_TileMatrixArray, data.transform);
    }
    if (!hadData || (data.flags & kTileFlagLockColor) != 0)
    {
        ReleaseSharedEntry(m_TileColorArray, stored.m_TileColorIndex);
        stored.m_TileColorIndex = AcquireSharedEntry(m_TileColorArray, data.color);
    }
    // The bit goes with the incoming flags, so its frame-sprite entry is given back with it.
    if ((stored.m_TileFlags & kTileFlagFrameSpriteSet) != 0)
        ReleaseSharedEntry(m_FrameSprites, stored.m_FrameSpriteIndex);
    stored.m_ObjectToInstantiate = PPtr<GameObject>::FromInstanceID(data.gameObject);
    stored.m_TileFlags = data.flags & ~kTileFlagFrameSpriteSet;
    stored.m_ColliderType = data.colliderType;
    // The reference to the stored tile is not used after this call, so the tile's fields must be
    // complete by here.
    if (!m_StartUpPending)
        StartUpTile(cell);
    SendTileChanged(cell, kTileChangeData);
}

// Replaces the cell's frames and restarts playback; an empty frame list removes the record. The
// message goes out before the lookup, so the iterator cannot be outdated by a receiver's edits.
void Tilemap::SetTileAnimationData(const Vector3Int& cell, const TileAnimationFrames& data)
{
    SendTilePreChange(cell, kTileChangeAnimation);
    auto found = m_AnimatedTiles.find(cell);
    if (found == m_AnimatedTiles.end())
    {
        if (data.sprites.empty())
            return;
        found = m_AnimatedTiles.emplace(cell, TileAnimationData()).first;
        // Set for new records; an existing record keeps its own looping flag when its frames are
        // replaced.
        found->second.m_IsLooping = true;
    }
    else if (data.sprites.empty())
    {
        m_AnimatedTiles.erase(found);
        return;
    }
    TileAnimationData& record = found->second;
    record.m_AnimatedSprites.clear();
    for (InstanceID sprite : data.sprites)
        record.m_AnimatedSprites.push_back(PPtr<Sprite>::FromInstanceID(sprite));
    record.m_AnimationSpeed = data.speed;
    record.m_AnimationTimeOffset = data.startTime;
    // Zero makes the first step in AnimateTilesAt cover the whole clock. With start time 0.5,
    // speed 2 and now at 10, the time becomes 0.5 + 2 * 10 = 20.5, so tiles with equal settings
    // run in phase whenever they were placed.
    record.m_LastUpdateTime = 0.0;
    // No real frame has number -1, so the first step shows its frame even when that is frame 0.
    record.m_CurrentFrame = -1;
    record.m_AnimationTime = data.startTime;
    SendTileChanged(cell, kTileChangeAnimation);
}

// Puts a frame's sprite beside the asset's own sprite, which stays in m_TileSpriteIndex.
// kTileFlagFrameSpriteSet marks that m_FrameSpriteIndex belongs to the tile, and is the condition
// for releasing it. A sprite that is not live still sets the bit, with no index.
void Tilemap::SetTileFrameSprite(const Vector3Int& cell, InstanceID sprite)
{
    if (GetTile(cell) == nullptr)
        return;
    SendTilePreChange(cell, kTileChangeAnimation);
    if (auto found = m_Tiles.find(cell); found != m_Tiles.end())
    {
        Tile& tile = found->second;
        if ((tile.m_TileFlags & kTileFlagFrameSpriteSet) != 0)
            ReleaseSharedEntry(m_FrameSprites, tile.m_FrameSpriteIndex);
        tile.m_TileFlags |= kTileFlagFrameSpriteSet;
        tile.m_FrameSpriteIndex = IsLiveTileObject(sprite) ? AcquireSharedEntry(m_FrameSprites, PPtr<Sprite>::FromInstanceID(sprite)) : kTileNoIndex;
    }
    SendTileChanged(cell, kTileChangeAnimation);
}

// Regions are appended without merging. Overlaps do no harm, as AnimateTilesAt skips a record
// already advanced to the current time.
void Tilemap::AddAnimationRegion(const Vector3Int& min, const Vector3Int& max)
{
    if (!IsPlayModeActive())
        return;
    TilemapAnimationRegion region;
    region.min = min;
    region.max = max;
    m_AnimationRegions.push_back(region);
}

void Tilemap::AnimateTiles()
{
    const TimeManager* time = TimeManagerInstance();
    if (time == nullptr)
        return;
    AnimateTilesAt(time->GetCurrentTime(), time->GetDeltaTime(), time->GetTimeScale(), time->GetActiveTime().unscaledDeltaTime);
}

// Advances the records inside the reported regions to the given time and shows a frame sprite
// where the frame number changed. The clock values come in as arguments, so the stepping itself
// reads no time manager.
void Tilemap::AnimateTilesAt(double now, float deltaTime, float timeScale, float unscaledDeltaTime)
{
    // Written as a negated comparison so that a NaN rate is refused along with zero and negative
    // ones; the rate is a divisor further down.
    if (!IsPlayModeActive() || !(m_AnimationFrameRate > 0.0f))
        return;
    // With the time scale at zero the walk still runs. Records already at this time are skipped
    // below, while one set during the pause has last update time 0 and can still get its first
    // frame.
    const bool paused = std::fabs(timeScale) <= 0.000001f && unscaledDeltaTime > 0.0f;
    if (!(deltaTime > 0.0f) && !paused)
        return;
    const float rate = m_AnimationFrameRate;
    // A region list copy: setting a frame sprite sends messages whose receivers may report
    // regions of their own.
    const dynamic_array<TilemapAnimationRegion> regions(m_AnimationRegions);
    for (const TilemapAnimationRegion& region : regions)
    {
        // Only rows that hold an animation are visited: from each one the walk jumps to the
        // next record at or past the region's first column, so a region as tall as the int32
        // range costs what its animated rows cost.
        int64_t y = region.min.y;
        while (y <= region.max.y)
        {
            // The map is ordered by row, then column, then z. Starting at the lowest z finds the
            // row's first record from min.x on; the region's z range is not consulted.
            auto next = m_AnimatedTiles.lower_bound(Vector3Int(region.min.x, static_cast<int32_t>(y), INT32_MIN));
            if (next == m_AnimatedTiles.end() || next->first.y > region.max.y)
                break;
            // With records in rows 3 and 900 and a region starting at row 0, the walk jumps to 3,
            // then from 4 to 900. The lookup is repeated after a jump because the record found may
            // lie left of min.x.
            if (next->first.y != y)
            {
                y = next->first.y;
                continue;
            }
            const int32_t row = static_cast<int32_t>(y);
            // Held in 64 bits, so stepping past the last int32 row ends the loop instead of
            // wrapping.
            ++y;
            // The row's cells are copied because SetTileFrameSprite sends messages, whose
            // receivers may change the map being walked. Each record is then looked up again by
            // cell.
            dynamic_array<Vector3Int> cells(kMemTempAlloc);
            for (auto it = next; it != m_AnimatedTiles.end() && it->first.y == row && it->first.x <= region.max.x; ++it)
                cells.push_back(it->first);
            for (const Vector3Int& cell : cells)
            {
                auto found = m_AnimatedTiles.find(cell);
                if (found == m_AnimatedTiles.end())
                    continue;
                TileAnimationData& record = found->second;
                const int64_t frames = static_cast<int64_t>(record.m_AnimatedSprites.size());
                // A record that does not loop stays on its last frame once it is there.
                if (!record.m_IsLooping && record.m_CurrentFrame == frames - 1)
                    continue;
                if (!(record.m_AnimationSpeed > 0.0f) || frames <= 0)
                    continue;
                // No time has passed for this record, for instance because an overlapping region
                // reached it earlier in the same call.
                if (std::fabs(static_cast<float>(now - record.m_LastUpdateTime)) <= 0.000001f)
                    continue;
                float t = static_cast<float>(double(record.m_AnimationTime) + double(record.m_AnimationSpeed) * (now - record.m_LastUpdateTime));
                record.m_LastUpdateTime = now;
                // A negative or non-finite product has no frame to truncate to: frame 0, and a
                // non-finite time starts again from 0.
                if (!std::isfinite(t))
                    t = 0.0f;
                const float scaled = t * rate;
                // Converting a float outside the range of uint64_t is undefined, so the upper
                // limit sits just below 2^64, about 1.8447e19.
                uint64_t frame = scaled >= 0.0f && scaled < 1.8e19f ? static_cast<uint64_t>(scaled) : 0;
                record.m_AnimationTime = t;
                if (static_cast<int64_t>(frame) == record.m_CurrentFrame)
                    continue;
                if (frame >= static_cast<uint64_t>(frames))
                {
                    // Whole cycles are taken off so the time stays small. With 4 frames at rate 2
                    // the period is 2: time 5.25 gives frame 10, the time becomes 1.25 and the
                    // frame 10 % 4 = 2, which matches 1.25 * 2 = 2.5 truncated.
                    const float period = static_cast<float>(frames) / rate;
                    record.m_AnimationTime = t - std::floor(t / period) * period;
                    frame %= static_cast<uint64_t>(frames);
                }
                record.m_CurrentFrame = static_cast<int32_t>(frame);
                // Last use of the record: the messages sent from here may lead to its removal, so
                // its fields are written before the call.
                SetTileFrameSprite(cell, record.m_AnimatedSprites[static_cast<size_t>(frame)].GetInstanceID());
            }
        }
    }
}
} // namespace morix
