/*
 * Files objects into buckets by class and then drains the buckets in ascending order. Add picks
 * the bucket through GetAwakeOrderBucket, which asks the scripting layer's table first and then
 * the rule chain, whose class pointers are process-wide state filled by ResolveAwakeOrderClasses.
 * The drains share WakeBucket, which looks each object up again by instance ID with the scripting
 * context cleared. No drain empties a bucket, so a second drain would wake the same entries again.
 */
#include "Runtime/Serialization/AwakeOrderQueue.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemoryLabel.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Scripting/ManagedObjectHandle.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
enum class Match : uint8_t
{
    kExact,
    kDerived,
};

// One link of the chain. Where a class passes several rows the earlier one wins:
// CompositeCollider2D gets 12 from its own row even if it also passes the later Collider2D row for
// 13, so specific rows must stay above general ones such as Component.
struct BucketRule
{
    const char* className;
    Match match;
    int bucket;
};

// Tested in this order; the first that holds decides. Anything else goes to bucket 7.
constexpr BucketRule kBucketRules[] = {
    {"Transform", Match::kDerived, 2},   {"MonoBehaviour", Match::kExact, 17},
    {"GameObject", Match::kExact, 1},    {"TerrainData", Match::kExact, 6},
    {"Animator", Match::kExact, 15},     {"Rigidbody", Match::kExact, 11},
    {"Rigidbody2D", Match::kExact, 11},  {"CompositeCollider2D", Match::kExact, 12},
    {"Collider2D", Match::kDerived, 13}, {"Canvas", Match::kExact, 8},
    {"SortingGroup", Match::kExact, 16}, {"Grid", Match::kExact, 9},
    {"Tilemap", Match::kExact, 10},      {"Component", Match::kDerived, 14},
    {"GameManager", Match::kDerived, 0}, {"Material", Match::kExact, 5},
    {"Shader", Match::kExact, 4},        {"Texture", Match::kDerived, 3},
};
constexpr size_t kBucketRuleCount = sizeof(kBucketRules) / sizeof(kBucketRules[0]);
// The index of the MonoBehaviour row above. It must follow that row if rows are inserted or moved,
// or IsScriptBehaviourClass tests another class.
constexpr size_t kMonoBehaviourRule = 1;

// Parallel to kBucketRules: slot i holds the class named by row i, or null when the registry has
// none of that name. The pointers are plain, so they may only be rewritten while no other thread
// queries buckets.
const TypeRecord* s_RuleClasses[kBucketRuleCount] = {};
// Stored with release after the slots are filled and loaded with acquire before they are read, so
// a thread that sees true also sees the pointers.
std::atomic<bool> s_RuleClassesResolved{false};
std::once_flag s_LazyResolution;

// A start-up that never resolved the classes would wake everything as "other assets";
// the first bucket query then resolves them from the process's registry.
void EnsureRuleClassesResolved()
{
    if (s_RuleClassesResolved.load(std::memory_order_acquire))
        return;
    std::call_once(s_LazyResolution, [] {
        // Tested again because an explicit resolution may have finished between the first test and
        // this call.
        if (!s_RuleClassesResolved.load(std::memory_order_acquire))
            ResolveAwakeOrderClasses();
    });
}

// Null on either side gives false. If either class has no type index, only the identical record
// counts as derived.
bool DerivesFrom(const TypeRecord* type, const TypeRecord* base)
{
    if (type == nullptr || base == nullptr)
        return false;
    // An unnumbered class has no range to test against.
    if (base->typeIndex == kTypeIndexUnassigned || type->typeIndex == kTypeIndexUnassigned)
        return type == base;
    return TypeRecord::IsDerivedFrom(type, base);
}

// A null rule class is a name that was not found, and such a row matches nothing.
bool RuleHolds(const BucketRule& rule, const TypeRecord* ruleClass, const TypeRecord* type)
{
    if (ruleClass == nullptr)
        return false;
    return rule.match == Match::kExact ? type == ruleClass : DerivesFrom(type, ruleClass);
}

// A null class or an index beyond the table yields "no bucket" with execution order 0, so callers
// need no range test of their own.
TypeAwakeOrderEntry LookUpTypeAwakeOrder(const TypeRecord* type)
{
    if (type == nullptr || type->typeIndex >= kTypeAwakeOrderTableSize)
        return TypeAwakeOrderEntry{kNoAwakeOrderBucket, 0};
    return GetTypeAwakeOrderTable()[type->typeIndex];
}

