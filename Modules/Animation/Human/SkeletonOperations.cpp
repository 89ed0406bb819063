/*
 * Builds, searches and converts skeletons held in plain arrays, where a node is an index and its
 * parent another index, negative for a root. Creation and release share small helpers that accept
 * absent arrays, so a skeleton with zero nodes or axes takes the same path as a full one. The
 * whole-skeleton rotation passes rely on parents having lower indices than their children: global
 * rotations are built front to back, local ones back to front. The chain forms follow parent links
 * instead and touch a single line of ancestors.
 */
#include "Modules/Animation/Human/SkeletonOperations.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Modules/Animation/Human/SkeletonChain.h"

namespace morix
{
namespace
{
// Constructs each element in raw storage from the allocator. A null result has two meanings, and
// the flag tells them apart: a count of 0 leaves refused alone, a failed allocation sets it.
template<class T>
T* AllocateFilled(uint32_t count, size_t alignment, BlobAllocator& allocator, bool& refused)
{
    if (count == 0)
        return nullptr;
    void* storage = allocator.Allocate(sizeof(T) * size_t(count), alignment);
    if (storage == nullptr)
    {
        refused = true;
        return nullptr;
    }
    T* first = static_cast<T*>(storage);
    for (uint32_t i = 0; i < count; ++i)
        new (first + i) T();
    return first;
}

void DeallocateIfPresent(void* pointer, BlobAllocator& allocator)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}

// From global = parent * local follows local = conjugate(parent) * global; the conjugate stands
// for the inverse only while parentGlobal has unit length.
float4 LocalFromGlobal(const float4& parentGlobal, const float4& global) { return QuatNormalize(QuatMul(QuatConj(parentGlobal), global)); }
} // namespace

Skeleton* SkeletonCreate(uint32_t nodeCount, uint32_t axesCount, BlobAllocator& allocator)
{
    Skeleton* skeleton = allocator.Construct<Skeleton>(8);
    if (skeleton == nullptr)
        return nullptr;
    bool refused = false;
    SkeletonNode* nodes = AllocateFilled<SkeletonNode>(nodeCount, 4, allocator, refused);
    uint32_t* ids = refused ? nullptr : AllocateFilled<uint32_t>(nodeCount, 4, allocator, refused);
    SkeletonAxes* axes = refused ? nullptr : AllocateFilled<SkeletonAxes>(axesCount, 16, allocator, refused);
    if (refused)
    {
        // axes is null whenever this branch runs, either skipped or itself refused, so only the
        // two earlier arrays can need giving back.
        DeallocateIfPresent(ids, allocator);
        DeallocateIfPresent(nodes, allocator);
        allocator.Deallocate(skeleton);
        return nullptr;
    }
    skeleton->m_Count = nodeCount;
    skeleton->m_Node.Set(nodes);
    skeleton->m_ID.Set(ids);
    skeleton->m_AxesCount = axesCount;
    skeleton->m_AxesArray.Set(axes);
    return skeleton;
}

void SkeletonFree(Skeleton* skeleton, BlobAllocator& allocator)
{
    if (skeleton == nullptr)
        return;
    DeallocateIfPresent(skeleton->m_Node.Get(), allocator);
    DeallocateIfPresent(skeleton->m_ID.Get(), allocator);
    DeallocateIfPresent(skeleton->m_AxesArray.Get(), allocator);
    allocator.Deallocate(skeleton);
}

void SkeletonCopy(const Skeleton& src, Skeleton& dst)
{
    dst.m_Count = src.m_Count;
    dst.m_AxesCount = src.m_AxesCount;
    // An empty skeleton may have null arrays, which memcpy must not be given even for zero bytes.
    if (src.m_Count != 0)
    {
        std::memcpy(dst.m_Node.Get(), src.m_Node.Get(), sizeof(SkeletonNode) * size_t(src.m_Count));
        std::memcpy(dst.m_ID.Get(), src.m_ID.Get(), sizeof(uint32_t) * size_t(src.m_Count));
    }
    if (src.m_AxesCount != 0)
        std::memcpy(static_cast<void*>(dst.m_AxesArray.Get()), src.m_AxesArray.Get(), sizeof(SkeletonAxes) * size_t(src.m_AxesCount));
}

int32_t SkeletonFindNode(const Skeleton& skeleton, uint32_t id)
{
    const uint32_t* ids = skeleton.m_ID.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        if (ids[i] == id)
            return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t SkeletonFindAncestorByID(const Skeleton& skeleton, int32_t node, uint32_t id)
{
    // The node itself is tested first, and a negative start falls straight through to -1.
    for (int32_t n = node; n >= 0; n = skeleton.m_Node[n].m_ParentId)
    {
        if (skeleton.m_ID[n] == id)
            return n;
    }
    return -1;
}

void SkeletonBuildNodeMap(int32_t* map, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t i = 0; i < a.m_Count; ++i)
        map[i] = SkeletonFindNode(b, a.m_ID[i]);
}

