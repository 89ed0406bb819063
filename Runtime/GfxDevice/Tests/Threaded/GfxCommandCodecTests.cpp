/*
 * Pins the byte layout of the commands and the wrapping of the ring they travel through. The
 * layout tests write a command with its WriteGfxCmd function into a GoldenStream and compare the
 * total size and the values at fixed offsets, since a reader has to find each argument where the
 * writer put it. The ring tests play writer and reader on one thread: write, submit, read,
 * release, then write again close to the ring's end, where both sides must skip the same tail. The
 * remaining tests cover the choice of block form, refused counts and the lookup of command names
 * and stop flags.
 */
#include "Runtime/GfxDevice/Threaded/GfxCommandCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Threaded/GfxDeviceWorker.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The bytes a growable stream holds, with the offsets no writer touched marked: the stream's
// buffer is filled with 0xEE first, so padding shows as 0xEE.
class GoldenStream
{
public:
    GoldenStream() : m_Stream(CrossThreadStream::kModeGrowable, 4096, kMemDefault)
    {
        // The 4096 must equal the capacity given to the constructor: a larger fill would run past
        // the buffer, a smaller one would leave padding further on unmarked. It has to happen
        // before the first write, or it would erase the command.
        std::memset(const_cast<uint8_t*>(m_Stream.GetReadBuffer()), 0xEE, 4096);
    }
    CrossThreadStream& operator*() { return m_Stream; }
    uint32_t Size() const { return m_Stream.GetCurrentSize(); }
    uint32_t Word(uint32_t offset) const
    {
        uint32_t word;
        std::memcpy(&word, m_Stream.GetReadBuffer() + offset, 4);
        return word;
    }
    uint64_t Quad(uint32_t offset) const
    {
        // Copied rather than read through a cast pointer, because some values sit at offsets that
        // are no multiple of 8, such as 28 and 44 in the compute resources test.
        uint64_t quad;
        std::memcpy(&quad, m_Stream.GetReadBuffer() + offset, 8);
        return quad;
    }
    float Float(uint32_t offset) const
    {
        float value;
        std::memcpy(&value, m_Stream.GetReadBuffer() + offset, 4);
        return value;
    }

private:
    CrossThreadStream m_Stream;
};

TEST(GfxCommandCodec, PointerArgumentStartsAtAMultipleOfEightAndThePaddingIsLeftUnwritten)
{
    ClientBlendState record;
    GoldenStream stream;
    WriteGfxCmd_SetBlendState(*stream, &record);
    ASSERT_EQ(stream.Size(), 16u);
    EXPECT_EQ(stream.Word(0), 10012u);
    // The identifier ends at 4 and the pointer must start at a multiple of 8, so bytes 4 to 7 are
    // skipped and still show the fill. Total: 4 + 4 skipped + 8 = 16.
    EXPECT_EQ(stream.Word(4), 0xEEEEEEEEu);
    EXPECT_EQ(stream.Quad(8), reinterpret_cast<uint64_t>(&record));
}

TEST(GfxCommandCodec, PointerCommandAtOffsetFourNeedsNoPadding)
{
    ClientBlendState record;
    GoldenStream stream;
    (*stream).WriteValue<uint32_t>(7);
    // The leading word moves the identifier to 4 and its end to 8, which is already aligned, so
    // the same command takes 12 bytes here instead of 16.
    WriteGfxCmd_SetBlendState(*stream, &record);
    ASSERT_EQ(stream.Size(), 4u + 12u);
    EXPECT_EQ(stream.Word(4), 10012u);
    EXPECT_EQ(stream.Quad(8), reinterpret_cast<uint64_t>(&record));
}