// Accepts classes derived from MonoBehaviour as well, although the bucket row for the same class
// matches it exactly.
bool IsScriptBehaviourClass(const TypeRecord* type)
{
    EnsureRuleClassesResolved();
    return DerivesFrom(type, s_RuleClasses[kMonoBehaviourRule]);
}

// The map first, else the store; 0 and destroyed objects give null.
Object* FindOrLoadObject(InstanceID instanceID)
{
    if (instanceID == 0)
        return nullptr;
    return DereferenceInstanceID(instanceID);
}

// Clears the scripting context for the length of an awake loop.
class ScopedClearedScriptingContext
{
public:
    // The previous context is put back by the destructor, so scopes may nest: an awake that wakes
    // further objects restores the cleared context, and the outer scope then restores the
    // caller's.
    ScopedClearedScriptingContext() : m_Previous(GetScriptingContext()) { SetScriptingContext(nullptr); }
    ~ScopedClearedScriptingContext() { SetScriptingContext(m_Previous); }
    ScopedClearedScriptingContext(const ScopedClearedScriptingContext&) = delete;
    ScopedClearedScriptingContext& operator=(const ScopedClearedScriptingContext&) = delete;

private:
    void* m_Previous;
};

// A function-local static, so the reference GetBucket returns for a bad index stays valid after
// the call.
const dynamic_array<AwakeOrderQueue::Entry>& EmptyBucket()
{
    static const dynamic_array<AwakeOrderQueue::Entry> s_Empty(kMemDefault);
    return s_Empty;
}
} // namespace

void ResolveAwakeOrderClasses(const TypeRegistry& registry)
{
    for (size_t i = 0; i < kBucketRuleCount; ++i)
        s_RuleClasses[i] = registry.FindTypeByName(kBucketRules[i].className, false);
    s_RuleClassesResolved.store(true, std::memory_order_release);
}

void ResolveAwakeOrderClasses()
{
    if (const TypeRegistry* registry = GetTypeRegistryPtr())
    {
        ResolveAwakeOrderClasses(*registry);
        return;
    }
    // Without a registry the chain matches nothing, and classes without a table bucket fall to
    // bucket 7. The resolved flag is not set on this path.
    for (const TypeRecord*& ruleClass : s_RuleClasses)
        ruleClass = nullptr;
}

int GetAwakeOrderBucket(const TypeRecord* type)
{
    if (type == nullptr)
        return kAwakeOrderOtherAssetBucket;
    EnsureRuleClassesResolved();
    const TypeAwakeOrderEntry entry = LookUpTypeAwakeOrder(type);
    // The "no bucket" marker has to be told apart before the range test, or each class without a
    // table entry would be logged as an error. A table value of 18, by contrast, is logged and
    // becomes bucket 7.
    if (entry.bucket != kNoAwakeOrderBucket)
    {
        if (entry.bucket >= 0 && entry.bucket < kAwakeOrderBucketCount)
            return entry.bucket;
        MORIX_LOG_ERROR("Awake-order bucket %d of class %s is out of range; its objects wake with the other assets", entry.bucket,
                        type->className);
        return kAwakeOrderOtherAssetBucket;
    }
    for (size_t i = 0; i < kBucketRuleCount; ++i)
        if (RuleHolds(kBucketRules[i], s_RuleClasses[i], type))
            return kBucketRules[i].bucket;
    return kAwakeOrderOtherAssetBucket;
}

void AwakeObjectWithoutScriptContext(Object* object, AwakeFromLoadMode awakeMode)
{
    if (object == nullptr)
        return;
    ScopedClearedScriptingContext cleared;
    object->AwakeFromLoad(awakeMode);
}

AwakeOrderQueue::AwakeOrderQueue(MemoryLabel label)
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.SetLabel(label);
}

// Only the entry storage is released; the queue does not own the objects.
AwakeOrderQueue::~AwakeOrderQueue()
{
    for (dynamic_array<Entry>& bucket : m_Buckets)
        bucket.ReleaseStorage();
}

// Guards the public calls that take an index. The private sort, wake and check helpers index
// m_Buckets directly and rely on their callers for a valid bucket.
bool AwakeOrderQueue::IsValidBucket(int bucket, const char* operation) const
{
    if (bucket >= 0 && bucket < kAwakeOrderBucketCount)
        return true;
    MORIX_LOG_ERROR("AwakeOrderQueue::%s: bucket %d is not one of the %d buckets", operation, bucket, kAwakeOrderBucketCount);
    return false;
}

