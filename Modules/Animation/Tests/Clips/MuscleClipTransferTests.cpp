/*
 * Exercises how an AnimationClip's muscle clip and binding constant are read, checked, written and
 * remapped. Most cases start from one hand-written byte stream, patch it or the type tree
 * describing it, and read it into a clip by the plain binary path, the tree-driven tolerant path
 * or both. DumpMuscleClip turns the result into text lines, which are compared with
 * HandWrittenDump or with another dump. The number of bytes consumed is checked beside the
 * content, because a read that drifts would spoil the fields stored after the muscle clip. The
 * last fixture sends the same clip through an asset file and the loader.
 */
#include "Modules/Animation/Clips/MuscleClipTransfer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Evaluation/Clip.h"
#include "Modules/Animation/Evaluation/ClipMuscleConstant.h"
#include "Modules/Animation/Tests/Fixtures/ClipCurveStreams.h"
#include "Modules/Animation/Values/ValueArray.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Each call builds a new array in temporary memory, so a test can patch, shrink or grow it while
// the constant tables stay as they are for the next case.
dynamic_array<uint8_t> Bytes(const uint8_t* data, size_t size) { return dynamic_array<uint8_t>(data, data + size, kMemTempAlloc); }

dynamic_array<uint8_t> HandWrittenClip() { return Bytes(test::kClipObjectStream, sizeof(test::kClipObjectStream)); }

// The bytes consumed by a binary read; ~0 when it went past them.
uint64_t ReadBinary(AnimationClip& clip, const dynamic_array<uint8_t>& bytes)
{
    MemoryStreamCacheReader cache(bytes);
    BinaryReadTransfer transfer(kTransferOptionNone);
    // The reader is bounded to exactly the array's bytes, which is what makes an overlong count
    // show up as out of bounds.
    transfer.GetCacheReader().InitRead(cache, 0, bytes.size());
    clip.VirtualTransfer(transfer);
    // The out-of-bounds state is asked for before EndReading ends the read, and it takes
    // precedence over the position. The ~0 it gives equals no array's size, so a comparison with
    // bytes.size() fails as well.
    const bool outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    const uint64_t consumed = transfer.GetCacheReader().EndReading();
    return outOfBounds ? ~uint64_t(0) : consumed;
}

// Reads through a stored type tree instead of the clip's present layout. The tree alone says what
// the bytes mean, so a test can turn present-day bytes into an older format by editing versions or
// names in the tree.
uint64_t ReadTolerant(AnimationClip& clip, const TypeTree& tree, const dynamic_array<uint8_t>& bytes,
                      TransferOptionFlags flags = kTransferOptionNone)
{
    return test::ReadObjectWithStoredTree(tree, bytes, clip, flags);
}

// Patches four bytes in the host's byte order. memcpy is used because a stream offset need not be
// aligned for the value. Nothing checks the range: offset + 4 must lie within the array.
void SetUint32(dynamic_array<uint8_t>& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }
void SetFloat(dynamic_array<uint8_t>& bytes, size_t offset, float value) { std::memcpy(bytes.data() + offset, &value, 4); }

// Translation, rotation and scale, split by slashes; an identity gives "0,0,0/0,0,0,1/1,1,1".
// Default stream formatting keeps six significant digits, so expected strings have to be built
// with the same formatting.
std::string Xf(const xform& x)
{
    std::ostringstream out;
    out << x.t.x << "," << x.t.y << "," << x.t.z << "/" << x.q.x << "," << x.q.y << "," << x.q.z << "," << x.q.w << "/" << x.s.x << ","
        << x.s.y << "," << x.s.z;
    return out.str();
}

// Everything the muscle clip and its bindings hold, one line per field, to compare reads.
std::vector<std::string> DumpMuscleClip(const AnimationClip& clip)
{
    // The order of the lines is relied on by tests that index them: root, four goals, two hands,
    // dof, x, curves, times, flags, then one line for each binding and the mapping last. Without
    // bindings that makes 13 lines, with the flags at index 11.
    std::vector<std::string> lines;
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    // A clip without a muscle clip gives a single line, so comparing it with a full dump fails
    // readably instead of dereferencing null.
    if (muscle == nullptr)
        return {"none"};
    const auto line = [&lines](const std::ostringstream& out) { lines.push_back(out.str()); };
    std::ostringstream out;
    const HumanPose& pose = muscle->m_DeltaPose;
    out << "root " << Xf(pose.m_RootX) << " look " << pose.m_LookAtPosition.x << "," << pose.m_LookAtPosition.z << " "
        << pose.m_LookAtWeight.x << "," << pose.m_LookAtWeight.w;
    line(out);
    for (const HumanGoal& goal : pose.m_GoalArray)
    {
        std::ostringstream g;
        g << "goal " << Xf(goal.m_X) << " " << goal.m_WeightT << " " << goal.m_WeightR << " " << goal.m_HintT.x << "," << goal.m_HintT.y
          << "," << goal.m_HintT.z << " " << goal.m_HintWeightT;
        line(g);
    }
    for (const HandPose* hand : {&pose.m_LeftHandPose, &pose.m_RightHandPose})
    {
        std::ostringstream h;
        h << "hand " << Xf(hand->m_GrabX);
        for (float value : hand->m_DoFArray)
            h << " " << value;
        h << " " << hand->m_Override << " " << hand->m_CloseOpen << " " << hand->m_InOut << " " << hand->m_Grab;
        line(h);
    }
    std::ostringstream dof;
    dof << "dof";
    for (float value : pose.m_DoFArray)
        dof << " " << value;
    for (const float3& value : pose.m_TDoFArray)
        dof << " " << value.x << "," << value.y << "," << value.z;
    line(dof);
    std::ostringstream x;
    x << "x " << Xf(muscle->m_StartX) << " " << Xf(muscle->m_StopX) << " " << Xf(muscle->m_LeftFootStartX) << " "
      << Xf(muscle->m_RightFootStartX) << " speed " << muscle->m_AverageSpeed.x << "," << muscle->m_AverageSpeed.y << ","
      << muscle->m_AverageSpeed.z;
    line(x);
    const Clip* c = muscle->m_Clip.Get();
    std::ostringstream curves;
    if (c == nullptr)
        curves << "no clip";
    else
    {
        curves << "streamed " << c->m_StreamedClip.curveCount << ":";
        // Streamed words mix counts, curve indices and float bits, so they are printed as raw hex:
        // 1.0 shows as 3f800000. std::dec is restored after each word because the manipulator
        // sticks to the stream and would change the integers printed later.
        for (uint32_t word : c->m_StreamedClip.data)
            curves << " " << std::hex << word << std::dec;
        curves << " dense " << c->m_DenseClip.m_FrameCount << " " << c->m_DenseClip.m_CurveCount << " " << c->m_DenseClip.m_SampleRate << " "
               << c->m_DenseClip.m_BeginTime << ":";
        for (float value : c->m_DenseClip.m_SampleArray)
            curves << " " << value;
        curves << " constant:";
        for (float value : c->m_ConstantClip.data)
            curves << " " << value;
        curves << " values:";
        // The binding may be null; the line then ends after "values:", the same text as for an
        // empty value array.
        if (const ValueArrayConstant* values = c->m_Binding.Get())
            for (const ValueConstant& value : values->m_ValueArray)
                curves << " " << std::hex << value.m_ID << std::dec << "/" << value.m_Type << "/" << value.m_Index;
    }
    line(curves);
    std::ostringstream times;
    times << "times " << muscle->m_StartTime << " " << muscle->m_StopTime << " " << muscle->m_OrientationOffsetY << " " << muscle->m_Level
          << " " << muscle->m_CycleOffset << " " << muscle->m_AverageAngularSpeed << " index";
    // An entry of -1 means that the channel has no curve, so only the others are printed, as
    // channel=curve. "7=3" says that channel 7 is driven by curve 3.
    for (int i = 0; i < kClipMuscleChannelCount; ++i)
        if (muscle->m_IndexArray[i] != -1)
            times << " " << i << "=" << muscle->m_IndexArray[i];
    times << " deltas";
    for (const ValueDelta& delta : muscle->m_ValueArrayDelta)
        times << " " << delta.m_Start << ":" << delta.m_Stop;
    // Only the size of the reference pose is put in the line, not its values.
    times << " reference " << muscle->m_ValueArrayReferencePose.size();
    line(times);
    std::ostringstream flags;
    // Eleven flags printed as digits without separators, so the position identifies the flag. In
    // "01000010101" the ones are loop time, start at origin, keep original position Y and height
    // from feet.
    flags << "flags " << muscle->m_Mirror << muscle->m_LoopTime << muscle->m_LoopBlend << muscle->m_LoopBlendOrientation
          << muscle->m_LoopBlendPositionY << muscle->m_LoopBlendPositionXZ << muscle->m_StartAtOrigin << muscle->m_KeepOriginalOrientation
          << muscle->m_KeepOriginalPositionY << muscle->m_KeepOriginalPositionXZ << muscle->m_HeightFromFeet;
    line(flags);
    // The accessor is called on a non-const clip, hence the cast; the dump only reads through it.
    AnimationClipBindingConstant& constant = const_cast<AnimationClip&>(clip).GetBindingConstant();
    for (const GenericBinding& binding : constant.genericBindings)
    {
        std::ostringstream b;
        // The int conversions make these fields print as numbers, even where a field's type is one
        // a stream would print as a character.
        b << "binding " << std::hex << binding.path << " " << binding.attribute << std::dec << " " << binding.script << " " << binding.typeID
          << " " << int(binding.customType) << " " << int(binding.isPPtrCurve) << " " << int(binding.isEnumField);
        line(b);
    }
    std::ostringstream mapping;
    mapping << "mapping";
    for (InstanceID id : constant.pptrCurveMapping)
        mapping << " " << id;
    line(mapping);
    return lines;
}