void SkeletonInvertNodeMap(int32_t* inverse, const int32_t* map, const Skeleton& a, const Skeleton& b)
{
    for (uint32_t k = 0; k < b.m_Count; ++k)
        inverse[k] = -1;
    for (uint32_t i = 0; i < a.m_Count; ++i)
    {
        // Entries other than -1 are used as indices into inverse, so they must lie below
        // b.m_Count. With three nodes in b, the map {2, -1, 2} gives the inverse {-1, -1, 2}: node
        // 2 of a overwrites node 0.
        if (map[i] != -1)
            inverse[map[i]] = static_cast<int32_t>(i);
    }
}

void SkeletonOrChainFlags(const Skeleton& skeleton, int32_t* flags, int32_t node, int32_t stop, int32_t bits)
{
    flags[node] |= bits;
    // When 5 has parent 2 and 2 has parent 0, a stop of 2 flags 5 and 2 but not 0; a stop equal to
    // node flags that node alone.
    for (int32_t n = node; n != stop && skeleton.m_Node[n].m_ParentId >= 0;)
    {
        n = skeleton.m_Node[n].m_ParentId;
        flags[n] |= bits;
    }
}

void SkeletonPoseComputeGlobalQ(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        // The parent's global rotation must be final by now, which holds only if its index is
        // below i. Normalising at each level keeps rounding errors from building up with depth.
        global.m_X[i].q = parent < 0 ? local.m_X[i].q : QuatNormalize(QuatMul(global.m_X[parent].q, local.m_X[i].q));
    }
}

void SkeletonPoseComputeGlobalQChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    ForEachChainNodeParentsFirst(skeleton, node, stop, [&](int32_t n) {
        const int32_t parent = nodes[n].m_ParentId;
        global.m_X[n].q = parent < 0 ? local.m_X[n].q : QuatNormalize(QuatMul(global.m_X[parent].q, local.m_X[n].q));
    });
}

void SkeletonPoseComputeLocalQ(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    // Children first, so that the two poses may be one.
    for (uint32_t i = skeleton.m_Count; i-- > 0;)
    {
        const int32_t parent = nodes[i].m_ParentId;
        local.m_X[i].q = parent < 0 ? global.m_X[i].q : LocalFromGlobal(global.m_X[parent].q, global.m_X[i].q);
    }
}

void SkeletonPoseComputeLocalQChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    while (true)
    {
        const int32_t parent = skeleton.m_Node[node].m_ParentId;
        if (parent < 0)
        {
            local.m_X[node].q = global.m_X[node].q;
            return;
        }
        // The walk moves upward, so the parent's rotation is read while still global and rewritten
        // one step later; the two poses may thus be one. At stop, the global rotation of its
        // parent is needed too.
        local.m_X[node].q = LocalFromGlobal(global.m_X[parent].q, global.m_X[node].q);
        if (node == stop)
            return;
        node = parent;
    }
}

float4 SkeletonPoseGetGlobalQ(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    // The node's own scale plays no part here; only the scales of its ancestors can mirror its
    // rotation.
    float4 r = pose.m_X[node].q;
    for (int32_t a = skeleton.m_Node[node].m_ParentId; a >= 0; a = skeleton.m_Node[a].m_ParentId)
    {
        const float3& s = pose.m_X[a].s;
        // signbit counts -0.0 as negative. For the scale (-1, 1, 1) only nx is set, so y and z
        // flip and x stays; for (-1, -1, 1) x and y flip; three negative signs flip nothing.
        const bool nx = std::signbit(s.x), ny = std::signbit(s.y), nz = std::signbit(s.z);
        // A mirror across one axis reverses the rotations about the two others.
        if (ny != nz)
            r.x = -r.x;
        if (nx != nz)
            r.y = -r.y;
        if (nx != ny)
            r.z = -r.z;
        r = QuatMul(pose.m_X[a].q, r);
    }
    return r;
}

SkeletonMask* SkeletonMaskAlloc(uint32_t count, const SkeletonMaskElement* elements, BlobAllocator& allocator)
{
    SkeletonMask* mask = allocator.Construct<SkeletonMask>(8);
    if (mask == nullptr)
        return nullptr;
    // A count without elements gives an empty mask, not a failure.
    if (count == 0 || elements == nullptr)
        return mask;
    void* storage = allocator.Allocate(sizeof(SkeletonMaskElement) * size_t(count), 4);
    if (storage == nullptr)
    {
        allocator.Deallocate(mask);
        return nullptr;
    }
    std::memcpy(storage, elements, sizeof(SkeletonMaskElement) * size_t(count));
    // From here the mask owns the storage, and SkeletonMaskFree returns it through m_Data.
    mask->m_Data.Assign(static_cast<SkeletonMaskElement*>(storage), count);
    return mask;
}

void SkeletonMaskFree(SkeletonMask* mask, BlobAllocator& allocator)
{
    if (mask == nullptr)
        return;
    DeallocateIfPresent(mask->m_Data.data(), allocator);
    allocator.Deallocate(mask);
}
} // namespace morix
