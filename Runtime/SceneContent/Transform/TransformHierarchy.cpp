#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstddef>

#include "Runtime/Foundation/Containers/DynamicArray.h"
#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Math/Matrix3x3.h"
#include "Runtime/Foundation/Math/Matrix4x4.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Memory/SingleBlockAllocation.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"

namespace morix
{
namespace
{
constexpr uint32_t kMaxHierarchyCapacity = 0x7FFFFFFFu;
constexpr float kScaleKindTolerance = 1e-4f;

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
    target.localTRS[to] = source.localTRS[from];
    target.scaleKinds[to] = source.scaleKinds[from];
    target.subtreeSizes[to] = source.subtreeSizes[from];
    target.transforms[to] = source.transforms[from];
    const uint64_t interest = clone ? keepSystems & source.elementInterest[from] : source.elementInterest[from];
    const uint64_t changed = interest & (extraChanged | source.elementChanged[from]);
    target.elementInterest[to] = interest;
    target.elementChanged[to] = changed;
    target.hierarchyInterest[to] = clone ? keepHierarchySystems & source.hierarchyInterest[from] : source.hierarchyInterest[from];
    return changed;
}

void StoreVector3(Vector4f& stored, const Vector3f& value) { stored = Vector4f(value.x, value.y, value.z, 0.0f); }
void StoreRotation(Vector4f& stored, const Quaternionf& value) { stored = Vector4f(value.x, value.y, value.z, value.w); }

bool IsCompleteAccess(const TransformTreeAccess& access)
{
    return access.getChildCount != nullptr && access.getChild != nullptr && access.getCurrentElement != nullptr &&
           access.initializeNewElement != nullptr && access.bindElement != nullptr;
}
} // namespace

bool TransformVector3Changed(const Vector4f& stored, const Vector3f& value)
{
    return !(stored.x == value.x && stored.y == value.y && stored.z == value.z);
}

bool TransformRotationChanged(const Vector4f& stored, const Quaternionf& value)
{
    return !(stored.x == value.x && stored.y == value.y && stored.z == value.z && stored.w == value.w);
}

Quaternionf NormalizeTransformRotation(const Quaternionf& rotation)
{
    const float lengthSquared = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    if (!(lengthSquared > 1e-30f))
        return Quaternionf::identity();
    const float inverse = 1.0f / std::sqrt(lengthSquared);
    return Quaternionf(rotation.x * inverse, rotation.y * inverse, rotation.z * inverse, rotation.w * inverse);
}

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
    bool laidOut = layout.Reserve(reinterpret_cast<uintptr_t>(&record), -1, 1, sizeof(TransformHierarchy), alignof(TransformHierarchy)) == 0;
    const auto reserveArray = [&](size_t fieldOffset, size_t elementSize, size_t alignment) {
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
    }
    if (const TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->CopyInterestMasks(*record);
    return record;
}

void TransformHierarchy::Destroy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RemoveHierarchy(*hierarchy);
    const MemoryLabel label = hierarchy->memoryLabel;
    MORIX_FREE(label, hierarchy);
}

void TransformHierarchy::TakeFreeElements(int32_t last)
{
    firstFree = nextIndices[last];
    if (firstFree != -1)
        prevIndices[firstFree] = -1;
    nextIndices[last] = -1;
}

void TransformHierarchy::ReleaseElements(int32_t first, int32_t last)
{
    nextIndices[last] = firstFree;
    if (firstFree != -1)
        prevIndices[firstFree] = last;
    prevIndices[first] = -1;
    firstFree = first;
}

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

void TransformHierarchy::AddToSubtreeSizes(int32_t element, int32_t delta)
{
    // At most capacity steps: a parent cycle must not hang the main thread.
    for (uint32_t steps = 0; element >= 0 && steps < capacity; ++steps)
    {
        subtreeSizes[element] = static_cast<uint32_t>(static_cast<int64_t>(subtreeSizes[element]) + delta);
        element = parentIndices[element];
    }
}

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
        changed |= CopyElement(*this, from, target, to, keepSystems, extraChanged, keepHierarchySystems, clone);
        last = to;
        to = target.nextIndices[to];
        from = nextIndices[from];
    }
    if (copied != count || count == 0)
    {
        MORIX_LOG_ERROR("A transform subtree of %u elements does not fit the %u free slots it was copied into", count, copied);
        return TransformElementRun{};
    }
    target.TakeFreeElements(last);
    target.changedSystems |= changed;
    return TransformElementRun{first, last};
}

