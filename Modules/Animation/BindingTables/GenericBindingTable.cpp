/*
 * Merges the curve bindings of a list of clips into one sorted table, with maps for each clip that
 * takes part from the table's value slots to that clip's own curve numbers. The build runs in a
 * fixed order over one scratch struct: choose the clips, collect the distinct bindings as constant
 * or animated, sort them, number the slots, fill the lists, then fill the curve maps and the value
 * array. Slot numbers, lists and value array agree because they all follow the one sorted order.
 * Everything kept comes from the caller's allocator and is released together, also when an
 * allocation fails halfway; the clips themselves are borrowed.
 */
#include "Modules/Animation/BindingTables/GenericBindingTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Modules/Animation/BindingTables/BindingScratch.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/BuiltinAnimationNames.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/PropertyBinding/AnimationBindingManager.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace
{
// The largest curve index a 16-bit map holds.
constexpr uint32_t kTableMaxMappedCurves = 32767;
// Root-motion channels of a muscle clip's index array.
constexpr int kTableRootMotionChannels = 14;
// Largest difference per component at which two clips' constants still count as the same value.
// The comparison is against the first clip's values, so small steps from clip to clip do not add
// up unnoticed.
constexpr float kTableConstantTolerance = 1e-6f;

// An entry moves only forward, from new to constant to animated. Once animated, no later clip
// turns it back, so the result does not hang on which clip came last.
enum TableEntryState : uint8_t
{
    kTableEntryNew = 0,
    kTableEntryConstant = 1,
    kTableEntryAnimated = 2,
};

// One distinct binding of the whole clip list. It keeps the binding as first met; equal bindings
// from later clips, such as Euler angles after a quaternion on the same path, share the entry and
// change only its state.
struct TableBindingEntry
{
    GenericBinding binding;
    // kLastType with index -1 means the entry has no value slot; the curve maps then skip it.
    uint32_t valueType;
    int32_t valueIndex;
    TableEntryState state;
    // Set by the first clip that holds the binding as a constant: three floats, or four for a
    // quaternion. They count only while the state is constant.
    float constants[4];
};

int32_t TableTransformClassID() { return Transform::GetStaticTypeRecord()->classID; }

// Gives both rotation attributes one number, so that quaternion and Euler bindings of a transform
// hash, compare and sort alike.
uint32_t TableRotationRank(uint32_t attribute)
{
    return attribute == kTransformPropertyEulerAngles ? kTransformPropertyRotation : attribute;
}

// True for two quaternions, two Euler bindings or one of each.
bool TableBothRotations(uint32_t a, uint32_t b)
{
    return (a == kTransformPropertyRotation || a == kTransformPropertyEulerAngles) &&
           (b == kTransformPropertyRotation || b == kTransformPropertyEulerAngles);
}

// Null when the ID resolves to no object or to one that is not a script, so callers need no type
// check of their own.
MonoClass* TableLiveScriptClass(InstanceID id)
{
    Object* object = DereferenceInstanceID(id);
    if (object == nullptr || !object->IsDerivedFrom(MonoScript::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<MonoScript*>(object)->GetScriptClass();
}

// Different IDs still match when both resolve to one script class. An ID of 0 matches only another
// 0, and an ID without a live class matches only itself, since two null classes do not count as
// equal.
bool TableSameScript(InstanceID a, InstanceID b)
{
    if (a == b)
        return true;
    if (a == 0 || b == 0)
        return false;
    MonoClass* classA = TableLiveScriptClass(a);
    return classA != nullptr && classA == TableLiveScriptClass(b);
}

bool TableSameBinding(const GenericBinding& a, const GenericBinding& b)
{
    if (a.path != b.path || TableRotationRank(a.attribute) != TableRotationRank(b.attribute) || a.typeID != b.typeID ||
        a.isPPtrCurve != b.isPPtrCurve)
        return false;
    // On an Euler binding customType carries the rotation order. Clips may differ in it and still
    // drive the same rotation, so it is ignored between rotations; the order is kept for each clip
    // in its own map.
    if (a.customType != b.customType && !TableBothRotations(a.attribute, b.attribute))
        return false;
    return TableSameScript(a.script, b.script);
}

// Open addressing over the entries, keyed on path and rotation rank (the fields equality
// always compares).
class TableDistinctBindings
{
public:
    TableDistinctBindings() : m_Entries(kMemTempAlloc), m_Slots(kMemTempAlloc) {}

    // Returns the index of the equal entry, adding a new one if there is none. The index stays
    // good for the life of the table, but a reference into the entries may not outlive the next
    // insertion, which can move the array.
    int32_t FindOrInsert(const GenericBinding& binding)
    {
        // Keeps the slots at most half full, so the probe loop below is sure to meet an empty slot
        // and end. With 64 slots and 32 entries, (32 + 1) * 2 = 66 exceeds 64 and the slots
        // double. The very first call also grows, as the mask needs a size above zero.
        if ((m_Entries.size() + 1) * 2 > m_Slots.size())
            Grow();
        // Works as a remainder only because the capacity is a power of two.
        const size_t mask = m_Slots.size() - 1;
        for (size_t slot = Hash(binding) & mask;; slot = (slot + 1) & mask)
        {
            const int32_t index = m_Slots[slot];
            if (index < 0)
            {
                TableBindingEntry entry{};
                entry.binding = binding;
                entry.valueType = kLastType;
                entry.valueIndex = -1;
                entry.state = kTableEntryNew;
                m_Entries.push_back(entry);
                m_Slots[slot] = static_cast<int32_t>(m_Entries.size() - 1);
                return m_Slots[slot];
            }
            // Entries with the same hash, or pushed here by a neighbour's probing, are told apart
            // by the full comparison.
            if (TableSameBinding(m_Entries[size_t(index)].binding, binding))
                return index;
        }
    }

    // Callers may change state and slot fields through this, but must not reorder the entries or
    // touch a binding's path or attribute: the hash slots refer to entries by index and were
    // placed by those fields.
    dynamic_array<TableBindingEntry>& Entries() { return m_Entries; }

private:
    // Script IDs stay out of the key because two different IDs can name the same class; hashing
    // them would send equal bindings to different slots.
    static size_t Hash(const GenericBinding& binding)
    {
        uint64_t key = (uint64_t(binding.path) << 32) | TableRotationRank(binding.attribute);
        // The attribute fills the low half of the key and the mask keeps only low bits. Without
        // this mixing, all position bindings would start probing at the same slot, whatever their
        // path.
        key ^= key >> 33;
        key *= 0xFF51AFD7ED558CCDull;
        key ^= key >> 33;
        return size_t(key);
    }
    void Grow()
    {
        const size_t capacity = m_Slots.empty() ? 64 : m_Slots.size() * 2;
        m_Slots.resize_initialized(capacity, -1);
        // Clears the slots the resize kept as well: their old positions were worked out with the
        // smaller mask.
        std::fill(m_Slots.begin(), m_Slots.end(), -1);
        const size_t mask = capacity - 1;
        for (size_t i = 0; i < m_Entries.size(); ++i)
        {
            // No comparison is needed while reinserting, since the entries are already distinct;
            // the first free slot will do.
            size_t slot = Hash(m_Entries[i].binding) & mask;
            while (m_Slots[slot] >= 0)
                slot = (slot + 1) & mask;
            m_Slots[slot] = static_cast<int32_t>(i);
        }
    }

    dynamic_array<TableBindingEntry> m_Entries;
    dynamic_array<int32_t> m_Slots;
};

// The curves a binding takes in its clip.
uint32_t TableBindingCurveCount(const GenericBinding& binding)
{
    // The type is tested first because the component count looks at the attribute number alone,
    // which means a transform property only on a transform binding.
    return binding.typeID == TableTransformClassID() ? uint32_t(GetBindingComponentCount(binding.attribute)) : 1u;
}

// A clip's muscle clip when the clip takes part: its bindings' curves fit the clip's curves and
// the 16-bit maps.
const ClipMuscleConstant* TableParticipatingMuscleClip(const AnimationClip* clip)
{
    if (clip == nullptr)
        return nullptr;
    const ClipMuscleConstant* muscle = clip->GetValidMuscleClip();
    if (muscle == nullptr || muscle->m_Clip.IsNull())
        return nullptr;
    const Clip& curves = *muscle->m_Clip;
    // Summed in 64 bits, so that large counts cannot wrap round and slip under the limit.
    const uint64_t total = uint64_t(curves.m_StreamedClip.curveCount) + curves.m_DenseClip.m_CurveCount + curves.m_ConstantClip.data.size();
    // Every curve index of a clip that passes lies below this total, which is what lets
    // BuildCurveMaps narrow it to 16 bits.
    if (total > kTableMaxMappedCurves)
        return nullptr;
    uint64_t used = 0;
    for (const GenericBinding& binding : const_cast<AnimationClip*>(clip)->GetBindingConstant().genericBindings)
        used += TableBindingCurveCount(binding);
    // Clips with more curves than their bindings use are accepted. The reverse is refused, because
    // the later steps would read constants past the end of the clip's data.
    return used <= total ? muscle : nullptr;
}

// A channel holds the index of its curve, or -1 when the clip has none; one used channel is
// enough.
bool TableHasRootMotionCurves(const ClipMuscleConstant& muscle)
{
    for (int i = 0; i < kTableRootMotionChannels; ++i)
        if (muscle.m_IndexArray[i] != -1)
            return true;
    return false;
}

// A count of zero gives null without being a failure, so null alone does not tell the two apart;
// the flag does. It is only ever raised, never cleared, so a caller can make several allocations
// and test once at the end.
template<class T>
T* TableAllocateArray(uint64_t count, size_t alignment, BlobAllocator& allocator, bool& failed)
{
    if (count == 0)
        return nullptr;
    T* data = static_cast<T*>(allocator.Allocate(sizeof(T) * size_t(count), alignment));
    if (data == nullptr)
        failed = true;
    return data;
}

// Copies raw bytes, so T must be trivially copyable. An empty source gives null.
template<class T>
T* TableCopyArray(const dynamic_array<T>& source, size_t alignment, BlobAllocator& allocator, bool& failed)
{
    T* data = TableAllocateArray<T>(source.size(), alignment, allocator, failed);
    if (data != nullptr)
        std::memcpy(static_cast<void*>(data), source.data(), sizeof(T) * source.size());
    return data;
}

// The fill stands for slots the clip does not drive: -1 in the curve maps, 0 in the order and
// reference-flag maps.
int16_t* TableAllocateMap(uint32_t count, int16_t fill, BlobAllocator& allocator, bool& failed)
{
    int16_t* map = TableAllocateArray<int16_t>(count, 2, allocator, failed);
    if (map != nullptr)
        std::fill(map, map + count, fill);
    return map;
}

// Frees the maps but not m_References, which points into the clip's own binding data. The reset
// afterwards leaves no stale pointers behind.
void TableFreeMaps(ValueArrayCurveIndex& curves, BlobAllocator& allocator)
{
    for (int16_t* map : {curves.m_PositionCurves, curves.m_QuaternionCurves, curves.m_EulerCurves, curves.m_EulerOrders,
                         curves.m_ScaleCurves, curves.m_FloatCurves, curves.m_IntCurves, curves.m_IntIsReference})
        allocator.Deallocate(map);
    curves = ValueArrayCurveIndex();
}

// The next free index for each kind of value. Enumerations and references are counted apart
// although they share the int values, where references start after the last enumeration.
struct TableValueCounts
{
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;
    uint32_t floats = 0;
    uint32_t enums = 0;
    uint32_t references = 0;
};

// Step through one clip's bindings with their first curve index.
template<class Visit>
void TableForEachClipCurve(AnimationClip& clip, Visit&& visit)
{
    // A binding's curves lie next to each other in binding order. A position, a quaternion and a
    // float start at curves 0, 3 and 7.
    uint32_t curve = 0;
    for (const GenericBinding& binding : clip.GetBindingConstant().genericBindings)
    {
        const uint32_t count = TableBindingCurveCount(binding);
        visit(binding, curve, count);
        curve += count;
    }
}
} // namespace

// Euler angles take three curves and a quaternion four, so two bindings that share one rotation
// entry can still differ in curve count.
int32_t GetBindingComponentCount(uint32_t attribute)
{
    switch (attribute)
    {
        case kTransformPropertyPosition:
        case kTransformPropertyScale:
        case kTransformPropertyEulerAngles: return 3;
        case kTransformPropertyRotation: return 4;
        default: return 1;
    }
}

// The set is complete enough for DestroyClipCurveMapSet as soon as it is returned: every pointer
// is null or owned, and each clip entry starts with empty maps. Returns null, with nothing left
// allocated, when either allocation fails.
ClipCurveMapSet* CreateClipCurveMapSet(uint32_t clipCount, BlobAllocator& allocator)
{
    ClipCurveMapSet* set = static_cast<ClipCurveMapSet*>(allocator.Allocate(sizeof(ClipCurveMapSet), 8));
    if (set == nullptr)
        return nullptr;
    set->clipCount = clipCount;
    set->clips = nullptr;
    set->values = nullptr;
    set->gravityWeightIndex = -1;
    set->evaluationMode = -1;
    set->hasRootMotion = 0;
    if (clipCount != 0)
    {
        set->clips = static_cast<ClipCurveMap*>(allocator.Allocate(sizeof(ClipCurveMap) * clipCount, 8));
        if (set->clips == nullptr)
        {
            allocator.Deallocate(set);
            return nullptr;
        }
        for (uint32_t i = 0; i < clipCount; ++i)
            set->clips[i] = ClipCurveMap{nullptr, 0, ValueArrayCurveIndex()};
    }
    return set;
}

// Accepts null and sets whose maps or value array were only partly built. The clips named in the
// entries are not owned and stay alive.
void DestroyClipCurveMapSet(ClipCurveMapSet* set, BlobAllocator& allocator)
{
    if (set == nullptr)
        return;
    for (uint32_t i = 0; i < set->clipCount && set->clips != nullptr; ++i)
        TableFreeMaps(set->clips[i].curves, allocator);
    allocator.Deallocate(set->clips);
    ValueArrayConstantFree(set->values, allocator);
    allocator.Deallocate(set);
}

// Sorts animated bindings before constant ones, and transforms before the rest within each group.
// As only transforms can be constant, the result is animated transforms, then other bindings, then
// constant transforms.
bool CompareGenericBindingOrder(const GenericBinding& a, bool aAnimated, const GenericBinding& b, bool bAnimated)
{
    if (aAnimated != bAnimated)
        return aAnimated;
    const int32_t transformID = TableTransformClassID();
    const bool aTransform = a.typeID == transformID;
    const bool bTransform = b.typeID == transformID;
    if (aTransform && bTransform)
    {
        const uint32_t rankA = TableRotationRank(a.attribute);
        const uint32_t rankB = TableRotationRank(b.attribute);
        // Property before path, so the positions, rotations and scales of a group each form one
        // run.
        if (rankA != rankB)
            return rankA < rankB;
        return a.path < b.path;
    }
    if (aTransform != bTransform)
        return aTransform;
    // Subtracting as unsigned wraps instead of overflowing. Types 5 and 9 give -4, so 5 comes
    // first.
    if (a.typeID != b.typeID)
        return static_cast<int32_t>(static_cast<uint32_t>(a.typeID) - static_cast<uint32_t>(b.typeID)) < 0;
    if (a.isPPtrCurve != b.isPPtrCurve)
        return a.isPPtrCurve < b.isPPtrCurve;
    if (a.customType != b.customType)
        return a.customType < b.customType;
    if (a.path != b.path)
        return a.path < b.path;
    if (a.script != b.script)
        return a.script < b.script;
    return TableRotationRank(a.attribute) < TableRotationRank(b.attribute);
}

namespace
{
// What the steps of CreateGenericBindingTable hand on to each other.
struct TableBuild
{
    explicit TableBuild(uint32_t clipCount) : muscles(clipCount) {}
    // The muscle clip of each clip that takes part, null for the others.
    BindingScratch<const ClipMuscleConstant*> muscles;
    // Filled by CollectDistinctBindings and searched again by BuildCurveMaps, so its entries must
    // keep their places in between.
    TableDistinctBindings distinct;
    // The distinct bindings' indices in table order.
    dynamic_array<uint32_t> order{kMemTempAlloc};
    TableValueCounts counts;
    uint32_t enumCount = 0;
    dynamic_array<GenericBinding> floatBindings{kMemTempAlloc};
    dynamic_array<GenericBinding> intBindings{kMemTempAlloc};
    dynamic_array<GenericBinding> pptrBindings{kMemTempAlloc};
    dynamic_array<TransformBinding> transformBindings{kMemTempAlloc};
    dynamic_array<float> constantValues{kMemTempAlloc};
    uint64_t animatedTransformCount = 0;
};

// 1. Which clips take part.
void FindParticipatingClips(const dynamic_array<AnimationClip*>& clips, ClipCurveMapSet* set, TableBuild& build)
{
    const uint32_t clipCount = static_cast<uint32_t>(clips.size());
    BindingScratch<const ClipMuscleConstant*>& muscles = build.muscles;
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        AnimationClip* clip = clips[i];
        // Recorded for clips that do not take part too, so that entry i of the set stays in step
        // with clip i of the list.
        set->clips[i].clip = clip;
        muscles[i] = TableParticipatingMuscleClip(clip);
        if (muscles[i] == nullptr)
            continue;
        const dynamic_array<InstanceID>& references = clip->GetBindingConstant().pptrCurveMapping;
        // Borrowed from the clip, not copied: the pointer is good only while the clip keeps this
        // array unchanged.
        set->clips[i].curves.m_References = references.empty() ? nullptr : references.data();
        set->clips[i].curves.m_ReferenceCount = static_cast<uint32_t>(references.size());
        // One flag for the whole set, raised by the first clip with a root-motion channel.
        if (TableHasRootMotionCurves(*muscles[i]))
            set->hasRootMotion = 1;
    }
}

// 2. The distinct bindings, animated or constant.
void CollectDistinctBindings(const dynamic_array<AnimationClip*>& clips, int32_t transformID, TableBuild& build)
{
    const uint32_t clipCount = static_cast<uint32_t>(clips.size());
    BindingScratch<const ClipMuscleConstant*>& muscles = build.muscles;
    TableDistinctBindings& distinct = build.distinct;
    for (uint32_t i = 0; i < clipCount; ++i)
    {
        if (muscles[i] == nullptr)
            continue;
        const Clip& curves = *muscles[i]->m_Clip;
        // Curves are numbered streamed first, then dense, then constant, so an index below this
        // sum belongs to a curve that changes over time.
        const uint32_t animatedCurves = curves.m_StreamedClip.curveCount + curves.m_DenseClip.m_CurveCount;
        const float* constants = curves.m_ConstantClip.data.data();
        TableForEachClipCurve(*clips[i], [&](const GenericBinding& binding, uint32_t curve, uint32_t count) {
            TableBindingEntry& entry = distinct.Entries()[size_t(distinct.FindOrInsert(binding))];
            // Bindings outside the transforms count as animated even when their curve is constant,
            // because the table stores constants for transforms alone.
            if (curve < animatedCurves || binding.typeID != transformID)
            {
                entry.state = kTableEntryAnimated;
                return;
            }
            // With 10 streamed and 5 dense curves, curve 18 is constants[3].
            const float* values = constants + (curve - animatedCurves);
            if (entry.state == kTableEntryNew)
            {
                entry.state = kTableEntryConstant;
                std::copy(values, values + count, entry.constants);
            }
            else if (entry.state == kTableEntryConstant)
            {
                // Clips that disagree on a constant make the binding animated, since one stored
                // value can no longer serve them all. A clip that lacks the binding has no say
                // here.
                for (uint32_t k = 0; k < count; ++k)
                    if (std::fabs(entry.constants[k] - values[k]) > kTableConstantTolerance)
                        entry.state = kTableEntryAnimated;
            }
        });
    }
}

// 3. Order.
void OrderBindings(TableBuild& build)
{
    dynamic_array<TableBindingEntry>& entries = build.distinct.Entries();
    dynamic_array<uint32_t>& order = build.order;
    // Sorts indices rather than the entries, whose places the hash slots depend on.
    order.resize_uninitialized(entries.size());
    for (uint32_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Stable, so bindings that compare equal keep the order in which the clips brought them in.
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        return CompareGenericBindingOrder(entries[a].binding, entries[a].state == kTableEntryAnimated, entries[b].binding,
                                          entries[b].state == kTableEntryAnimated);
    });
}

// 4. Value slots; enumeration ints first, references after them.
void AssignValueSlots(int32_t transformID, TableBuild& build)
{
    dynamic_array<TableBindingEntry>& entries = build.distinct.Entries();
    TableValueCounts& counts = build.counts;
    uint32_t& enumCount = build.enumCount;
    // The enumerations are counted before any slot is given out, because a reference may come
    // earlier in the order and its index starts after them all. With three enumerations, the first
    // two references get 3 and 4.
    for (const TableBindingEntry& entry : entries)
        if (entry.binding.typeID != transformID && entry.binding.isEnumField && !entry.binding.isPPtrCurve)
            ++enumCount;
    for (uint32_t sorted : build.order)
    {
        TableBindingEntry& entry = entries[sorted];
        const GenericBinding& binding = entry.binding;
        if (binding.typeID == transformID)
        {
            // The entry's own attribute may be either rotation kind, whichever was met first; both
            // draw from the same counter.
            switch (binding.attribute)
            {
                case kTransformPropertyPosition:
                    entry.valueType = kPositionType;
                    entry.valueIndex = int32_t(counts.positions++);
                    break;
                case kTransformPropertyRotation:
                case kTransformPropertyEulerAngles:
                    entry.valueType = kQuaternionType;
                    entry.valueIndex = int32_t(counts.rotations++);
                    break;
                case kTransformPropertyScale:
                    entry.valueType = kScaleType;
                    entry.valueIndex = int32_t(counts.scales++);
                    break;
                default:
                    entry.valueType = kLastType;
                    entry.valueIndex = -1;
                    break;
            }
        }
        else if (binding.isPPtrCurve)
        {
            entry.valueType = kIntType;
            entry.valueIndex = int32_t(enumCount + counts.references++);
        }
        else if (binding.isEnumField)
        {
            entry.valueType = kIntType;
            entry.valueIndex = int32_t(counts.enums++);
        }
        else if (IsMuscleBinding(binding))
        {
            // Muscle bindings get no slot and appear in none of the lists. Their curves still
            // count towards the clip's curve count.
            entry.valueType = kLastType;
            entry.valueIndex = -1;
        }
        else
        {
            entry.valueType = kFloatType;
            entry.valueIndex = int32_t(counts.floats++);
        }
    }
}

// 5. Lists.
void ListBindings(int32_t transformID, TableBuild& build)
{
    const dynamic_array<TableBindingEntry>& entries = build.distinct.Entries();
    // Kinds must be tested in the same sequence as in AssignValueSlots. Then the nth binding in a
    // list is the one that was given index n, and no index has to be stored with it.
    for (uint32_t sorted : build.order)
    {
        const TableBindingEntry& entry = entries[sorted];
        const GenericBinding& binding = entry.binding;
        if (binding.typeID == transformID)
        {
            build.transformBindings.push_back(TransformBinding{binding.path, binding.attribute});
            // Animated transforms come first in the order, so the size after the last of them is
            // the length of the animated part.
            if (entry.state == kTableEntryAnimated)
                build.animatedTransformCount = build.transformBindings.size();
            else
                for (int32_t k = 0; k < GetBindingComponentCount(binding.attribute); ++k)
                    build.constantValues.push_back(entry.constants[k]);
        }
        else if (binding.isPPtrCurve)
            build.pptrBindings.push_back(binding);
        else if (binding.isEnumField)
            build.intBindings.push_back(binding);
        else if (!IsMuscleBinding(binding))
            build.floatBindings.push_back(binding);
    }
}

// 6. Curve maps of the clips that take part; false when an allocation failed.
bool BuildCurveMaps(const dynamic_array<AnimationClip*>& clips, ClipCurveMapSet* set, BlobAllocator& allocator, TableBuild& build)
{
    const uint32_t clipCount = static_cast<uint32_t>(clips.size());
    BindingScratch<const ClipMuscleConstant*>& muscles = build.muscles;
    TableDistinctBindings& distinct = build.distinct;
    dynamic_array<TableBindingEntry>& entries = distinct.Entries();
    const TableValueCounts& counts = build.counts;
    bool failed = false;
    const uint32_t intValues = counts.enums + counts.references;
    for (uint32_t i = 0; i < clipCount && !failed; ++i)
    {
        if (muscles[i] == nullptr)
            continue;
        ClipCurveMap& map = set->clips[i];
        ValueArrayCurveIndex& curves = map.curves;
        curves.m_PositionCurves = TableAllocateMap(counts.positions, -1, allocator, failed);
        curves.m_QuaternionCurves = TableAllocateMap(counts.rotations, -1, allocator, failed);
        curves.m_EulerCurves = TableAllocateMap(counts.rotations, -1, allocator, failed);
        curves.m_EulerOrders = TableAllocateMap(counts.rotations, 0, allocator, failed);
        curves.m_ScaleCurves = TableAllocateMap(counts.scales, -1, allocator, failed);
        curves.m_FloatCurves = TableAllocateMap(counts.floats, -1, allocator, failed);
        curves.m_IntCurves = TableAllocateMap(intValues, -1, allocator, failed);
        curves.m_IntIsReference = TableAllocateMap(intValues, 0, allocator, failed);
        // The maps made so far already belong to the set and go with it when MakeTable destroys
        // it.
        if (failed)
            break;
        uint32_t animatedEnd = 0;
        TableForEachClipCurve(*clips[i], [&](const GenericBinding& binding, uint32_t curve, uint32_t count) {
            // Only finds, never adds: CollectDistinctBindings has visited the same bindings of the
            // same clips.
            const TableBindingEntry& entry = entries[size_t(distinct.FindOrInsert(binding))];
            const int16_t first = static_cast<int16_t>(curve);
            // An index of -1 turns into a huge number here, but such entries have kLastType and
            // fall through to the default case unused.
            const size_t index = size_t(entry.valueIndex);
            switch (entry.valueType)
            {
                case kFloatType: curves.m_FloatCurves[index] = first; break;
                case kIntType:
                    curves.m_IntCurves[index] = first;
                    if (binding.isPPtrCurve)
                        curves.m_IntIsReference[index] = 1;
                    break;
                case kPositionType: curves.m_PositionCurves[index] = first; break;
                case kQuaternionType:
                    // The clip's own binding decides the map, not the shared entry. If one clip
                    // holds a quaternion and another Euler angles for rotation 2, each fills index
                    // 2 of a different map.
                    if (binding.attribute == kTransformPropertyRotation)
                        curves.m_QuaternionCurves[index] = first;
                    else if (binding.attribute == kTransformPropertyEulerAngles)
                    {
                        curves.m_EulerCurves[index] = first;
                        curves.m_EulerOrders[index] = binding.customType;
                    }
                    break;
                case kScaleType: curves.m_ScaleCurves[index] = first; break;
                default: break;
            }
            // Bindings are visited with rising curve indices, so the last animated one sets the
            // end. Bindings that stay constant do not extend it, as their values are read from the
            // table.
            if (entry.state == kTableEntryAnimated)
                animatedEnd = curve + count;
        });
        int32_t largestChannelCurve = -1;
        for (int32_t channel : muscles[i]->m_IndexArray)
            largestChannelCurve = std::max(largestChannelCurve, channel);
        // Also reaches past the highest root-motion curve: an animated end of 12 and a channel on
        // curve 20 give 21. Without channels the second term is 0.
        map.curveCount = std::max(int32_t(animatedEnd), largestChannelCurve + 1);
    }
    return !failed;
}

// 7. The value array: floats, enumerations, references, then the transforms; false when its
// allocation failed.
bool BuildValueArray(ClipCurveMapSet* set, BlobAllocator& allocator, const TableBuild& build)
{
    const dynamic_array<GenericBinding>& floatBindings = build.floatBindings;
    const dynamic_array<GenericBinding>& intBindings = build.intBindings;
    const dynamic_array<GenericBinding>& pptrBindings = build.pptrBindings;
    const dynamic_array<TransformBinding>& transformBindings = build.transformBindings;
    // Smaller than the number of distinct bindings when there are muscle bindings, which have no
    // list.
    const uint32_t valueCount = uint32_t(floatBindings.size() + intBindings.size() + pptrBindings.size() + transformBindings.size());
    set->values = ValueArrayConstantAlloc(kFloatType, valueCount, allocator);
    if (set->values == nullptr)
        return false;
    ValueConstant* values = set->values->m_ValueArray.data();
    uint32_t position = 0;
    for (size_t i = 0; i < floatBindings.size(); ++i)
        values[position++] = ValueConstant{floatBindings[i].attribute, kFloatType, uint32_t(i)};
    for (size_t i = 0; i < intBindings.size(); ++i)
        values[position++] = ValueConstant{intBindings[i].attribute, kIntType, uint32_t(i)};
    // References continue after the enumerations, matching the numbers given in AssignValueSlots.
    for (size_t i = 0; i < pptrBindings.size(); ++i)
        values[position++] = ValueConstant{pptrBindings[i].attribute, kIntType, uint32_t(intBindings.size() + i)};
    // Counting again from zero repeats the slot numbers of AssignValueSlots, because the
    // transforms are listed in the same sorted order.
    uint32_t positions = 0;
    uint32_t rotations = 0;
    uint32_t scales = 0;
    for (const TransformBinding& binding : transformBindings)
    {
        ValueConstant& value = values[position++];
        // Transform values are identified by path, the others by attribute.
        value.m_ID = binding.path;
        switch (binding.kind)
        {
            case kTransformPropertyPosition:
                value.m_Type = kPositionType;
                value.m_Index = positions++;
                break;
            case kTransformPropertyRotation:
            case kTransformPropertyEulerAngles:
                value.m_Type = kQuaternionType;
                value.m_Index = rotations++;
                break;
            case kTransformPropertyScale:
                value.m_Type = kScaleType;
                value.m_Index = scales++;
                break;
            // A float entry indexed past the float values would be read out of bounds: a
            // kind without a slot names no value.
            default: value.m_Type = kLastType; break;
        }
    }
    const int32_t gravity = ValueArrayConstant::LookupValueByID(set->values, GetBuiltinAnimationNameID(kBuiltinAnimationNameGravityWeight));
    // The lookup gives a place in the value array; what is kept is the slot within the values of
    // its type, or -1 when no clip animates it.
    set->gravityWeightIndex = gravity < 0 ? -1 : int32_t(values[gravity].m_Index);
    return true;
}

// 8. The table, owning the set; null (the set destroyed) when an allocation failed.
GenericBindingTable* MakeTable(ClipCurveMapSet* set, BlobAllocator& allocator, const TableBuild& build, bool failed)
{
    const dynamic_array<GenericBinding>& floatBindings = build.floatBindings;
    const dynamic_array<GenericBinding>& intBindings = build.intBindings;
    const dynamic_array<GenericBinding>& pptrBindings = build.pptrBindings;
    const dynamic_array<TransformBinding>& transformBindings = build.transformBindings;
    const dynamic_array<float>& constantValues = build.constantValues;
    const uint64_t animatedTransformCount = build.animatedTransformCount;
    // After an earlier failure the table is not even requested, and the set is released here
    // instead.
    GenericBindingTable* table = failed ? nullptr : static_cast<GenericBindingTable*>(allocator.Allocate(sizeof(GenericBindingTable), 8));
    if (table == nullptr)
    {
        DestroyClipCurveMapSet(set, allocator);
        return nullptr;
    }
    *table = GenericBindingTable{};
    table->floatCount = floatBindings.size();
    table->floatBindings = TableCopyArray(floatBindings, 4, allocator, failed);
    table->intCount = intBindings.size();
    table->intBindings = TableCopyArray(intBindings, 4, allocator, failed);
    table->pptrCount = pptrBindings.size();
    table->pptrBindings = TableCopyArray(pptrBindings, 4, allocator, failed);
    table->animatedTransformCount = animatedTransformCount;
    table->transformCount = transformBindings.size();
    table->transformBindings = TableCopyArray(transformBindings, 4, allocator, failed);
    table->constantCount = constantValues.size();
    table->constantValues = TableCopyArray(constantValues, 4, allocator, failed);
    // Handed over before the failure check, so that destroying the table below also frees the set,
    // and does so once.
    table->clipSet = set;
    if (failed)
    {
        DestroyGenericBindingTable(table, allocator);
        return nullptr;
    }
    return table;
}
} // namespace