// The expected content of the hand-written muscle clip, from the writer's tables.
std::vector<std::string> HandWrittenDump()
{
    // Lines must follow the order and number formatting of DumpMuscleClip exactly, since the two
    // vectors are compared string by string.
    std::vector<std::string> lines;
    lines.push_back("root 1,2,3/0,0,0,1/1,1,1 look 0.5,0.125 1,0");
    // Each goal has its own numbers, so swapped or skipped goals show. Goal 2 gives "goal
    // 12,13,14/0,0,0,1/1,1,1 0.5 0.75 2,3,4 0.125".
    for (int i = 0; i < 4; ++i)
        lines.push_back("goal " + std::to_string(10 + i) + "," + std::to_string(11 + i) + "," + std::to_string(12 + i) + "/0,0,0,1/1,1,1 0.5 0.75 " +
                        std::to_string(i) + "," + std::to_string(i + 1) + "," + std::to_string(i + 2) + " 0.125");
    for (int hand = 0; hand < 2; ++hand)
    {
        std::ostringstream h;
        h << "hand " << 20 + hand << "," << 21 + hand << "," << 22 + hand << "/0,0,0,1/1,1,1";
        // The sum is made in double and then narrowed to float, the type the dump prints. Entry 3
        // of the second hand is 0.03 + 1, printed as 1.03.
        for (int i = 0; i < 20; ++i)
            h << " " << static_cast<float>(0.01 * i + hand);
        h << " 0.1 0.2 0.3 0.4";
        lines.push_back(h.str());
    }
    std::ostringstream dof;
    dof << "dof";
    for (int i = 0; i < 55; ++i)
        dof << " " << static_cast<float>(0.02 * i);
    // Entry 3 gives "3,-3,1.5". The negation is done on the int, so entry 0 prints as 0 and not as
    // -0.
    for (int i = 0; i < 21; ++i)
        dof << " " << static_cast<float>(i) << "," << static_cast<float>(-i) << "," << static_cast<float>(0.5 * i);
    lines.push_back(dof.str());
    lines.push_back("x 30,31,32/0,0,0,1/1,1,1 31,32,33/0,0,0,1/1,1,1 32,33,34/0,0,0,1/1,1,1 33,34,35/0,0,0,1/1,1,1 speed 0.25,0,1.5");
    // Frames at 0 and 1 of one key each on curve 0: 0, 0, 1, 0.5 then 0, 0, 0, 1.5.
    lines.push_back("streamed 1: 0 1 0 0 0 3f800000 3f000000 3f800000 1 0 0 0 0 3fc00000 dense 3 1 30 0: 2 3 4 constant: 7 0 values: "
                    "1111/6/0 2222/6/1 3333/6/2 4444/3/0");
    // The index 3 given to channel 7 is the last valid one: the clip has one streamed, one dense
    // and two constant curves, numbered 0 to 3.
    lines.push_back("times 0 1 0 0 0 0.5 index 7=3 deltas 0.5:1.5 3:4 7:7 0:0 reference 4");
    lines.push_back("flags 01000010101");
    // The two bindings together cover the four curves: this position takes three values, curves 0
    // to 2, and the object binding after it takes curve 3.
    lines.push_back("binding abcd0001 1 0 4 0 0 0");
    std::ostringstream sprite;
    sprite << "binding abcd0002 " << std::hex << 0x7822d856u << std::dec << " 0 212 0 1 0";
    lines.push_back(sprite.str());
    // Curve 3 is the constant 0, which is an index into this mapping and so selects its only
    // entry, 77.
    lines.push_back("mapping 77");
    return lines;
}

