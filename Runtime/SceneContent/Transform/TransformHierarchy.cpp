/*
 * Stores one tree of transforms in parallel arrays inside a single memory block, and does the
 * linking, copying, writing and world-space math on them. Slots in use form a linked list in
 * depth-first order, so a subtree is a run of subtreeSizes elements starting at its top; unused
 * slots hang on a second chain from firstFree through the same next and prev arrays. The local
 * setters compare, store and then mark the whole run through MarkSubtreeChanged, which gathers the
 * systems in changedSystems for the dispatcher. World queries climb parentIndices from an element
 * to the root, inverse queries go from the root down, and world setters turn their input into
 * local values with the inverse queries on the parent. BuildForTree and the subtree copies fill
 * new slots and carry over the pending change bits.
 */
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/SingleBlockAllocation.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"

namespace morix
{
namespace
{
// The largest int32_t, because slots are addressed by signed indices with -1 as the end mark. Slot
// numbers then stay at or below 0x7FFFFFFE.
constexpr uint32_t kMaxHierarchyCapacity = 0x7FFFFFFFu;
constexpr float kScaleKindTolerance = 1e-4f;

// These three masks widen step by step: a rotation write also alerts position systems and a scale
// write alerts all three groups, because turning or scaling an element moves its descendants. Each
// mask contains the one before it, which SetLocalPositionRotationScale relies on.
uint64_t PositionMask(const TransformHierarchy& hierarchy) { return hierarchy.positionInterest; }
uint64_t RotationMask(const TransformHierarchy& hierarchy) { return hierarchy.positionInterest | hierarchy.rotationInterest; }
uint64_t ScaleMask(const TransformHierarchy& hierarchy)
{
    return hierarchy.positionInterest | hierarchy.rotationInterest | hierarchy.scaleInterest;
}

// Copies one element between hierarchies: values as they are, masks by the variant.
uint64_t CopyElement(const TransformHierarchy& source, int32_t from, TransformHierarchy& target, int32_t to, uint64_t keepSystems,
                     uint64_t extraChanged, uint32_t keepHierarchySystems, bool clone)
{
    // The parent index and the list links are left out on purpose of the slot numbering: they name
    // slots of the source and would point at unrelated elements in the target.
    target.localTRS[to] = source.localTRS[from];
    target.scaleKinds[to] = source.scaleKinds[from];
    target.subtreeSizes[to] = source.subtreeSizes[from];
    target.transforms[to] = source.transforms[from];
    // With clone set, interest is cut down to keepSystems, and a pending bit survives only inside
    // the remaining interest. For source interest 0111, keepSystems 0011, source changes 0100 and
    // extraChanged 0001, the target gets interest 0011 and changes 0001. Without clone both keep
    // masks are ignored.
    const uint64_t interest = clone ? keepSystems & source.elementInterest[from] : source.elementInterest[from];
    const uint64_t changed = interest & (extraChanged | source.elementChanged[from]);
    target.elementInterest[to] = interest;
    target.elementChanged[to] = changed;
    target.hierarchyInterest[to] = clone ? keepHierarchySystems & source.hierarchyInterest[from] : source.hierarchyInterest[from];
    return changed;
}

// The fourth component is padding here and is written as zero; TransformVector3Changed does not
// look at it.
void StoreVector3(Vector4f& stored, const Vector3f& value) { stored = Vector4f(value.x, value.y, value.z, 0.0f); }
void StoreRotation(Vector4f& stored, const Quaternionf& value) { stored = Vector4f(value.x, value.y, value.z, value.w); }

// BuildForTree calls all five functions without further checks, so it asks here first. The user
// data pointer may be null, as it is just handed through.
bool IsCompleteAccess(const TransformTreeAccess& access)
{
    return access.getChildCount != nullptr && access.getChild != nullptr && access.getCurrentElement != nullptr &&
           access.initializeNewElement != nullptr && access.bindElement != nullptr;
}
} // namespace

// An exact comparison, without tolerance, so small moves are not lost. Writing it as a negated
// equality makes a NaN count as changed, while -0 and 0 compare equal and such a write is dropped.
bool TransformVector3Changed(const Vector4f& stored, const Vector3f& value)
{
    return !(stored.x == value.x && stored.y == value.y && stored.z == value.z);
}

// Compares components, not orientations: q and -q turn things alike but count as different here.
bool TransformRotationChanged(const Vector4f& stored, const Quaternionf& value)
{
    return !(stored.x == value.x && stored.y == value.y && stored.z == value.z && stored.w == value.w);
}

Quaternionf NormalizeTransformRotation(const Quaternionf& rotation)
{
    const float lengthSquared = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    // The negated test also catches NaN, which fails each comparison, so a zero, tiny or NaN
    // quaternion becomes the identity. For (0, 0, 0, 2) the squared length is 4, the inverse 0.5
    // and the result (0, 0, 0, 1).
    if (!(lengthSquared > 1e-30f))
        return Quaternionf::identity();
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Quaternionf(rotation.x * inverse, rotation.y * inverse, rotation.z * inverse, rotation.w * inverse);
}

// Reserves the record and its ten arrays in one layout, allocates them as one block and threads
// all slots onto the free chain. Returns null when the capacity is too large, the layout fails or
// the allocation fails. Values, masks, parent indices and subtree sizes are not filled in; a slot
// means something only once a copy or a build has written it.
TransformHierarchy* TransformHierarchy::Create(uint32_t capacity, MemoryLabel label)
{
    if (capacity > kMaxHierarchyCapacity)
    {
        MORIX_LOG_ERROR("A transform hierarchy cannot hold %u elements", capacity);
        return nullptr;
    }
    SingleBlockMember members[16];
    SingleBlockAllocation layout(members, 16);
    TransformHierarchy* record = nullptr;
    // The record has to be member 0, because the array reservations name 0 as the member whose
    // fields receive their addresses. Allocation also writes the address of the block into the
    // local record pointer, whose address is passed here.
    bool laidOut =
        layout.Reserve(reinterpret_cast<uintptr_t>(&record), -1, 1, sizeof(TransformHierarchy), alignof(TransformHierarchy)) == 0;
    const auto reserveArray = [&](size_t fieldOffset, size_t elementSize, size_t alignment) {
        // Once one reservation fails, the short-circuit skips the rest, so a single test after the
        // last array covers them all.
        laidOut = laidOut && layout.Reserve(fieldOffset, 0, capacity, elementSize, alignment) >= 0;
    };
    // Widest elements first keeps the padding between the slices small.
    reserveArray(offsetof(TransformHierarchy, localTRS), sizeof(TransformTRS), alignof(TransformTRS));
    reserveArray(offsetof(TransformHierarchy, elementChanged), sizeof(uint64_t), alignof(uint64_t));
    reserveArray(offsetof(TransformHierarchy, elementInterest), sizeof(uint64_t), alignof(uint64_t));
    reserveArray(offsetof(TransformHierarchy, transforms), sizeof(Transform*), alignof(Transform*));
    reserveArray(offsetof(TransformHierarchy, parentIndices), sizeof(int32_t), alignof(int32_t));
    reserveArray(offsetof(TransformHierarchy, subtreeSizes), sizeof(uint32_t), alignof(uint32_t));
    reserveArray(offsetof(TransformHierarchy, nextIndices), sizeof(int32_t), alignof(int32_t));
    reserveArray(offsetof(TransformHierarchy, prevIndices), sizeof(int32_t), alignof(int32_t));
    reserveArray(offsetof(TransformHierarchy, scaleKinds), sizeof(int32_t), alignof(int32_t));
    reserveArray(offsetof(TransformHierarchy, hierarchyInterest), sizeof(uint32_t), alignof(uint32_t));
    if (!laidOut || layout.Allocate(label) == nullptr)
        return nullptr;

    record->capacity = capacity;
    // An empty hierarchy has no free slot, hence -1. For capacity 3 the loop below gives next
    // links 1, 2, -1 and prev links -1, 0, 1. CopySubtreeIntoNew and BuildForTree depend on this
    // ascending order.
    record->firstFree = capacity > 0 ? 0 : -1;
    record->queueIndex = -1;
    record->changedSystems = 0;
    record->positionInterest = 0;
    record->rotationInterest = 0;
    record->scaleInterest = 0;
    record->memoryLabel = label;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        record->nextIndices[i] = i + 1 < capacity ? static_cast<int32_t>(i + 1) : -1;
        record->prevIndices[i] = static_cast<int32_t>(i) - 1;
        record->transforms[i] = nullptr;
    }
    // Without a dispatcher the interest masks stay zero, and the local setters then store values
    // but mark nothing, since MarkSubtreeChanged returns at once on a zero mask.
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->CopyInterestMasks(*record);
    return record;
}