TEST(GfxCommandCodec, ClearTakesTwentyEightBytesAfterItsIdentifier)
{
    GoldenStream stream;
    WriteGfxCmd_Clear(*stream, kGfxClearDepth, ColorRGBA{0.25f, 0.5f, 0.75f, 1.0f}, 0.125f, 0x55u);
    // Flags take 4 bytes, the four colour floats 16, depth 4 and stencil 4, which makes 28. Colour
    // therefore spans 8 to 23, with alpha at 20, depth at 24 and stencil at 28.
    ASSERT_EQ(stream.Size(), 4u + 28u);
    EXPECT_EQ(stream.Word(0), 10003u);
    EXPECT_EQ(stream.Word(4), 2u);
    EXPECT_EQ(stream.Float(8), 0.25f);
    EXPECT_EQ(stream.Float(20), 1.0f);
    EXPECT_EQ(stream.Float(24), 0.125f);
    EXPECT_EQ(stream.Word(28), 0x55u);
}

TEST(GfxCommandCodec, BoolsAndSmallValuesTravelInFourByteSlots)
{
    GoldenStream stream;
    // 10062: a surface record (8 bytes at 8), then the in-use bool in a 4-byte slot.
    ClientRenderSurface surface;
    WriteGfxCmd_SetColorSurfaceInUse(*stream, &surface, true);
    ASSERT_EQ(stream.Size(), 20u);
    EXPECT_EQ(stream.Quad(8), reinterpret_cast<uint64_t>(&surface));
    // Comparing the whole word shows that the slot's upper three bytes are written too; a one-byte
    // write would leave 0xEEEEEE01 here.
    EXPECT_EQ(stream.Word(16), 1u);
}

TEST(GfxCommandCodec, SixtyFourBitValuesAreNotCutToFourBytes)
{
    GoldenStream stream;
    // The value needs 37 bits, so a four-byte slot would keep 0x3456789A and lose the 0x12 above
    // it. Identifier and event code fill 0 to 7, hence no padding before the value.
    WriteGfxCmd_SendVRDeviceEvent(*stream, 3, static_cast<intptr_t>(0x123456789ALL));
    // id, event code, then the 8-byte value at 8.
    ASSERT_EQ(stream.Size(), 16u);
    EXPECT_EQ(stream.Word(4), 3u);
    EXPECT_EQ(stream.Quad(8), 0x123456789Aull);
}