// Holds one clip and the type tree built from it. TearDown deletes whatever clip m_Clip points at,
// so tests that need a second clip produce and delete that one themselves.
class MuscleClipTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Clip = test::ProduceForTest<AnimationClip>();
        test::BuildObjectTypeTree(*m_Clip, m_Tree);
    }
    void TearDown() override { Object::Delete(m_Clip); }

    // Replaces the fixture's clip with an untouched one, so nothing carries over from an earlier
    // pass of a loop. The old clip is deleted, which leaves references taken from earlier calls
    // dangling; the new one stays owned by the fixture.
    AnimationClip* Fresh()
    {
        Object::Delete(m_Clip);
        m_Clip = test::ProduceForTest<AnimationClip>();
        return m_Clip;
    }

    AnimationClip* m_Clip = nullptr;
    // Describes the layout that clips have now. Tests that imitate an older layout build a tree of
    // their own and edit that, so this one keeps matching the hand-written bytes.
    TypeTree m_Tree;
};

// Takes the same bytes through both reads, then checks content, memory use, evaluation and the
// bytes written back. The round trip also covers fields that the dump does not print.
TEST_F(MuscleClipTransferTest, HandWrittenClipReadsBothWaysAndWritesBackTheSameBytes)
{
    const dynamic_array<uint8_t> bytes = HandWrittenClip();
    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant ? "tolerant" : "binary");
        AnimationClip& clip = *Fresh();
        // Consuming the exact size shows that the read kept in step to the end, including the
        // events stored after the muscle clip.
        EXPECT_EQ(tolerant ? ReadTolerant(clip, m_Tree, bytes) : ReadBinary(clip, bytes), bytes.size());
        EXPECT_STREQ(clip.GetName(), "Walk");
        EXPECT_EQ(clip.GetRotationCurves().size(), 1u);
        EXPECT_EQ(clip.GetEulerCurves().size(), 1u);
        EXPECT_EQ(clip.GetFloatCurves().size(), 1u);
        EXPECT_EQ(clip.GetPPtrCurves().size(), 1u);
        ASSERT_EQ(clip.GetEvents().size(), 1u);
        EXPECT_STREQ(clip.GetEvents()[0].functionName.c_str(), "OnStep");
        EXPECT_EQ(clip.GetSampleRate(), 30.0f);
        EXPECT_EQ(clip.GetMuscleClipSize(), 8192u);
        EXPECT_EQ(DumpMuscleClip(clip), HandWrittenDump());
        // This has to be an ASSERT, as the lines below dereference the muscle clip and its curves.
        ASSERT_TRUE(clip.HasValidMuscleClip());
        // The whole muscle clip in the one block reserved for its stored size.
        EXPECT_EQ(clip.GetBlockAllocator().GetBlockCount(), 1u);
        EXPECT_EQ(clip.GetBlockAllocator().GetFirstBlock()->dataSize, 8192u);

        // Sampled at 0.5 s: the streamed cubic x + 0.5, the dense samples past their end, the
        // constants.
        const Clip& curves = *clip.GetMuscleClip()->m_Clip;
        // The evaluation's memory and output are both carved from this scratch allocator, so
        // neither is deleted separately. It must outlive the checks of the output.
        BlockBlobAllocator scratch(kMemTempAlloc);
        ClipMemory* memory = CreateClipMemory(curves, scratch);
        ClipOutput* output = CreateClipOutput(curves, scratch);
        // Values come out as streamed, dense, then constant curves. At 0.5 s the first streamed
        // frame gives 1 * 0.5 + 0.5 = 1. The dense part has three samples at 30 per second, so
        // frame 15 lies past them and the last sample, 4, is used. The constants 7 and 0 follow.
        EvaluateClip(curves, 0.5f, *memory, *output);
        EXPECT_FLOAT_EQ(output->m_Values[0], 1.0f);
        EXPECT_FLOAT_EQ(output->m_Values[1], 4.0f);
        EXPECT_FLOAT_EQ(output->m_Values[2], 7.0f);
        EXPECT_FLOAT_EQ(output->m_Values[3], 0.0f);

        const dynamic_array<uint8_t> written = test::WriteObjectBytes(clip);
        // The sizes are compared first, and && stops there when they differ, so std::equal does
        // not run past the shorter array.
        EXPECT_TRUE(written.size() == bytes.size() && std::equal(written.begin(), written.end(), bytes.begin()));
    }
}

// Reads the byte-swapped twin of the stream and expects the same clip. A second clip, read from
// the little-endian bytes, serves as the reference for the curve keys, which the dump leaves out.
TEST_F(MuscleClipTransferTest, BigEndianDataReadsThroughTheTolerantAndTheSwappingRead)
{
    const dynamic_array<uint8_t> bytes = Bytes(test::kClipObjectStreamBigEndian, sizeof(test::kClipObjectStreamBigEndian));
    AnimationClip* little = test::ProduceForTest<AnimationClip>();
    ASSERT_EQ(ReadBinary(*little, HandWrittenClip()), sizeof(test::kClipObjectStream));
    for (bool tolerant : {true, false})
    {
        SCOPED_TRACE(tolerant ? "tolerant" : "swapping binary");
        AnimationClip& clip = *Fresh();
        // The tolerant read learns of the byte order from the flag at run time, while the binary
        // path needs the separate swapping transfer type; both have to arrive at the same values.
        EXPECT_EQ(tolerant ? ReadTolerant(clip, m_Tree, bytes, kTransferOptionSwapEndianess)
                           : test::ReadObjectBytes<SwappedBinaryReadTransfer>(bytes, clip, kTransferOptionSwapEndianess),
                  bytes.size());
        EXPECT_EQ(DumpMuscleClip(clip), HandWrittenDump());
        EXPECT_EQ(clip.GetSampleRate(), 30.0f);
        ASSERT_EQ(clip.GetFloatCurves().size(), 1u);
        EXPECT_STREQ(clip.GetFloatCurves()[0].attribute.c_str(), "m_Intensity");
        // Every key float swapped on its own, the key arrays read whole.
        const auto sameKeys = [](const auto& a, const auto& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0;
        };
        EXPECT_TRUE(sameKeys(clip.GetFloatCurves()[0].curve.GetKeys(), little->GetFloatCurves()[0].curve.GetKeys()));
        EXPECT_TRUE(sameKeys(clip.GetRotationCurves()[0].curve.GetKeys(), little->GetRotationCurves()[0].curve.GetKeys()));
        EXPECT_TRUE(sameKeys(clip.GetEulerCurves()[0].curve.GetKeys(), little->GetEulerCurves()[0].curve.GetKeys()));
    }
    Object::Delete(little);
}

