/*
 * Checks the evaluation of blend trees, the weight functions beneath it and the damping of
 * parameters. Random trees are compared with a reference script, whose text output is parsed into
 * ReferenceCase records and rebuilt node by node; the other tests use small tables worked out by
 * hand. BlendInputs supplies parameter values and clip lengths, and BuiltTree owns the tree with
 * its output and workspace. A tree test takes nodes from BuiltTree's allocator, calls Finish once,
 * then Evaluate, and reads the leaves afterwards. The weight functions are also called directly on
 * single nodes, without a tree.
 */
#include "Modules/Animation/Evaluation/BlendTreeEvaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Animation/Constants/ControllerConstantBuilders.h"
#include "Modules/Animation/Evaluation/BlendTreeConstruction.h"
#include "Modules/Animation/Evaluation/ParameterDamping.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Modules/Animation/Values/ValueArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::RecordingBlobAllocator;

// The text is the bit pattern of a float in hex, so a value crosses from the script without
// decimal rounding: "3f800000" is exactly 1. Copying the bytes avoids reading an integer through a
// float pointer.
float FromBits(const std::string& hex)
{
    const uint32_t word = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
    float value;
    std::memcpy(&value, &word, 4);
    return value;
}

// A lone "-" stands for a list without entries, because the lines are split at spaces and a field
// left blank would shift the ones after it. "1,2" split at ',' gives "1" and "2".
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    if (text == "-")
        return parts;
    std::string part;
    std::istringstream stream(text);
    while (std::getline(stream, part, separator))
        parts.push_back(part);
    return parts;
}

// The value counts for parameters of kFloatType; for other types BlendInputs leaves it unused.
struct Parameter
{
    uint32_t id;
    uint32_t type;
    float value;
};

// Parameters of the given ids, types and values, and one block of clips with lengths (0: none).
class BlendInputs
{
public:
    // The constant and the value array are laid out from the types alone, so those are gathered
    // first and the ids and values filled in afterwards. A parameter keeps its place i from the
    // given list.
    BlendInputs(const std::vector<Parameter>& parameters, const std::vector<float>& clipLengths)
        : m_Clips(new ClipMuscleConstant[clipLengths.size() + 1]())
    {
        std::vector<uint32_t> types;
        for (const Parameter& p : parameters)
            types.push_back(p.type);
        m_Constant = ValueArrayConstantAllocFromTypes(types.data(), static_cast<uint32_t>(types.size()), m_Allocator);
        m_Values = ValueArrayAlloc(*m_Constant, m_Allocator);
        for (size_t i = 0; i < parameters.size(); ++i)
        {
            ValueConstant& entry = m_Constant->m_ValueArray[i];
            entry.m_ID = parameters[i].id;
            // The slot in the float array is m_Index and not i, since parameters of other types
            // may stand in between.
            if (entry.m_Type == kFloatType)
                m_Values->m_FloatValues[entry.m_Index] = parameters[i].value;
        }
        m_Input.m_Values = m_Constant;
        m_Input.m_ValueArray = m_Values;
        for (size_t k = 0; k < clipLengths.size(); ++k)
        {
            // A clip of length 0 still gets an entry, left at its defaults, so that later clips
            // keep their index in the table.
            AnimatorClipTableEntry entry;
            if (clipLengths[k] != 0.0f)
            {
                // Starting at 0.5 makes the length differ from the stop time: length 2 runs from
                // 0.5 to 2.5. Code that took the stop time for the length would give wrong
                // durations.
                m_Clips[k].m_StartTime = 0.5f;
                m_Clips[k].m_StopTime = 0.5f + clipLengths[k];
                entry.m_MuscleConstant = &m_Clips[k];
                // There is no real clip object. The address merely makes the pointer non-null and
                // must not be read as an Object.
                entry.m_Clip = reinterpret_cast<const Object*>(&m_Clips[k]);
            }
            m_Entries.push_back(entry);
        }
        // Taken after the last push_back, because a growing vector moves its elements and would
        // leave an earlier pointer dangling.
        m_Table.m_Entries = m_Entries.data();
        m_Table.m_Count = static_cast<uint32_t>(m_Entries.size());
    }

    const BlendTreeInput& Input() const { return m_Input; }
    const AnimatorClipTable& Clips() const { return m_Table; }

private:
    // Holds the memory of m_Constant and m_Values, which are not released one by one.
    BlockBlobAllocator m_Allocator{kMemTempAlloc};
    ValueArrayConstant* m_Constant = nullptr;
    ValueArray* m_Values = nullptr;
    BlendTreeInput m_Input;
    // The table entries point into this array, so it must live as long as the table is used. Being
    // a unique_ptr, it also keeps the class from being copied, which would leave the copy's table
    // pointing at the first object's entries.
    std::unique_ptr<ClipMuscleConstant[]> m_Clips;
    std::vector<AnimatorClipTableEntry> m_Entries;
    AnimatorClipTable m_Table;
};