// A null clip, or one that does not take part, keeps an entry with empty maps, so indices match
// the given list. Returns null only when an allocation fails.
GenericBindingTable* CreateGenericBindingTable(const dynamic_array<AnimationClip*>& clips, BlobAllocator& allocator)
{
    const uint32_t clipCount = static_cast<uint32_t>(clips.size());
    const int32_t transformID = TableTransformClassID();
    ClipCurveMapSet* set = CreateClipCurveMapSet(clipCount, allocator);
    if (set == nullptr)
        return nullptr;
    set->evaluationMode = 4;

    // The scratch lives until the return; MakeTable copies the lists out of it into the caller's
    // allocator.
    TableBuild build(clipCount);
    FindParticipatingClips(clips, set, build);
    CollectDistinctBindings(clips, transformID, build);
    OrderBindings(build);
    AssignValueSlots(transformID, build);
    ListBindings(transformID, build);
    bool failed = !BuildCurveMaps(clips, set, allocator, build);
    if (!failed)
        failed = !BuildValueArray(set, allocator, build);
    return MakeTable(set, allocator, build, failed);
}

GenericBindingTable* CreateGenericBindingTableFromClipReferences(const dynamic_array<InstanceID>& clipIDs, BlobAllocator& allocator)
{
    dynamic_array<AnimationClip*> clips(kMemDynamicArray);
    clips.resize_uninitialized(clipIDs.size());
    for (size_t i = 0; i < clipIDs.size(); ++i)
    {
        Object* object = DereferenceInstanceID(clipIDs[i]);
        // IDs that resolve to nothing or to another type become null instead of being dropped, so
        // clip i still answers to ID i.
        clips[i] = object != nullptr && object->IsDerivedFrom(AnimationClip::GetStaticTypeRecord()) ? static_cast<AnimationClip*>(object)
                                                                                                    : nullptr;
    }
    return CreateGenericBindingTable(clips, allocator);
}

// Frees the clip set along with the table, so a set taken from the table must not be destroyed
// separately or used afterwards. Null is ignored.
void DestroyGenericBindingTable(GenericBindingTable* table, BlobAllocator& allocator)
{
    if (table == nullptr)
        return;
    allocator.Deallocate(table->floatBindings);
    allocator.Deallocate(table->pptrBindings);
    allocator.Deallocate(table->intBindings);
    allocator.Deallocate(table->transformBindings);
    allocator.Deallocate(table->constantValues);
    DestroyClipCurveMapSet(table->clipSet, allocator);
    allocator.Deallocate(table);
}
} // namespace morix