// Accepts null. The hierarchy leaves the dispatcher's queue before its memory goes, because the
// queue holds plain pointers and would otherwise keep a dangling one.
void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RemoveHierarchy(*hierarchy);
    // The label lives inside the block being freed, so it is copied out first. One free is enough,
    // as the arrays share the block with the record.
    const MemoryLabel label = hierarchy->memoryLabel;
    MORIX_FREE(label, hierarchy);
}

// Cuts the chain's front, from firstFree up to and including last, off as one run. The links
// inside the run stay, so it is already a list ready for LinkAfter. The slot given must be on the
// free chain; with free slots 4, 5, 6 and last 5, the run is 4, 5 and firstFree becomes 6.
void TransformHierarchy::TakeFreeElements(int32_t last)
{
    firstFree = nextIndices[last];
    if (firstFree != -1)
        prevIndices[firstFree] = -1;
    nextIndices[last] = -1;
}

// Puts a run of slots at the front of the free chain and clears their transform pointers. The
// links to neighbours in the used list are overwritten without repairing those neighbours, so a
// run that is still linked must go through Unlink first.
void TransformHierarchy::ReleaseElements(int32_t first, int32_t last)
{
    // The step to the next slot stops at last even if that slot still has a successor, so elements
    // after the run keep their transforms.
    for (int32_t element = first; element != -1; element = element == last ? -1 : nextIndices[element])
        transforms[element] = nullptr;
    nextIndices[last] = firstFree;
    if (firstFree != -1)
        prevIndices[firstFree] = last;
    prevIndices[first] = -1;
    firstFree = first;
}

// Takes a run out of the used list by joining its two neighbours and ending the run with -1 on
// both sides. In the list 0, 1, 2, 3, unlinking 1 to 2 leaves 0, 3 and the separate run 1, 2.
// Parent indices and the ancestors' subtree sizes are not adjusted here.
void TransformHierarchy::Unlink(int32_t first, int32_t last)
{
    const int32_t previous = prevIndices[first];
    const int32_t next = nextIndices[last];
    prevIndices[first] = -1;
    if (previous != -1)
        nextIndices[previous] = next;
    nextIndices[last] = -1;
    if (next != -1)
        prevIndices[next] = previous;
}

// Inserts a detached run behind an element and returns the element that used to follow, or -1 at
// the end. The list must remain depth-first for the subtree walks to work: to append a last child,
// the place to insert after is the last element of the parent's run, not the parent itself.
int32_t TransformHierarchy::LinkAfter(int32_t after, int32_t first, int32_t last)
{
    const int32_t next = nextIndices[after];
    nextIndices[after] = first;
    prevIndices[first] = after;
    nextIndices[last] = next;
    if (next != -1)
        prevIndices[next] = last;
    return next;
}

// Adds the delta to the given element and to its ancestors, so that after elements are linked in
// or taken out the sizes along the whole path match the list again. The starting element is
// counted too, so for a new child the call begins at the parent.
void TransformHierarchy::AddToSubtreeSizes(int32_t element, int32_t delta)
{
    // At most capacity steps: a parent cycle must not hang the main thread.
    for (uint32_t steps = 0; element >= 0 && steps < capacity; ++steps)
    {
        // Widened to signed 64 bits so that a negative delta subtracts properly from the unsigned
        // size.
        subtreeSizes[element] = static_cast<uint32_t>(static_cast<int64_t>(subtreeSizes[element]) + delta);
        element = parentIndices[element];
    }
}

// Copies the run of a subtree into the target's free slots in chain order and returns its first
// and last slot, or a default run if it does not fit. The result is detached: its ends are -1, and
// the caller links it in. The target's changedSystems takes up the copied change bits, but the
// hierarchy is not queued here.
TransformElementRun TransformHierarchy::CopySubtreeInto(int32_t element, TransformHierarchy& target, uint64_t keepSystems,
                                                        uint64_t extraChanged, uint32_t keepHierarchySystems, bool clone) const
{
    const uint32_t count = subtreeSizes[element];
    const int32_t first = target.firstFree;
    int32_t to = first;
    int32_t last = -1;
    int32_t from = element;
    uint64_t changed = 0;
    uint32_t copied = 0;
    // The free elements written here stay on the free chain until the copy is complete, so
    // a refused copy leaves the target as it was.
    for (; copied < count && to != -1 && from != -1; ++copied)
    {
        // Reading the following free slot after the copy is fine, because CopyElement does not
        // touch the links of the target.
        changed |= CopyElement(*this, from, target, to, keepSystems, extraChanged, keepHierarchySystems, clone);
        last = to;
        to = target.nextIndices[to];
        from = nextIndices[from];
    }
    if (copied != count || count == 0)
    {
        MORIX_LOG_ERROR("A transform subtree of %u elements does not fit the %u free slots it was copied into", count, copied);
        // The slots stay free, so they name no transform.
        for (int32_t slot = first; copied > 0 && slot != -1; slot = target.nextIndices[slot], --copied)
            target.transforms[slot] = nullptr;
        return TransformElementRun{};
    }
    // This is the commit point. Up to here the slots were written while still free; now the chain
    // moves past them, and their existing links become the links of the run.
    target.TakeFreeElements(last);
    target.changedSystems |= changed;
    return TransformElementRun{first, last};
}

