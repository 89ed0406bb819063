// Blend trees and the controller's run-time memory against their plainest peers.
//
// - Evaluate: EvaluateBlendTree of 1000 trees, each a 1D node of 5 children whose middle child is
//   a freeform directional node of 9 leaves (15 nodes), at 1000 parameter sets, against the same
//   formulas in a plain loop over parameters resolved in advance (thresholds, positions, pair
//   data and neighbour lists in flat arrays, no lookup by id, no node walk).
// - Precompute: PrecomputeBlend2dData of a freeform directional node of N children (8, 16, 32),
//   against a loop making the influence calls of every pair at every one of the 10201 samples.
// - Memory: CreateControllerMemory and DestroyControllerMemory of a controller of 20 layers (one
//   state machine each, four states, one motion set) and 16 parameters through the heap blob
//   allocator, against glibc allocations of the same sizes and alignments, each cleared (the
//   engine writes every byte of its records), freed in reverse order.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/Serialization/LinearBlobAllocator.h"
#include "Modules/Animation/Constants/ControllerConstant.h"
#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Constants/ControllerMemory.h"
#include "Modules/Animation/Evaluation/BlendTreeConstruction.h"
#include "Modules/Animation/Evaluation/BlendTreeEvaluation.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// The number of evaluations in one pass, each with its own parameter set. The trees themselves
// repeat: set i runs on tree i % kDistinctTrees, so set 11 runs on tree 3.
constexpr int kTrees = 1000;
constexpr int kDistinctTrees = 8;
constexpr uint32_t kOuterChildren = 5;
constexpr uint32_t kInnerChildren = 9;
// Node 0 is the 1D root, nodes 1 to 5 are its children and nodes 6 to 14 are the leaves of the
// directional child. The child indices built below rely on this layout.
constexpr uint32_t kNodes = 1 + kOuterChildren + kInnerChildren;

// Inputs shared by both evaluation benchmarks. The engine side and the flat side describe the same
// trees in the same order, so index t means the same tree in trees and in flat, and index i the
// same set in values and in parameters.
struct EvaluationData
{
    // Holds the constants, trees, values, output and workspace made below, so it has to live as
    // long as the pointers beside it.
    BlockBlobAllocator allocator{kMemAnimation};
    std::vector<BlendTreeConstant*> trees;
    ValueArrayConstant* constant = nullptr;
    std::vector<ValueArray*> values;
    BlendTreeOutput* output = nullptr;
    BlendTreeWorkspace* workspace = nullptr;
    AnimatorClipTable clips;
    std::vector<AnimatorClipTableEntry> entries;
    std::unique_ptr<ClipMuscleConstant[]> muscles;

    // The same trees and parameters in flat arrays, resolved once.
    struct FlatTree
    {
        // Sized for all children of the outer node, the directional one included; its threshold
        // sits at index 2.
        float thresholds[kOuterChildren];
        Vector2f positions[kInnerChildren];
        float magnitudes[kInnerChildren];
        // Pair data is a square table stored flat: the entry for child k against child j is at k +
        // kInnerChildren * j, in the order the engine's own arrays have.
        std::vector<Vector2f> pairVectors;
        std::vector<float> pairFactors;
        // For each child, the indices of the other children that can limit its weight. The peer
        // visits just these, as they were worked out when the node was made.
        std::vector<std::vector<uint32_t>> neighbours;
        uint32_t clips[kOuterChildren + kInnerChildren];
        float durations[kOuterChildren + kInnerChildren];
    };
    std::vector<FlatTree> flat;
    // Three floats per set, one after another: set i starts at 3 * i with the 1D parameter,
    // followed by the x and y of the directional node.
    std::vector<float> parameters;
    std::vector<float> lengths;
};