// A tree of nodes built from its allocator, with an output and workspace sized for it; all is
// given back at the end, to the last block.
class BuiltTree
{
public:
    // Construction comes in two steps because the nodes need the allocator held here before the
    // tree can be made from them.
    BuiltTree() = default;
    // The nodes come from Allocator().
    void Finish(std::vector<BlendTreeNodeConstant*> nodes)
    {
        m_Nodes = std::move(nodes);
        m_Tree = CreateBlendTreeConstant(m_Nodes.data(), static_cast<uint32_t>(m_Nodes.size()), m_Allocator);
        // One leaf entry and one workspace slot per node is enough here: a tree whose nodes are
        // each reached once cannot list more leaves than it has nodes.
        const uint32_t count = static_cast<uint32_t>(m_Nodes.size());
        m_Output = CreateBlendTreeOutput(count, m_Allocator);
        m_Workspace = CreateBlendTreeWorkspace(count, m_Allocator);
    }
    // The nodes are not destroyed separately, as they go with the tree. The allocator is a member
    // and still alive here, so the block count can be checked last.
    ~BuiltTree()
    {
        DestroyBlendTreeConstant(m_Tree, m_Allocator);
        DestroyBlendTreeOutput(m_Output, m_Allocator);
        DestroyBlendTreeWorkspace(m_Workspace, m_Allocator);
        EXPECT_EQ(m_Allocator.Live(), 0);
    }
    // A copy would hold the same pointers and destroy the tree, output and workspace a second
    // time.
    BuiltTree(const BuiltTree&) = delete;
    BuiltTree& operator=(const BuiltTree&) = delete;

    BlobAllocator& Allocator() { return m_Allocator; }
    const BlendTreeConstant& Tree() const { return *m_Tree; }
    // The reference is to the one output owned here, so another call overwrites what an earlier
    // one returned.
    const BlendTreeOutput& Evaluate(const BlendInputs& inputs)
    {
        EvaluateBlendTree(*m_Tree, inputs.Input(), *m_Output, *m_Workspace, &inputs.Clips());
        return *m_Output;
    }
    // The final weight of each listed leaf clip (0 when it was not appended).
    float WeightOfClip(uint32_t clip) const
    {
        // The capacity is tested before the entry is read, because a full output has no end mark
        // to stop at. If several leaves share a clip, the first one listed decides the result.
        for (uint32_t i = 0; i < m_Output->m_LeafCapacity && m_Output->m_Leaves[i].m_ClipIndex != BlendTreeLeafEntry::kEndOfLeaves; ++i)
            if (m_Output->m_Leaves[i].m_ClipIndex == clip)
                return m_Output->m_Leaves[i].m_Weight;
        return 0.0f;
    }

private:
    RecordingBlobAllocator m_Allocator;
    std::vector<BlendTreeNodeConstant*> m_Nodes;
    BlendTreeConstant* m_Tree = nullptr;
    BlendTreeOutput* m_Output = nullptr;
    BlendTreeWorkspace* m_Workspace = nullptr;
};

// One random tree as the script describes it, with its inputs and the results expected. Node and
// leaf lines stay as words: building a node needs the allocator of the tree it will belong to,
// which does not exist yet while parsing.
struct ReferenceCase
{
    int seed = 0;
    std::vector<Parameter> parameters;
    std::vector<float> clipLengths;
    std::vector<std::vector<std::string>> nodes;
    // Pairs of a node index and, for each child of that node, the list of its neighbours.
    std::vector<std::pair<uint32_t, std::vector<std::vector<uint32_t>>>> neighbours;
    std::vector<std::vector<std::string>> leaves;
    double duration = 0.0;
};

// Hands all seeds to a single run of the script and sorts its answer by the first word of each
// line. A "case" line opens a new record and the lines after it fill that record. Anything before
// the first case is skipped, as are lines with a word not listed here.
std::vector<ReferenceCase> ReferenceCases(int firstSeed, int count)
{
    std::string seeds;
    for (int seed = firstSeed; seed < firstSeed + count; ++seed)
        seeds += std::to_string(seed) + "\n";
    std::istringstream output(test::RunReference(MORIX_BLEND_TREE_REFERENCE_SCRIPT, "cases", seeds));
    std::vector<ReferenceCase> cases;
    std::string line;
    while (std::getline(output, line))
    {
        std::istringstream words(line);
        std::vector<std::string> w;
        // Splitting at white space fixes the field numbers used below: w[0] is the kind of line
        // and its data start at w[1].
        for (std::string word; words >> word;)
            w.push_back(word);
        if (w.empty())
            continue;
        if (w[0] == "case")
        {
            cases.emplace_back();
            cases.back().seed = std::stoi(w[1]);
        }
        else if (cases.empty())
            continue;
        else if (w[0] == "param")
            cases.back().parameters.push_back(
                Parameter{static_cast<uint32_t>(std::stoul(w[1])), static_cast<uint32_t>(std::stoul(w[2])), FromBits(w[3])});
        else if (w[0] == "clip")
            cases.back().clipLengths.push_back(FromBits(w[2]));
        else if (w[0] == "node")
            cases.back().nodes.push_back(w);
        else if (w[0] == "neighbours")
        {
            std::vector<std::vector<uint32_t>> lists;
            // Children are separated by ';' and the neighbours of one child by ',': "1,2;0;0"
            // means that child 0 has neighbours 1 and 2, while children 1 and 2 each have 0.
            for (const std::string& list : Split(w[2], ';'))
            {
                // Added before its numbers are read, so that a child written as "-" still gets an
                // empty list and the later children keep their position.
                lists.emplace_back();
                for (const std::string& child : Split(list, ','))
                    lists.back().push_back(static_cast<uint32_t>(std::stoul(child)));
            }
            cases.back().neighbours.emplace_back(static_cast<uint32_t>(std::stoul(w[1])), lists);
        }
        else if (w[0] == "leaf")
            cases.back().leaves.push_back(w);
        else if (w[0] == "duration")
            cases.back().duration = std::stod(w[1]);
    }
    // Without this count a script that printed too little would let the comparison pass by having
    // nothing to compare.
    EXPECT_EQ(cases.size(), static_cast<size_t>(count));
    return cases;
}