// Rows "depth name type version flags" of a subtree, depths from the subtree's root.
void FlattenWithVersions(const TypeTreeCursor& node, int depth, std::vector<std::string>& rows)
{
    // Writes the parent's row before those of its children and visits children in stored order.
    // Equal lists therefore mean the same nesting and the same field order, not just the same set
    // of nodes.
    std::ostringstream row;
    row << depth << " " << node.FieldName() << " " << node.TypeName() << " " << node.Node().version << " 0x" << std::hex
        << static_cast<uint32_t>(node.Node().metaFlags);
    rows.push_back(row.str());
    for (TypeTreeCursor child = node.FirstChild(); child.IsValid(); child = child.NextSibling())
        FlattenWithVersions(child, depth + 1, rows);
}

// Pins the serialized layout at three levels: each node of the clip, the names of the top-level
// fields, and the two subtrees on their own. A changed version, flag or field order fails here,
// even when a clip would still survive its own round trip.
TEST_F(MuscleClipTransferTest, TypeTreeOfTheClipMatchesItsTables)
{
    // The whole clip: names, type names, versions and flags of every node.
    std::vector<std::string> all;
    FlattenWithVersions(m_Tree.Root(), 0, all);
    EXPECT_EQ(all, std::vector<std::string>(std::begin(test::kClipTreeRows), std::end(test::kClipTreeRows)));
    // The top-level names are checked apart from the full table, so that a moved or missing field
    // is reported by name in a short list.
    std::vector<std::string> fields;
    for (TypeTreeCursor child = m_Tree.Root().FirstChild(); child.IsValid(); child = child.NextSibling())
        fields.push_back(child.FieldName());
    EXPECT_EQ(fields, (std::vector<std::string>{"m_Name", "m_Legacy", "m_Compressed", "m_UseHighQualityCurve", "m_RotationCurves",
                                                "m_CompressedRotationCurves", "m_EulerCurves", "m_PositionCurves", "m_ScaleCurves",
                                                "m_FloatCurves", "m_PPtrCurves", "m_SampleRate", "m_WrapMode", "m_Bounds",
                                                "m_MuscleClipSize", "m_MuscleClip", "m_ClipBindingConstant", "m_Events"}));
    const struct
    {
        const char* field;
        const char* const* rows;
        size_t count;
    } subtrees[] = {{"m_MuscleClip", test::kMuscleClipTreeRows, std::size(test::kMuscleClipTreeRows)},
                    {"m_ClipBindingConstant", test::kBindingConstantTreeRows, std::size(test::kBindingConstantTreeRows)}};
    for (const auto& subtree : subtrees)
    {
        SCOPED_TRACE(subtree.field);
        const TypeTreeCursor node = m_Tree.Root().FindByPath(subtree.field);
        ASSERT_TRUE(node.IsValid());
        std::vector<std::string> rows;
        // Depth restarts at 0 for the subtree's own root, so these tables do not depend on how
        // deep the field sits in the clip.
        FlattenWithVersions(node, 0, rows);
        EXPECT_EQ(rows, std::vector<std::string>(subtree.rows, subtree.rows + subtree.count));
    }
}

TEST_F(MuscleClipTransferTest, EveryWrittenClipCarriesADefaultMuscleClip)
{
    // A clip without a muscle clip writes the default one and keeps it; size 0 reserves nothing,
    // so the muscle clip lands in a block of the allocator's minimum size.
    ASSERT_EQ(m_Clip->GetMuscleClip(), nullptr);
    // Writing changes the source object: its muscle clip is null before this call and present
    // after it.
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*m_Clip);
    ASSERT_NE(m_Clip->GetMuscleClip(), nullptr);
    // Having a muscle clip is not the same as having a valid one: the default exists, yet holds no
    // curves.
    EXPECT_FALSE(m_Clip->HasValidMuscleClip());
    const std::vector<std::string> defaults = DumpMuscleClip(*m_Clip);
    // Twelve fixed lines and the mapping; the default clip has no bindings, so no binding lines
    // lie between them. The indices used below depend on that.
    ASSERT_EQ(defaults.size(), 13u);
    EXPECT_EQ(defaults[11], "flags 00000010100");
    EXPECT_EQ(defaults[10], "times 0 1 0 0 0 0 index deltas reference 0");
    EXPECT_EQ(defaults[9], "streamed 0: dense 0 0 0 0: constant: values:");
    EXPECT_EQ(defaults[8], "x 0,0,0/0,0,0,1/1,1,1 0,0,0/0,0,0,1/1,1,1 0,0,0/0,0,0,1/1,1,1 0,0,0/0,0,0,1/1,1,1 speed 0,0,0");

    AnimationClip& read = *Fresh();
    EXPECT_EQ(ReadBinary(read, written), written.size());
    EXPECT_EQ(DumpMuscleClip(read), defaults);
    EXPECT_EQ(read.GetBlockAllocator().GetBlockCount(), 1u);
    EXPECT_EQ(read.GetBlockAllocator().GetFirstBlock()->dataSize, AnimationClip::kMinimumBlockSize);
}

// A stored clip of an older writer: its name and nothing of the muscle clip.
struct ClipWithoutMuscleClip
{
    String name;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(6);
        transfer.Transfer(name, "m_Name");
    }
};

// The stored tree has just the name, so the read consumes those bytes and must still leave a
// muscle clip with its defaults, rather than a null or uninitialised one.
TEST_F(MuscleClipTransferTest, TolerantReadOfAClipWithoutMuscleClipGivesTheDefault)
{
    ClipWithoutMuscleClip layout;
    layout.name = "Bare";
    test::StoredLayoutImage<ClipWithoutMuscleClip> image(layout, "AnimationClip");
    EXPECT_EQ(ReadTolerant(*m_Clip, image.tree, image.bytes), image.bytes.size());
    ASSERT_NE(m_Clip->GetMuscleClip(), nullptr);
    const ClipMuscleConstant& muscle = *m_Clip->GetMuscleClip();
    EXPECT_EQ(muscle.m_StopTime, 1.0f);
    EXPECT_TRUE(muscle.m_StartAtOrigin);
    EXPECT_TRUE(muscle.m_KeepOriginalPositionY);
    EXPECT_FALSE(muscle.m_LoopTime);
    // Entry 199 is the last of the two hundred channels, so this shows that the whole index array
    // is filled with -1 and not only its start.
    EXPECT_EQ(muscle.m_IndexArray[199], -1);
    EXPECT_EQ(muscle.m_StartX.q.w, 1.0f);
    // No inner clip is made here, unlike in the default that a write produces, whose dump shows an
    // empty clip with zero curves.
    EXPECT_EQ(muscle.m_Clip.Get(), nullptr);
}

// Gives write access to a node in place, to change its stored version. The cursor must come from
// this same tree, because its position is used as an index into the tree's nodes.
TypeTreeNode& NodeAt(TypeTree& tree, const TypeTreeCursor& cursor) { return const_cast<TypeTreeNode&>(tree.Nodes()[cursor.GetPosition()]); }