// Builds the data on the first call and hands out the same object afterwards, so setup costs fall
// outside the timed loops and both benchmarks see equal inputs.
EvaluationData& GetEvaluationData()
{
    // Allocated with new and never deleted, so no destructor runs at process exit.
    static EvaluationData& data = *new EvaluationData;
    // The bool exists to run the lambda once, through the initialisation of a local static. It
    // must stay below data, which the lambda uses.
    static bool made = [] {
        EvaluationData& d = data;
        // A fixed seed gives the same trees and parameters on every run with the same standard
        // library, so timings can be compared. Adding or moving a draw changes everything drawn
        // after it.
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const uint32_t types[] = {kFloatType, kFloatType, kFloatType};
        d.constant = ValueArrayConstantAllocFromTypes(types, 3, d.allocator);
        // The ids 0x100, 0x101 and 0x102 are what the nodes below name as their parameters: the
        // first for the 1D root, the other two for the directional node.
        for (uint32_t i = 0; i < 3; ++i)
            d.constant->m_ValueArray[i].m_ID = 0x100 + i;
        // The trailing parentheses zero the constants first, as only the start and stop times are
        // filled in here.
        d.muscles.reset(new ClipMuscleConstant[kOuterChildren + kInnerChildren]());
        for (uint32_t k = 0; k < kOuterChildren + kInnerChildren; ++k)
        {
            d.muscles[k].m_StartTime = 0.0f;
            // Each clip gets a different length, so a mixed-up clip index would change the
            // resulting duration. Clip 3, for example, lasts 0.5 + 0.1 * 3 = 0.8 s. The start is
            // 0, which is why the stop time can be stored as the length.
            d.muscles[k].m_StopTime = 0.5f + 0.1f * static_cast<float>(k);
            d.lengths.push_back(d.muscles[k].m_StopTime);
            // The key is the address of the muscle constant itself, cast to an Object pointer. No
            // Object lives there, so the key may be compared but not followed.
            d.entries.push_back(AnimatorClipTableEntry{reinterpret_cast<const Object*>(&d.muscles[k]), &d.muscles[k]});
        }
        // The table points into the vector's storage, so it is set after the last push_back; a
        // later one could move the entries.
        d.clips.m_Entries = d.entries.data();
        d.clips.m_Count = static_cast<uint32_t>(d.entries.size());
        for (int t = 0; t < kDistinctTrees; ++t)
        {
            EvaluationData::FlatTree flat;
            std::vector<BlendTreeNodeConstant*> nodes;
            uint32_t outerChildren[kOuterChildren];
            for (uint32_t k = 0; k < kOuterChildren; ++k)
            {
                outerChildren[k] = 1 + k;
                // Thresholds lie near -2, -1, 0, 1 and 2, each shifted by at most 0.1. Neighbours
                // stay at least 0.8 apart, which keeps them ascending and the divisions in the 1D
                // weights away from zero.
                flat.thresholds[k] = static_cast<float>(k) - 2.0f + 0.1f * unit(random);
            }
            nodes.push_back(CreateBlendTreeNode1D(0x100, kOuterChildren, outerChildren, flat.thresholds, d.allocator));
            uint32_t innerChildren[kInnerChildren];
            for (uint32_t k = 0; k < kInnerChildren; ++k)
            {
                innerChildren[k] = 1 + kOuterChildren + k;
                // Children are 0.698 rad apart before a shift of at most 0.2 rad, so two of them
                // on the ring never share an angle.
                const float angle = 6.2831853f * static_cast<float>(k) / kInnerChildren + 0.2f * unit(random);
                // Child 0 goes exactly to the centre, which brings in the special cases for a
                // child without a direction. The others lie at radius 0.5 to 1.5.
                const float radius = k == 0 ? 0.0f : 1.0f + 0.5f * unit(random);
                flat.positions[k] = Vector2f(radius * std::cos(angle), radius * std::sin(angle));
            }
            uint32_t leaf = 0;
            for (uint32_t k = 0; k < kOuterChildren; ++k)
            {
                // Nodes are pushed in index order. Outer child 2 is node 3, and its slot takes the
                // directional node in place of a leaf, so the four outer leaves use clips 0 to 3.
                if (k == 2)
                    nodes.push_back(CreateBlendTreeNode2D(0x101, 0x102, kBlendTreeFreeformDirectional2D, kInnerChildren, innerChildren,
                                                          flat.positions, d.allocator));
                else
                {
                    flat.clips[leaf] = leaf;
                    flat.durations[leaf] = 1.0f;
                    nodes.push_back(CreateBlendTreeLeafNode(leaf, false, 1.0f, 0.0f, d.allocator));
                    ++leaf;
                }
            }
            // The inner leaves continue the count with clips 4 to 12, so leaf numbers follow node
            // order. The peer walks its leaves in this same order.
            for (uint32_t k = 0; k < kInnerChildren; ++k)
            {
                flat.clips[leaf] = leaf;
                flat.durations[leaf] = 1.0f;
                nodes.push_back(CreateBlendTreeLeafNode(leaf, false, 1.0f, 0.0f, d.allocator));
                ++leaf;
            }
            // Node 3 is the directional one: the root plus outer children 0 and 1 come before it.
            // This index must move along with the k == 2 test above.
            const Blend2dDataConstant& data2d = *nodes[3]->m_Blend2dData;
            for (uint32_t k = 0; k < kInnerChildren; ++k)
            {
                // Magnitudes, neighbours and pair data are copied from what the engine computed
                // for the node, so the peer works on identical numbers and any difference in time
                // comes from evaluation alone.
                flat.magnitudes[k] = data2d.m_ChildMagnitudeArray[k];
                flat.neighbours.emplace_back(data2d.m_ChildNeighborListArray[k].m_NeighborArray.begin(),
                                             data2d.m_ChildNeighborListArray[k].m_NeighborArray.end());
            }
            flat.pairVectors.assign(data2d.m_ChildPairVectorArray.begin(), data2d.m_ChildPairVectorArray.end());
            flat.pairFactors.assign(data2d.m_ChildPairAvgMagInvArray.begin(), data2d.m_ChildPairAvgMagInvArray.end());
            // The position of a node in this vector is its index in the tree, the number that the
            // child arrays refer to.
            d.trees.push_back(CreateBlendTreeConstant(nodes.data(), kNodes, d.allocator));
            d.flat.push_back(std::move(flat));
        }
        for (int i = 0; i < kTrees; ++i)
        {
            ValueArray* values = ValueArrayAlloc(*d.constant, d.allocator);
            for (uint32_t k = 0; k < 3; ++k)
            {
                // The 1D parameter reaches 2.2 either way, past the outermost thresholds, so some
                // sets exercise the clamp. The two directional parameters stay within 1.5, which
                // covers the inside of the ring and beyond.
                values->m_FloatValues[k] = k == 0 ? 2.2f * unit(random) : 1.5f * unit(random);
                d.parameters.push_back(values->m_FloatValues[k]);
            }
            d.values.push_back(values);
        }
        // One output and one workspace, sized for the largest node count, serve all evaluations in
        // turn. Each call overwrites the result of the one before, so the benchmark reads it
        // straight away.
        d.output = CreateBlendTreeOutput(kNodes, d.allocator);
        d.workspace = CreateBlendTreeWorkspace(kNodes, d.allocator);
        return true;
    }();
    (void)made;
    return data;
}

