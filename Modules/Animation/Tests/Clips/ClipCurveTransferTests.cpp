/*
 * Checks how clip curve elements are serialized: an element is read from a fixed byte stream, its
 * fields are compared with known values, and it is written back and compared byte for byte. The
 * two checks need each other, because a Transfer that swapped two like fields in both directions
 * would still reproduce the bytes. Other tests feed cut or edited copies of the streams, where the
 * reader has to report running out of bounds. The last test runs the same Transfer methods with a
 * remapping transfer, first looking and then applying.
 */
#include "Modules/Animation/Clips/ClipCurveTransfers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Modules/Animation/Tests/Fixtures/ClipCurveStreams.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Succeeds when the reader neither ran past the end nor stopped early: EndReading has to give N,
// so a Transfer that skips a trailing field fails here too. N is deduced from the argument, so a
// fixture must be passed as an array and not as a pointer.
template<class T, size_t N>
bool ReadElement(T& element, const uint8_t (&bytes)[N])
{
    dynamic_array<uint8_t> data(kMemTempAlloc);
    data.assign(bytes, bytes + N);
    MemoryStreamCacheReader cache(data);
    BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, nullptr);
    transfer.GetCacheReader().InitRead(cache, 0, data.size());
    element.Transfer(transfer);
    const bool outOfBounds = transfer.GetCacheReader().IsOutOfBounds();
    return transfer.GetCacheReader().EndReading() == N && !outOfBounds;
}

// Takes a non-const reference because the same Transfer member serves reading and writing. The
// bytes are copied out after CompleteWriting, once the writer has finished with the buffer.
template<class T>
std::vector<uint8_t> WriteElement(T& element)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer(kTransferOptionNone, nullptr);
    transfer.GetCacheWriter().InitWrite(cache);
    element.Transfer(transfer);
    transfer.GetCacheWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// Turns a fixture array into a vector, so that EXPECT_EQ compares length and contents with the
// result of WriteElement.
template<size_t N>
std::vector<uint8_t> Bytes(const uint8_t (&bytes)[N])
{
    return std::vector<uint8_t>(bytes, bytes + N);
}

// Records every reference the remapping kind visits and answers 0 (none), which an applying
// pass stores whatever object exists.
class RecordingRemap final : public PPtrRemapFunctor
{
public:
    InstanceID Remap(InstanceID instanceID, TransferMetaFlags metaFlags) override
    {
        visited.push_back(instanceID);
        flags.push_back(metaFlags);
        return 0;
    }
    // visited and flags grow together, so flags[i] belongs to visited[i]. Repeated references are
    // kept, in visiting order, which lets a test check the order as well as the set.
    std::vector<InstanceID> visited;
    std::vector<TransferMetaFlags> flags;
};
} // namespace MORIX_TEST_LOCAL

using namespace MORIX_TEST_LOCAL;

TEST(ClipCurveTransfer, QuaternionAndVector3CurvesReadFromHandWrittenBytesAndWriteThemAgain)
{
    QuaternionCurve rotation;
    ASSERT_TRUE(ReadElement(rotation, test::kQuaternionCurveStream));
    ASSERT_EQ(rotation.curve.GetKeyCount(), 2);
    EXPECT_EQ(rotation.curve.GetKey(1).time, 1.5f);
    EXPECT_EQ(rotation.curve.GetKey(1).value.y, 0.6f);
    EXPECT_EQ(rotation.curve.GetKey(1).value.w, 0.8f);
    EXPECT_EQ(rotation.curve.GetKey(0).inSlope.x, 0.5f);
    EXPECT_EQ(rotation.curve.GetKey(0).outSlope.z, 0.25f);
    EXPECT_EQ(rotation.curve.GetPreInfinity(), 2);
    EXPECT_EQ(rotation.curve.GetPostInfinity(), 1);
    EXPECT_STREQ(rotation.path.c_str(), "Root/Hips");
    EXPECT_EQ(WriteElement(rotation), Bytes(test::kQuaternionCurveStream));

    Vector3Curve position;
    ASSERT_TRUE(ReadElement(position, test::kVector3CurveStream));
    ASSERT_EQ(position.curve.GetKeyCount(), 2);
    EXPECT_EQ(position.curve.GetKey(0).time, 0.25f);
    EXPECT_EQ(position.curve.GetKey(0).value.z, 3.0f);
    EXPECT_EQ(position.curve.GetKey(0).inSlope.y, -0.5f);
    EXPECT_EQ(position.curve.GetKey(1).outSlope.x, 4.0f);
    EXPECT_EQ(position.curve.GetPreInfinity(), 8);
    EXPECT_STREQ(position.path.c_str(), "Root/Hips/Spine");
    // The evaluation cache was reset by the read: sampling gives the stored keys' values.
    EXPECT_EQ(position.curve.Evaluate(0.25f).x, 1.0f);
    EXPECT_EQ(position.curve.Evaluate(2.0f).y, -2.0f);
    EXPECT_EQ(WriteElement(position), Bytes(test::kVector3CurveStream));
}