// The counterpart for a freshly created target: the subtree's elements go to slots 0, 1, 2 and so
// on in depth-first order, with its top in slot 0. The target must have its free chain still as
// Create built it.
bool TransformHierarchy::CopySubtreeIntoNew(int32_t element, TransformHierarchy& target, uint64_t keepSystems, uint64_t extraChanged,
                                            uint32_t keepHierarchySystems, bool clone) const
{
    const uint32_t count = subtreeSizes[element];
    if (count == 0 || count > target.capacity || target.firstFree != 0)
    {
        MORIX_LOG_ERROR("A transform subtree of %u elements cannot be copied into a new hierarchy of %u slots", count, target.capacity);
        return false;
    }
    // Slots can be taken before copying, unlike in CopySubtreeInto, since the size was checked
    // above. A subtree of 3 takes slots 0 to 2, so the last one taken is count - 1.
    target.TakeFreeElements(static_cast<int32_t>(count) - 1);
    uint64_t changed = 0;
    int32_t from = element;
    for (uint32_t i = 0; i < count && from != -1; ++i)
    {
        changed |= CopyElement(*this, from, target, static_cast<int32_t>(i), keepSystems, extraChanged, keepHierarchySystems, clone);
        from = nextIndices[from];
    }
    target.changedSystems |= changed;
    return true;
}