void BM_BlendTreeEvaluateMorix(benchmark::State& state)
{
    EvaluationData& d = GetEvaluationData();
    BlendTreeInput input;
    // The parameter description is common to all sets; inside the loop just the pointer to the
    // values changes.
    input.m_Values = d.constant;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kTrees; ++i)
        {
            input.m_ValueArray = d.values[i];
            EvaluateBlendTree(*d.trees[i % kDistinctTrees], input, *d.output, *d.workspace, &d.clips);
            // Folding a part of each result into the sum keeps every evaluation needed. The peer
            // adds the same two quantities.
            sum += d.output->m_Duration + d.output->m_Leaves[0].m_Weight;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts tree evaluations, not passes, so the reported rate is per tree.
    state.SetItemsProcessed(state.iterations() * kTrees);
}

// The signed angle from a to b in radians, from -pi to pi, positive when b is counter-clockwise of
// a. From (1, 0) to (0, 1) the cosine is 0 and the cross product 1, giving +pi/2; to (0, -1) it
// gives -pi/2. A zero vector has no direction and yields 0.
float PeerAngle(float ax, float ay, float bx, float by)
{
    const float magnitudes = std::sqrt(ax * ax + ay * ay) * std::sqrt(bx * bx + by * by);
    if (magnitudes == 0.0f)
        return 0.0f;
    float cosine = (ax * bx + ay * by) / magnitudes;
    // Rounding can push the quotient slightly past 1 or -1, where acos would return NaN.
    cosine = cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine);
    const float angle = std::acos(cosine);
    return ax * by - ay * bx < 0.0f ? -angle : angle;
}