TEST(GfxCommandCodec, TenBytePayloadTakesTwelveBytes)
{
    const uint8_t payload[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    GoldenStream stream;
    WriteGfxCmd_UpdateConstantBuffer(*stream, 0x1122334455ull, payload, sizeof(payload));
    // id, padding, buffer id at 8, size at 16, the bytes at 24 padded to 36.
    ASSERT_EQ(stream.Size(), 36u);
    EXPECT_EQ(stream.Quad(8), 0x1122334455ull);
    // The size travels as a full 8-byte value, so the payload starts at 16 + 8 = 24.
    EXPECT_EQ(stream.Quad(16), 10u);
    // Ten bytes are compared, not twelve: the last two are padding and their content is not part
    // of the layout.
    EXPECT_EQ(std::memcmp((*stream).GetReadBuffer() + 24, payload, 10), 0);
}

TEST(GfxCommandCodec, PresentIsTwelveBytesOfSignalParameterAndNumber)
{
    GoldenStream stream;
    WriteGfxCmd_PresentFrame(*stream, true, -1, 42);
    ASSERT_EQ(stream.Size(), 16u);
    EXPECT_EQ(stream.Word(4), 1u);
    // Minus one keeps its sign as a 32-bit pattern of all ones, so the parameter slot can carry
    // the value that stands for no parameter.
    EXPECT_EQ(stream.Word(8), 0xFFFFFFFFu);
    EXPECT_EQ(stream.Word(12), 42u);
}

TEST(GfxCommandCodec, NameTextCarriesItsTerminatorPaddedToFour)
{
    GoldenStream stream;
    WriteGfxCmd_SetTextureName(*stream, 9, "abcde");
    // id, texture, length 6 (with the terminator), then 6 bytes padded to 8.
    ASSERT_EQ(stream.Size(), 20u);
    EXPECT_EQ(stream.Word(4), 9u);
    EXPECT_EQ(stream.Word(8), 6u);
    // Holds only if the terminator travelled with the text; without it the comparison would run on
    // into the 0xEE padding.
    EXPECT_STREQ(reinterpret_cast<const char*>((*stream).GetReadBuffer() + 12), "abcde");
}

TEST(GfxCommandCodec, HandedOverMemoryTravelsAsAnAlignedPointer)
{
    GfxBufferDesc desc;
    desc.size = 64;
    ClientBuffer buffer;
    buffer.desc = desc;
    uint8_t memory[64] = {};
    GoldenStream stream;
    WriteGfxCmd_UpdateBuffer(*stream, &buffer, memory, kBufferDataHandedOver);
    // id, padding, record at 8, flags, has-data, then the pointer at 24.
    ASSERT_EQ(stream.Size(), 32u);
    EXPECT_EQ(stream.Word(16), 1u);
    EXPECT_EQ(stream.Word(20), 1u);
    // The stream carries the address, not the 64 bytes behind it, so the command stays at 32 bytes
    // whatever the buffer's size. Record (8 to 15), flags and has-data end at 24, already a
    // multiple of 8.
    EXPECT_EQ(stream.Quad(24), reinterpret_cast<uint64_t>(memory));
}

TEST(GfxCommandCodec, BlockFormFollowsHalfTheRing)
{
    // Half of this 8 MiB ring is 4 MiB, or 4194304 bytes: a block of exactly that size still goes
    // in line, and one byte more is streamed. The by-pointer case and the growable stream show the
    // two ways round that limit.
    CrossThreadStream ring(CrossThreadStream::kModeRing, 8u << 20, kMemDefault);
    CrossThreadStream growable(CrossThreadStream::kModeGrowable, 0, kMemDefault);
    CrossThreadStream recording(nullptr, 0);
    struct Case
    {
        const CrossThreadStream* stream;
        uint64_t size;
        bool byPointer;
        gfx_codec::DataBlockForm expected;
    };
    const Case cases[] = {
        {&ring, 4u << 20, false, gfx_codec::DataBlockForm::InLine},
        {&ring, (4u << 20) + 1, false, gfx_codec::DataBlockForm::Streamed},
        {&ring, 5u << 20, true, gfx_codec::DataBlockForm::ByPointer},
        {&growable, 64u << 20, false, gfx_codec::DataBlockForm::InLine},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfx_codec::ChooseWriteForm(*c.stream, c.size, c.byPointer), c.expected) << c.size;
    EXPECT_EQ(gfx_codec::ChooseReadForm(ring, 5u << 20, false), gfx_codec::DataBlockForm::Streamed);
    // A recording replays in line whatever the size: it was growable when written.
    EXPECT_EQ(gfx_codec::ChooseReadForm(recording, 64u << 20, false), gfx_codec::DataBlockForm::InLine);
}

TEST(GfxCommandCodec, ReservationThatDoesNotFitBeforeTheRingEndStartsAtZeroOnBothSides)
{
    CrossThreadStream ring(CrossThreadStream::kModeRing, 256, kMemDefault);
    // 58 words of 4 bytes bring both sides to 232 of 256. They are read and released again so that
    // the start of the ring is free for the item that will not fit into the tail.
    for (int i = 0; i < 58; ++i)
        ring.WriteValue<uint32_t>(static_cast<uint32_t>(i));
    ring.WriteSubmitData();
    for (int i = 0; i < 58; ++i)
        ASSERT_EQ(ring.ReadValue<uint32_t>(), static_cast<uint32_t>(i));
    ring.ReadReleaseData();
    // 232 bytes used: 24 remain, a 40-byte item goes to offset 0 on both sides.
    void* written = ring.WriteAllocate(40, 4);
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(written) - ring.GetReadBuffer(), 0);
    std::memset(written, 0x5A, 40);
    ring.WriteSubmitData();
    // The reader must ask for the same 40 bytes in one piece as the writer reserved; asking in
    // smaller pieces would find room in the 24-byte tail and read the wrong place.
    const void* read = ring.ReadBytes(40, 4);
    EXPECT_EQ(static_cast<const uint8_t*>(read) - ring.GetReadBuffer(), 0);
    EXPECT_EQ(static_cast<const uint8_t*>(read)[39], 0x5A);
}

