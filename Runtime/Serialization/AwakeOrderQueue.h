#pragma once
// AwakeOrderQueue: wakes many objects that became live together (a loaded file, a scene, a
// cloned hierarchy, the components of an activated game object) in a fixed order of kinds.
// Objects are added into 18 buckets by class; the drains then call AwakeFromLoad bucket by
// bucket: managers, game objects, transforms, textures, shaders, materials, terrain data,
// other assets, canvases, grids, tile maps, rigid bodies, composite 2D colliders, other 2D
// colliders, other components, animators, sorting groups, and script behaviours last.
//
// Usage: construct as a local, optionally Reserve, Add every object, optionally
// RegisterInstanceIDs (objects produced by loading), drain once with SortAndAwakeAll
// (loaded objects, mode 3) or AwakeAll (activation with mode 8, clones with mode 4),
// destroy. Every drain finds each object again by its instance ID, so an object destroyed
// after Add is skipped; the stored pointer is only used by RegisterInstanceIDs.
//
// The bucket of a class comes from the per-class awake-order table of the scripting layer
// when that names one, else from a fixed chain of class tests. The classes of that chain
// live in higher layers; ResolveAwakeOrderClasses looks them up by name in the class
// registry after registration (a class that is not registered never matches). Start-up
// calls it once classes are registered; a first bucket query without it resolves lazily.
//
// Threads: a queue belongs to one thread at a time (the thread that integrates). The class
// resolution runs on the main thread during start-up, before other threads use queues;
// GetAwakeOrderBucket may then be called from any thread.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/Objects/BaseObject/AwakeFromLoadMode.h"
#include "Runtime/Objects/Types/TypeRecord.h"

namespace morix
{
class TypeRegistry;

constexpr int kAwakeOrderBucketCount = 18;
constexpr int kAwakeOrderManagerBucket = 0;
constexpr int kAwakeOrderGameObjectBucket = 1;
constexpr int kAwakeOrderTransformBucket = 2;
constexpr int kAwakeOrderOtherAssetBucket = 7;
constexpr int kAwakeOrderScriptBucket = 17;

// Looks the chain's classes up by exact name in the registry (the process's registry when
// none is given; without one nothing matches). Call again after type indices change.
void ResolveAwakeOrderClasses(const TypeRegistry& registry);
void ResolveAwakeOrderClasses();

// The bucket (0 to 17) objects of the class go to; bucket 7 for a null record.
int GetAwakeOrderBucket(const TypeRecord* type);

// Awakens one object with the calling thread's scripting context cleared, restoring it
// afterwards. A null object does nothing.
void AwakeObjectWithoutScriptContext(Object* object, AwakeFromLoadMode awakeMode);

class AwakeOrderQueue
{
public:
    struct Entry
    {
        Object* object;
        InstanceID instanceID;
        const TypeRecord* typeRecord;
    };

    // Every bucket's storage comes from the label.
    explicit AwakeOrderQueue(MemoryLabel label);
    ~AwakeOrderQueue();
    AwakeOrderQueue(const AwakeOrderQueue&) = delete;
    AwakeOrderQueue& operator=(const AwakeOrderQueue&) = delete;

    // Room for count entries in each of buckets 1 to 17 (managers come few and alone).
    void Reserve(size_t count);
    // Appends {object, its instance ID, its class} to its class's bucket. Null is refused.
    void Add(Object* object);
    // Whether the object's instance ID is in the bucket of its class.
    bool Contains(const Object* object) const;

    // A bucket's entries in their current order; an empty array for a bad index.
    const dynamic_array<Entry>& GetBucket(int bucket) const;
    size_t GetEntryCount() const;
    // Appends every entry's instance ID, bucket by bucket from 0 to 17, in entry order.
    void CollectInstanceIDs(dynamic_array<InstanceID>& output) const;

    // Inserts every entry's object into the instance-ID map under the object-registry lock,
    // caching its type index. For objects produced by loading.
    void RegisterInstanceIDs();

    // Sorts each bucket ascending by instance ID and wakes it with mode 3, bucket 1 with
    // the object callback restrictions set to "SendMessage refused".
    void SortAndAwakeAll();
    // SortAndAwakeAll; with checkConsistency every entry's CheckConsistency runs first, bucket
    // by bucket (a scene's objects are checked before any of them wakes).
    void AwakeSortedByInstanceID(bool checkConsistency = false);
    // The same for one bucket, with the given mode.
    void SortAndAwakeBucket(int bucket, AwakeFromLoadMode awakeMode);

    // Wakes the buckets in order, keeping the order of addition except in bucket 17, which
    // goes by execution order (ties: higher instance ID first). With checkConsistency every
    // entry's CheckConsistency runs before its bucket wakes (game objects and transforms
    // all before the first bucket). The callback restrictions are left as they are.
    void AwakeAll(AwakeFromLoadMode awakeMode, bool checkConsistency);
    void AwakeInOrder(AwakeFromLoadMode awakeMode) { AwakeAll(awakeMode, false); }

    // Frees one bucket's storage.
    void ClearBucket(int bucket);

    // The order of bucket 17 in AwakeAll: lower execution order first, then higher
    // instance ID first. A behaviour's order is its script's; any other object's the
    // default order of its class.
    static bool CompareByExecutionOrder(const Entry& a, const Entry& b);
    static int32_t GetExecutionOrder(const Entry& entry);

private:
    bool IsValidBucket(int bucket, const char* operation) const;
    void SortBucketByInstanceID(int bucket);
    void SortBucketByExecutionOrder(int bucket);
    void WakeBucket(int bucket, AwakeFromLoadMode awakeMode);
    void CheckBucket(int bucket);

    dynamic_array<Entry> m_Buckets[kAwakeOrderBucketCount];
};
} // namespace morix