TEST(ClipCurveTransfer, FloatAndObjectReferenceCurvesKeepClassScriptAndKeys)
{
    FloatCurve none;
    ASSERT_TRUE(ReadElement(none, test::kFloatCurveStream));
    EXPECT_EQ(none.classType, nullptr);
    EXPECT_EQ(none.script, 9);
    ASSERT_EQ(none.curve.GetKeyCount(), 3);
    // The in and out slopes of this key differ in sign, so mixing them up cannot pass.
    EXPECT_EQ(none.curve.GetKey(1).inSlope, 3.0f);
    EXPECT_EQ(none.curve.GetKey(1).outSlope, -3.0f);
    EXPECT_EQ(none.curve.Evaluate(0.5f), 2.0f);
    EXPECT_STREQ(none.attribute.c_str(), "m_Intensity");
    EXPECT_STREQ(none.path.c_str(), "Lamp");
    // No type is written again as -1.
    EXPECT_EQ(WriteElement(none), Bytes(test::kFloatCurveStream));

    // An unknown class ID still gives a non-null classType that carries the number 987654. The
    // write below can therefore restore the same ID instead of the -1 that stands for no type.
    FloatCurve unknown;
    ASSERT_TRUE(ReadElement(unknown, test::kFloatCurveUnknownClassStream));
    ASSERT_NE(unknown.classType, nullptr);
    EXPECT_EQ(unknown.classType->classID, 987654);
    EXPECT_EQ(unknown.script, 0);
    EXPECT_EQ(WriteElement(unknown), Bytes(test::kFloatCurveUnknownClassStream));

    PPtrCurve sprites;
    ASSERT_TRUE(ReadElement(sprites, test::kPPtrCurveStream));
    ASSERT_EQ(sprites.curve.size(), 2u);
    EXPECT_EQ(sprites.curve[0].value, 101);
    EXPECT_EQ(sprites.curve[1].time, 0.75f);
    EXPECT_EQ(sprites.curve[1].value, 102);
    ASSERT_NE(sprites.classType, nullptr);
    EXPECT_EQ(sprites.classType->classID, 4);
    EXPECT_EQ(sprites.script, 11);
    EXPECT_STREQ(sprites.attribute.c_str(), "m_Sprite");
    EXPECT_STREQ(sprites.path.c_str(), "Body");
    EXPECT_EQ(WriteElement(sprites), Bytes(test::kPPtrCurveStream));
}

TEST(ClipCurveTransfer, EventReadsItsSevenFieldsAndWritesThemAgain)
{
    AnimationEvent event;
    ASSERT_TRUE(ReadElement(event, test::kAnimationEventStream));
    EXPECT_EQ(event.time, 0.625f);
    EXPECT_STREQ(event.functionName.c_str(), "OnStep");
    EXPECT_STREQ(event.stringParameter.c_str(), "left foot");
    EXPECT_EQ(event.objectReferenceParameter, 55);
    EXPECT_EQ(event.floatParameter, 1.5f);
    EXPECT_EQ(event.intParameter, -7);
    EXPECT_EQ(event.messageOptions, 1);
    // Not among the seven serialized fields, so the read leaves it null.
    EXPECT_EQ(event.stateSender, nullptr);
    EXPECT_EQ(WriteElement(event), Bytes(test::kAnimationEventStream));
}