// Descends one name at a time from the root. Once a step fails, the invalid cursor is passed
// through the remaining names, so a caller needs to test only the result.
TypeTreeCursor FindPath(const TypeTree& tree, std::initializer_list<const char*> path)
{
    TypeTreeCursor node = tree.Root();
    for (const char* name : path)
        node = node.IsValid() ? node.FindByPath(name) : node;
    return node;
}

// Drops the elements of a fixed array after the first kept, lowering its stored count.
void ShrinkFixedArray(dynamic_array<uint8_t>& bytes, size_t countOffset, size_t elementSize, uint32_t count, uint32_t kept)
{
    // The array is a four-byte count followed by its elements. The new count goes in first, so the
    // prefix copied next already carries it. Requires kept <= count. Keeping 1 of 4 goals of 64
    // bytes removes 192 bytes, and everything behind them moves forward, so offsets past this
    // array no longer apply.
    SetUint32(bytes, countOffset, kept);
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + countOffset + 4 + kept * elementSize);
    out.insert(out.end(), bytes.begin() + countOffset + 4 + count * elementSize, bytes.end());
    bytes.assign(out.data(), out.data() + out.size());
}

// Repeats the last element of a fixed array extra times, raising its stored count.
void GrowFixedArray(dynamic_array<uint8_t>& bytes, size_t countOffset, size_t elementSize, uint32_t count, uint32_t extra)
{
    SetUint32(bytes, countOffset, count + extra);
    // End of the stored elements, from which the last one is copied. The count must be at least 1,
    // or there is no element to repeat. Two extra goals on four lengthen the stream by 128 bytes,
    // and later offsets shift by that much.
    const size_t end = countOffset + 4 + count * elementSize;
    std::vector<uint8_t> out(bytes.begin(), bytes.begin() + end);
    for (uint32_t i = 0; i < extra; ++i)
        out.insert(out.end(), bytes.begin() + (end - elementSize), bytes.begin() + end);
    out.insert(out.end(), bytes.begin() + end, bytes.end());
    bytes.assign(out.data(), out.data() + out.size());
}

// The hand-written clip made into one of two hundred constant curves, each bound to a float of
// the class given.
void MakeConstantCurveClip(AnimationClip& clip, int32_t typeID = 23)
{
    // Starting from a valid clip leaves the names, events and pose filled in, so only the curves
    // and bindings have to be replaced. ASSERT_EQ needs a function returning void, and on failure
    // it leaves this helper, not the calling test.
    ASSERT_EQ(ReadBinary(clip, HandWrittenClip()), sizeof(test::kClipObjectStream));
    ClipMuscleConstant& muscle = const_cast<ClipMuscleConstant&>(*clip.GetMuscleClip());
    Clip& curves = *muscle.m_Clip;
    // Emptying the streamed and dense parts leaves the constants as the only curves, so a curve's
    // number is simply its position among them.
    curves.m_StreamedClip.data.Assign(nullptr, 0);
    curves.m_StreamedClip.curveCount = 0;
    curves.m_DenseClip.m_FrameCount = 0;
    curves.m_DenseClip.m_CurveCount = 0;
    curves.m_DenseClip.m_SampleArray.Assign(nullptr, 0);
    // The constants are taken from the clip's own block allocator, as part of its muscle clip, so
    // they live as long as it and are not freed here.
    float* constants = static_cast<float*>(clip.GetBlockAllocator().Allocate(sizeof(float) * kClipMuscleChannelCount, 4));
    std::fill(constants, constants + kClipMuscleChannelCount, 0.5f);
    curves.m_ConstantClip.data.Assign(constants, kClipMuscleChannelCount);
    // One single-value binding for each constant: a read refuses a clip whose bindings do not
    // account for exactly its curves, so these two counts have to stay equal.
    clip.GetBindingConstant().genericBindings.resize(kClipMuscleChannelCount);
    for (GenericBinding& binding : clip.GetBindingConstant().genericBindings)
        binding = GenericBinding{.path = 1, .attribute = 0x5151, .typeID = typeID};
}