// A node line of the reference: index, type, x id, y id, clip, duration, cycle offset, mirror,
// normalised, children, thresholds, positions, direct ids.
BlendTreeNodeConstant* BuildReferenceNode(const std::vector<std::string>& w, BlobAllocator& allocator)
{
    // w[0] is the word "node" and w[1] the index, so the type is at w[2]. The index is not needed
    // here, since nodes are built in the order of their lines.
    const uint32_t type = static_cast<uint32_t>(std::stoul(w[2]));
    const uint32_t x = static_cast<uint32_t>(std::stoul(w[3]));
    const uint32_t y = static_cast<uint32_t>(std::stoul(w[4]));
    const uint32_t clip = static_cast<uint32_t>(std::stoul(w[5]));
    // The clip decides whether this is a leaf, before the type is looked at. A leaf uses w[6] to
    // w[8] and none of the child fields.
    if (clip != BlendTreeNodeConstant::kNoClip)
        return CreateBlendTreeLeafNode(clip, w[8] == "1", FromBits(w[6]), FromBits(w[7]), allocator);
    std::vector<uint32_t> children;
    for (const std::string& child : Split(w[10], ','))
        children.push_back(static_cast<uint32_t>(std::stoul(child)));
    const uint32_t count = static_cast<uint32_t>(children.size());
    switch (type)
    {
        case kBlendTreeSimple1D:
        {
            std::vector<float> thresholds;
            for (const std::string& t : Split(w[11], ','))
                thresholds.push_back(FromBits(t));
            // The thresholds must match the children in number and order, as count is taken from
            // the children and passed for both.
            return CreateBlendTreeNode1D(x, count, children.data(), thresholds.data(), allocator);
        }
        case kBlendTreeDirect:
        {
            std::vector<uint32_t> ids;
            for (const std::string& id : Split(w[13], ','))
                ids.push_back(static_cast<uint32_t>(std::stoul(id)));
            return CreateBlendTreeNodeDirect(count, children.data(), ids.data(), w[9] == "1", allocator);
        }
        // The remaining types are the 2D kinds. Positions are separated by ',' and each is written
        // as x/y, both halves as float bits.
        default:
        {
            std::vector<Vector2f> positions;
            for (const std::string& p : Split(w[12], ','))
            {
                const std::vector<std::string> xy = Split(p, '/');
                positions.emplace_back(FromBits(xy[0]), FromBits(xy[1]));
            }
            return CreateBlendTreeNode2D(x, y, static_cast<BlendTreeType>(type), count, children.data(), positions.data(), allocator);
        }
    }
}

TEST(BlendTreeEvaluation, RandomTreesOfEveryKindMatchTheNumPyModel)
{
    for (const ReferenceCase& reference : ReferenceCases(0, 240))
    {
        // Adds the seed to the failure messages of this round, so that a single failing tree can
        // be asked for again.
        SCOPED_TRACE("seed " + std::to_string(reference.seed));
        BlendInputs inputs(reference.parameters, reference.clipLengths);
        BuiltTree tree;
        std::vector<BlendTreeNodeConstant*> nodes;
        for (const std::vector<std::string>& line : reference.nodes)
        {
            nodes.push_back(BuildReferenceNode(line, tree.Allocator()));
            // Stops before the null node could be handed on and dereferenced.
            ASSERT_NE(nodes.back(), nullptr);
        }
        tree.Finish(nodes);
        // The neighbour lists the node builder derived, list by list.
        for (const auto& [index, lists] : reference.neighbours)
        {
            // Finish takes the vector by value, so the pointers kept here still lead to the nodes
            // now in the tree.
            const Blend2dDataConstant& data = *nodes[index]->m_Blend2dData;
            ASSERT_EQ(data.m_ChildNeighborListArray.size(), lists.size());
            for (size_t i = 0; i < lists.size(); ++i)
            {
                const BlobArray<uint32_t>& list = data.m_ChildNeighborListArray[i].m_NeighborArray;
                EXPECT_EQ(std::vector<uint32_t>(list.begin(), list.end()), lists[i]) << "node " << index << " child " << i;
            }
        }
        const BlendTreeOutput& output = tree.Evaluate(inputs);
        // Leaves by leaf number: a leaf whose weight is within rounding of 0 may be listed on one
        // side only, and counts as weight 0 on the other.
        std::map<int32_t, const BlendTreeLeafEntry*> listed;
        for (uint32_t i = 0; i < output.m_LeafCapacity && output.m_Leaves[i].m_ClipIndex != BlendTreeLeafEntry::kEndOfLeaves; ++i)
        {
            // The last key of the map is the highest leaf number so far. Comparing strictly
            // against it catches a wrong order and also a leaf listed twice.
            EXPECT_TRUE(listed.empty() || listed.rbegin()->first < output.m_Leaves[i].m_LeafNumber) << "leaves in array order";
            listed[output.m_Leaves[i].m_LeafNumber] = &output.m_Leaves[i];
        }
        std::set<int32_t> seen;
        for (const std::vector<std::string>& expected : reference.leaves)
        {
            const int32_t number = std::stoi(expected[6]);
            seen.insert(number);
            const auto found = listed.find(number);
            // A leaf may be missing only if the model gives it practically no weight. There is
            // then no entry whose other fields could be compared.
            if (found == listed.end())
            {
                EXPECT_NEAR(std::stod(expected[1]), 0.0, 1e-6) << "leaf " << number << " missing";
                continue;
            }
            const BlendTreeLeafEntry& leaf = *found->second;
            EXPECT_NEAR(leaf.m_Weight, std::stod(expected[1]), 1e-6) << "leaf " << number;
            EXPECT_EQ(leaf.m_ClipIndex, std::stoul(expected[2])) << "leaf " << number;
            EXPECT_NEAR(leaf.m_TimeScale, std::stod(expected[3]), 1e-6) << "leaf " << number;
            EXPECT_EQ(leaf.m_Mirror, expected[4] == "1") << "leaf " << number;
            // Compared exactly, unlike the weight and time scale: the offset comes from the node
            // as the same float bits and is not computed.
            EXPECT_EQ(leaf.m_CycleOffset, FromBits(expected[5])) << "leaf " << number;
        }
        // The other direction: an entry the model does not list must have a weight of nearly 0.
        for (const auto& [number, leaf] : listed)
            if (seen.count(number) == 0)
            {
                EXPECT_NEAR(leaf->m_Weight, 0.0, 1e-6) << "leaf " << number << " not in the model";
            }
        // The tolerance is relative for durations above 1 and fixed below: a duration of 200 may
        // be off by 0.002, one of 0.1 by 0.00001.
        EXPECT_NEAR(output.m_Duration, reference.duration, 1e-5 * std::max(1.0, std::fabs(reference.duration)));
    }
}

