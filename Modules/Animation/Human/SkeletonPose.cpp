/*
 * Allocates skeleton poses, copies them between layouts and converts them between local and global
 * space. Transform and matrix poses share templates: the public functions pick the element type
 * and pass in the function that combines or converts one element. Conversion to global space must
 * handle a parent before its children, because each result is built on the parent's finished
 * global element. Conversion to local space needs parents that are still global, so its order
 * matters once source and destination are the same pose.
 */
#include "Modules/Animation/Human/SkeletonPose.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "Modules/Animation/Human/SkeletonChain.h"

namespace morix
{
namespace
{
inline __m128 Splat(__m128 v, int lane)
{
    using animation_math_detail::Shuffle;
    // Any lane other than 0 and 1 gives z; w is not offered because RotateColumn uses three
    // components.
    switch (lane)
    {
        case 0: return Shuffle<_MM_SHUFFLE(0, 0, 0, 0)>(v);
        case 1: return Shuffle<_MM_SHUFFLE(1, 1, 1, 1)>(v);
        default: return Shuffle<_MM_SHUFFLE(2, 2, 2, 2)>(v);
    }
}

// P.c0 v.x + P.c1 v.y + P.c2 v.z.
inline __m128 RotateColumn(const float4x4& p, __m128 v)
{
    const __m128 x = _mm_mul_ps(p.c0.Load(), Splat(v, 0));
    const __m128 y = _mm_mul_ps(p.c1.Load(), Splat(v, 1));
    const __m128 z = _mm_mul_ps(p.c2.Load(), Splat(v, 2));
    return _mm_add_ps(_mm_add_ps(x, y), z);
}

// Serves both pose types. Count and array are set only after the elements exist, and a refused
// element array gives the record back, so the caller gets a whole pose or null.
template<class Pose, class Element>
Pose* AllocatePose(const Skeleton& skeleton, const Element& identity, BlobAllocator& allocator)
{
    Pose* pose = allocator.Construct<Pose>(8);
    if (pose == nullptr)
        return nullptr;
    const uint32_t count = skeleton.m_Count;
    if (count == 0)
        return pose;
    void* storage = allocator.Allocate(sizeof(Element) * size_t(count), 16);
    if (storage == nullptr)
    {
        allocator.Deallocate(pose);
        return nullptr;
    }
    Element* elements = static_cast<Element*>(storage);
    for (uint32_t i = 0; i < count; ++i)
        new (elements + i) Element(identity);
    pose->m_Count = count;
    pose->m_X.Set(elements);
    return pose;
}

template<class Pose>
void FreePose(Pose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    // A pose made for a skeleton of 0 nodes has no element array to give back.
    if (!pose->m_X.IsNull())
        allocator.Deallocate(pose->m_X.Get());
    allocator.Deallocate(pose);
}

// The converter for CopyByID when source and destination elements have the same type; returning a
// reference leaves the one copy to the assignment.
inline const xform& Same(const xform& x) { return x; }

template<class DstPose, class Convert>
void CopyByID(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton, DstPose& dst, Convert convert)
{
    const uint32_t* srcIds = srcSkeleton.m_ID.Get();
    const uint32_t* dstIds = dstSkeleton.m_ID.Get();
    const xform* from = src.m_X.Get();
    auto* to = dst.m_X.Get();
    for (uint32_t j = 0; j < srcSkeleton.m_Count; ++j)
    {
        // A linear search for each source node, so the cost grows with the product of the two node
        // counts. With source ids {7, 9} and destination ids {9, 3}, element 1 goes to slot 0 and
        // element 0 is dropped. When source ids repeat, the last one wins, as they all find the
        // same slot.
        const uint32_t* match = std::find(dstIds, dstIds + dstSkeleton.m_Count, srcIds[j]);
        if (match != dstIds + dstSkeleton.m_Count)
            to[match - dstIds] = convert(from[j]);
    }
}

// The whole-pose pass shared by transforms and matrices; a node without a parent is a root.
template<class Element, class Combine>
void ComputeGlobal(const Skeleton& skeleton, const Element* local, Element* global, Combine combine)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        // local and global may be one array: element i is still local when it is read, and its
        // parent has already become global. That needs each parent's index to be below its
        // child's.
        global[i] = parent < 0 ? local[i] : combine(global[parent], local[i]);
    }
}

template<class Element, class Combine>
void ComputeGlobalChain(const Skeleton& skeleton, const Element* local, Element* global, int32_t node, int32_t stop, Combine combine)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    // Parents come first as in ComputeGlobal, but by following links and not index order. Unless
    // it is a root, the topmost visited node reads global[parent] from outside the chain, so that
    // element must be filled beforehand.
    ForEachChainNodeParentsFirst(skeleton, node, stop, [&](int32_t current) {
        const int32_t parent = nodes[current].m_ParentId;
        global[current] = parent < 0 ? local[current] : combine(global[parent], local[current]);
    });
}
} // namespace

float4x4 MatrixIdentity()
{
    float4x4 m;
    m.c0 = float4(1.0f, 0.0f, 0.0f, 0.0f);
    m.c1 = float4(0.0f, 1.0f, 0.0f, 0.0f);
    m.c2 = float4(0.0f, 0.0f, 1.0f, 0.0f);
    // w can be 0 and not 1 because MatrixMul adds the parent's translation explicitly and takes no
    // factor from the local c3.w.
    m.c3 = float4(0.0f, 0.0f, 0.0f, 0.0f);
    return m;
}