// Makes a second hierarchy with another capacity and leaves this one untouched; the caller owns
// the result. The copy starts from element 0, which must be the root, and renumbers elements into
// depth-first order, so an index into this hierarchy need not name the same transform in the copy.
TransformHierarchy* TransformHierarchy::CreateResizedCopy(uint32_t newCapacity) const
{
    const uint32_t used = GetUsedCount();
    if (newCapacity < used)
    {
        MORIX_LOG_ERROR("A transform hierarchy of %u transforms cannot shrink to %u slots", used, newCapacity);
        return nullptr;
    }
    TransformHierarchy* copy = Create(newCapacity, memoryLabel);
    if (copy == nullptr)
        return nullptr;
    // The all-ones masks, zero extra changes and clone off keep interest and pending changes
    // exactly as they are.
    if (!CopySubtreeIntoNew(0, *copy, ~uint64_t(0), 0, ~uint32_t(0), false))
    {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

uint32_t TransformHierarchy::GetCapacityForAdditional(uint32_t additional) const
{
    // The sum is made in 64 bits so that it cannot wrap. If it fits, the present capacity comes
    // back and no growth is needed; otherwise twice the need is returned to spare further moves.
    // With 5 used, 4 more and capacity 8, the need is 9 and the answer 18.
    const uint64_t needed = uint64_t(additional) + GetUsedCount();
    if (needed <= capacity)
        return capacity;
    const uint64_t doubled = needed * 2;
    return doubled > kMaxHierarchyCapacity ? kMaxHierarchyCapacity : static_cast<uint32_t>(doubled);
}

int32_t TransformHierarchy::ComputeScaleKind(const Vector4f& scale)
{
    // The sign bit is tested instead of comparing with zero, so -0 counts as negative. An odd
    // number of negative axes mirrors the space, while two of them amount to a half turn and do
    // not.
    const int negatives = int(std::signbit(scale.x)) + int(std::signbit(scale.y)) + int(std::signbit(scale.z));
    int32_t kind = (negatives & 1) != 0 ? kScaleKindOddNegative : kScaleKindUnit;
    // A mirrored scale is flagged non-uniform too, even when its axes are equal: (-2, -2, -2) has
    // three negatives and gets both flags. (-1, -1, 1) is not mirrored, but its axes differ by 2,
    // so it gets only the non-uniform one.
    if (kind != kScaleKindUnit || std::fabs(scale.y - scale.x) > kScaleKindTolerance ||
        std::fabs(scale.z - scale.y) > kScaleKindTolerance || std::fabs(scale.x - scale.z) > kScaleKindTolerance)
        kind |= kScaleKindNonUniform;
    // Equal axes alone do not give the uniform flag; all three must also be away from 1. (2, 2, 2)
    // is uniform, whereas (1, 1, 1) stays at the unit kind.
    if ((kind & kScaleKindNonUniform) == 0 && std::fabs(scale.x - 1.0f) > kScaleKindTolerance &&
        std::fabs(scale.y - 1.0f) > kScaleKindTolerance && std::fabs(scale.z - 1.0f) > kScaleKindTolerance)
        kind |= kScaleKindUniform;
    return kind;
}

// Fills in an element without comparing, marking or normalising. The rotation must already have
// unit length, as the world math builds its matrices on that assumption.
void TransformHierarchy::SetLocalTRS(int32_t element, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& trs = localTRS[element];
    StoreVector3(trs.position, position);
    StoreRotation(trs.rotation, rotation);
    StoreVector3(trs.scale, scale);
    UpdateScaleKind(element);
}

int32_t TransformHierarchy::GetCombinedScaleKind(int32_t element) const
{
    int32_t kind = scaleKinds[element];
    int32_t ancestor = parentIndices[element];
    for (uint32_t steps = 0; ancestor >= 0 && steps < capacity; ++steps)
    {
        const int32_t other = scaleKinds[ancestor];
        // Mirroring combines by exclusive or, since a mirror inside a mirror cancels out, while
        // the other flags accumulate. A mirrored child below a mirrored parent loses the odd flag
        // but keeps the non-uniform one.
        kind = ((kind ^ other) & kScaleKindOddNegative) | ((kind | other) & ~kScaleKindOddNegative);
        ancestor = parentIndices[ancestor];
    }
    // Non-uniform outranks uniform: a (2, 2, 2) child under a (1, 3, 1) parent collects both
    // flags, and only the stronger one may remain.
    if ((kind & kScaleKindNonUniform) != 0)
        kind &= ~kScaleKindUniform;
    return kind;
}

bool TransformHierarchy::SetLocalPosition(int32_t element, const Vector3f& position)
{
    return SetLocalPositionMarking(element, position, PositionMask(*this));
}

bool TransformHierarchy::SetLocalRotation(int32_t element, const Quaternionf& rotation)
{
    return SetLocalRotationMarking(element, rotation, RotationMask(*this));
}

bool TransformHierarchy::SetLocalScale(int32_t element, const Vector3f& scale)
{
    return SetLocalScaleMarking(element, scale, ScaleMask(*this));
}

// Stores and marks only on a real change; the result tells whether that happened. The mask
// parameter lets a caller choose which systems to alert, where SetLocalPosition uses the default
// set. Marking fills changedSystems but does not put the hierarchy in the dispatcher's queue.
bool TransformHierarchy::SetLocalPositionMarking(int32_t element, const Vector3f& position, uint64_t mask)
{
    Vector4f& stored = localTRS[element].position;
    if (!TransformVector3Changed(stored, position))
        return false;
    StoreVector3(stored, position);
    MarkSubtreeChanged(element, mask);
    return true;
}

bool TransformHierarchy::SetLocalRotationMarking(int32_t element, const Quaternionf& rotation, uint64_t mask)
{
    // Normalising comes before the comparison, since the stored value is normalised as well.
    // Otherwise writing (0, 0, 0, 2) over the identity would look like a change and alert systems
    // for nothing.
    const Quaternionf normalized = NormalizeTransformRotation(rotation);
    Vector4f& stored = localTRS[element].rotation;
    if (!TransformRotationChanged(stored, normalized))
        return false;
    StoreRotation(stored, normalized);
    MarkSubtreeChanged(element, mask);
    return true;
}

bool TransformHierarchy::SetLocalScaleMarking(int32_t element, const Vector3f& scale, uint64_t mask)
{
    Vector4f& stored = localTRS[element].scale;
    if (!TransformVector3Changed(stored, scale))
        return false;
    StoreVector3(stored, scale);
    // The scale kind is derived from the stored scale, so it has to be refreshed after the store;
    // GetCombinedScaleKind reads the cached value.
    UpdateScaleKind(element);
    MarkSubtreeChanged(element, mask);
    return true;
}

// Writes all three values with a single walk over the subtree, where three separate setters could
// need three. If nothing differs, neither values nor bits are touched.
bool TransformHierarchy::SetLocalPositionRotationScale(int32_t element, const Vector3f& position, const Quaternionf& rotation,
                                                       const Vector3f& scale)
{
    TransformTRS& trs = localTRS[element];
    const Quaternionf normalized = NormalizeTransformRotation(rotation);
    const bool positionChanged = TransformVector3Changed(trs.position, position);
    const bool rotationChanged = TransformRotationChanged(trs.rotation, normalized);
    const bool scaleChanged = TransformVector3Changed(trs.scale, scale);
    if (!positionChanged && !rotationChanged && !scaleChanged)
        return false;
    StoreVector3(trs.position, position);
    StoreRotation(trs.rotation, normalized);
    // The mask is replaced, not merged: a later, wider one already includes the earlier one, so
    // the scale test must come last. A change of rotation and scale together ends with the scale
    // mask.
    uint64_t mask = PositionMask(*this);
    if (rotationChanged)
        mask = RotationMask(*this);
    if (scaleChanged)
    {
        StoreVector3(trs.scale, scale);
        UpdateScaleKind(element);
        mask = ScaleMask(*this);
    }
    MarkSubtreeChanged(element, mask);
    return true;
}

void TransformHierarchy::SetElementChangedBits(int32_t element, uint64_t bits, bool on)
{
    if (on)
    {
        elementChanged[element] |= bits;
        changedSystems |= bits;
    }
    else
    {
        // The hierarchy-wide changedSystems is left alone when bits are cleared, because other
        // elements may still hold them. It can therefore name a system that no element is marked
        // for any longer.
        elementChanged[element] &= ~bits;
    }
}

// Walks the run of the subtree, the element itself included, and sets the mask's bits where the
// element's interest has them. A mask of 0110 on an element with interest 0011 sets 0010. Bits
// that found no interested element do not reach changedSystems. This needs correct subtree sizes
// and a depth-first list, or the wrong elements are marked.
void TransformHierarchy::MarkSubtreeChanged(int32_t element, uint64_t mask)
{
    if (mask == 0)
        return;
    const uint32_t count = subtreeSizes[element];
    uint64_t marked = 0;
    int32_t current = element;
    for (uint32_t i = 0; i < count && current != -1; ++i)
    {
        const uint64_t bits = mask & elementInterest[current];
        elementChanged[current] |= bits;
        marked |= bits;
        current = nextIndices[current];
    }
    changedSystems |= marked;
}

// Counts the root and its descendants through the access functions, skipping null children. A null
// root or missing functions give 0. Above the limit it logs and returns the limit itself, so the
// result still fits a signed index.
uint32_t TransformHierarchy::CountTreeElements(Transform* root, const TransformTreeAccess& access)
{
    if (root == nullptr || access.getChildCount == nullptr || access.getChild == nullptr)
        return 0;
    // A work list in place of recursion: the order of counting does not matter.
    dynamic_array<Transform*> pending(kMemTempAlloc);
    pending.push_back(root);
    uint64_t count = 0;
    while (!pending.empty())
    {
        Transform* transform = pending.back();
        pending.pop_back();
        if (++count > kMaxHierarchyCapacity)
        {
            MORIX_LOG_ERROR("A transform tree of more than %u transforms cannot be stored", kMaxHierarchyCapacity);
            return kMaxHierarchyCapacity;
        }
        const uint32_t children = access.getChildCount(access.userData, transform);
        for (uint32_t i = 0; i < children; ++i)
        {
            if (Transform* child = access.getChild(access.userData, transform, i))
                pending.push_back(child);
        }
    }
    return static_cast<uint32_t>(count);
}

// Counts the tree, creates a hierarchy of exactly that size and fills it in one depth-first walk,
// moving over the data of transforms that already had an element. On a failed creation it returns
// null with the old hierarchy still in place. Of the hierarchies the transforms came from, only
// the root's is destroyed.
TransformHierarchy* TransformHierarchy::BuildForTree(Transform* root, MemoryLabel label, uint64_t newElementBits,
                                                     const TransformTreeAccess& access)
{
    if (root == nullptr || !IsCompleteAccess(access))
    {
        MORIX_LOG_ERROR("A transform hierarchy cannot be built without a root and a complete tree access");
        return nullptr;
    }
    const uint32_t count = CountTreeElements(root, access);
    // Read before the walk, because bindElement may change what the access reports as the root's
    // current element.
    TransformHierarchy* previous = access.getCurrentElement(access.userData, root).hierarchy;
    TransformHierarchy* hierarchy = Create(count, label);
    if (hierarchy == nullptr)
        return nullptr;
    // Takes all slots at once; their links from Create already run 0, 1, 2, which is the order in
    // which the walk hands them out.
    hierarchy->TakeFreeElements(static_cast<int32_t>(count) - 1);

    struct Frame
    {
        Transform* transform;
        int32_t element;
        uint32_t nextChild;
        uint32_t childCount;
    };
    // The depth-first walk keeps its path here, not on the call stack, so that a chain of any
    // depth builds.
    dynamic_array<Frame> path(kMemTempAlloc);
    uint32_t counter = 0;
    const auto assign = [&](Transform* transform, int32_t parentElement) {
        const int32_t element = static_cast<int32_t>(counter++);
        hierarchy->parentIndices[element] = parentElement;
        hierarchy->transforms[element] = transform;
        // The old element must be fetched before bindElement runs below, and the old hierarchy
        // must stay alive until the walk ends, as its arrays are read here.
        const TransformHierarchyHandle current = access.getCurrentElement(access.userData, transform);
        if (current.hierarchy != nullptr)
        {
            const TransformHierarchy& old = *current.hierarchy;
            hierarchy->localTRS[element] = old.localTRS[current.index];
            hierarchy->scaleKinds[element] = old.scaleKinds[current.index];
            hierarchy->elementChanged[element] = old.elementChanged[current.index];
            hierarchy->elementInterest[element] = old.elementInterest[current.index];
            hierarchy->hierarchyInterest[element] = old.hierarchyInterest[current.index];
        }
        else
        {
            // A new transform starts with the given bits as both interest and pending change. Its
            // local values and scale kind are not written here, so initializeNewElement has to
            // supply them.
            hierarchy->elementChanged[element] = newElementBits;
            hierarchy->elementInterest[element] = newElementBits;
            hierarchy->hierarchyInterest[element] = 0;
            access.initializeNewElement(access.userData, transform, *hierarchy, static_cast<uint32_t>(element));
        }
        // Gathered after the callback, so that any change bits it altered on the element are
        // counted as they finally stand.
        hierarchy->changedSystems |= hierarchy->elementChanged[element];
        access.bindElement(access.userData, transform, *hierarchy, static_cast<uint32_t>(element));
        path.push_back(Frame{transform, element, 0, access.getChildCount(access.userData, transform)});
    };

    assign(root, -1);
    bool overflowed = false;
    while (!path.empty())
    {
        Frame& top = path.back();
        if (top.nextChild < top.childCount)
        {
            Transform* child = access.getChild(access.userData, top.transform, top.nextChild++);
            // The parent's slot is copied out because assign pushes onto the path, which may move
            // the frames and leave the reference top dangling. For the same reason nextChild is
            // advanced before that call.
            const int32_t parentElement = top.element;
            if (child == nullptr)
                continue;
            if (counter >= count)
            {
                overflowed = true;
                continue;
            }
            assign(child, parentElement);
            continue;
        }
        // Once all children are done, the slots handed out since this element are exactly its
        // subtree. For a root with children A and C, where A has a child B, the slots are root 0,
        // A 1, B 2, C 3; A finishes at counter 3 with size 3 - 1 = 2, and the root at 4 with size
        // 4.
        hierarchy->subtreeSizes[top.element] = counter - static_cast<uint32_t>(top.element);
        path.pop_back();
    }
    if (overflowed || counter < count)
    {
        MORIX_LOG_ERROR("A transform tree changed while its hierarchy was built (%u transforms counted, %u visited)", count, counter);
        // Elements the walk did not reach go back to the free chain, so the chain and the
        // sizes still agree.
        if (counter < count)
        {
            // With 5 counted and 3 visited, slot 2 ends the used list and slot 3 heads the free
            // chain, whose link to 4 is still in place from Create. The root is visited in any
            // case, so counter - 1 is a valid slot.
            hierarchy->nextIndices[counter - 1] = -1;
            hierarchy->prevIndices[counter] = -1;
            hierarchy->firstFree = static_cast<int32_t>(counter);
        }
    }

    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(*hierarchy);
    // Comes last, since the walk read the old arrays. A root that had no hierarchy gives null,
    // which Destroy ignores.
    if (previous != hierarchy)
        Destroy(previous);
    return hierarchy;
}

// World-space math of TransformHierarchy: walks along parentIndices on four-float element
// values, and the world writes built on them. Declared in TransformHierarchy.h.
namespace
{
// Chains deeper than this are walked from the root by repeated climbs instead of a list.
constexpr uint32_t kStackChainLimit = 128;
// Quaternions are built from half the angle, so both factors are folded into one: 90 degrees
// become about 0.785 radians.
constexpr float kHalfDegreesToRadians = 0.017453292f * 0.5f;

Vector3f HierarchyAsVector3(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf HierarchyAsQuaternion(const Vector4f& v) { return Quaternionf(v.x, v.y, v.z, v.w); }
Vector3f ScaleBy(const Vector4f& s, const Vector3f& v) { return Vector3f(s.x * v.x, s.y * v.y, s.z * v.z); }
Vector3f ScaleByReciprocal(const Vector4f& s, const Vector3f& v)
{
    return Vector3f(TransformScaleReciprocal(s.x) * v.x, TransformScaleReciprocal(s.y) * v.y, TransformScaleReciprocal(s.z) * v.z);
}
// Applies just the sign of each scale axis, which mirrors a direction without changing its length.
Vector3f NegateWhereNegative(const Vector4f& s, const Vector3f& v)
{
    return Vector3f(std::signbit(s.x) ? -v.x : v.x, std::signbit(s.y) ? -v.y : v.y, std::signbit(s.z) ? -v.z : v.z);
}

// The columns of R(q) for a unit quaternion.
void RotationColumns(const Quaternionf& q, Vector3f& c0, Vector3f& c1, Vector3f& c2)
{
    // The shared products spare repeated multiplications. For a quarter turn about Z, q is (0, 0,
    // 0.7071, 0.7071), zz and wz are 1, and c0 becomes (0, 1, 0): the X axis lands on Y. A
    // quaternion that is not of unit length would give columns that scale as well as turn.
    const float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    const float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    const float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    const float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    c0 = Vector3f(1.0f - (yy + zz), xy + wz, xz - wy);
    c1 = Vector3f(xy - wz, 1.0f - (xx + zz), yz + wx);
    c2 = Vector3f(xz + wy, yz - wx, 1.0f - (xx + yy));
}

Matrix3x3f RotationMatrix(const Quaternionf& q)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    return Matrix3x3f::FromColumns(c0, c1, c2);
}

Vector3f Rotate(const Quaternionf& q, const Vector3f& v)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    return c0 * v.x + c1 * v.y + c2 * v.z;
}

// R(q)^T v.
Vector3f RotateInverse(const Quaternionf& q, const Vector3f& v)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    // Dot products with the columns multiply by the transpose, which for a rotation matrix is the
    // inverse.
    return Vector3f(Dot(c0, v), Dot(c1, v), Dot(c2, v));
}

// R(q) * scale(s), columns.
Matrix3x3f RotationScaleMatrix(const Quaternionf& q, const Vector4f& s)
{
    Vector3f c0, c1, c2;
    RotationColumns(q, c0, c1, c2);
    return Matrix3x3f::FromColumns(c0 * s.x, c1 * s.y, c2 * s.z);
}

// translate(p) * R(q) * scale(s).
Matrix4x4f LocalMatrix(const TransformTRS& trs)
{
    Vector3f c0, c1, c2;
    RotationColumns(HierarchyAsQuaternion(trs.rotation), c0, c1, c2);
    Matrix4x4f matrix;
    matrix.SetPositionAndBasis(HierarchyAsVector3(trs.position), c0 * trs.scale.x, c1 * trs.scale.y, c2 * trs.scale.z);
    return matrix;
}

// scale(rcp(s)) * R(q)^T * translate(-p).
Matrix4x4f InverseLocalMatrix(const TransformTRS& trs)
{
    Vector3f c0, c1, c2;
    RotationColumns(HierarchyAsQuaternion(trs.rotation), c0, c1, c2);
    // The rows of R^T are R's columns; row i is scaled by rcp(s_i).
    const Vector3f r0 = c0 * TransformScaleReciprocal(trs.scale.x);
    const Vector3f r1 = c1 * TransformScaleReciprocal(trs.scale.y);
    const Vector3f r2 = c2 * TransformScaleReciprocal(trs.scale.z);
    const Vector3f p = HierarchyAsVector3(trs.position);
    Matrix4x4f matrix;
    // The translation is the negated position seen through the scaled rows. With position (4, 0,
    // 0), no rotation and scale 2, r0 is (0.5, 0, 0) and the translation -2, so the point 4 maps
    // to 2 - 2 = 0.
    matrix.SetPositionAndBasis(Vector3f(-Dot(r0, p), -Dot(r1, p), -Dot(r2, p)), Vector3f(r0.x, r1.x, r2.x), Vector3f(r0.y, r1.y, r2.y),
                               Vector3f(r0.z, r1.z, r2.z));
    return matrix;
}

// Calls visit(element) for every element from the root down to and including element.
template<class Visit>
void WalkFromRoot(const TransformHierarchy& hierarchy, int32_t element, Visit&& visit)
{
    // A root's parent index is -1, so inverse queries on the parent of a root visit nothing and
    // return their input. The world setters rely on this for roots.
    if (element < 0)
        return;
    int32_t chain[kStackChainLimit];
    uint32_t depth = 0;
    // Depth goes on counting after the list is full, as the slow path below needs the true length.
    // The bound by capacity ends the climb if the parent indices form a cycle.
    for (int32_t current = element; current >= 0 && depth <= hierarchy.capacity; current = hierarchy.parentIndices[current])
    {
        if (depth < kStackChainLimit)
            chain[depth] = current;
        ++depth;
    }
    if (depth <= kStackChainLimit)
    {
        for (uint32_t i = depth; i > 0; --i)
            visit(chain[i - 1]);
        return;
    }
    // Too deep for the list: climb from the element to each level in turn.
    for (uint32_t level = depth; level > 0; --level)
    {
        // With a depth of 200, level 200 climbs 199 steps to reach the root, and level 1 takes
        // none and visits the element itself. The cost grows with the square of the depth, in
        // return for needing no allocation.
        int32_t current = element;
        for (uint32_t step = 1; step < level; ++step)
            current = hierarchy.parentIndices[current];
        visit(current);
    }
}

// Calls visit(ancestor) for each ancestor from the parent up to the root.
template<class Visit>
void WalkAncestors(const TransformHierarchy& hierarchy, int32_t element, Visit&& visit)
{
    // The element itself is not visited, so callers start from its own local values. It must be a
    // valid slot, unlike in WalkFromRoot, where a negative one is accepted.
    int32_t ancestor = hierarchy.parentIndices[element];
    for (uint32_t steps = 0; ancestor >= 0 && steps < hierarchy.capacity; ++steps)
    {
        visit(ancestor);
        ancestor = hierarchy.parentIndices[ancestor];
    }
}

// Euler decomposition tables: for each order the axes applied first (a), second (b), last (c),
// and whether (a, b, c) is an odd permutation of (X, Y, Z).
struct EulerAxes
{
    int first;
    int middle;
    int last;
    bool odd;
};
// Indexed directly by the RotationOrder value, so the rows have to stay in the order of that enum.
constexpr EulerAxes kEulerAxes[kRotationOrderCount] = {
    {0, 1, 2, false}, // X, Y, Z
    {0, 2, 1, true},  // X, Z, Y
    {1, 2, 0, false}, // Y, Z, X
    {1, 0, 2, true},  // Y, X, Z
    {2, 0, 1, false}, // Z, X, Y
    {2, 1, 0, true},  // Z, Y, X
};
// Compared with the squared matrix entry, the squared sine of the middle angle. The pole case
// therefore begins about 0.12 degrees before 90, where the outer angles can no longer be told
// apart reliably.
constexpr float kGimbalThreshold = 0.99999595f;

Quaternionf AxisQuaternion(int axis, float halfAngle)
{
    Quaternionf q(0.0f, 0.0f, 0.0f, std::cos(halfAngle));
    q[axis] = std::sin(halfAngle);
    return q;
}
} // namespace