// Uses one set of bytes for all rows and changes only the versions in the tree, plus the
// translation count in one row. Any difference in the result thus comes from the upgrade and not
// from the data.
TEST_F(MuscleClipTransferTest, TolerantReadUpgradesOlderMuscleClipsPosesAndBindings)
{
    // The index array holding i at entry i, loop blend set and loop time clear.
    AnimationClip& source = *m_Clip;
    MakeConstantCurveClip(source);
    ClipMuscleConstant& muscle = const_cast<ClipMuscleConstant&>(*source.GetMuscleClip());
    // Each entry holds its own number, so a moved entry reveals where it came from. Two hundred
    // curves make all the values 0 to 199 valid, and none is refused as naming a missing curve.
    for (int i = 0; i < kClipMuscleChannelCount; ++i)
        muscle.m_IndexArray[i] = i;
    // Loop time is stored as false, so the one row that expects true, muscle clip 1, can only pass
    // if the upgrade sets it.
    muscle.m_LoopBlend = true;
    muscle.m_LoopTime = false;
    // The x value names the stored slot: 105 found anywhere after the read came from slot 5.
    for (int i = 0; i < kHumanTranslationDoFCount; ++i)
        muscle.m_DeltaPose.m_TDoFArray[i] = float3(100.0f + i, 0.0f, 0.0f);
    const dynamic_array<uint8_t> base = test::WriteObjectBytes(source);

    struct Row
    {
        const char* name;
        int muscleVersion;
        int poseVersion;
        // Translation entries stored (21: as written).
        uint32_t translations;
        bool loopTime;
        std::vector<std::pair<int, int>> indexEntries;
        std::vector<std::pair<int, float>> translationX;
    };
    // Below muscle clip 3, entries from 51 on take the value stored three places earlier: 51 gets
    // 48 and 199 gets 196. With pose 1 and eight translations, stored slots 4, 5, 6 and 7 go to 5,
    // 9, 13 and 17, while entries 4, 6 and 7 also keep their own. With 21 stored translations the
    // same pose version moves nothing.
    const Row rows[] = {
        {"muscle clip 3", 3, 2, 21, false, {{47, 47}, {48, 48}, {51, 51}, {199, 199}}, {{5, 105}, {20, 120}}},
        {"muscle clip 2", 2, 2, 21, false, {{47, 47}, {48, 48}, {50, 50}, {51, 48}, {52, 49}, {199, 196}}, {{5, 105}}},
        {"muscle clip 1", 1, 2, 21, true, {{51, 48}, {199, 196}}, {{5, 105}}},
        // Eight translation values a0..a7 = 100..107: the slots moved, the rest zero.
        {"pose 1 of 8",
         3,
         1,
         8,
         false,
         {{51, 51}},
         {{0, 100}, {3, 103}, {4, 104}, {5, 104}, {6, 106}, {7, 107}, {8, 0}, {9, 105}, {13, 106}, {17, 107}, {20, 0}}},
        {"pose 1 of 21", 3, 1, 21, false, {}, {{5, 105}, {17, 117}, {9, 109}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Built anew for each row, since the version edits below would otherwise carry over into
        // the next one.
        TypeTree tree;
        test::BuildObjectTypeTree(source, tree);
        NodeAt(tree, FindPath(tree, {"m_MuscleClip"})).version = static_cast<int16_t>(row.muscleVersion);
        NodeAt(tree, FindPath(tree, {"m_MuscleClip", "m_DeltaPose"})).version = static_cast<int16_t>(row.poseVersion);
        dynamic_array<uint8_t> bytes(base.begin(), base.end(), kMemTempAlloc);
        // Each translation is three floats, 12 bytes, so going from 21 to 8 takes 156 bytes out of
        // the stream. Both the count and the data must shrink, or the fields after the array would
        // be misread.
        if (row.translations != 21)
            ShrinkFixedArray(bytes, test::kClipStreamTranslationCount, 12, 21, row.translations);
        AnimationClip& read = *test::ProduceForTest<AnimationClip>();
        // The whole stream must be consumed for each old version too: an upgrade changes values,
        // not the amount read.
        EXPECT_EQ(ReadTolerant(read, tree, bytes), bytes.size());
        ASSERT_NE(read.GetMuscleClip(), nullptr);
        const ClipMuscleConstant& upgraded = *read.GetMuscleClip();
        EXPECT_EQ(upgraded.m_LoopTime, row.loopTime);
        EXPECT_TRUE(upgraded.m_LoopBlend);
        for (const auto& [entry, value] : row.indexEntries)
            EXPECT_EQ(upgraded.m_IndexArray[entry], value) << entry;
        for (const auto& [entry, value] : row.translationX)
            EXPECT_EQ(upgraded.m_DeltaPose.m_TDoFArray[entry].x, value) << entry;
        if (row.translations == 8)
        {
            // Checks a second component, so that an entry no slot moved to is known to be zero
            // beyond its x.
            EXPECT_EQ(upgraded.m_DeltaPose.m_TDoFArray[8].y, 0.0f);
        }
        Object::Delete(&read);
    }
}

TEST_F(MuscleClipTransferTest, FixedArraysKeepAtMostTheirCapacity)
{
    // Six goals stored: the first four are read and the stream stays in step, for both reads.
    dynamic_array<uint8_t> bytes = HandWrittenClip();
    // A goal is 16 floats, 64 bytes: ten for the transform, two weights, three for the hint and
    // one hint weight. The two extra goals must be read past, not stored, or the pose fields
    // behind the goals would come out wrong.
    GrowFixedArray(bytes, test::kClipStreamGoalCount, 64, 4, 2);
    for (bool tolerant : {false, true})
    {
        SCOPED_TRACE(tolerant ? "tolerant" : "binary");
        AnimationClip& clip = *Fresh();
        EXPECT_EQ(tolerant ? ReadTolerant(clip, m_Tree, bytes) : ReadBinary(clip, bytes), bytes.size());
        EXPECT_EQ(DumpMuscleClip(clip), HandWrittenDump());
        ASSERT_EQ(clip.GetEvents().size(), 1u);
    }
    // Fewer stored: the entries after them keep what the clip had.
    dynamic_array<uint8_t> shorter = HandWrittenClip();
    ShrinkFixedArray(shorter, test::kClipStreamGoalCount, 64, 4, 1);
    AnimationClip& clip = *Fresh();
    ASSERT_EQ(ReadBinary(clip, HandWrittenClip()), sizeof(test::kClipObjectStream));
    // The stream holds 0.5 for this weight, so -9 marks a value that only survives if the next
    // read leaves the entry alone.
    const_cast<ClipMuscleConstant*>(clip.GetMuscleClip())->m_DeltaPose.m_GoalArray[3].m_WeightT = -9.0f;
    // This read goes into the same clip on purpose, since a fresh one would have no earlier values
    // to keep.
    EXPECT_EQ(ReadBinary(clip, shorter), shorter.size());
    EXPECT_EQ(clip.GetMuscleClip()->m_DeltaPose.m_GoalArray[3].m_WeightT, -9.0f);
    EXPECT_EQ(clip.GetMuscleClip()->m_DeltaPose.m_GoalArray[0].m_HintT.x, 0.0f);
}

// Covers binding version 1, where the class was stored under another name. The bytes are written
// in the present format and only the tree is changed to call the field "classID". Without such a
// field the type ID must come out as -1.
TEST_F(MuscleClipTransferTest, OlderBindingsNameTheirClassByID)
{
    struct Row
    {
        const char* name;
        // The stored ID in place of the first binding's type ID; absent: the field renamed away.
        int32_t classID;
        bool present;
        int32_t typeID;
    };
    const Row rows[] = {{"class 4", 4, true, 4}, {"class -1", -1, true, -1}, {"absent", 4, false, -1}};
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        // The bytes of the older "classID" are those of the present "typeID".
        AnimationClip& source = *Fresh();
        MakeConstantCurveClip(source, row.classID);
        const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(source);
        TypeTree tree;
        test::BuildObjectTypeTree(source, tree);
        // Array elements sit below an "Array" node with a "data" child in the tree, so one edit of
        // that child applies to all two hundred bindings.
        const TypeTreeCursor binding = FindPath(tree, {"m_ClipBindingConstant", "genericBindings", "Array", "data"});
        ASSERT_TRUE(binding.IsValid());
        NodeAt(tree, binding).version = 1;
        const TypeTreeCursor typeID = binding.FindByPath("typeID");
        // The absent case renames the field instead of removing it. Its four bytes stay in the
        // stream and must still be skipped, but no name that the read looks for matches them.
        tree.SetFieldName(typeID, row.present ? "classID" : "m_Unused");
        tree.SetTypeName(typeID, row.present ? "Type*" : "int");
        AnimationClip& clip = *test::ProduceForTest<AnimationClip>();
        EXPECT_EQ(ReadTolerant(clip, tree, bytes), bytes.size());
        ASSERT_EQ(clip.GetBindingConstant().genericBindings.size(), 200u);
        EXPECT_EQ(clip.GetBindingConstant().genericBindings[0].typeID, row.typeID);
        // First and last are both checked, and the attribute as well, to show that the elements
        // stay in step across the whole array.
        EXPECT_EQ(clip.GetBindingConstant().genericBindings[199].typeID, row.typeID);
        EXPECT_EQ(clip.GetBindingConstant().genericBindings[199].attribute, 0x5151u);
        Object::Delete(&clip);
    }
}

// Each row breaks one rule by changing one word, without changing the stream's length. The read
// must still consume everything, drop the muscle clip together with its bindings, keep curves and
// events, and log a single error naming the clip.
TEST_F(MuscleClipTransferTest, ADamagedMuscleClipIsRefusedWithOneErrorAndTheCurvesStay)
{
    struct Row
    {
        const char* name;
        // Where the word is replaced. A streamed frame is a time, a key count and five words for
        // each key: the curve, then four coefficients. So + 8 is the first key's curve, and + 32
        // is the second frame's key count. A count of 2 there needs twelve words, but only seven
        // are left.
        size_t offset;
        uint32_t value;
        const char* error;
    };
    // Gives the bit pattern of a float, so that float fields fit the table's integer column; 1.0
    // becomes 0x3F800000.
    const auto asWord = [](float value) {
        uint32_t word;
        std::memcpy(&word, &value, 4);
        return word;
    };
    // The valid clip has four curves, and its bindings name 3 + 1 values. A second streamed curve
    // makes five curves; a position turned into one value leaves 2 named; a rotation needs four,
    // giving 5. Four dense frames of one curve want four samples where three are stored. Channels
    // accept 0 to 3, or -1 for none, so 4 and -2 fail.
    const Row rows[] = {
        {"a key of a curve not streamed", test::kClipStreamStreamedWords + 8, 1, "names a curve the clip does not stream"},
        {"a frame past the words", test::kClipStreamStreamedWords + 32, 2, "runs past the streamed data"},
        {"a negative key count", test::kClipStreamStreamedWords + 32, 0xFFFFFFFFu, "runs past the streamed data"},
        {"a curve more streamed", test::kClipStreamStreamedCurveCount, 2, "bindings do not name its curves"},
        {"too many curves", test::kClipStreamStreamedCurveCount, 40000, "more than 32767 curves"},
        {"frames without samples", test::kClipStreamDenseFrameCount, 4, "dense samples do not match"},
        {"a channel past the curves", test::kClipStreamIndexArray + 7 * 4, 4, "human channel names a curve"},
        {"a negative channel", test::kClipStreamIndexArray + 7 * 4, 0xFFFFFFFEu, "human channel names a curve"},
        {"a position bound as one value", test::kClipStreamBindings + 20, 5, "bindings do not name its curves"},
        {"a rotation where a position was", test::kClipStreamBindings + 4, 2, "bindings do not name its curves"},
        {"an object past the mapping", test::kClipStreamConstants + 4, asWord(1.0f), "selects no entry of its mapping"},
        {"a NaN object index", test::kClipStreamConstants + 4, 0x7FC00000u, "selects no entry of its mapping"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        dynamic_array<uint8_t> bytes = HandWrittenClip();
        SetUint32(bytes, row.offset, row.value);
        for (bool tolerant : {false, true})
        {
            AnimationClip& clip = *Fresh();
            test::LogCapture log;
            // Refusal does not cut the read short: the bindings and events stored behind the
            // muscle clip are still read from their right place.
            EXPECT_EQ(tolerant ? ReadTolerant(clip, m_Tree, bytes) : ReadBinary(clip, bytes), bytes.size());
            EXPECT_EQ(clip.GetMuscleClip(), nullptr);
            EXPECT_FALSE(clip.HasValidMuscleClip());
            // The bindings go along with the muscle clip, as without its curves they would
            // describe nothing.
            EXPECT_TRUE(clip.GetBindingConstant().genericBindings.empty());
            EXPECT_EQ(clip.GetRotationCurves().size(), 1u);
            EXPECT_EQ(clip.GetEvents().size(), 1u);
            // Only records naming this clip are counted, so unrelated log output does not disturb
            // the test, while a second report of the same damage fails it.
            int errors = 0;
            for (const test::CapturedRecord& record : log.Records())
                if (record.message.find("AnimationClip 'Walk'") != std::string::npos)
                {
                    ++errors;
                    EXPECT_NE(record.message.find(row.error), std::string::npos) << record.message;
                }
            EXPECT_EQ(errors, 1) << ::testing::PrintToString(log.Messages());
        }
    }
}

// Unlike the damaged values above, these counts promise more elements than there are bytes. The
// read has to end out of bounds, which ReadBinary reports as ~0, and leave no muscle clip.
TEST_F(MuscleClipTransferTest, AHostileCountReadsNothingPastTheBytes)
{
    // Three of the offsets point at first elements, so their count lies four bytes earlier; the
    // goal and translation offsets already are those of the counts.
    const size_t offsets[] = {test::kClipStreamStreamedWords - 4, test::kClipStreamConstants - 4, test::kClipStreamBindings - 4,
                              test::kClipStreamGoalCount, test::kClipStreamTranslationCount};
    for (size_t offset : offsets)
    {
        SCOPED_TRACE(offset);
        dynamic_array<uint8_t> bytes = HandWrittenClip();
        SetUint32(bytes, offset, 0x7FFFFFFFu);
        AnimationClip& clip = *Fresh();
        test::LogCapture log;
        EXPECT_EQ(ReadBinary(clip, bytes), ~uint64_t(0));
        EXPECT_EQ(clip.GetMuscleClip(), nullptr);
    }
}

// A stored size far beyond the object's bytes reserves no more than 16 times those bytes.
TEST_F(MuscleClipTransferTest, AHugeStoredSizeReservesAtMostSixteenTimesTheStoredBytes)
{
    // The 72 bytes are the size field itself, 4, then the root transform, 40, the look-at
    // position, 12, and the look-at weight, 16.
    dynamic_array<uint8_t> bytes = HandWrittenClip();
    // The size field sits just before the muscle clip's pose, 72 bytes before the goal count.
    SetUint32(bytes, test::kClipStreamGoalCount - 72, 0x7FFFFFF0u);
    EXPECT_EQ(ReadBinary(*m_Clip, bytes), bytes.size());
    ASSERT_NE(m_Clip->GetMuscleClip(), nullptr);
    // The stored size is only a hint for the reservation, so the clip still loads. The block
    // matches the limit exactly, not the stored size.
    EXPECT_EQ(m_Clip->GetBlockAllocator().GetFirstBlock()->dataSize, 16 * bytes.size());
}

// Each reference seen, with the meta flags pushed around it; replaced by an ID of no live object,
// which the pass stores as 0.
class RecordingRemap : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags metaFlags) override
    {
        // Only the lowest flag bit is kept, so the expected list needs no more than 0 or 1 for
        // each reference and does not depend on the other flags.
        seen.push_back({instanceID, static_cast<uint32_t>(metaFlags) & 1u});
        return instanceID + 1000;
    }
    std::vector<std::pair<InstanceID, uint32_t>> seen;
};