float4x4 MatrixMul(const float4x4& parent, const float4x4& local)
{
    float4x4 m;
    m.c0 = float4(RotateColumn(parent, local.c0.Load()));
    m.c1 = float4(RotateColumn(parent, local.c1.Load()));
    m.c2 = float4(RotateColumn(parent, local.c2.Load()));
    // Only this column also gets the parent's own translation; the other three are directions and
    // are just transformed by the parent's axes. With unit axes, a parent at (1, 0, 0) and a local
    // offset of (0, 2, 0) give (1, 2, 0).
    m.c3 = float4(_mm_add_ps(RotateColumn(parent, local.c3.Load()), parent.c3.Load()));
    return m;
}

SkeletonPose* SkeletonPoseAlloc(const Skeleton& skeleton, BlobAllocator& allocator)
{
    return AllocatePose<SkeletonPose>(skeleton, XformIdentity(), allocator);
}

SkeletonMatrixPose* SkeletonMatrixPoseAlloc(const Skeleton& skeleton, BlobAllocator& allocator)
{
    return AllocatePose<SkeletonMatrixPose>(skeleton, MatrixIdentity(), allocator);
}

void SkeletonPoseFree(SkeletonPose* pose, BlobAllocator& allocator) { FreePose(pose, allocator); }

void SkeletonMatrixPoseFree(SkeletonMatrixPose* pose, BlobAllocator& allocator) { FreePose(pose, allocator); }

void SkeletonPoseCopy(const SkeletonPose& src, SkeletonPose& dst)
{
    // When the destination is longer, its remaining elements keep their values.
    const uint32_t count = std::min(src.m_Count, dst.m_Count);
    if (count != 0)
        std::memcpy(static_cast<void*>(dst.m_X.Get()), src.m_X.Get(), sizeof(xform) * size_t(count));
}

void SkeletonPoseCopyToMatrix(const SkeletonPose& src, SkeletonMatrixPose& dst)
{
    const uint32_t count = std::min(src.m_Count, dst.m_Count);
    const xform* from = src.m_X.Get();
    float4x4* to = dst.m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
        to[i] = XformToMatrix(from[i]);
}

void SkeletonPoseCopyIndexed(const SkeletonPose& src, SkeletonPose& dst, uint32_t count, const int32_t* index)
{
    const xform* from = src.m_X.Get();
    xform* to = dst.m_X.Get();
    // Scatters in source order, so a repeated index keeps the last element written. Every index
    // must name a destination element; -1 has no special meaning here, unlike in node maps.
    for (uint32_t i = 0; i < count; ++i)
        to[index[i]] = from[i];
}

void SkeletonPoseCopyIndexedToMatrix(const SkeletonPose& src, SkeletonMatrixPose& dst, uint32_t count, const int32_t* index)
{
    const xform* from = src.m_X.Get();
    float4x4* to = dst.m_X.Get();
    for (uint32_t i = 0; i < count; ++i)
        to[index[i]] = XformToMatrix(from[i]);
}

void SkeletonPoseCopyByID(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton, SkeletonPose& dst)
{
    CopyByID(srcSkeleton, src, dstSkeleton, dst, Same);
}

void SkeletonPoseCopyByIDToMatrix(const Skeleton& srcSkeleton, const SkeletonPose& src, const Skeleton& dstSkeleton,
                                  SkeletonMatrixPose& dst)
{
    CopyByID(srcSkeleton, src, dstSkeleton, dst, XformToMatrix);
}

void SkeletonPoseComputeGlobal(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global)
{
    ComputeGlobal(skeleton, local.m_X.Get(), global.m_X.Get(), XformMul);
}

void SkeletonMatrixPoseComputeGlobal(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global)
{
    ComputeGlobal(skeleton, local.m_X.Get(), global.m_X.Get(), MatrixMul);
}

void SkeletonPoseComputeLocal(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* from = global.m_X.Get();
    xform* to = local.m_X.Get();
    for (uint32_t i = 0; i < skeleton.m_Count; ++i)
    {
        const int32_t parent = nodes[i].m_ParentId;
        // from[parent] must still be global. The walk runs front to back and has already written
        // the parent's local transform, so with one shared pose that local transform would be read
        // here by mistake.
        to[i] = parent < 0 ? from[i] : XformInvMul(from[parent], from[i]);
    }
}

void SkeletonPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonPose& local, SkeletonPose& global, int32_t node, int32_t stop)
{
    ComputeGlobalChain(skeleton, local.m_X.Get(), global.m_X.Get(), node, stop, XformMul);
}

void SkeletonMatrixPoseComputeGlobalChain(const Skeleton& skeleton, const SkeletonMatrixPose& local, SkeletonMatrixPose& global,
                                          int32_t node, int32_t stop)
{
    ComputeGlobalChain(skeleton, local.m_X.Get(), global.m_X.Get(), node, stop, MatrixMul);
}

void SkeletonPoseComputeLocalChain(const Skeleton& skeleton, const SkeletonPose& global, SkeletonPose& local, int32_t node, int32_t stop)
{
    const SkeletonNode* nodes = skeleton.m_Node.Get();
    const xform* from = global.m_X.Get();
    xform* to = local.m_X.Get();
    while (true)
    {
        const int32_t parent = nodes[node].m_ParentId;
        if (parent < 0)
        {
            to[node] = from[node];
            return;
        }
        // Going upward, node is rewritten before its parent, so the parent is read while still
        // global. The stop node is converted too, which needs its parent's global transform. If
        // stop is never met, the root ends the walk.
        to[node] = XformInvMul(from[parent], from[node]);
        if (node == stop)
            return;
        node = parent;
    }
}
} // namespace morix