// The table is 36 bytes long: time, two string lengths, float, int and options take four bytes
// each, which makes 24, and the object reference takes the other 12. An empty string must have no
// padding when written and need none when read.
TEST(ClipCurveTransfer, AnEventsEmptyStringsAreBareZeroLengths)
{
    // Time 0.5, the function and the string parameter as four zero bytes each (no padding), no
    // object, float 0, int 0, options 0.
    constexpr uint8_t kEmptyStrings[] = {0x00, 0x00, 0x00, 0x3f, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    AnimationEvent event;
    event.time = 0.5f;
    EXPECT_EQ(WriteElement(event), Bytes(kEmptyStrings));
    AnimationEvent read;
    // Set to values the stream does not hold, so the checks show that reading replaces old
    // contents even where the stored string is empty.
    read.functionName = "Old";
    read.stringParameter = "old";
    read.intParameter = 9;
    ASSERT_TRUE(ReadElement(read, kEmptyStrings));
    EXPECT_EQ(read.time, 0.5f);
    EXPECT_TRUE(read.functionName.empty());
    EXPECT_TRUE(read.stringParameter.empty());
    EXPECT_EQ(read.intParameter, 0);
}

TEST(ClipCurveTransfer, CompressedRotationCurveReadsItsThreeBitVectorsAndWritesThemAgain)
{
    CompressedAnimationCurve curve;
    ASSERT_TRUE(ReadElement(curve, test::kCompressedCurveStream));
    EXPECT_STREQ(curve.m_Path.c_str(), "Hips");
    EXPECT_EQ(curve.m_Times.m_NumItems, 2u);
    EXPECT_EQ(curve.m_Times.m_BitSize, 7u);
    // Two items of 7 bits are 14 bits, rounded up to 2 bytes.
    EXPECT_EQ(std::vector<uint8_t>(curve.m_Times.m_Data.begin(), curve.m_Times.m_Data.end()), (std::vector<uint8_t>{0x80, 0x3d}));
    EXPECT_EQ(curve.m_Values.m_NumItems, 2u);
    // Eight bytes for two items, so four bytes an item.
    ASSERT_EQ(curve.m_Values.m_Data.size(), 8u);
    EXPECT_EQ(curve.m_Values.m_Data[7], 8u);
    EXPECT_EQ(curve.m_Slopes.m_NumItems, 8u);
    EXPECT_EQ(curve.m_Slopes.m_Range, 2.0f);
    EXPECT_EQ(curve.m_Slopes.m_Start, -1.0f);
    EXPECT_EQ(curve.m_Slopes.m_BitSize, 6u);
    // Eight items of 6 bits are 48 bits, exactly 6 bytes.
    EXPECT_EQ(curve.m_Slopes.m_Data.size(), 6u);
    EXPECT_EQ(curve.m_PreInfinity, 1);
    EXPECT_EQ(curve.m_PostInfinity, 2);
    EXPECT_EQ(WriteElement(curve), Bytes(test::kCompressedCurveStream));
}

TEST(ClipCurveTransfer, TruncatedElementsReadNothingPastTheirBytes)
{
    // Every cut of the stream: the reader stops at the end and reports it.
    for (size_t cut = 0; cut < sizeof(test::kPPtrCurveStream); cut += 3)
    {
        // cut takes 0, 3, 6 and so on and stays below the full size, so the stream is incomplete
        // in each pass, and empty in the first.
        dynamic_array<uint8_t> data(kMemTempAlloc);
        data.assign(test::kPPtrCurveStream, test::kPPtrCurveStream + cut);
        MemoryStreamCacheReader cache(data);
        BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, nullptr);
        transfer.GetCacheReader().InitRead(cache, 0, data.size());
        PPtrCurve curve;
        curve.Transfer(transfer);
        EXPECT_TRUE(transfer.GetCacheReader().IsOutOfBounds()) << cut;
        // The whole stream holds two keys, so a cut one may give fewer but not more.
        EXPECT_LE(curve.curve.size(), 2u) << cut;
    }
}