float TransformScaleReciprocal(float scale)
{
    // A collapsed axis yields 0 in place of a huge or infinite factor, so inverse queries flatten
    // that axis and stay finite. The exact inverse does not exist there: a point sent through a
    // zero scale and back comes out as 0 on that axis.
    if (std::fabs(scale) < 1e-9f)
        return 0.0f;
    return 1.0f / scale;
}

// Moves the signs of a scale past a rotation, computing S R S for the sign matrix S. A component
// flips when the signs of the other two axes differ: scale (-1, 1, 1) negates y and z and keeps x,
// while three negative axes change nothing. Applying it twice restores the input, which makes
// InverseTransformRotation undo GetWorldRotation.
Quaternionf MirrorTransformRotation(const Quaternionf& rotation, const Vector4f& scale)
{
    const bool negativeX = std::signbit(scale.x), negativeY = std::signbit(scale.y), negativeZ = std::signbit(scale.z);
    return Quaternionf(negativeY != negativeZ ? -rotation.x : rotation.x, negativeX != negativeZ ? -rotation.y : rotation.y,
                       negativeX != negativeY ? -rotation.z : rotation.z, rotation.w);
}

Quaternionf EulerDegreesToTransformRotation(const Vector3f& degrees, RotationOrder order)
{
    // The cast to unsigned turns negative values into large ones, so one comparison rejects both
    // ends of the range before the table is indexed.
    if (static_cast<unsigned>(order) >= static_cast<unsigned>(kRotationOrderCount))
        return Quaternionf::identity();
    const EulerAxes& axes = kEulerAxes[order];
    const float halfAngles[3] = {degrees.x * kHalfDegreesToRadians, degrees.y * kHalfDegreesToRadians, degrees.z * kHalfDegreesToRadians};
    // The axis applied first is the rightmost factor.
    const Quaternionf q = AxisQuaternion(axes.last, halfAngles[axes.last]) * AxisQuaternion(axes.middle, halfAngles[axes.middle]) *
                          AxisQuaternion(axes.first, halfAngles[axes.first]);
    return NormalizeTransformRotation(q);
}