void BM_BlendTreeEvaluatePeer(benchmark::State& state)
{
    EvaluationData& d = GetEvaluationData();
    // Sized by node count, which is more than the 13 leaves a tree has, so the unchecked writes
    // below stay inside.
    BlendTreeLeafEntry leaves[kNodes];
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int i = 0; i < kTrees; ++i)
        {
            const EvaluationData::FlatTree& tree = d.flat[i % kDistinctTrees];
            const float* p = &d.parameters[3 * size_t(i)];
            // 1D over the outer children.
            float outer[kOuterChildren];
            const float* t = tree.thresholds;
            // Clamp to the first and last threshold. Beyond them the end child then gets the full
            // weight, with nothing extrapolated.
            float x = p[0] >= t[0] ? p[0] : t[0];
            x = x <= t[kOuterChildren - 1] ? x : t[kOuterChildren - 1];
            for (uint32_t k = 0; k < kOuterChildren; ++k)
            {
                // Each weight falls linearly from 1 at the child's own threshold to 0 at the next
                // one on either side. With thresholds -2, -1, 0, 1, 2 and x = 0.25, child 2 gets
                // (0.25 - 1) / (0 - 1) = 0.75, child 3 gets 0.25 and the rest 0.
                if (x >= t[k])
                    outer[k] = k + 1 == kOuterChildren ? 1.0f : (x > t[k + 1] ? 0.0f : (x - t[k + 1]) / (t[k] - t[k + 1]));
                else
                    outer[k] = k == 0 ? 1.0f : (x < t[k - 1] ? 0.0f : (x - t[k - 1]) / (t[k] - t[k - 1]));
            }
            // Freeform directional over the inner children.
            const float ix = p[1];
            const float iy = p[2];
            const float inputLength = std::sqrt(ix * ix + iy * iy);
            float alpha[kInnerChildren];
            float m[kInnerChildren];
            float inner[kInnerChildren];
            for (uint32_t k = 0; k < kInnerChildren; ++k)
            {
                // Angles and radial offsets are filled for all children first, because the pair
                // loop reads alpha[j] of children that may come after k.
                alpha[k] = PeerAngle(tree.positions[k].x, tree.positions[k].y, ix, iy);
                m[k] = inputLength - tree.magnitudes[k];
            }
            float innerSum = 0.0f;
            for (uint32_t k = 0; k < kInnerChildren; ++k)
            {
                // Start from a falloff in the angle alone: a child straight in line with the input
                // starts at 1. The neighbours can then only lower it, and the weight ends as the
                // smallest limit found.
                float w = 1.0f - std::fabs(alpha[k]) * kBlendInversePi;
                for (uint32_t j : tree.neighbours[k])
                {
                    // With 9 children, child 4 against child 7 is at 4 + 9 * 7 = 67. Swapping the
                    // two would read the pair in the opposite direction.
                    const size_t pair = k + size_t(kInnerChildren) * j;
                    const Vector2f& v = tree.pairVectors[pair];
                    float e;
                    float f;
                    // The cases choose the angular parts e (the input) and f (the pair). A child
                    // at the centre has no angle, so the pair angle has to come from the input
                    // instead. The tests compare with exact zero, which holds for child 0 because
                    // its radius is exactly 0.
                    if (tree.positions[k].x == 0.0f && tree.positions[k].y == 0.0f)
                    {
                        e = alpha[k];
                        f = alpha[j];
                    }
                    else if (tree.positions[j].x == 0.0f && tree.positions[j].y == 0.0f)
                        e = f = alpha[k];
                    else if (v.x == 0.0f)
                        e = f = 0.0f;
                    else if (ix == 0.0f && iy == 0.0f)
                        e = f = v.x;
                    else
                    {
                        e = alpha[k];
                        f = v.x;
                    }
                    const float denominator = f * f + v.y * v.y;
                    // Written as a negated comparison so that NaN is skipped along with zero. Such
                    // a pair has no extent to project on and sets no limit.
                    if (!(denominator > 0.0f))
                        continue;
                    // One minus how far the input has moved from child k towards child j, as a
                    // projection on the pair vector. At equal radii with a pair angle of 0.7 and
                    // an input angle of 0.35, h = 1 - 0.245 / 0.49 = 0.5.
                    const float h = 1.0f - (e * f + tree.pairFactors[pair] * m[k] * v.y) / denominator;
                    // Once a neighbour claims the input fully the minimum cannot rise again, so
                    // the remaining neighbours need no work.
                    if (h <= 0.0f)
                    {
                        w = 0.0f;
                        break;
                    }
                    w = h < w ? h : w;
                }
                inner[k] = w;
                innerSum += w;
            }
            // Scale the weights to add up to 1: 0.6 and 0.2 become 0.75 and 0.25. If every child
            // ended at 0, an even share replaces a division by zero.
            for (uint32_t k = 0; k < kInnerChildren; ++k)
                inner[k] = innerSum > 0.0f ? inner[k] / innerSum : 1.0f / kInnerChildren;
            // The leaves in node order, with the weighted duration.
            uint32_t count = 0;
            float duration = 0.0f;
            // Sum of the weights kept, needed after the walk to normalise the duration.
            float total = 0.0f;
            int32_t number = 0;
            // Leaves without weight are dropped from the output, yet number advances for them too,
            // so a kept leaf still carries its place among all the leaves.
            auto leaf = [&](float weight, uint32_t index) {
                if (weight > 0.0f)
                {
                    leaves[count++] = BlendTreeLeafEntry{weight, tree.clips[index], 1.0f, false, 0.0f, number};
                    // The absolute value keeps a leaf with a negative duration factor from
                    // shortening the blend. Weights 0.75 and 0.25 on clips of 0.6 s and 0.9 s add
                    // 0.45 + 0.225 = 0.675 s.
                    duration += std::fabs(d.lengths[tree.clips[index]] * tree.durations[index]) * weight;
                    total += weight;
                }
                ++number;
            };
            // Runs over leaves, not children, so it does not advance at the directional child:
            // outer leaves take 0 to 3 and inner ones go on from 4.
            uint32_t index = 0;
            for (uint32_t k = 0; k < kOuterChildren; ++k)
                if (k != 2)
                    leaf(outer[k], index++);
            for (uint32_t k = 0; k < kInnerChildren; ++k)
                leaf(outer[2] * inner[k], index++);
            // With no weight at all the duration is 1, not 0 / 0. A total below 1 is scaled up:
            // 0.35 s gathered over a weight of 0.5 becomes 0.7 s.
            duration = total == 0.0f ? 1.0f : (total < 1.0f ? duration / total : duration);
            // Entry 0 is always freshly written: the clamped x gives some outer child a positive
            // weight, and if that is the directional one its inner weights add up to 1.
            sum += duration + leaves[0].m_Weight;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kTrees);
}