// A plain command that reaches past the ring's end is reserved value by value, so that it wraps
// where the reader, which reads value by value, expects it; one that fits is placed at once.
TEST(GfxCommandCodec, PlainCommandsNearTheRingEndWrapWhereTheReaderDoes)
{
    ClientBlendState record;
    // Start offsets run from 200 to 252 in steps of 4. Clear takes 32 bytes, so with lead 6 it
    // ends exactly at 256, while with lead 7 it would end at 260 and has to wrap among its own
    // arguments.
    for (uint32_t lead = 0; lead < 14; ++lead)
    {
        SCOPED_TRACE(lead);
        CrossThreadStream ring(CrossThreadStream::kModeRing, 256, kMemDefault);
        for (int i = 0; i < 50; ++i)
            ring.WriteValue<uint32_t>(1);
        ring.WriteSubmitData();
        for (int i = 0; i < 50; ++i)
            ring.ReadValue<uint32_t>();
        ring.ReadReleaseData();
        // 200 bytes in: lead words move the commands across the end one step at a time.
        for (uint32_t i = 0; i < lead; ++i)
            ring.WriteValue<uint32_t>(2);
        WriteGfxCmd_Clear(ring, kGfxClearColor, ColorRGBA{0.5f, 0.25f, 2.0f, 4.0f}, 0.75f, 9u);
        WriteGfxCmd_SetBlendState(ring, &record);
        WriteGfxCmd_SendVRDeviceEvent(ring, 6, static_cast<intptr_t>(0x1122334455ll));
        ring.WriteSubmitData();
        for (uint32_t i = 0; i < lead; ++i)
            ASSERT_EQ(ring.ReadValue<uint32_t>(), 2u);
        ASSERT_EQ(ring.ReadValue<uint32_t>(), 10003u);
        // Replay expects the identifier to be consumed already, which the read just above does; it
        // then reads the arguments in signature order and hands them to the callback.
        gfx_codec::PlainCommand<gfx_operation_signature::Clear>::Replay(
            ring, [](GfxClearFlags flags, const ColorRGBA& color, float depth, uint32_t stencil) {
                EXPECT_EQ(flags, kGfxClearColor);
                EXPECT_EQ(color.a, 4.0f);
                EXPECT_EQ(depth, 0.75f);
                EXPECT_EQ(stencil, 9u);
            });
        ASSERT_EQ(ring.ReadValue<uint32_t>(), 10012u);
        EXPECT_EQ(ring.ReadValue<const DeviceBlendState*>(), &record);
        ASSERT_EQ(ring.ReadValue<uint32_t>(), static_cast<uint32_t>(kGfxCmd_SendVRDeviceEvent));
        EXPECT_EQ(ring.ReadValue<int32_t>(), 6);
        EXPECT_EQ(ring.ReadValue<intptr_t>(), static_cast<intptr_t>(0x1122334455ll));
        ring.ReadReleaseData();
        // Nothing may be left over: a tail skipped on one side only would leave bytes here or have
        // failed a comparison earlier.
        EXPECT_FALSE(ring.HasDataToRead());
    }
}

