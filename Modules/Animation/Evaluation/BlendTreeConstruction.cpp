/*
 * Builds 2D blend nodes, derives the tables that the freeform blends read, and answers two
 * questions about finished trees. CreateBlendTreeNode2D allocates a node and its arrays, then
 * hands the data to PrecomputeBlend2dData. That function fills the pair tables first, because the
 * neighbour search after it runs the evaluation's own freeform weight functions over a grid, and
 * those read the tables. A refused allocation travels up as false and ends with the whole node
 * destroyed. BlendTreeMaxLeafCount and CollectBlendTreeParameterIDs leave the tree unchanged and
 * skip null nodes and child indices outside the node array.
 */
#include "Modules/Animation/Evaluation/BlendTreeConstruction.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Evaluation/BlendTreeEvaluation.h"

namespace morix
{
namespace
{
// Scratch that lives on the stack while small and in temporary memory otherwise.
constexpr uint32_t kStackNeighbourChildren = 500;
constexpr uint32_t kStackPolarPairs = 250;
// One byte per ordered pair of children: 44 children (1936 bytes) stay on the stack, 45 (2025
// bytes) move to temporary memory.
constexpr uint32_t kStackFlagBytes = 2000;
constexpr int kNeighbourSamples = 101;

// A count of 0 succeeds without asking the allocator. A refusal leaves the array empty, so a
// half-built owner can still be destroyed.
template<class T>
bool AllocateBlobElementsZeroed(BlobArray<T>& array, uint64_t count, BlobAllocator& allocator, size_t alignment)
{
    array.Assign(nullptr, 0);
    if (count == 0)
        return true;
    // The array takes a 32-bit size while pair counts arrive as 64 bits: 65535 children give
    // 4294836225 pairs, which fits; 65536 give 4294967296, which is refused instead of wrapping to
    // 0.
    if (count > UINT32_MAX)
        return false;
    void* storage = allocator.Allocate(sizeof(T) * size_t(count), alignment);
    if (storage == nullptr)
        return false;
    std::memset(storage, 0, sizeof(T) * size_t(count));
    T* first = static_cast<T*>(storage);
    for (uint64_t i = 0; i < count; ++i)
        new (first + i) T();
    array.Assign(first, static_cast<uint32_t>(count));
    return true;
}

// Radians from a to b, positive when b lies counterclockwise of a: from (1, 0), the vector (0, 1)
// gives pi/2 and (0, -1) gives -pi/2. Both magnitudes must be non-zero; the caller tests that
// first.
float SignedPairAngle(const BlendVector2f& a, const BlendVector2f& b, float magnitudeA, float magnitudeB)
{
    float cosine = (a.x * b.x + a.y * b.y) / (magnitudeA * magnitudeB);
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    const float angle = std::acos(cosine);
    return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}

// Entry i + count * j describes the step from child i to child j, the index the evaluation uses
// too. Both orders are stored because the vector changes sign with the direction. For the
// directional kind x is an angle and y a difference of magnitudes relative to their mean, so the
// magnitudes have to be filled first.
void FillPairData(BlendTreeType blendType, Blend2dDataConstant& data)
{
    const uint32_t count = data.m_ChildPositionArray.size();
    const BlendVector2f* positions = data.m_ChildPositionArray.data();
    if (blendType == kBlendTreeFreeformDirectional2D)
    {
        for (uint32_t i = 0; i < count; ++i)
            data.m_ChildMagnitudeArray[i] = std::sqrt(positions[i].x * positions[i].x + positions[i].y * positions[i].y);
    }
    for (uint32_t j = 0; j < count; ++j)
    {
        for (uint32_t i = 0; i < count; ++i)
        {
            const size_t pair = i + size_t(count) * j;
            BlendVector2f& vector = data.m_ChildPairVectorArray[pair];
            if (blendType == kBlendTreeFreeformDirectional2D)
            {
                const float mi = data.m_ChildMagnitudeArray[i];
                const float mj = data.m_ChildMagnitudeArray[j];
                // Magnitudes 1 and 3 give a factor of 0.5 and a vector.y of (3 - 1) * 0.5 = 1. Two
                // children at the origin give an infinite factor and a NaN vector.y;
                // DirectionalPairs::Influence then drops the pair, since its denominator is not
                // above 0.
                const float factor = 2.0f / (mi + mj);
                data.m_ChildPairAvgMagInvArray[pair] = factor;
                vector.x = mi != 0.0f && mj != 0.0f ? SignedPairAngle(positions[i], positions[j], mi, mj) : 0.0f;
                vector.y = (mj - mi) * factor;
            }
            else
            {
                vector.x = positions[j].x - positions[i].x;
                vector.y = positions[j].y - positions[i].y;
                // Children at one position, and a child paired with itself, give infinity here.
                // The Cartesian blend recognises such a pair by its factor not being finite.
                data.m_ChildPairAvgMagInvArray[pair] = 1.0f / (vector.x * vector.x + vector.y * vector.y);
            }
        }
    }
}

// Stack storage of count T while it fits, else a temporary array.
template<class T, uint32_t kStackCount>
class Scratch
{
public:
    // The contents are not cleared on either path, so whoever reads before writing has to do it,
    // as the neighbour search does with its flags. m_Data may point into the object itself: a copy
    // would go on using the original's storage.
    explicit Scratch(size_t count) : m_Heap(kMemTempAlloc)
    {
        if (count < kStackCount)
            m_Data = m_Stack;
        else
        {
            m_Heap.resize_uninitialized(count);
            m_Data = m_Heap.data();
        }
    }
    T* Get() { return m_Data; }

private:
    T m_Stack[kStackCount];
    dynamic_array<T> m_Heap;
    T* m_Data = nullptr;
};
} // namespace

// The simple kinds succeed at once, having nothing to derive, and so does data without positions.
// Arrays whose sizes do not match the positions fail before anything is written. When a neighbour
// list is refused, the lists already made stay in data for its owner to destroy.
bool PrecomputeBlend2dData(BlendTreeType blendType, Blend2dDataConstant& data, BlobAllocator& allocator)
{
    if (blendType != kBlendTreeFreeformDirectional2D && blendType != kBlendTreeFreeformCartesian2D)
        return true;
    const uint32_t count = data.m_ChildPositionArray.size();
    const uint64_t pairs = uint64_t(count) * count;
    if (count == 0 || data.m_ChildPairVectorArray.size() != pairs || data.m_ChildPairAvgMagInvArray.size() != pairs ||
        data.m_ChildNeighborListArray.size() != count ||
        (blendType == kBlendTreeFreeformDirectional2D && data.m_ChildMagnitudeArray.size() != count))
        return count == 0;
    FillPairData(blendType, data);

    const BlendVector2f* positions = data.m_ChildPositionArray.data();
    float xmin = 10000.0f;
    float xmax = -10000.0f;
    float ymin = 10000.0f;
    float ymax = -10000.0f;
    for (uint32_t i = 0; i < count; ++i)
    {
        xmin = std::min(xmin, positions[i].x);
        xmax = std::max(xmax, positions[i].x);
        ymin = std::min(ymin, positions[i].y);
        ymax = std::max(ymax, positions[i].y);
    }
    const float halfWidth = (xmax - xmin) * 0.5f;
    const float halfHeight = (ymax - ymin) * 0.5f;
    // The box grows by half its size on each side, so inputs outside the children contribute
    // neighbours too: positions from -1 to 1 are sampled from -2 to 2, 0.04 apart.
    const float x0 = xmin - halfWidth;
    const float x1 = xmax + halfWidth;
    const float y0 = ymin - halfHeight;
    const float y1 = ymax + halfHeight;

    Scratch<int32_t, kStackNeighbourChildren> neighbours(count);
    Scratch<Vector2f, kStackPolarPairs> polar(count);
    Scratch<uint8_t, kStackFlagBytes> flags{static_cast<size_t>(pairs)};
    std::memset(flags.Get(), 0, size_t(pairs));
    for (int a = 0; a < kNeighbourSamples; ++a)
    {
        const float u = 0.01f * static_cast<float>(a);
        const float sampleX = x1 * u + x0 * (1.0f - u);
        for (int b = 0; b < kNeighbourSamples; ++b)
        {
            const float v = 0.01f * static_cast<float>(b);
            const float sampleY = y1 * v + y0 * (1.0f - v);
            // Neighbour mode needs no weights and tests all pairs without looking at the neighbour
            // lists, which are not built yet. Ten children cost up to 90 pair tests at each of the
            // 10201 samples.
            if (blendType == kBlendTreeFreeformDirectional2D)
                BlendWeightsFreeformDirectional2D(data, nullptr, neighbours.Get(), polar.Get(), true, sampleX, sampleY);
            else
                BlendWeightsFreeformCartesian2D(data, nullptr, neighbours.Get(), polar.Get(), true, sampleX, sampleY);
            for (uint32_t i = 0; i < count; ++i)
            {
                const int32_t n = neighbours.Get()[i];
                // Marks add up over all samples. Row i holds the neighbours of child i, which is
                // the transpose of the i + count * j layout of the pair tables.
                if (n >= 0)
                    flags.Get()[i * size_t(count) + uint32_t(n)] = 1;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint8_t* row = flags.Get() + i * size_t(count);
        uint32_t listed = 0;
        for (uint32_t j = 0; j < count; ++j)
            listed += row[j] != 0 && j != i ? 1 : 0;
        MotionNeighborList& list = data.m_ChildNeighborListArray[i];
        // The list is allocated at exactly the counted size, so the filling loop below must apply
        // the same test as the counting loop or it would write past the end.
        if (!AllocateBlobElementsZeroed(list.m_NeighborArray, listed, allocator, 4))
            return false;
        uint32_t next = 0;
        for (uint32_t j = 0; j < count; ++j)
            if (row[j] != 0 && j != i)
                list.m_NeighborArray[next++] = j;
    }
    return true;
}

// The pieces are attached to the node as soon as they exist, so on failure a single destroy call
// can reach them. Null indices or positions count as no children, which still gives a node, with
// empty 2D data.
BlendTreeNodeConstant* CreateBlendTreeNode2D(uint32_t blendEventID, uint32_t blendEventYID, BlendTreeType blendType, uint32_t childCount,
                                             const uint32_t* childIndices, const Vector2f* childPositions, BlobAllocator& allocator)
{
    BlendTreeNodeConstant* node = allocator.Construct<BlendTreeNodeConstant>(8);
    if (node == nullptr)
        return nullptr;
    node->m_BlendEventID = blendEventID;
    node->m_BlendEventYID = blendEventYID;
    node->m_BlendType = blendType;
    if (childIndices == nullptr || childPositions == nullptr)
        childCount = 0;
    BlobArray<uint32_t> children;
    bool complete = AllocateBlobElementsZeroed(children, childCount, allocator, 4);
    if (complete && childCount != 0)
    {
        std::memcpy(children.data(), childIndices, sizeof(uint32_t) * childCount);
        // The count is set together with the indices and only once they are allocated, so a node
        // destroyed early does not claim children it lacks.
        node->m_ChildCount = childCount;
        node->m_ChildIndices = children.data();
    }
    Blend2dDataConstant* data = complete ? allocator.Construct<Blend2dDataConstant>(8) : nullptr;
    node->m_Blend2dData = data;
    // A failure to allocate the child indices is carried along here: data is then null, so
    // complete stays false.
    complete = data != nullptr && AllocateBlobElementsZeroed(data->m_ChildPositionArray, childCount, allocator, 4);
    if (complete)
    {
        for (uint32_t i = 0; i < childCount; ++i)
        {
            data->m_ChildPositionArray[i].x = childPositions[i].x;
            data->m_ChildPositionArray[i].y = childPositions[i].y;
        }
    }
    if (complete && (blendType == kBlendTreeFreeformDirectional2D || blendType == kBlendTreeFreeformCartesian2D))
    {
        const uint64_t pairs = uint64_t(childCount) * childCount;
        complete = (blendType != kBlendTreeFreeformDirectional2D ||
                    AllocateBlobElementsZeroed(data->m_ChildMagnitudeArray, childCount, allocator, 4)) &&
                   AllocateBlobElementsZeroed(data->m_ChildPairVectorArray, pairs, allocator, 4) &&
                   AllocateBlobElementsZeroed(data->m_ChildPairAvgMagInvArray, pairs, allocator, 4) &&
                   AllocateBlobElementsZeroed(data->m_ChildNeighborListArray, childCount, allocator, 8) &&
                   PrecomputeBlend2dData(blendType, *data, allocator);
    }
    if (!complete)
    {
        DestroyBlendTreeNodeConstant(node, allocator);
        return nullptr;
    }
    return node;
}

// The weights need room for one float per id. The parameter values themselves are read by
// EvaluateBlendTree, which has the input at hand.
void BlendWeightsDirect(const BlendDirectDataConstant& data, float* weights)
{
    const uint32_t count = data.m_ChildBlendEventIDArray.size();
    if (count != 0)
        std::memset(weights, 0, sizeof(float) * count);
}

uint32_t BlendTreeMaxLeafCount(const BlendTreeConstant& tree)
{
    const uint32_t nodeCount = tree.m_NodeArray.size();
    if (nodeCount == 0)
        return 0;
    // Children come after their node: counting from the last node up visits them first.
    dynamic_array<uint32_t> counts(kMemTempAlloc);
    counts.resize_initialized(nodeCount, 0);
    for (uint32_t j = nodeCount; j-- > 0;)
    {
        const BlendTreeNodeConstant* node = tree.m_NodeArray[j].Get();
        if (node == nullptr)
            continue;
        uint64_t count = node->m_ClipID != BlendTreeNodeConstant::kNoClip ? 1 : 0;
        const uint32_t* children = node->m_ChildIndices.Get();
        uint64_t best = 0;
        uint64_t sum = 0;
        uint32_t previous = 0;
        for (uint32_t k = 0; children != nullptr && k < node->m_ChildCount; ++k)
        {
            const uint32_t child = children[k];
            // Only a child placed after its node is counted, so the entry read here is already
            // final. Other indices count as 0.
            const uint32_t childCount = child > j && child < nodeCount ? counts[child] : 0;
            // With distinct thresholds a 1D blend weights at most two children at once, and those
            // are neighbours in the list. Children holding 1, 2 and 1 leaves therefore give 3
            // here, but 4 under any other kind.
            if (node->m_BlendType == kBlendTreeSimple1D)
                best = std::max<uint64_t>(best, uint64_t(childCount) + (k == 0 ? 0 : previous));
            else
                sum += childCount;
            previous = childCount;
        }
        count += node->m_BlendType == kBlendTreeSimple1D ? best : sum;
        counts[j] = static_cast<uint32_t>(std::min<uint64_t>(count, UINT32_MAX));
    }
    return counts[0];
}

void CollectBlendTreeParameterIDs(const BlendTreeConstant& tree, dynamic_array<int32_t>& ids)
{
    const uint32_t nodeCount = tree.m_NodeArray.size();
    if (nodeCount == 0)
        return;
    // Ids that the caller's array already holds count as seen, so one array can gather the ids of
    // several trees.
    auto append = [&ids](uint32_t id) {
        const int32_t value = static_cast<int32_t>(id);
        if (value == -1 || std::find(ids.begin(), ids.end(), value) != ids.end())
            return;
        ids.push_back(value);
    };
    // A depth-first walk in child order with a stack of its own; a node reached twice adds
    // nothing new, so each is visited once.
    dynamic_array<uint32_t> stack(kMemTempAlloc);
    dynamic_array<uint8_t> visited(kMemTempAlloc);
    visited.resize_initialized(nodeCount, 0);
    stack.push_back(0);
    while (!stack.empty())
    {
        const uint32_t j = stack.back();
        stack.pop_back();
        if (j >= nodeCount || visited[j] != 0)
            continue;
        visited[j] = 1;
        const BlendTreeNodeConstant* node = tree.m_NodeArray[j].Get();
        if (node == nullptr)
            continue;
        if (node->m_BlendType == kBlendTreeDirect)
        {
            if (const BlendDirectDataConstant* direct = node->m_BlendDirectData.Get())
                for (uint32_t id : direct->m_ChildBlendEventIDArray)
                    append(id);
            continue;
        }
        append(node->m_BlendEventID);
        if (node->m_BlendType != kBlendTreeSimple1D)
            append(node->m_BlendEventYID);
        const uint32_t* children = node->m_ChildIndices.Get();
        // Pushed from last to first, so the first child is popped first and ids come out in child
        // order.
        for (uint32_t k = node->m_ChildCount; children != nullptr && k-- > 0;)
            stack.push_back(children[k]);
    }
}
} // namespace morix