// A freeform directional node of n children on a jittered ring with one at the centre.
struct PrecomputeData
{
    // Owns the node and its blend data for the rest of the process.
    BlockBlobAllocator allocator{kMemAnimation};
    BlendTreeNodeConstant* node = nullptr;
};

// Makes the node for a child count once and keeps it, so the engine and peer runs of one size
// share it. The count indexes a table of 64 slots and must stay below 64.
PrecomputeData& GetPrecomputeData(uint32_t count)
{
    static PrecomputeData* made[64] = {};
    if (made[count] == nullptr)
    {
        PrecomputeData* d = new PrecomputeData;
        // Seeding with the count makes each layout independent of which sizes ran before it.
        std::mt19937 random(count);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        std::vector<uint32_t> children(count);
        std::vector<Vector2f> positions(count);
        for (uint32_t k = 0; k < count; ++k)
        {
            children[k] = k + 1;
            // With 32 children the step is just 0.196 rad, so this shift can bring two neighbours
            // almost to the same angle.
            const float angle = 6.2831853f * static_cast<float>(k) / static_cast<float>(count) + 0.1f * unit(random);
            const float radius = k == 0 ? 0.0f : 1.0f + 0.3f * unit(random);
            positions[k] = Vector2f(radius * std::cos(angle), radius * std::sin(angle));
        }
        d->node = CreateBlendTreeNode2D(1, 2, kBlendTreeFreeformDirectional2D, count, children.data(), positions.data(), d->allocator);
        made[count] = d;
    }
    return *made[count];
}