// Calls the weight function on a lone node, so the child numbers and the parameter id have no
// meaning. The weights start at -1, a value no expected row contains, which exposes a child that
// is never written.
std::vector<float> Weights1D(std::vector<float> thresholds, float x)
{
    RecordingBlobAllocator allocator;
    std::vector<uint32_t> children(thresholds.size(), 1);
    BlendTreeNodeConstant* node =
        CreateBlendTreeNode1D(1, static_cast<uint32_t>(children.size()), children.data(), thresholds.data(), allocator);
    std::vector<float> weights(thresholds.size(), -1.0f);
    BlendWeights1D(*node->m_Blend1dData, weights.data(), x);
    DestroyBlendTreeNodeConstant(node, allocator);
    return weights;
}

TEST(BlendTreeEvaluation, OneDimensionalWeightsClampTheParameterAndAreNotNormalised)
{
    struct Row
    {
        std::vector<float> thresholds;
        float x;
        std::vector<float> weights;
    };
    const float nan = std::nanf("");
    // At 1.5 the parameter lies halfway between thresholds 1 and 2, so each gets (2 - 1.5) / (2 -
    // 1) = 0.5. -3 and 5 are moved to the nearest end, which then takes 1. With two thresholds at
    // 1 the weights add up to 2, as nothing divides them by their sum. A single child gets 1
    // wherever the parameter is.
    const Row rows[] = {
        {{0, 1, 2}, 1.5f, {0, 0.5f, 0.5f}},
        {{0, 1, 2}, -3.0f, {1, 0, 0}},
        {{0, 1, 2}, 5.0f, {0, 0, 1}},
        // A NaN parameter lands on the first threshold.
        {{0, 1, 2}, nan, {1, 0, 0}},
        // Equal thresholds both get 1 at their value.
        {{0, 1, 1, 2}, 1.0f, {0, 1, 1, 0}},
        {{2}, -7.0f, {1}},
    };
    for (const Row& row : rows)
    {
        const std::vector<float> weights = Weights1D(row.thresholds, row.x);
        ASSERT_EQ(weights.size(), row.weights.size());
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_FLOAT_EQ(weights[i], row.weights[i]) << "x " << row.x << " child " << i;
    }
}

// The 2D counterpart of Weights1D, again with -1 as the starting value. The results are copied
// into a vector, so the node can be destroyed before returning.
std::vector<float> SimpleDirectional(const std::vector<Vector2f>& positions, float x, float y)
{
    RecordingBlobAllocator allocator;
    std::vector<uint32_t> children(positions.size(), 1);
    BlendTreeNodeConstant* node = CreateBlendTreeNode2D(1, 2, kBlendTreeSimpleDirectional2D, static_cast<uint32_t>(positions.size()),
                                                        children.data(), positions.data(), allocator);
    std::vector<float> weights(positions.size(), -1.0f);
    BlendWeightsSimpleDirectional2D(*node->m_Blend2dData, weights.data(), x, y);
    DestroyBlendTreeNodeConstant(node, allocator);
    return weights;
}