TEST_F(MuscleClipTransferTest, TheRemapPassVisitsTheReferencesInStoredOrder)
{
    // The hand-written clip holds: float curve script 9, object keys 101 and 102 then their
    // curve's script 11, no binding scripts, the mapping's 77 and the event's 55.
    ASSERT_EQ(ReadBinary(*m_Clip, HandWrittenClip()), sizeof(test::kClipObjectStream));
    // Both binding scripts are 0 in the stream; giving the second one an ID shows that this
    // reference is visited and replaced as well.
    m_Clip->GetBindingConstant().genericBindings[1].script = 33;
    RecordingRemap remap;
    PPtrRemapTransfer transfer(kTransferOptionNone, remap, true);
    m_Clip->VirtualTransfer(transfer);
    // The order is that of the stored fields: curves, bindings, mapping, events. The 0 is the
    // first binding's empty script, so null references are passed to the functor too. The flag bit
    // is set for curves and events and clear inside the binding constant.
    const std::vector<std::pair<InstanceID, uint32_t>> expected = {{9, 1}, {101, 1}, {102, 1}, {11, 1}, {0, 0}, {33, 0}, {77, 0}, {55, 1}};
    EXPECT_EQ(remap.seen, expected);
    EXPECT_EQ(m_Clip->GetBindingConstant().genericBindings[1].script, 0);
    EXPECT_EQ(m_Clip->GetBindingConstant().pptrCurveMapping[0], 0);
    EXPECT_EQ(m_Clip->GetPPtrCurves()[0].curve[1].value, 0);
    EXPECT_EQ(m_Clip->GetEvents()[0].objectReferenceParameter, 0);
    // The muscle clip is not visited and stays.
    EXPECT_EQ(DumpMuscleClip(*m_Clip).size(), HandWrittenDump().size());
}