void BM_BlendTreePrecomputeMorix(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    PrecomputeData& d = GetPrecomputeData(count);
    Blend2dDataConstant& data = *d.node->m_Blend2dData;
    // The neighbour lists get an allocator of their own, so a pass can drop them without touching
    // the node.
    BlockBlobAllocator lists(kMemAnimation);
    for (auto _ : state)
    {
        // Gives back the lists of the previous pass; without it memory would grow with the
        // iteration count. Its cost is part of the measured time.
        lists.ReleaseAll();
        PrecomputeBlend2dData(kBlendTreeFreeformDirectional2D, data, lists);
        benchmark::DoNotOptimize(data.m_ChildNeighborListArray[0].m_NeighborArray.data());
    }
}

void BM_BlendTreePrecomputePeer(benchmark::State& state)
{
    const uint32_t count = static_cast<uint32_t>(state.range(0));
    PrecomputeData& d = GetPrecomputeData(count);
    const Blend2dDataConstant& data = *d.node->m_Blend2dData;
    // One entry per child, allocated before the loop so that it is not timed.
    std::vector<Vector2f> polar(count);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int a = 0; a < 101; ++a)
        {
            for (int b = 0; b < 101; ++b)
            {
                // 101 steps of 0.04 cover -2 to 2 on both axes, ends included.
                const float x = -2.0f + 0.04f * static_cast<float>(a);
                const float y = -2.0f + 0.04f * static_cast<float>(b);
                // The polar values depend on the sample but not on the pair, so they are computed
                // once per sample ahead of the pair loops.
                ComputeFreeformDirectionalPolarInput(data, polar.data(), x, y);
                for (uint32_t i = 0; i < count; ++i)
                    for (uint32_t j = 0; j < count; ++j)
                    {
                        float h = 0.0f;
                        float complement = 0.0f;
                        // Both orders of a pair count, as i against j differs from j against i: 8
                        // children make 56 calls per sample, 571256 in all. The influence is added
                        // just when the call reports success.
                        if (j != i && FreeformDirectionalPairInfluence(data, polar.data(), i, j, x, y, h, complement))
                            sum += h;
                    }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}

// 20 layers over 20 state machines of four states and one motion set; 16 parameters.
struct MemoryData
{
    BlockBlobAllocator allocator{kMemAnimation};
    ControllerConstant* constant = nullptr;
    // Parallel to alignments: entry i of both describes the i-th request, in the order the engine
    // made them.
    std::vector<size_t> sizes;
    std::vector<size_t> alignments;
};

// Records the requests of one creation, to give the peer the same sizes.
class SizeRecorder final : public BlobAllocator
{
public:
    explicit SizeRecorder(MemoryData& data) : m_Data(data) {}
    // Notes the request, then serves it from a real heap, because the creation writes into the
    // memory it gets.
    void* Allocate(size_t size, size_t alignment) override
    {
        m_Data.sizes.push_back(size);
        m_Data.alignments.push_back(alignment);
        return m_Heap.Allocate(size, alignment);
    }
    void Deallocate(void* pointer) override { m_Heap.Deallocate(pointer); }

private:
    // A reference, so the data must outlive the recorder.
    MemoryData& m_Data;
    HeapBlobAllocator m_Heap{kMemAnimation};
};

MemoryData& GetMemoryData()
{
    static MemoryData& data = *new MemoryData;
    static bool made = [] {
        MemoryData& d = data;
        constexpr uint32_t kLayers = 20;
        std::vector<LayerConstant*> layers;
        std::vector<StateMachineConstant*> machines;
        for (uint32_t i = 0; i < kLayers; ++i)
        {
            layers.push_back(CreateLayerConstant(i, 0, d.allocator));
            StateMachineConstant* machine = d.allocator.Construct<StateMachineConstant>(8);
            machine->m_MotionSetCount = 1;
            // Spreads the default states over the four: machine 5 starts in state 1.
            machine->m_DefaultState = i % 4;
            // The 8 is the size and the alignment of one offset pointer. The block is raw memory,
            // so each element is constructed in place before it is assigned.
            OffsetPtr<StateConstant>* states = static_cast<OffsetPtr<StateConstant>*>(d.allocator.Allocate(4 * 8, 8));
            for (uint32_t s = 0; s < 4; ++s)
            {
                new (states + s) OffsetPtr<StateConstant>();
                states[s] = d.allocator.Construct<StateConstant>(8);
            }
            machine->m_StateConstantArray.Assign(states, 4);
            machines.push_back(machine);
        }
        std::vector<uint32_t> types;
        // Parameters 0 to 9 are floats, 10 to 12 bools and 13 to 15 triggers.
        for (uint32_t i = 0; i < 16; ++i)
            types.push_back(i < 10 ? kFloatType : (i < 13 ? kBoolType : kTriggerType));
        ValueArrayConstant* values = ValueArrayConstantAllocFromTypes(types.data(), 16, d.allocator);
        ValueArray* defaults = ValueArrayAlloc(*values, d.allocator);
        d.constant = CreateControllerConstant(kLayers, layers.data(), kLayers, machines.data(), values, defaults, d.allocator);
        SizeRecorder recorder(d);
        // One creation through the recorder fills the size lists. It has to come after the
        // controller is complete, and the memory goes back through the same recorder, whose heap
        // it came from.
        DestroyControllerMemory(CreateControllerMemory(*d.constant, recorder), recorder);
        return true;
    }();
    (void)made;
    return data;
}

void BM_ControllerMemoryCreateMorix(benchmark::State& state)
{
    MemoryData& d = GetMemoryData();
    // Made outside the loop, so the timing covers one creation and one destruction per iteration.
    HeapBlobAllocator heap(kMemAnimation);
    for (auto _ : state)
    {
        ControllerMemory* memory = CreateControllerMemory(*d.constant, heap);
        benchmark::DoNotOptimize(memory);
        DestroyControllerMemory(memory, heap);
    }
}

void BM_ControllerMemoryCreatePeer(benchmark::State& state)
{
    MemoryData& d = GetMemoryData();
    // Sized in advance, so the vector itself allocates nothing while timed.
    std::vector<void*> blocks(d.sizes.size());
    for (auto _ : state)
    {
        for (size_t i = 0; i < d.sizes.size(); ++i)
        {
            void* block = nullptr;
            // On 64-bit glibc malloc already aligns to 16 bytes, so only stricter requests need
            // posix_memalign. That call reports failure by its return value, after which the
            // pointer is reset to null; free accepts null.
            if (d.alignments[i] <= 16)
                block = std::malloc(d.sizes[i]);
            else if (posix_memalign(&block, d.alignments[i], d.sizes[i]) != 0)
                block = nullptr;
            // The engine writes every byte of its records: the peer clears its blocks.
            if (block != nullptr)
                std::memset(block, 0, d.sizes[i]);
            blocks[i] = block;
        }
        // Makes the block pointers observable, as compilers may otherwise remove a malloc and free
        // pair whose memory is never used.
        benchmark::DoNotOptimize(blocks.data());
        // The engine gives the machines back first, then values, weights, pointers and record.
        for (size_t i = blocks.size(); i-- > 0;)
            std::free(blocks[i]);
    }
}

} // namespace

BENCHMARK(BM_BlendTreeEvaluateMorix)->Name("BM_BlendTreeEvaluate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlendTreeEvaluatePeer)->Name("BM_BlendTreeEvaluate/Peer")->Unit(benchmark::kMicrosecond);
// Arg supplies the child count that the function reads through state.range(0).
BENCHMARK(BM_BlendTreePrecomputeMorix)->Name("BM_BlendTreePrecompute8/Morix")->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendTreePrecomputePeer)->Name("BM_BlendTreePrecompute8/Peer")->Arg(8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendTreePrecomputeMorix)->Name("BM_BlendTreePrecompute16/Morix")->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendTreePrecomputePeer)->Name("BM_BlendTreePrecompute16/Peer")->Arg(16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendTreePrecomputeMorix)->Name("BM_BlendTreePrecompute32/Morix")->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendTreePrecomputePeer)->Name("BM_BlendTreePrecompute32/Peer")->Arg(32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ControllerMemoryCreateMorix)->Name("BM_ControllerMemoryCreate/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ControllerMemoryCreatePeer)->Name("BM_ControllerMemoryCreate/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