// Returns radians, while EulerDegreesToTransformRotation takes degrees. The result is stored by
// axis, so x, y and z keep their places whatever the order. The middle angle lies between -90 and
// 90 degrees, so angles outside that range come back as an equivalent triple.
Vector3f QuaternionToEulerRadians(const Quaternionf& rotation, RotationOrder order)
{
    if (static_cast<unsigned>(order) >= static_cast<unsigned>(kRotationOrderCount))
        return Vector3f(0.0f, 0.0f, 0.0f);
    const EulerAxes& axes = kEulerAxes[order];
    const Matrix3x3f m = RotationMatrix(rotation);
    const int a = axes.first, b = axes.middle, c = axes.last;
    // R = R_c * R_b * R_a: entry (c, a) is -sin b for an even order, +sin b for an odd one.
    const float sign = axes.odd ? 1.0f : -1.0f;
    const float entry = m.Get(c, a);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    if (entry * entry >= kGimbalThreshold)
    {
        // At the pole only the sum of the outer angles is defined: the last axis takes 0 and
        // the first the whole turn about its own axis.
        const float clamped = std::fmax(-1.0f, std::fmin(1.0f, entry));
        // The clamp is needed because rounding can push the entry slightly past 1, where asin
        // gives NaN. The other branch needs none, since its squared entry is below the threshold.
        angles[b] = std::asin(sign * clamped);
        const float k = rotation[a];
        // The double-angle form of 2 * atan2(k, w): its arguments are the sine and cosine of the
        // full turn, up to a common factor.
        angles[a] = std::atan2(2.0f * rotation.w * k, rotation.w * rotation.w - k * k);
        angles[c] = 0.0f;
    }
    else
    {
        angles[b] = std::asin(sign * entry);
        angles[a] = std::atan2(-sign * m.Get(c, b), m.Get(c, c));
        angles[c] = std::atan2(-sign * m.Get(b, a), m.Get(a, a));
    }
    return Vector3f(angles[0], angles[1], angles[2]);
}