// The count applies to each bucket, not to the total: Reserve(100) makes room for 1700 entries.
void AwakeOrderQueue::Reserve(size_t count)
{
    for (int bucket = 1; bucket < kAwakeOrderBucketCount; ++bucket)
        m_Buckets[bucket].reserve(count);
}

void AwakeOrderQueue::Add(Object* object)
{
    if (object == nullptr)
    {
        MORIX_LOG_ERROR("AwakeOrderQueue::Add was given a null object");
        return;
    }
    // ID and class are recorded now, so later steps can sort and find the object without touching
    // the pointer. Duplicates are not filtered: an object added twice is woken twice.
    const TypeRecord* type = object->GetTypeRecord();
    m_Buckets[GetAwakeOrderBucket(type)].push_back(Entry{object, object->GetInstanceID(), type});
}

// A linear scan of one bucket, comparing IDs and not pointers.
bool AwakeOrderQueue::Contains(const Object* object) const
{
    if (object == nullptr)
        return false;
    const InstanceID instanceID = object->GetInstanceID();
    const dynamic_array<Entry>& bucket = m_Buckets[GetAwakeOrderBucket(object->GetTypeRecord())];
    return std::any_of(bucket.begin(), bucket.end(), [instanceID](const Entry& entry) { return entry.instanceID == instanceID; });
}

const dynamic_array<AwakeOrderQueue::Entry>& AwakeOrderQueue::GetBucket(int bucket) const
{
    if (!IsValidBucket(bucket, "GetBucket"))
        return EmptyBucket();
    return m_Buckets[bucket];
}

size_t AwakeOrderQueue::GetEntryCount() const
{
    size_t count = 0;
    for (const dynamic_array<Entry>& bucket : m_Buckets)
        count += bucket.size();
    return count;
}

void AwakeOrderQueue::CollectInstanceIDs(dynamic_array<InstanceID>& output) const
{
    // Reserved once for the whole queue; IDs already in the output are kept.
    output.reserve(output.size() + GetEntryCount());
    for (const dynamic_array<Entry>& bucket : m_Buckets)
        for (const Entry& entry : bucket)
            output.push_back(entry.instanceID);
}

// Dereferences the stored pointers, so every added object must still be alive. Run it before a
// drain, because the drains look objects up by ID. The lock is taken once around the whole set, as
// the per-object call expects it to be held.
void AwakeOrderQueue::RegisterInstanceIDs()
{
    LockObjectRegistry();
    for (const dynamic_array<Entry>& bucket : m_Buckets)
        for (const Entry& entry : bucket)
            Object::RegisterInstanceIDLocked(entry.object);
    UnlockObjectRegistry();
}

void AwakeOrderQueue::SortBucketByInstanceID(int bucket)
{
    dynamic_array<Entry>& entries = m_Buckets[bucket];
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.instanceID < b.instanceID; });
}

// The recorded class is tested first, so entries of other classes never cause a load here. The
// found object's class is tested again before its script order is asked for; if it is gone or no
// behaviour, the class's table order is used.
int32_t AwakeOrderQueue::GetExecutionOrder(const Entry& entry)
{
    if (IsScriptBehaviourClass(entry.typeRecord))
    {
        Object* object = FindOrLoadObject(entry.instanceID);
        if (object != nullptr && IsScriptBehaviourClass(object->GetTypeRecord()))
            return GetScriptExecutionOrder(object);
    }
    return LookUpTypeAwakeOrder(entry.typeRecord).executionOrder;
}

bool AwakeOrderQueue::CompareByExecutionOrder(const Entry& a, const Entry& b)
{
    const int32_t orderA = GetExecutionOrder(a);
    const int32_t orderB = GetExecutionOrder(b);
    if (orderA != orderB)
        return orderA < orderB;
    // Example: orders -5 and 0 put -5 first; with equal orders, ID 40 comes before ID 12.
    return a.instanceID > b.instanceID;
}

