#pragma once
// SpeedTreeLocalWind: the one manager that drives every SpeedTree wind of the running game and
// hands the results to the tree renderers.
//
// - It keeps the registered winds: the wind of every live SpeedTreeWindAsset, shared by the trees
//   that use that asset, which follows the global wind (the summed directional wind zones).
// - Asked by a tree as it refreshes its wind (UpdateTreeWind), it picks the wind the tree uses:
//   the shared one, or a private LocalWindRecord that follows the global wind plus the sphere
//   zones reaching the tree's bounds, made when a tree first feels a sphere zone and released once
//   it has settled back onto the global wind.
// - Once per frame (frame position 58) it sets the input of and advances every wind some tree
//   used since the previous step, and only moves the clock of the others.
// - It fills a renderer's property store with a wind's values ("_WindEnabled" and the fifteen
//   vectors, or the reduced set of four), with each tree's own phases from its WindTimeRecord.
//
// A force F becomes a wind's input as (F / |F|, |F|) when |F| > 1e-6, else (its target direction,
// 0). When the record pool cannot give a record, the lookup answers as if no local wind were
// needed.
//
// Main thread only; nothing is locked.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Memory/FixedBlockPool.h"
#include "Modules/Terrain/SpeedTreeWind.h"

namespace morix
{
class ShaderPropertyStore;

// One tree's private wind, from the manager's record pool.
struct LocalWindRecord
{
    AABB bounds;
    SpeedTreeWind wind;
    bool needsUpdate = false;
};

// One tree's clock and own phases, so that its animation runs on smoothly whichever wind it uses.
struct WindTimeRecord
{
    float lastTime = 0.0f;
    // The next advance takes the wind's phases instead of adding its step deltas.
    bool resynchronise = false;
    float phases[kWindOscillationCount] = {};

    static void Reset(WindTimeRecord& record);
    static void Advance(const SpeedTreeWind& wind, WindTimeRecord& record);
};

class SpeedTreeLocalWind
{
public:
    static constexpr uint32_t kRecordsPerBubble = 20;

    // The start-up entry (order 1) and its clean-up: the pool, the manager, frame position 58
    // and the two reference hashes.
    static void Initialize(void*);
    static void Cleanup(void*);
    // Frame position 58: Update at the time manager's time as float.
    static void UpdateCallback();

    // Adds the wind once, after a disabled Advance at the last update time.
    void RegisterWind(SpeedTreeWind& wind);
    // Removes the wind when registered, keeping the order of the rest.
    void UnregisterWind(SpeedTreeWind& wind);

    // The wind the tree uses now (null for none); updates the tree's slot and time record.
    // assetWind is the wind of the tree's SpeedTreeWindAsset, null without one.
    const SpeedTreeWind* UpdateTreeWind(WindTimeRecord& record, LocalWindRecord*& slot, const AABB& bounds, const SpeedTreeWind* assetWind);
    // The choice of wind alone.
    const SpeedTreeWind* GetWindForTree(const AABB& bounds, LocalWindRecord*& slot, const SpeedTreeWind* assetWind);
    // Takes the record back (null does nothing); the caller clears its slot.
    void ReleaseLocalWind(LocalWindRecord* record);
    // The summed directional zones, queried at most once per update time.
    const Vector3f& GetGlobalWindForce();
    // The frame step at time seconds.
    void Update(float time);

    float GetLastUpdateTime() const { return m_LastUpdateTime; }
    size_t GetRegisteredWindCount() const { return m_Registered.size(); }
    const SpeedTreeWind* GetRegisteredWind(size_t index) const { return m_Registered[index].wind; }
    bool RegisteredWindNeedsUpdate(size_t index) const { return m_Registered[index].needsUpdate; }
    size_t GetLocalWindCount() const { return m_LocalWinds.size(); }
    const LocalWindRecord* GetLocalWind(size_t index) const { return m_LocalWinds[index]; }

private:
    struct RegisteredWind
    {
        SpeedTreeWind* wind;
        bool needsUpdate;
    };

    SpeedTreeLocalWind();
    RegisteredWind* FindRegistered(const SpeedTreeWind* wind);

    struct WindIndex
    {
        const SpeedTreeWind* wind;
        size_t position; // in m_Registered
    };

    dynamic_array<RegisteredWind> m_Registered;
    // The registered winds by address, for the trees' lookups.
    dynamic_array<WindIndex> m_ByAddress;
    dynamic_array<LocalWindRecord*> m_LocalWinds; // sorted by address
    FixedBlockPool* m_Pool = nullptr;
    Vector3f m_GlobalForce = Vector3f::zero;
    bool m_CacheValid = false;
    float m_CacheTime = 0.0f;
    float m_LastUpdateTime = 0.0f;
};

// The manager; null before start-up and after clean-up.
SpeedTreeLocalWind* GetSpeedTreeLocalWind();

// The wind property sets: full ("_WindEnabled" and the fifteen vectors in WindShaderValues
// order, 61 floats) and reduced ("_WindEnabled", "_ST_WindVector", "_ST_WindGlobal",
// "_ST_WindBranchAdherences", 13 floats).
constexpr int kFullWindPropertyFloats = 61;
constexpr int kReducedWindPropertyFloats = 13;

// Clears the store (keeping its memory) and lays it out with the set, every value 0.
void PrepareWindProperties(ShaderPropertyStore& store, bool reduced);
// Into a store laid out by PrepareWindProperties with the same flag: the wind's values with the
// tree's phases (the reduced set with "_ST_WindGlobal".x 0), or without a wind all zeros unless
// the store's hash already is the set's reference hash; then rehashes.
void WriteWindProperties(ShaderPropertyStore& store, bool reduced, const SpeedTreeWind* wind, const WindTimeRecord& record);
// Lays the destination out with the reduced set and copies its four entries from a full-set
// store ("_ST_WindGlobal".x 0); does not rehash.
void CopyReducedWindProperties(ShaderPropertyStore& destination, const ShaderPropertyStore& source);
// The content hash of a store laid out with the set holding only zeros.
uint32_t GetWindPropertiesReferenceHash(bool reduced);
} // namespace morix
