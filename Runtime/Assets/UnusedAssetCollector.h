#pragma once
// The unused-asset collection: a stop-the-world mark and sweep over every object in the
// instance-ID map, which deletes the assets and run-time objects that nothing in the running
// game can reach any more. It runs on the main thread as the main-thread step of
// UnloadUnusedAssetsOperation, with the loading thread held back.
//
// Four phases, timed and reported:
//   1. find live objects: one entry per object of the map, classified: game objects and
//      transforms that are not persistent and asset bundles take no part; components that
//      are not persistent (script components only when attached to a game object) and
//      objects with hide flag 32 are roots; everything else is a candidate;
//   2. create the object mapping (instance ID to entry) of the candidates;
//   3. mark: the global managers (slots 0 to 23), the objects finished asset requests hold,
//      the IDs the EngineCallbacks::collectUnusedAssetRoots callbacks mark and, with managed
//      references, every engine object scripts reach from static fields or from a live
//      script component's managed state are roots; from each root the marker follows
//      references (the classes of the no-follow set are marked but never followed);
//   4. delete what was not reached, 256 objects per registry lock, after the script
//      components among them got their pre-unload notification. Then the report:
//      "\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n" and
//      "Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms
//      DeleteObjects: %f ms)\n\n" (LogPrintf).
// An object loaded while the collection runs is in no phase; the count check after marking
// reports "UnloadUnusedAssets incorrect caused some assets to load. This can easily cause
// deadlocks or crashes.".
//
// Threads: main thread only.

#include <atomic>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Containers/IntHashMap.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
void UnloadUnusedAssets(bool includeManagedReferences);

// The collection's "keep this object, and what it references" for one ID: what a
// collectUnusedAssetRoots callback calls with the marking state it was given. IDs that are
// 0, unknown, roots already or marked already are ignored.
void MarkUnusedAssetReachable(void* markingState, InstanceID instanceID);

class UnusedAssetCollector
{
public:
    struct Entry
    {
        static constexpr uint32_t kTypeIndexMask = (1u << 29) - 1;
        static constexpr uint32_t kMarkedBit = 1u << 29;
        static constexpr uint32_t kPersistentBit = 1u << 30;
        static constexpr uint32_t kKeepLoadedBit = 1u << 31;

        Object* object;
        uint32_t bits;

        uint32_t GetTypeIndex() const { return bits & kTypeIndexMask; }
        bool IsMarked() const { return (bits & kMarkedBit) != 0; }
        bool IsPersistent() const { return (bits & kPersistentBit) != 0; }
        bool IsKeptLoaded() const { return (bits & kKeepLoadedBit) != 0; }
    };
    static_assert(sizeof(Entry) == 16, "entries are 16 bytes");

    // One per marking thread (the collection runs one): its pending stack of entry indices.
    class Marker
    {
    public:
        explicit Marker(UnusedAssetCollector& collector);
        UnusedAssetCollector& GetCollector() { return m_Collector; }
        void Push(int32_t index) { m_Pending.push_back(index); }
        bool Pop(int32_t& index);
        // The managed walk, while one runs.
        void* managedWalk = nullptr;

    private:
        UnusedAssetCollector& m_Collector;
        dynamic_array<int32_t> m_Pending;
    };

    explicit UnusedAssetCollector(bool includeManagedReferences);
    void Run();

    static void MarkRoot(InstanceID instanceID, UnusedAssetCollector& collector);
    static void MarkReachable(InstanceID instanceID, Marker& marker);
    void VisitReferences(Marker& marker, int32_t index);

    // For tests: the counts of the report.
    int32_t GetInitialObjectCount() const { return m_InitialObjectCount; }
    int32_t GetDeletedObjectCount() const { return m_DeletedObjectCount; }

private:
    void FindLiveObjects();
    void CreateObjectMapping();
    void MarkObjects();
    void DeleteObjects();
    // Marks the entry; true when its references are to be followed.
    bool MarkEntry(int32_t index);
    int32_t FindCandidate(InstanceID instanceID) const;
    void AddRoot(int32_t index);
    static void GiveManagedObjectToWalk(void* scriptObject, void* marker);

    dynamic_array<Entry> m_Entries;
    dynamic_array<int32_t> m_RootIndices;
    std::atomic<int32_t> m_RootCounter{0};
    IntHashMap<InstanceID, int32_t> m_Mapping;
    int32_t m_InitialObjectCount = 0;
    uint32_t m_CheckedObjectCount = 0;
    int32_t m_DeletedObjectCount = 0;
    bool m_IncludeManagedReferences;
    double m_PhaseMilliseconds[4] = {};
};
} // namespace morix