void AwakeOrderQueue::SortBucketByExecutionOrder(int bucket)
{
    dynamic_array<Entry>& entries = m_Buckets[bucket];
    // Nothing to order, and returning here also avoids a lookup that might load.
    if (entries.size() < 2)
        return;
    // Each order is looked up once rather than at every comparison: a lookup may load.
    struct Keyed
    {
        int32_t order;
        Entry entry;
    };
    dynamic_array<Keyed> keyed(kMemTempAlloc);
    keyed.reserve(entries.size());
    for (const Entry& entry : entries)
        keyed.push_back(Keyed{GetExecutionOrder(entry), entry});
    // Must give the same order as CompareByExecutionOrder, only from the stored keys.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.entry.instanceID > b.entry.instanceID;
    });
    // The lookups above may have woken code that changed the bucket; only a bucket of the
    // same length takes the sorted order back.
    if (keyed.size() != entries.size())
        return;
    for (size_t i = 0; i < keyed.size(); ++i)
        entries[i] = keyed[i].entry;
}

void AwakeOrderQueue::WakeBucket(int bucket, AwakeFromLoadMode awakeMode)
{
    ScopedClearedScriptingContext cleared;
    const dynamic_array<Entry>& entries = m_Buckets[bucket];
    // Indexing with a fresh size test: an awake may add to or clear this queue.
    const size_t count = entries.size();
    // The count is fixed at the start: with three entries, a fourth added by the first awake is
    // not woken in this pass. If an awake clears the bucket, the size test ends the loop.
    for (size_t i = 0; i < count && i < entries.size(); ++i)
        if (Object* object = FindOrLoadObject(entries[i].instanceID))
            object->AwakeFromLoad(awakeMode);
}

void AwakeOrderQueue::CheckBucket(int bucket)
{
    ScopedClearedScriptingContext cleared;
    const dynamic_array<Entry>& entries = m_Buckets[bucket];
    const size_t count = entries.size();
    for (size_t i = 0; i < count && i < entries.size(); ++i)
        if (Object* object = FindOrLoadObject(entries[i].instanceID))
            object->CheckConsistency();
}

void AwakeOrderQueue::SortAndAwakeBucket(int bucket, AwakeFromLoadMode awakeMode)
{
    if (!IsValidBucket(bucket, "SortAndAwakeBucket"))
        return;
    SortBucketByInstanceID(bucket);
    if (bucket != kAwakeOrderGameObjectBucket)
    {
        WakeBucket(bucket, awakeMode);
        return;
    }
    // Only game objects wake under this restriction. The earlier value is kept and put back, so a
    // caller's own restriction survives the drain.
    const ObjectCallbackRestrictions previous = SetObjectCallbackRestrictions(kObjectCallbackRestrictSendMessage);
    WakeBucket(bucket, awakeMode);
    SetObjectCallbackRestrictions(previous);
}

void AwakeOrderQueue::SortAndAwakeAll()
{
    // An awake may add objects: those landing in a later bucket are still woken by this loop,
    // those landing in the current or an earlier one are not.
    for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
        SortAndAwakeBucket(bucket, kAwakeModeLoadedFromFile);
}

void AwakeOrderQueue::AwakeSortedByInstanceID(bool checkConsistency)
{
    // Checks all 18 buckets before the first awake, whereas AwakeAll checks most buckets just
    // before each wakes.
    if (checkConsistency)
    {
        for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
            CheckBucket(bucket);
    }
    SortAndAwakeAll();
}

void AwakeOrderQueue::AwakeAll(AwakeFromLoadMode awakeMode, bool checkConsistency)
{
    if (checkConsistency)
    {
        // Done ahead of the loop so that game objects and transforms are checked before even the
        // managers in bucket 0 wake.
        CheckBucket(kAwakeOrderGameObjectBucket);
        CheckBucket(kAwakeOrderTransformBucket);
    }
    for (int bucket = 0; bucket < kAwakeOrderBucketCount; ++bucket)
    {
        // Sorted only when its turn comes, after buckets 0 to 16 have woken. Other buckets keep
        // the order of addition.
        if (bucket == kAwakeOrderScriptBucket)
            SortBucketByExecutionOrder(bucket);
        // The two buckets checked ahead of the loop are left out, or their checks would run twice.
        if (checkConsistency && bucket != kAwakeOrderGameObjectBucket && bucket != kAwakeOrderTransformBucket)
            CheckBucket(bucket);
        WakeBucket(bucket, awakeMode);
    }
}

// Drops the entries without touching their objects. Called from an awake on the bucket being
// woken, it ends that pass.
void AwakeOrderQueue::ClearBucket(int bucket)
{
    if (!IsValidBucket(bucket, "ClearBucket"))
        return;
    m_Buckets[bucket].ReleaseStorage();
}
} // namespace morix