bool TransformHierarchy::CopySubtreeIntoNew(int32_t element, TransformHierarchy& target, uint64_t keepSystems, uint64_t extraChanged,
                                            uint32_t keepHierarchySystems, bool clone) const
{
    const uint32_t count = subtreeSizes[element];
    if (count == 0 || count > target.capacity || target.firstFree != 0)
    {
        MORIX_LOG_ERROR("A transform subtree of %u elements cannot be copied into a new hierarchy of %u slots", count, target.capacity);
        return false;
    }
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
    if (!CopySubtreeIntoNew(0, *copy, ~uint64_t(0), 0, ~uint32_t(0), false))
    {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

uint32_t TransformHierarchy::GetCapacityForAdditional(uint32_t additional) const
{
    const uint64_t needed = uint64_t(additional) + GetUsedCount();
    if (needed <= capacity)
        return capacity;
    const uint64_t doubled = needed * 2;
    return doubled > kMaxHierarchyCapacity ? kMaxHierarchyCapacity : static_cast<uint32_t>(doubled);
}

int32_t TransformHierarchy::ComputeScaleKind(const Vector4f& scale)
{
    const int negatives = int(std::signbit(scale.x)) + int(std::signbit(scale.y)) + int(std::signbit(scale.z));
    int32_t kind = (negatives & 1) != 0 ? kScaleKindOddNegative : kScaleKindUnit;
    if (kind != kScaleKindUnit || std::fabs(scale.y - scale.x) > kScaleKindTolerance || std::fabs(scale.z - scale.y) > kScaleKindTolerance ||
        std::fabs(scale.x - scale.z) > kScaleKindTolerance)
        kind |= kScaleKindNonUniform;
    if ((kind & kScaleKindNonUniform) == 0 && std::fabs(scale.x - 1.0f) > kScaleKindTolerance &&
        std::fabs(scale.y - 1.0f) > kScaleKindTolerance && std::fabs(scale.z - 1.0f) > kScaleKindTolerance)
        kind |= kScaleKindUniform;
    return kind;
}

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
        kind = ((kind ^ other) & kScaleKindOddNegative) | ((kind | other) & ~kScaleKindOddNegative);
        ancestor = parentIndices[ancestor];
    }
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
    UpdateScaleKind(element);
    MarkSubtreeChanged(element, mask);
    return true;
}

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
        elementChanged[element] &= ~bits;
    }
}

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

TransformHierarchy* TransformHierarchy::BuildForTree(Transform* root, MemoryLabel label, uint64_t newElementBits,
                                                     const TransformTreeAccess& access)
{
    if (root == nullptr || !IsCompleteAccess(access))
    {
        MORIX_LOG_ERROR("A transform hierarchy cannot be built without a root and a complete tree access");
        return nullptr;
    }
    const uint32_t count = CountTreeElements(root, access);
    TransformHierarchy* previous = access.getCurrentElement(access.userData, root).hierarchy;
    TransformHierarchy* hierarchy = Create(count, label);
    if (hierarchy == nullptr)
        return nullptr;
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
            hierarchy->elementChanged[element] = newElementBits;
            hierarchy->elementInterest[element] = newElementBits;
            hierarchy->hierarchyInterest[element] = 0;
            access.initializeNewElement(access.userData, transform, *hierarchy, static_cast<uint32_t>(element));
        }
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
            hierarchy->nextIndices[counter - 1] = -1;
            hierarchy->prevIndices[counter] = -1;
            hierarchy->firstFree = static_cast<int32_t>(counter);
        }
    }

    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(*hierarchy);
    if (previous != hierarchy)
        Destroy(previous);
    return hierarchy;
}
} // namespace morix