// Carries the position up through each ancestor's scale, rotation and translation. A local (1, 0,
// 0) under an unrotated root at (10, 0, 0) with scale 2 gives 10 + 2 * 1 = 12 on X.
Vector3f TransformHierarchy::GetWorldPosition(int32_t element) const
{
    Vector3f v = HierarchyAsVector3(localTRS[element].position);
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        v = HierarchyAsVector3(trs.position) + Rotate(HierarchyAsQuaternion(trs.rotation), ScaleBy(trs.scale, v));
    });
    return v;
}

Quaternionf TransformHierarchy::GetWorldRotation(int32_t element) const
{
    Quaternionf r = HierarchyAsQuaternion(localTRS[element].rotation);
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        // Only the signs of an ancestor's scale act on the rotation, since a quaternion can hold
        // neither size nor skew. GetWorldRotationAndScale keeps both.
        r = HierarchyAsQuaternion(trs.rotation) * MirrorTransformRotation(r, trs.scale);
    });
    return r;
}

void TransformHierarchy::GetWorldPositionAndRotation(int32_t element, Vector3f& position, Quaternionf& rotation) const
{
    Vector3f v = HierarchyAsVector3(localTRS[element].position);
    Quaternionf r = HierarchyAsQuaternion(localTRS[element].rotation);
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        const Quaternionf q = HierarchyAsQuaternion(trs.rotation);
        v = HierarchyAsVector3(trs.position) + Rotate(q, ScaleBy(trs.scale, v));
        r = q * MirrorTransformRotation(r, trs.scale);
    });
    position = v;
    rotation = r;
}

// The product of the rotation and scale matrices up to the root, without translation. It can
// contain skew when a rotated element sits below a non-uniform scale.
Matrix3x3f TransformHierarchy::GetWorldRotationAndScale(int32_t element) const
{
    Matrix3x3f m = RotationScaleMatrix(HierarchyAsQuaternion(localTRS[element].rotation), localTRS[element].scale);
    WalkAncestors(*this, element,
                  [&](int32_t a) { m = RotationScaleMatrix(HierarchyAsQuaternion(localTRS[a].rotation), localTRS[a].scale) * m; });
    return m;
}

// Removes the given rotation from the left, leaving the scale and any skew measured along its
// axes. SetWorldPositionAndRotation takes its worldScale in this form, multiplying the rotation
// back on.
Matrix3x3f TransformHierarchy::GetWorldScaleForRotation(int32_t element, const Quaternionf& worldRotation) const
{
    Matrix3x3f rotationTransposed = RotationMatrix(worldRotation);
    rotationTransposed.Transpose();
    return rotationTransposed * GetWorldRotationAndScale(element);
}

void TransformHierarchy::GetLocalToWorldMatrix(int32_t element, Matrix4x4f& matrix) const
{
    matrix = LocalMatrix(localTRS[element]);
    WalkAncestors(*this, element, [&](int32_t a) { matrix = LocalMatrix(localTRS[a]) * matrix; });
}

void TransformHierarchy::GetWorldToLocalMatrix(int32_t element, Matrix4x4f& matrix) const
{
    matrix = InverseLocalMatrix(localTRS[element]);
    // The inverse of a product reverses its factors, so on the way up each ancestor's inverse goes
    // on the right, whereas GetLocalToWorldMatrix multiplies on the left.
    WalkAncestors(*this, element, [&](int32_t a) { matrix = matrix * InverseLocalMatrix(localTRS[a]); });
}

Vector3f TransformHierarchy::TransformPoint(int32_t element, const Vector3f& point) const
{
    const TransformTRS& own = localTRS[element];
    Vector3f v = HierarchyAsVector3(own.position) + Rotate(HierarchyAsQuaternion(own.rotation), ScaleBy(own.scale, point));
    WalkAncestors(*this, element, [&](int32_t a) {
        const TransformTRS& trs = localTRS[a];
        v = HierarchyAsVector3(trs.position) + Rotate(HierarchyAsQuaternion(trs.rotation), ScaleBy(trs.scale, v));
    });
    return v;
}

Vector3f TransformHierarchy::TransformVector(int32_t element, const Vector3f& vector) const
{
    const TransformTRS& own = localTRS[element];
    Vector3f v = Rotate(HierarchyAsQuaternion(own.rotation), ScaleBy(own.scale, vector));
    WalkAncestors(*this, element,
                  [&](int32_t a) { v = Rotate(HierarchyAsQuaternion(localTRS[a].rotation), ScaleBy(localTRS[a].scale, v)); });
    return v;
}

// Keeps the length of the direction: ancestor scales act by their signs alone, and the element's
// own scale is not applied at all.
Vector3f TransformHierarchy::TransformDirection(int32_t element, const Vector3f& direction) const
{
    Vector3f v = Rotate(HierarchyAsQuaternion(localTRS[element].rotation), direction);
    WalkAncestors(*this, element,
                  [&](int32_t a) { v = Rotate(HierarchyAsQuaternion(localTRS[a].rotation), NegateWhereNegative(localTRS[a].scale, v)); });
    return v;
}