TEST(BlendTreeEvaluation, SimpleDirectionalWeightsSplitBetweenTheNeighboursAroundTheInputAndTheCentre)
{
    struct Row
    {
        const char* name;
        std::vector<Vector2f> positions;
        Vector2f input;
        std::vector<float> weights;
    };
    // Child 0 lies at the origin and acts as the centre; the other four surround it.
    const std::vector<Vector2f> cross = {{0, 0}, {1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    // (0.25, 0) is a quarter of the way to (1, 0): that child gets 0.25 and the centre the
    // remaining 0.75. Without a centre the remainder is shared by all children: at (0.5, 0) a
    // third of 0.5 goes to each, and the first gets 0.5 + 1/6 = 2/3. For (2, 2) the two shares are
    // 2 and 2, scaled back to 0.5 each. Two children at the origin make all weights 0.
    const Row rows[] = {
        {"between two", cross, {0.5f, 0.5f}, {0, 0.5f, 0.5f, 0, 0}},
        {"towards one", cross, {0.25f, 0}, {0.75f, 0.25f, 0, 0, 0}},
        {"the centre at the centre", cross, {0, 0}, {1, 0, 0, 0, 0}},
        {"no centre: c spread over all", {{1, 0}, {0, 1}, {0, -1}}, {0.5f, 0}, {2.0f / 3.0f, 1.0f / 6.0f, 1.0f / 6.0f}},
        {"no centre at the centre", {{1, 0}, {0, 1}, {0, -1}}, {0, 0}, {1.0f / 3.0f, 1.0f / 3.0f, 1.0f / 3.0f}},
        {"two centres", {{0, 0}, {1, 0}, {0, 0}, {0, 1}}, {0.5f, 0.5f}, {0, 0, 0, 0}},
        {"beyond the pair", cross, {2, 2}, {0, 0.5f, 0.5f, 0, 0}},
        // Opposite children span nothing: the input counts as having no pair around it.
        {"opposite pair", {{1, 0}, {-1, 0}}, {0, 1}, {0.5f, 0.5f}},
        {"one child", {{3, 3}}, {-1, 0}, {1}},
    };
    // The tolerance covers the rounding in sums such as 1/2 + 1/6.
    for (const Row& row : rows)
    {
        const std::vector<float> weights = SimpleDirectional(row.positions, row.input.x, row.input.y);
        ASSERT_EQ(weights.size(), row.weights.size()) << row.name;
        for (size_t i = 0; i < weights.size(); ++i)
            EXPECT_NEAR(weights[i], row.weights[i], 1e-6) << row.name << " child " << i;
    }
}

TEST(BlendTreeEvaluation, AFreeformCartesianInputOnAChildGivesThatChildTheWholeWeight)
{
    RecordingBlobAllocator allocator;
    const std::vector<Vector2f> positions = {{-1, 0}, {1, 0}, {0, 1.5f}};
    const uint32_t children[] = {1, 2, 3};
    BlendTreeNodeConstant* node = CreateBlendTreeNode2D(1, 2, kBlendTreeFreeformCartesian2D, 3, children, positions.data(), allocator);
    ASSERT_NE(node, nullptr);
    // Working space for the weight function, with one element per child.
    Vector2f pairs[3];
    for (size_t k = 0; k < positions.size(); ++k)
    {
        // Refilled with -1 for each input, so that a weight left over from the previous child
        // cannot pass for a fresh one.
        float weights[3] = {-1, -1, -1};
        BlendWeightsFreeformCartesian2D(*node->m_Blend2dData, weights, nullptr, pairs, false, positions[k].x, positions[k].y);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(weights[i], i == k ? 1.0f : 0.0f) << "on child " << k << ", child " << i;
    }
    DestroyBlendTreeNodeConstant(node, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

// A direct root over two leaves of clips 0 and 1 (lengths 2 and 4), read from parameters 10 and 11.
struct DirectTree
{
    BuiltTree tree;
    explicit DirectTree(bool normalised, float leafDuration = 1.0f)
    {
        // These are node numbers in the list given to Finish, whereas the leaves name clips 0 and
        // 1 of the table. Parameter 10 therefore drives node 1 and clip 0.
        const uint32_t children[] = {1, 2};
        const uint32_t ids[] = {10, 11};
        tree.Finish({CreateBlendTreeNodeDirect(2, children, ids, normalised, tree.Allocator()),
                     CreateBlendTreeLeafNode(0, false, leafDuration, 0.0f, tree.Allocator()),
                     CreateBlendTreeLeafNode(1, true, leafDuration, 0.25f, tree.Allocator())});
    }
};

TEST(BlendTreeEvaluation, DirectWeightsAreNormalisedOnlyWhenAskedAndTheirTotalExceedsOne)
{
    struct Row
    {
        bool normalised;
        float first;
        float second;
        float firstWeight;
        float secondWeight;
    };
    // 0.8 + 0.6 = 1.4 is above 1, so both weights are divided by 1.4. With 0.5 and 0.25 the total
    // is 0.75 and the weights stay as they are, even though normalising was asked for. The
    // expected 0 for the negative value is also what WeightOfClip returns for a leaf that is not
    // listed.
    const Row rows[] = {
        {true, 0.8f, 0.6f, 0.8f / 1.4f, 0.6f / 1.4f},
        // A negative value lowers the total (0.3): nothing is normalised.
        {true, 0.8f, -0.5f, 0.8f, 0.0f},
        {false, 0.8f, 0.6f, 0.8f, 0.6f},
        {true, 0.5f, 0.25f, 0.5f, 0.25f},
    };
    for (const Row& row : rows)
    {
        DirectTree direct(row.normalised);
        BlendInputs inputs({{10, kFloatType, row.first}, {11, kFloatType, row.second}}, {2.0f, 4.0f});
        direct.tree.Evaluate(inputs);
        EXPECT_NEAR(direct.tree.WeightOfClip(0), row.firstWeight, 1e-6) << row.first << " " << row.second;
        EXPECT_NEAR(direct.tree.WeightOfClip(1), row.secondWeight, 1e-6) << row.first << " " << row.second;
    }
}

TEST(BlendTreeEvaluation, TheDurationIsTheWeightedLengthStretchedWhenTheLeavesCarryLessThanFullWeight)
{
    struct Row
    {
        const char* name;
        float first;
        float second;
        float leafDuration;
        float duration;
        float timeScale;
    };
    // With full weight the duration is 0.5 * 2 + 0.5 * 4 = 3. With leaf duration 2 the clip of
    // length 2 lasts 4, and time runs at 1 / 2. Without an active leaf there is no weight to
    // divide by, and the duration is 1.
    const Row rows[] = {
        // Weight 0.5 on a clip of length 2: weighted sum 1, doubled to 2.
        {"half weight", 0.5f, 0.0f, 1.0f, 2.0f, 1.0f},
        {"full weight", 0.5f, 0.5f, 1.0f, 3.0f, 1.0f},
        {"no active leaf", 0.0f, -1.0f, 1.0f, 1.0f, 1.0f},
        // A leaf duration stretches the length and scales time by its inverse.
        {"leaf duration 2", 1.0f, 0.0f, 2.0f, 4.0f, 0.5f},
        // Duration 0: time scale 1, no contribution.
        {"leaf duration 0", 1.0f, 0.0f, 0.0f, 0.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        DirectTree direct(false, row.leafDuration);
        BlendInputs inputs({{10, kFloatType, row.first}, {11, kFloatType, row.second}}, {2.0f, 4.0f});
        const BlendTreeOutput& output = direct.tree.Evaluate(inputs);
        EXPECT_FLOAT_EQ(output.m_Duration, row.duration) << row.name;
        // When the first parameter is 0 its leaf is not listed, so entry 0 would say nothing about
        // it.
        if (row.first > 0.0f)
        {
            EXPECT_EQ(output.m_Leaves[0].m_TimeScale, row.timeScale) << row.name;
            EXPECT_EQ(output.m_Leaves[0].m_LeafNumber, 0) << row.name;
        }
    }
}

TEST(BlendTreeEvaluation, LeafNumbersCountEveryLeafAndEntriesAfterTheLastKeepTheEndMark)
{
    BuiltTree tree;
    const uint32_t children[] = {1, 2, 3};
    const float thresholds[] = {0, 1, 2};
    tree.Finish({CreateBlendTreeNode1D(10, 3, children, thresholds, tree.Allocator()),
                 CreateBlendTreeLeafNode(5, false, 1, 0, tree.Allocator()), CreateBlendTreeLeafNode(6, true, 1, 0, tree.Allocator()),
                 CreateBlendTreeLeafNode(7, false, 1, 0.5f, tree.Allocator())});
    // 1.75 gives the three leaves 0, 0.25 and 0.75. The table has eight clips because the leaves
    // refer to clips 5 to 7.
    BlendInputs inputs({{10, kFloatType, 1.75f}}, {1, 1, 1, 1, 1, 1, 1, 1});
    const BlendTreeOutput& output = tree.Evaluate(inputs);
    // Clip 5 has no weight and is not listed, yet it used up leaf number 0. The first entry is
    // therefore clip 6 with number 1.
    EXPECT_EQ(output.m_Leaves[0].m_ClipIndex, 6u);
    EXPECT_EQ(output.m_Leaves[0].m_LeafNumber, 1);
    EXPECT_TRUE(output.m_Leaves[0].m_Mirror);
    EXPECT_FLOAT_EQ(output.m_Leaves[0].m_Weight, 0.25f);
    EXPECT_EQ(output.m_Leaves[1].m_ClipIndex, 7u);
    EXPECT_EQ(output.m_Leaves[1].m_LeafNumber, 2);
    EXPECT_EQ(output.m_Leaves[1].m_CycleOffset, 0.5f);
    EXPECT_EQ(output.m_Leaves[2].m_ClipIndex, BlendTreeLeafEntry::kEndOfLeaves);
    // The last entry there is: the output was sized for the four nodes of the tree.
    EXPECT_EQ(output.m_Leaves[3].m_ClipIndex, BlendTreeLeafEntry::kEndOfLeaves);
}

// Nodes whose weights cannot be computed give their children nothing, also when the scratch
// still holds an earlier node's weights.
TEST(BlendTreeEvaluation, ChildrenOfANodeWhoseWeightsCannotBeComputedGetNoWeight)
{
    struct Row
    {
        const char* name;
        std::vector<Parameter> parameters;
        uint32_t blendType;
    };
    const Row rows[] = {
        {"parameter missing", {{99, kFloatType, 0.5f}}, kBlendTreeSimple1D},
        // An int parameter is not read as the bits of a float.
        {"parameter not a float", {{10, kIntType, 0.0f}}, kBlendTreeSimple1D},
        {"unknown kind", {{10, kFloatType, 0.5f}}, 9},
    };
    for (const Row& row : rows)
    {
        BuiltTree tree;
        // Node 0 weights its leaf and node 2 by parameter 11; node 2 reads the row's parameters.
        const uint32_t rootChildren[] = {1, 2};
        // Parameter 11 is 0.75, so the root gives its leaf 0.25 and the inner node 0.75. These are
        // the earlier weights that the inner children must not pick up.
        const float rootThresholds[] = {0, 1};
        const uint32_t innerChildren[] = {3, 4};
        const float innerThresholds[] = {0, 1};
        BlendTreeNodeConstant* inner = CreateBlendTreeNode1D(10, 2, innerChildren, innerThresholds, tree.Allocator());
        // Changed after creation, so the node keeps valid 1D data while naming a kind that the
        // evaluation does not know.
        inner->m_BlendType = row.blendType;
        tree.Finish({CreateBlendTreeNode1D(11, 2, rootChildren, rootThresholds, tree.Allocator()),
                     CreateBlendTreeLeafNode(0, false, 1, 0, tree.Allocator()), inner,
                     CreateBlendTreeLeafNode(1, false, 1, 0, tree.Allocator()), CreateBlendTreeLeafNode(2, false, 1, 0, tree.Allocator())});
        std::vector<Parameter> parameters = row.parameters;
        // Added for every row, so that the root can always be computed and the inner node is the
        // only one that fails.
        parameters.push_back({11, kFloatType, 0.75f});
        BlendInputs inputs(parameters, {1, 1, 1});
        const BlendTreeOutput& output = tree.Evaluate(inputs);
        EXPECT_FLOAT_EQ(tree.WeightOfClip(0), 0.25f) << row.name;
        EXPECT_EQ(tree.WeightOfClip(1), 0.0f) << row.name;
        EXPECT_EQ(tree.WeightOfClip(2), 0.0f) << row.name;
        // Clip 0 takes entry 0. An end mark right after it shows that the inner leaves were not
        // listed at all, not even with weight 0.
        EXPECT_EQ(output.m_Leaves[1].m_ClipIndex, BlendTreeLeafEntry::kEndOfLeaves) << row.name;
        // The active leaves carry 0.25: the duration is stretched by 4.
        EXPECT_FLOAT_EQ(output.m_Duration, 1.0f) << row.name;
    }
}

TEST(BlendTreeEvaluation, AnEmptyTreeLastsOneAndATreeLargerThanItsScratchPlaysNothing)
{
    RecordingBlobAllocator allocator;
    BlendTreeConstant* empty = CreateBlendTreeConstant(nullptr, 0, allocator);
    // Room for two leaves, while the workspace below has room for one node. Both are used again
    // for the next two trees, so each evaluation must also clear what the previous one left.
    BlendTreeOutput* output = CreateBlendTreeOutput(2, allocator);
    BlendTreeWorkspace* workspace = CreateBlendTreeWorkspace(1, allocator);
    BlendInputs inputs({{10, kFloatType, 0.5f}}, {1});
    EvaluateBlendTree(*empty, inputs.Input(), *output, *workspace, &inputs.Clips());
    EXPECT_EQ(output->m_Duration, 1.0f);
    EXPECT_EQ(output->m_Leaves[0].m_ClipIndex, BlendTreeLeafEntry::kEndOfLeaves);
    // A tree of one node, which just fits the workspace. Its leaf gets the full weight, and the
    // duration is the clip's length of 1.
    BlendTreeConstant* single = CreateSingleClipBlendTree(0, allocator);
    EvaluateBlendTree(*single, inputs.Input(), *output, *workspace, &inputs.Clips());
    EXPECT_EQ(output->m_Leaves[0].m_ClipIndex, 0u);
    EXPECT_EQ(output->m_Leaves[0].m_Weight, 1.0f);
    EXPECT_EQ(output->m_Duration, 1.0f);
    const uint32_t children[] = {1, 2};
    const float thresholds[] = {0, 1};
    BlendTreeNodeConstant* nodes[] = {CreateBlendTreeNode1D(10, 2, children, thresholds, allocator),
                                      CreateBlendTreeLeafNode(0, false, 1, 0, allocator),
                                      CreateBlendTreeLeafNode(0, false, 1, 0, allocator)};
    BlendTreeConstant* large = CreateBlendTreeConstant(nodes, 3, allocator);
    // Three nodes do not fit the workspace made for one. The output still held the leaf of the
    // single tree, so the end mark in entry 0 shows that it was reset.
    EvaluateBlendTree(*large, inputs.Input(), *output, *workspace, &inputs.Clips());
    EXPECT_EQ(output->m_Leaves[0].m_ClipIndex, BlendTreeLeafEntry::kEndOfLeaves);
    EXPECT_EQ(output->m_Duration, 1.0f);
    // With room for the nodes but one leaf entry, appending stops at the capacity.
    BlendTreeWorkspace* roomy = CreateBlendTreeWorkspace(3, allocator);
    BlendTreeOutput* narrow = CreateBlendTreeOutput(1, allocator);
    EvaluateBlendTree(*large, inputs.Input(), *narrow, *roomy, &inputs.Clips());
    // At 0.5 both leaves have weight 0.5. The first takes the only entry and the second is
    // dropped, without an end mark as there is no room for one.
    EXPECT_EQ(narrow->m_Leaves[0].m_LeafNumber, 0);
    EXPECT_EQ(narrow->m_Leaves[0].m_Weight, 0.5f);
    // Destroying a tree takes its nodes along, so the three in the nodes array are not destroyed
    // again.
    for (BlendTreeConstant* tree : {empty, single, large})
        DestroyBlendTreeConstant(tree, allocator);
    for (BlendTreeOutput* o : {output, narrow})
        DestroyBlendTreeOutput(o, allocator);
    for (BlendTreeWorkspace* w : {workspace, roomy})
        DestroyBlendTreeWorkspace(w, allocator);
    EXPECT_EQ(allocator.Live(), 0);
}

TEST(ParameterDamping, AValueApproachesItsTargetByTheShareOfTheStepAndNeverPassesIt)
{
    struct Row
    {
        const char* name;
        float dampTime;
        float deltaTime;
        std::vector<float> values;
    };
    const float nan = std::nanf("");
    // The values are those expected after the first and second update from 0 towards 1. With damp
    // time and step both 0.5, each update covers half of the remaining distance: 0 to 0.5, then
    // 0.75. A damp time that is zero, negative or NaN reaches the target at once, and a step of 0
    // changes nothing.
    const Row rows[] = {
        {"two steps", 0.5f, 0.5f, {0.5f, 0.75f}},     {"a negative step counts as its size", 0.5f, -0.5f, {0.5f, 0.75f}},
        {"no damp time", 0.0f, 0.1f, {1.0f, 1.0f}},   {"a negative damp time", -2.0f, 0.1f, {1.0f, 1.0f}},
        {"a NaN damp time", nan, 0.1f, {1.0f, 1.0f}}, {"no time", 1.0f, 0.0f, {0.0f, 0.0f}},
    };
    for (const Row& row : rows)
    {
        // The scalar and the vector are created once per row and keep their value between updates,
        // so the second expected number builds on the first.
        DampedFloat damped{row.dampTime, 0.0f};
        DampedVector vector{row.dampTime, float4(0, 0, 0, 0)};
        for (float expected : row.values)
        {
            damped.Update(1.0f, row.deltaTime);
            // The targets 1, -1 and 2 are multiples of the scalar's target, so the components must
            // be the same multiples of its value.
            vector.Update(float4(1, -1, 2, 0), row.deltaTime);
            EXPECT_FLOAT_EQ(damped.m_Value, expected) << row.name;
            EXPECT_FLOAT_EQ(vector.m_Value.x, expected) << row.name;
            EXPECT_FLOAT_EQ(vector.m_Value.y, -expected) << row.name;
            EXPECT_FLOAT_EQ(vector.m_Value.z, 2 * expected) << row.name;
        }
    }
    // A NaN step leaves a NaN: nothing hides it.
    DampedFloat damped{0.5f, 0.0f};
    damped.Update(1.0f, nan);
    EXPECT_TRUE(std::isnan(damped.m_Value));
}

TEST(ParameterDamping, TheOneChildWeightIsTheOneDimensionalBlendsWeightForParametersInRange)
{
    // The fixed seed repeats the same sequence on every run.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> spread(-3.0f, 3.0f);
    for (int round = 0; round < 200; ++round)
    {
        // Between 2 and 6 thresholds, depending on the round.
        std::vector<float> thresholds(2 + round % 5);
        for (float& t : thresholds)
            t = spread(random);
        std::sort(thresholds.begin(), thresholds.end());
        // Two equal thresholds at the start, in every seventh round. Lowering the second to the
        // first keeps the list sorted.
        if (round % 7 == 0)
            thresholds[1] = thresholds[0];
        std::uniform_real_distribution<float> inside(thresholds.front(), thresholds.back());
        // Every eleventh round puts x exactly on a threshold, which random values would hardly
        // ever hit. The others stay within the range, where no clamping can make the two functions
        // differ.
        const float x = round % 11 == 0 ? thresholds[round % thresholds.size()] : inside(random);
        const std::vector<float> all = Weights1D(thresholds, x);
        // The comparison is exact, so both functions must round alike and not merely agree
        // closely.
        for (uint32_t i = 0; i < thresholds.size(); ++i)
            EXPECT_EQ(BlendWeight1DChild(thresholds.data(), static_cast<uint32_t>(thresholds.size()), i, x), all[i])
                << "round " << round << " child " << i;
    }
    // Outside the range nothing is clamped: below the first threshold child 0 gets 1.
    const float thresholds[] = {0, 1, 2};
    // The one-child function answers for a single child and gets the index as its third argument.
    // Past the last threshold child 2 gets 1, and at 1.5 children 1 and 2 get 0.5 each, as in the
    // table for the whole node.
    EXPECT_EQ(BlendWeight1DChild(thresholds, 3, 0, -3.0f), 1.0f);
    EXPECT_EQ(BlendWeight1DChild(thresholds, 3, 1, -3.0f), 0.0f);
    EXPECT_EQ(BlendWeight1DChild(thresholds, 3, 2, 5.0f), 1.0f);
    EXPECT_EQ(BlendWeight1DChild(thresholds, 3, 1, 1.5f), 0.5f);
    EXPECT_EQ(BlendWeight1DChild(thresholds, 3, 2, 1.5f), 0.5f);
}

} // namespace MORIX_TEST_LOCAL
} // namespace morix