// Takes the clip through a real asset file and the loader, once with the type tree stored and once
// without, instead of calling a transfer directly.
class MuscleClipFileTest : public test::LoadedGameObjectTest
{
protected:
    std::string WriteClipFile(const dynamic_array<uint8_t>& object, bool typeTrees, const std::string& name)
    {
        AnimationClip* model = test::ProduceForTest<AnimationClip>();
        TypeTree tree;
        // The tree comes from a throwaway clip, which can be deleted right away because the tree
        // is a separate object.
        GenerateTypeTree(*model, tree, kTransferOptionNone);
        Object::Delete(model);
        AssetFileWriter writer;
        writer.SetHasTypeTrees(typeTrees);
        AssetFileTypeDesc type;
        type.classID = 74;
        // The description holds only a pointer to the local tree, so the file has to be written
        // before this function returns.
        type.tree = &tree;
        EXPECT_EQ(writer.AddObjectData(writer.AddType(type), object.data(), object.size(), 1), 1);
        // The suffix gives the two variants different files, and the damaged clip test looks for
        // the "_binary" name in the logged error.
        return WriteFile(writer, name + (typeTrees ? ".assets" : "_binary.assets"));
    }

    // The hand-written clip as the project's writer stores it, its references cleared.
    static dynamic_array<uint8_t> WrittenClip()
    {
        AnimationClip* clip = test::ProduceForTest<AnimationClip>();
        EXPECT_EQ(ReadBinary(*clip, HandWrittenClip()), sizeof(test::kClipObjectStream));
        // The file holds a single object, with ID 1, so the stream's references to 9, 11, 55, 77,
        // 101 and 102 would name objects that are not in it.
        clip->GetFloatCurves()[0].script = 0;
        for (PPtrKeyframe& key : clip->GetPPtrCurves()[0].curve)
            key.value = 0;
        clip->GetPPtrCurves()[0].script = 0;
        clip->GetEvents()[0].objectReferenceParameter = 0;
        // The entry is cleared but not removed: the object curve's constant 0 still has to select
        // an entry, or the clip would be refused on load.
        clip->GetBindingConstant().pptrCurveMapping[0] = 0;
        dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*clip, kTransferOptionFileLocalReferences);
        Object::Delete(clip);
        return bytes;
    }
};

// Checks that both ways of loading end in the same clip, including the parts outside the muscle
// clip and the single block reserved for it.
TEST_F(MuscleClipFileTest, ClipsInAnAssetFileLoadWithCurvesEventsMuscleClipAndBindings)
{
    const dynamic_array<uint8_t> object = WrittenClip();
    for (bool typeTrees : {true, false})
    {
        SCOPED_TRACE(typeTrees ? "with type trees" : "without");
        const std::vector<InstanceID> loaded = Load(WriteClipFile(object, typeTrees, "clip"), 1, test::LoadKind::kPrefab);
        AnimationClip* clip = Find<AnimationClip>(loaded[0]);
        ASSERT_NE(clip, nullptr);
        EXPECT_STREQ(clip->GetName(), "Walk");
        EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
        ASSERT_EQ(clip->GetFloatCurves().size(), 1u);
        EXPECT_STREQ(clip->GetFloatCurves()[0].attribute.c_str(), "m_Intensity");
        ASSERT_EQ(clip->GetEvents().size(), 1u);
        EXPECT_EQ(clip->GetEvents()[0].time, 0.625f);
        ASSERT_TRUE(clip->HasValidMuscleClip());
        std::vector<std::string> expected = HandWrittenDump();
        // The mapping is the last line of the dump and the only one that clearing the references
        // changes.
        expected.back() = "mapping 0";
        EXPECT_EQ(DumpMuscleClip(*clip), expected);
        EXPECT_EQ(clip->GetBlockAllocator().GetBlockCount(), 1u);
    }
}

TEST_F(MuscleClipFileTest, ADamagedClipInAFileIsRefusedWithAnErrorNamingIt)
{
    dynamic_array<uint8_t> object = WrittenClip();
    // Sets human channel 7 to curve 9, while the clip has only curves 0 to 3.
    SetUint32(object, test::kClipStreamIndexArray + 7 * 4, 9);
    // Capturing starts before the load, since that is when the error is logged.
    test::LogCapture log;
    const std::string path = WriteClipFile(object, false, "damaged");
    const std::vector<InstanceID> loaded = Load(path, 1, test::LoadKind::kPrefab);
    AnimationClip* clip = Find<AnimationClip>(loaded[0]);
    ASSERT_NE(clip, nullptr);
    // The object itself still loads and can be found; only its muscle clip is withheld.
    EXPECT_EQ(clip->GetMuscleClip(), nullptr);
    EXPECT_EQ(clip->GetRotationCurves().size(), 1u);
    int errors = 0;
    for (const test::CapturedRecord& record : log.Records())
        if (record.message.find("AnimationClip 'Walk'") != std::string::npos)
        {
            ++errors;
            // Beyond the clip's name, the message must give the file, which a direct read from
            // memory could not supply.
            EXPECT_NE(record.message.find("damaged_binary.assets"), std::string::npos) << record.message;
        }
    EXPECT_EQ(errors, 1) << ::testing::PrintToString(log.Messages());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