// A count read from the stream decides how much is allocated, so it has to be checked against the
// bytes left first. The test sees this by its results: the container stays empty and the reader
// reports out of bounds.
TEST(ClipCurveTransfer, HostileCountsAreRefusedBeforeAnythingIsSized)
{
    // One 32-bit field of a stream replaced by a count far beyond the bytes left.
    struct Edit
    {
        const char* name;
        const uint8_t* bytes;
        size_t size;
        // Byte position of the count that is overwritten: 0 where the element starts with it, 4
        // for the event, whose 4-byte time comes first.
        size_t offset;
    };
    const Edit edits[] = {
        {"vector3 key count", test::kVector3CurveStream, sizeof(test::kVector3CurveStream), 0},
        {"pptr key count", test::kPPtrCurveStream, sizeof(test::kPPtrCurveStream), 0},
        {"event function name length", test::kAnimationEventStream, sizeof(test::kAnimationEventStream), 4},
        {"compressed path length", test::kCompressedCurveStream, sizeof(test::kCompressedCurveStream), 0},
    };
    for (const Edit& edit : edits)
    {
        // 0x7fffffff is the largest signed 32-bit value and 0xffffffff is -1 when read as signed.
        // 0x10000000 elements of 16 bytes would make 2^32 bytes, which wraps to 0 in 32-bit
        // arithmetic and would slip past a check made on the wrapped size.
        for (const uint32_t count : {0x7fffffffu, 0x10000000u, 0xffffffffu})
        {
            SCOPED_TRACE(testing::Message() << edit.name << " " << count);
            dynamic_array<uint8_t> data(kMemTempAlloc);
            data.assign(edit.bytes, edit.bytes + edit.size);
            std::memcpy(data.data() + edit.offset, &count, 4);
            MemoryStreamCacheReader cache(data);
            BinaryReadTransfer transfer(kTransferOptionNone, kMemTempAlloc, nullptr);
            transfer.GetCacheReader().InitRead(cache, 0, data.size());
            // Compares addresses, not contents: the array an edit points to tells which element
            // type has to read it.
            if (edit.bytes == test::kVector3CurveStream)
            {
                Vector3Curve curve;
                curve.Transfer(transfer);
                EXPECT_EQ(curve.curve.GetKeyCount(), 0);
            }
            else if (edit.bytes == test::kPPtrCurveStream)
            {
                PPtrCurve curve;
                curve.Transfer(transfer);
                EXPECT_TRUE(curve.curve.empty());
            }
            else if (edit.bytes == test::kAnimationEventStream)
            {
                AnimationEvent event;
                event.Transfer(transfer);
                EXPECT_EQ(event.functionName.length(), 0u);
            }
            else
            {
                CompressedAnimationCurve curve;
                curve.Transfer(transfer);
                EXPECT_EQ(curve.m_Path.length(), 0u);
            }
            EXPECT_TRUE(transfer.GetCacheReader().IsOutOfBounds());
        }
    }
}

TEST(ClipCurveTransfer, RemappingVisitsKeyValuesThenScriptAndTheEventReference)
{
    PPtrCurve sprites;
    ASSERT_TRUE(ReadElement(sprites, test::kPPtrCurveStream));
    FloatCurve floats;
    ASSERT_TRUE(ReadElement(floats, test::kFloatCurveStream));
    AnimationEvent event;
    ASSERT_TRUE(ReadElement(event, test::kAnimationEventStream));

    // With the last argument of the transfer false, the functor is asked but its answer is
    // dropped. sprites gives its two key values and then its script (101, 102, 11), floats its
    // script (9) and the event its reference (55), and the key value checked below is still 102.
    RecordingRemap looking;
    PPtrRemapTransfer look(kTransferOptionNone, looking, false);
    sprites.Transfer(look);
    floats.Transfer(look);
    event.Transfer(look);
    EXPECT_EQ(looking.visited, (std::vector<InstanceID>{101, 102, 11, 9, 55}));
    EXPECT_EQ(sprites.curve[1].value, 102);

    RecordingRemap clearing;
    // The same elements again, now storing the answers. The visited list can match the first pass
    // only because that pass changed nothing.
    PPtrRemapTransfer apply(kTransferOptionNone, clearing, true);
    sprites.Transfer(apply);
    floats.Transfer(apply);
    event.Transfer(apply);
    EXPECT_EQ(clearing.visited, looking.visited);
    EXPECT_EQ(sprites.curve[0].value, 0);
    EXPECT_EQ(sprites.curve[1].value, 0);
    EXPECT_EQ(sprites.script, 0);
    EXPECT_EQ(floats.script, 0);
    EXPECT_EQ(event.objectReferenceParameter, 0);
    // Plain fields are untouched.
    EXPECT_EQ(sprites.curve[1].time, 0.75f);
    EXPECT_STREQ(event.functionName.c_str(), "OnStep");
}
} // namespace morix