TEST(GfxCommandCodec, ComputeResourcesPlaceTheirEightByteValuesUnaligned)
{
    const uint32_t samplers[1] = {0x51};
    const uint32_t ids[2] = {0x61, 0x62};
    const uint32_t bindPoints[2] = {0x71, 0x72};
    const uint64_t objects[2] = {0x0102030405060708ull, 0x1112131415161718ull};
    const uint32_t bufferIds[1] = {0x81}, textureIds[1] = {0x82}, dimensions[1] = {0x83}, targetPoints[1] = {0x84};
    const uint64_t targets[1] = {0x2122232425262728ull};
    ComputeResources resources;
    resources.samplerCount = 1;
    resources.samplers = samplers;
    resources.bufferCount = 2;
    resources.bufferIds = ids;
    resources.bufferBindPoints = bindPoints;
    // The id, bind point and counter arrays run in parallel, so each needs as many entries as the
    // count. In the stream they are interleaved per buffer rather than copied array by array.
    resources.bufferCounters = objects;
    resources.randomWriteCount = 1;
    resources.randomWriteBufferIds = bufferIds;
    resources.randomWriteTextureIds = textureIds;
    resources.randomWriteDimensions = dimensions;
    resources.randomWriteBindPoints = targetPoints;
    resources.randomWriteCounters = targets;
    GoldenStream stream;
    WriteGfxCmd_UpdateComputeResources(*stream, resources);
    // id, no textures, one sampler, two buffers (two words and an 8-byte value each, the first
    // at 28 and the second at 44: neither moved to a multiple of 8), one target.
    ASSERT_EQ(stream.Size(), 80u);
    const uint32_t words[] = {10171, 0, 1, 0x51, 2, 0x61, 0x71};
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(stream.Word(4 * i), words[i]) << i;
    EXPECT_EQ(stream.Quad(28), objects[0]);
    EXPECT_EQ(stream.Word(36), 0x62u);
    EXPECT_EQ(stream.Word(40), 0x72u);
    EXPECT_EQ(stream.Quad(44), objects[1]);
    EXPECT_EQ(stream.Word(52), 1u);
    EXPECT_EQ(stream.Word(56), 0x81u);
    EXPECT_EQ(stream.Word(68), 0x84u);
    // Offset 72 is a multiple of 8 only because of the counts chosen here: the four words of the
    // target start at 56 and end at 72.
    EXPECT_EQ(stream.Quad(72), targets[0]);
}

TEST(GfxCommandCodec, ConstantBufferCountsAboveSixteenAreRefusedAndNothingIsWritten)
{
    ClientConstantBuffer records[17];
    ClientConstantBuffer* pointers[17];
    for (int i = 0; i < 17; ++i)
        pointers[i] = &records[i];
    CrossThreadStream stream(CrossThreadStream::kModeGrowable, 0, kMemDefault);
    EXPECT_FALSE(WriteGfxCmd_CreateComputeConstantBuffers(stream, 17, pointers));
    EXPECT_FALSE(WriteGfxCmd_DestroyComputeConstantBuffers(stream, -1, pointers));
    // A refused command must not leave even its identifier behind, since the reader would take the
    // bytes that follow as its arguments.
    EXPECT_EQ(stream.GetCurrentSize(), 0u);
    EXPECT_TRUE(WriteGfxCmd_CreateComputeConstantBuffers(stream, 16, pointers));
    // id, count, then 16 pointers from offset 8.
    EXPECT_EQ(stream.GetCurrentSize(), 8u + 16u * 8u);
}

TEST(GfxCommands, TableNamesMatchTheirIdentifiers)
{
    EXPECT_EQ(kGfxCmd_Clear, 10003u);
    EXPECT_EQ(kGfxCmd_WaitOnGpuFence, 10200u);
    EXPECT_STREQ(GetGfxCommandName(10093), "PresentFrame");
    // An identifier without a command yields an empty string, so the result can be printed without
    // a null check, while the info lookup below answers null.
    EXPECT_STREQ(GetGfxCommandName(10021), "");
    const uint32_t unassigned[] = {10021, 10025, 10028, 10029, 10042, 10047, 10122, 10130, 10137, 10143, 10151, 10178};
    for (uint32_t id : unassigned)
        EXPECT_EQ(FindGfxCommandInfo(id), nullptr) << id;
    EXPECT_TRUE(GfxCommandStopsReplay(kGfxCmd_Quit));
    EXPECT_FALSE(GfxCommandStopsReplay(kGfxCmd_PresentFrame));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