Vector3f TransformHierarchy::InverseTransformPoint(int32_t element, const Vector3f& point) const
{
    Vector3f v = point;
    WalkFromRoot(*this, element, [&](int32_t x) {
        const TransformTRS& trs = localTRS[x];
        // Undoes one level in reverse order: translation, then rotation, then scale. The root must
        // be undone first, which is why this walk runs downwards.
        v = ScaleByReciprocal(trs.scale, RotateInverse(HierarchyAsQuaternion(trs.rotation), v - HierarchyAsVector3(trs.position)));
    });
    return v;
}

Vector3f TransformHierarchy::InverseTransformVector(int32_t element, const Vector3f& vector) const
{
    Vector3f v = vector;
    WalkFromRoot(*this, element, [&](int32_t x) {
        v = ScaleByReciprocal(localTRS[x].scale, RotateInverse(HierarchyAsQuaternion(localTRS[x].rotation), v));
    });
    return v;
}

Vector3f TransformHierarchy::InverseTransformDirection(int32_t element, const Vector3f& direction) const
{
    Vector3f v = direction;
    WalkFromRoot(*this, element, [&](int32_t x) {
        v = RotateInverse(HierarchyAsQuaternion(localTRS[x].rotation), v);
        // Skips the element's own scale signs, matching TransformDirection, which does not apply
        // them either.
        if (x != element)
            v = NegateWhereNegative(localTRS[x].scale, v);
    });
    return v;
}

Quaternionf TransformHierarchy::InverseTransformRotation(int32_t element, const Quaternionf& rotation) const
{
    Quaternionf r = rotation;
    WalkFromRoot(*this, element, [&](int32_t x) {
        // Here the signs of the last element count too, because the world setters pass the parent,
        // whose scale does mirror its children.
        r = MirrorTransformRotation(Conjugate(HierarchyAsQuaternion(localTRS[x].rotation)) * r, localTRS[x].scale);
    });
    return r;
}

// The position is converted into the parent's space and then takes the normal local path, with its
// comparison and marking. For a parent at 10 with scale 2, the world position 12 is stored as (12
// - 10) * 0.5 = 1.
bool TransformHierarchy::SetWorldPosition(int32_t element, const Vector3f& position)
{
    return SetLocalPosition(element, InverseTransformPoint(parentIndices[element], position));
}

bool TransformHierarchy::SetWorldRotation(int32_t element, const Quaternionf& rotation)
{
    return SetLocalRotation(element, InverseTransformRotation(parentIndices[element], rotation));
}

bool TransformHierarchy::SetLocalEulerAngles(int32_t element, const Vector3f& degrees, RotationOrder order)
{
    return SetLocalRotation(element, EulerDegreesToTransformRotation(degrees, order));
}

bool TransformHierarchy::RotateAroundWorldAxis(int32_t element, const Vector3f& axis, float angle)
{
    const float lengthSquared = SqrMagnitude(axis);
    // An axis too short to normalise becomes zero, which leads to a zero turn and the identity
    // below instead of a division by zero.
    const Vector3f unit = lengthSquared > 1e-30f ? axis * (1.0f / std::sqrt(lengthSquared)) : Vector3f(0.0f, 0.0f, 0.0f);
    const Vector3f turn = unit * angle;
    const float turnAngle = Magnitude(turn);
    Quaternionf delta = Quaternionf::identity();
    if (turnAngle != 0.0f)
    {
        // The length of turn loses the sign of the angle, but the vector keeps it. For axis (0, 0,
        // 2) and angle -1, turn is (0, 0, -1) and turnAngle 1, so the quaternion gets z =
        // -sin(0.5) and w = cos(0.5). The angle is in radians.
        const Vector3f turnAxis = turn * (std::sin(turnAngle * 0.5f) / turnAngle);
        delta = Quaternionf(turnAxis.x, turnAxis.y, turnAxis.z, std::cos(turnAngle * 0.5f));
    }
    // Multiplying on the left turns about the world's axis; on the right it would turn about the
    // element's own.
    return SetWorldRotation(element, delta * GetWorldRotation(element));
}

// Sets position and rotation first, then solves for the local scale that brings the world matrix
// as near to rotation * worldScale as three scale factors can. The subtree may be marked twice,
// once for the move and once for the scale.
bool TransformHierarchy::SetWorldPositionAndRotation(int32_t element, const Vector3f& position, const Quaternionf& rotation,
                                                     const Matrix3x3f& worldScale)
{
    const int32_t parent = parentIndices[element];
    const Vector3f localPosition = InverseTransformPoint(parent, position);
    const Quaternionf localRotation = NormalizeTransformRotation(InverseTransformRotation(parent, rotation));

    TransformTRS& trs = localTRS[element];
    const bool positionChanged = TransformVector3Changed(trs.position, localPosition);
    const bool rotationChanged = TransformRotationChanged(trs.rotation, localRotation);
    trs.position = Vector4f(localPosition, 0.0f);
    trs.rotation = Vector4f(localRotation.x, localRotation.y, localRotation.z, localRotation.w);
    if (positionChanged || rotationChanged)
        MarkSubtreeChanged(element, rotationChanged ? GetRotationWriteMask() : GetPositionWriteMask());

    // The parent's inverse rotation-and-scale, from reciprocal scales so that a zero scale on
    // an ancestor flattens instead of overflowing.
    Matrix3x3f parentInverse = Matrix3x3f::Identity();
    WalkAncestors(*this, element, [&](int32_t a) {
        Matrix3x3f step = RotationMatrix(HierarchyAsQuaternion(localTRS[a].rotation));
        step.Transpose();
        const Vector4f& s = localTRS[a].scale;
        const float reciprocals[3] = {TransformScaleReciprocal(s.x), TransformScaleReciprocal(s.y), TransformScaleReciprocal(s.z)};
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                step.Get(row, column) *= reciprocals[row];
        // Each step is the inverse of one ancestor's rotation and scale, its rows multiplied by
        // the reciprocals. Going from the parent upwards, they are appended on the right, as in
        // GetWorldToLocalMatrix.
        parentInverse = parentInverse * step;
    });
    Matrix3x3f localRotationTransposed = RotationMatrix(localRotation);
    localRotationTransposed.Transpose();
    const Matrix3x3f localScaleMatrix =
        localRotationTransposed * parentInverse * RotationMatrix(NormalizeTransformRotation(rotation)) * worldScale;
    // Only the diagonal can be stored; skew in the other entries is dropped. For a root,
    // parentInverse is the identity and the two rotations cancel, so a worldScale with 2, 3, 4 on
    // its diagonal gives the local scale (2, 3, 4), up to rounding.
    const Vector3f localScale(localScaleMatrix.Get(0, 0), localScaleMatrix.Get(1, 1), localScaleMatrix.Get(2, 2));
    if (!TransformVector3Changed(trs.scale, localScale))
        return positionChanged || rotationChanged;
    trs.scale = Vector4f(localScale, 0.0f);
    UpdateScaleKind(element);
    MarkSubtreeChanged(element, GetScaleWriteMask());
    return true;
}
} // namespace morix
