// The recorded stream of a command buffer: the records' bytes against hand-written layouts,
// the alignment of codes and payloads, growth, copies and clearing.
#include "Runtime/Rendering/CommandBuffer/RenderingCommandBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/GfxDevice/Frames/GpuFences.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds the one reference that Create returns and gives it back when the scope ends, so a test
// that leaves early through a failed ASSERT still releases its buffer. Tests that make a second
// buffer with Copy release that one by hand.
struct BufferHolder
{
    BufferHolder() : buffer(RenderingCommandBuffer::Create(kMemRenderer)) {}
    ~BufferHolder()
    {
        // The destructor also runs after a failed Create, because the null check in the first test
        // returns from a scope that already owns the holder.
        if (buffer != nullptr)
            buffer->Release();
    }
    // Copies the used part of the stream, size() bytes rather than capacity(), so that a
    // comparison with a hand-written vector covers both length and content.
    std::vector<uint8_t> Bytes() const
    {
        const AlignedByteBuffer& stream = buffer->GetStream();
        return std::vector<uint8_t>(stream.data(), stream.data() + stream.size());
    }
    RenderingCommandBuffer* buffer;
};

TEST(RenderingCommandBuffer, NewBufferIsEmptyWithItsDefaults)
{
    BufferHolder holder;
    ASSERT_NE(holder.buffer, nullptr);
    EXPECT_EQ(holder.buffer->GetRefCount(), 1);
    EXPECT_EQ(holder.buffer->GetSizeInBytes(), 0u);
    // Capacity is there before the first command: 256 bytes take 21 float records of 12 bytes
    // before the stream must grow.
    EXPECT_EQ(holder.buffer->GetStream().capacity(), 256u);
    EXPECT_EQ(holder.buffer->GetStream().GetGrowthStep(), 8192u);
    // The records place pointers by their offset in the stream. With the base on a multiple of 64,
    // an offset that is a multiple of 8 is also an address that is a multiple of 8.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(holder.buffer->GetStream().data()) % 64, 0u);
    EXPECT_STREQ(holder.buffer->GetName().c_str(), "Unnamed command buffer");
    EXPECT_EQ(holder.buffer->GetLabel(), kMemRenderer);
}

// One or more Add calls and the complete stream they must leave in an empty buffer, padding
// included.
struct EncodingCase
{
    const char* name;
    // A std::function, so that a case can capture the test's matrix by reference; it runs while
    // that matrix is still in scope.
    std::function<void(RenderingCommandBuffer&)> record;
    test::HandWrittenBytes expected;
};

// Each record is a 32-bit code followed by its payload. The expected codes are literal numbers,
// not the enum's names, so renumbering a command or reordering its fields fails here even when the
// code still compiles.
TEST(RenderingCommandBuffer, RecordsMatchTheirHandWrittenLayouts)
{
    // Differs from identity in its first and last element, and the two differ from each other. A
    // matrix swapped for the default, or written back to front, therefore shows in the bytes.
    const Matrix4x4f scale = [] {
        Matrix4x4f m = Matrix4x4f::identity;
        m[0] = 2.0f;
        m[15] = 3.0f;
        return m;
    }();
    // The expected matrices are built one float at a time in index order, so they do not depend on
    // how the buffer copies a matrix.
    test::HandWrittenBytes matrixBytes, identityBytes;
    for (int i = 0; i < 16; ++i)
    {
        matrixBytes.Float(scale[i]);
        // Of the indices 0 to 15, the multiples of 5 are 0, 5, 10 and 15, which is the diagonal of
        // a 4x4 matrix.
        identityBytes.Float(i % 5 == 0 ? 1.0f : 0.0f);
    }

    // Objects that go through a reference list appear in the bytes as an index, not as their ID:
    // DrawMesh is given material 32 and records reference 0, because its buffer is new. The mesh
    // ID 31 is not in the stream at all; it is reached through the draw item whose index ends the
    // record. A sheet index of -1 means that the draw has no property sheet.
    const std::vector<EncodingCase> cases = {
        {"SetGlobalFloat", [](RenderingCommandBuffer& b) { b.AddSetGlobalFloat(7, 0.5f); },
         test::HandWrittenBytes().Int32(22).Int32(7).Float(0.5f)},
        {"SetGlobalVector", [](RenderingCommandBuffer& b) { b.AddSetGlobalVector(9, Vector4f(1, 2, 3, 4)); },
         test::HandWrittenBytes().Int32(23).Int32(9).Float(1).Float(2).Float(3).Float(4)},
        {"SetGlobalMatrix", [&](RenderingCommandBuffer& b) { b.AddSetGlobalMatrix(5, scale); },
         test::HandWrittenBytes().Int32(24).Int32(5).Append(matrixBytes)},
        {"SetShaderKeyword", [](RenderingCommandBuffer& b) { b.AddSetShaderKeyword(70, true); },
         test::HandWrittenBytes().Int32(30).Int32(70).UInt8(1).Align()},
        {"SetGlobalDepthBias", [](RenderingCommandBuffer& b) { b.AddSetGlobalDepthBias(1.5f, -2.0f); },
         test::HandWrittenBytes().Int32(32).Float(1.5f).Float(-2.0f)},
        {"ReleaseTemporaryRT", [](RenderingCommandBuffer& b) { b.AddReleaseTemporaryRT(11); },
         test::HandWrittenBytes().Int32(21).Int32(11)},
        // Rounded: x 0.4 -> 0, y 1.6 -> 2, the far edges 10.4 and 5.6 -> width 10, height 4.
        {"SetViewport", [](RenderingCommandBuffer& b) { b.AddSetViewport(Rectf(0.4f, 1.6f, 10.0f, 4.0f)); },
         test::HandWrittenBytes().Int32(16).Int32(0).Int32(2).Int32(10).Int32(4)},
        {"SetRenderTarget",
         [](RenderingCommandBuffer& b) {
             // The identifier is kind, name, instance ID. The ID 1234 goes to the target reference
             // list and the stream keeps its index 0, then the kind and the name. The record is
             // seven 32-bit values, 28 bytes.
             b.AddSetRenderTarget(RenderTargetIdentifier{20, -1, 1234}, 1, 2, 3);
         },
         test::HandWrittenBytes().Int32(11).Int32(0).Int32(20).Int32(-1).Int32(1).Int32(2).Int32(3)},
        // Colour 1, depth 2 and stencil 4; colours as given, stencil value 0.
        {"ClearRenderTarget",
         [](RenderingCommandBuffer& b) { b.AddClearRenderTarget(true, true, ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f), 0.5f); },
         test::HandWrittenBytes().Int32(19).Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f).Word(7).Float(0.5f).Word(0)},
        {"Blit",
         [](RenderingCommandBuffer& b) {
             // Without a material the reference is 0xFFFFFFFF and the pass is -1. Reference 0
             // could not mean "none", since it is the first valid index. Scale comes before offset
             // at the end of the record.
             b.AddBlit({20, 3, 0}, {2, -1, 0}, Vector2f(1, 1), Vector2f(0.5f, 0));
         },
         test::HandWrittenBytes()
             .Int32(18)
             .Word(0)
             .Int32(20)
             .Int32(3)
             .Word(0)
             .Int32(2)
             .Int32(-1)
             .Word(0xFFFFFFFFu)
             .Int32(-1)
             .Float(1)
             .Float(1)
             .Float(0.5f)
             .Float(0)},
        // Sub-mesh 2 and pass -1 as a pair of 16-bit values; no property sheet; draw item 0.
        {"DrawMesh", [&](RenderingCommandBuffer& b) { b.AddDrawMesh(31, scale, 32, 2, -1); },
         test::HandWrittenBytes().Int32(1).Append(matrixBytes).Word(0).Bytes({2, 0, 0xFF, 0xFF}).Int32(-1).Word(0)},
        // Material reference, sub-mesh and pass as 16-bit values, draw item.
        {"DrawRenderer", [](RenderingCommandBuffer& b) { b.AddDrawRenderer(40, 41, 3, -1); },
         test::HandWrittenBytes().Int32(0).Word(0).Bytes({3, 0, 0xFF, 0xFF}).Word(0)},
        // Matrix, material reference, pass, topology, vertex and instance counts, no sheet.
        {"DrawProcedural", [&](RenderingCommandBuffer& b) { b.AddDrawProcedural(scale, 41, 1, kPrimitiveLines, 6, 2, nullptr); },
         test::HandWrittenBytes().Int32(2).Append(matrixBytes).Word(0).Int32(1).Int32(3).Int32(6).Int32(2).Int32(-1)},
        {"DrawProceduralIndirect",
         [&](RenderingCommandBuffer& b) { b.AddDrawProceduralIndirect(scale, 41, -1, kPrimitiveTriangles, 77, 16, nullptr); },
         test::HandWrittenBytes().Int32(3).Append(matrixBytes).Word(0).Int32(-1).Int32(0).Word(77).Word(16).Int32(-1)},
        // The instance matrices always make sheet 0.
        {"DrawMeshInstanced", [&](RenderingCommandBuffer& b) { b.AddDrawMeshInstanced(30, 1, 41, 2, &scale, 1, nullptr); },
         test::HandWrittenBytes().Int32(4).Word(0).Bytes({1, 0, 2, 0}).Int32(0).Word(0)},
        {"DrawMeshInstancedIndirect", [](RenderingCommandBuffer& b) { b.AddDrawMeshInstancedIndirect(30, 0, 41, 0, 9, 20, nullptr); },
         test::HandWrittenBytes().Int32(5).Word(0).Bytes({0, 0, 0, 0}).Word(9).Word(20).Int32(-1).Word(0)},
        // After a 12-byte record the code sits at 16 and the pointer payload at 24.
        {"IssuePluginEvent after a draw",
         [](RenderingCommandBuffer& b) {
             // The draw is 4 bytes of code and 12 of payload, so it ends at 16. The event's code
             // fills 16 to 20, four zero bytes lead to the pointer at 24, the event ID follows at
             // 32, and four more zero bytes end the record at 40, a multiple of 8.
             b.AddDrawRenderer(40, 41, 0, 0);
             b.AddIssuePluginEvent(reinterpret_cast<void*>(uintptr_t(0x1122334455667788ull)), 9);
         },
         test::HandWrittenBytes()
             .Int32(0)
             .Word(0)
             .Bytes({0, 0, 0, 0})
             .Word(0)
             .Int32(34)
             .Word(0)
             .Int64(0x1122334455667788ll)
             .Int32(9)
             .Word(0)},
        // Through the material: its reference, the pass stored whole, unit scale and no offset.
        {"Blit with material",
         [](RenderingCommandBuffer& b) {
             // The same code and length as the plain blit. What tells the two apart in the stream
             // is the material reference, here the valid index 0.
             b.AddBlitWithMaterial({20, 3, 0}, {2, -1, 0}, 44, -2);
         },
         test::HandWrittenBytes()
             .Int32(18)
             .Word(0)
             .Int32(20)
             .Int32(3)
             .Word(0)
             .Int32(2)
             .Int32(-1)
             .Word(0)
             .Int32(-2)
             .Float(1)
             .Float(1)
             .Float(0)
             .Float(0)},
        // Depth 24 bits -> format 2; linear read-write (1) drops sRGB 0x04; random write 0x10.
        {"GetTemporaryRT from parameters",
         [](RenderingCommandBuffer& b) { b.AddGetTemporaryRT(4, 64, 32, 24, kTexFilterBilinear, 0, 1, 2, true, kRTMemorylessNone, false); },
         test::HandWrittenBytes()
             .Int32(20)
             .Int32(4)
             .Int32(64)
             .Int32(32)
             .Int32(2)
             .Int32(1)
             .Int32(0)
             .Int32(0)
             .Int32(2)
             .Int32(2)
             .Int32(2)
             .Int32(0)
             .Word(0x92)
             .Word(0)
             .Int32(1)
             .UInt8(1)
             .Align()},
        // The array form: slices as the volume depth, dimension 5, never memoryless.
        {"GetTemporaryRTArray",
         [](RenderingCommandBuffer& b) { b.AddGetTemporaryRTArray(6, 8, 4, 3, 0, kTexFilterNearest, 0, 0, 1, false, true); },
         test::HandWrittenBytes()
             .Int32(20)
             .Int32(6)
             .Int32(8)
             .Int32(4)
             .Int32(1)
             .Int32(3)
             .Int32(0)
             .Int32(0)
             .Int32(0)
             .Int32(5)
             .Int32(2)
             .Int32(0)
             .Word(0x486)
             .Word(0)
             .Int32(0)
             .UInt8(1)
             .Align()},
        {"SetGlobalTexture",
         [](RenderingCommandBuffer& b) { b.AddSetGlobalTexture(12, RenderTargetIdentifier{kBuiltinTargetPropertyName, 13, 0}); },
         test::HandWrittenBytes().Int32(25).Int32(12).Word(0).Int32(-3).Int32(13)},
        // The count, then the elements unaligned after the fixed part.
        {"SetGlobalFloatArray",
         [](RenderingCommandBuffer& b) {
             // This array is gone once the lambda returns, before the bytes are compared, so the
             // record must hold the elements themselves and not a pointer to them. It is 12 bytes
             // of code, name and count plus 3 * 4 bytes of values, 24 in all.
             const float values[] = {1.0f, -2.0f, 0.5f};
             b.AddSetGlobalFloatArray(8, values, 3);
         },
         test::HandWrittenBytes().Int32(27).Int32(8).Word(3).Float(1.0f).Float(-2.0f).Float(0.5f)},
        {"SetGlobalVectorArray",
         [](RenderingCommandBuffer& b) {
             // The count is in vectors, not floats: 1 here stands for 16 bytes of elements.
             const Vector4f values[] = {Vector4f(1, 2, 3, 4)};
             b.AddSetGlobalVectorArray(9, values, 1);
         },
         test::HandWrittenBytes().Int32(28).Int32(9).Word(1).Float(1).Float(2).Float(3).Float(4)},
        {"SetGlobalMatrixArray", [&](RenderingCommandBuffer& b) { b.AddSetGlobalMatrixArray(10, &scale, 1); },
         test::HandWrittenBytes().Int32(29).Int32(10).Word(1).Append(matrixBytes)},
        {"SetGlobalFloatArray empty", [](RenderingCommandBuffer& b) { b.AddSetGlobalFloatArray(8, nullptr, 0); },
         test::HandWrittenBytes().Int32(27).Int32(8).Word(0)},
        // Eight colour slots of refs, kinds and names (unused ones kind 20, no name, ID 0), then depth.
        {"SetRenderTargets",
         [](RenderingCommandBuffer& b) {
             // The slots are stored as three arrays, eight references, then eight kinds, then
             // eight names, not slot by slot. Unused slots take a reference too, so the depth
             // target's reference is 8 however many colours are given. The record has a fixed size
             // of 32 values, 128 bytes.
             const RenderTargetIdentifier colors[] = {{20, -1, 61}, {kBuiltinTargetPropertyName, 62, 0}};
             b.AddSetRenderTargets(colors, 2, {3, -1, 0}, 1, 2, 3);
         },
         test::HandWrittenBytes()
             .Int32(12)
             .Int32(2)
             .Word(0).Word(1).Word(2).Word(3).Word(4).Word(5).Word(6).Word(7)
             .Int32(20).Int32(-3).Int32(20).Int32(20).Int32(20).Int32(20).Int32(20).Int32(20)
             .Int32(-1).Int32(62).Int32(-1).Int32(-1).Int32(-1).Int32(-1).Int32(-1).Int32(-1)
             .Word(8).Int32(3).Int32(-1)
             .Int32(1).Int32(2).Int32(3)},
        {"SetRenderTargets with nine colours", [](RenderingCommandBuffer& b) {
             // One more than the eight slots. The whole command is dropped rather than cut to
             // eight colours, and not even its code reaches the stream.
             RenderTargetIdentifier colors[9];
             b.AddSetRenderTargets(colors, 9, {}, 0, -1, 0);
         },
         test::HandWrittenBytes()},
        // Shader, name, byte count, then the bytes unaligned; the next code starts at a multiple of 4.
        {"SetComputeParam then DispatchCompute",
         [](RenderingCommandBuffer& b) {
             // Three bytes are chosen to leave the stream uneven: 16 + 3 = 19, so one byte of
             // padding puts the dispatch code at 20. The two zeros that end the dispatch are the
             // fields where the indirect form keeps its buffer and offset.
             const uint8_t bytes[] = {1, 2, 3};
             b.AddSetComputeParam(40, 41, bytes, 3);
             b.AddDispatchCompute(40, 2, 8, 4, 1);
         },
         test::HandWrittenBytes()
             .Int32(6)
             .Int32(40)
             .Int32(41)
             .Word(3)
             .Bytes({1, 2, 3})
             .Align()
             .Int32(9)
             .Int32(40)
             .Int32(2)
             .Word(8)
             .Word(4)
             .Word(1)
             .Word(0)
             .Word(0)},
        // The group counts are 0 for an indirect dispatch.
        {"DispatchComputeIndirect", [](RenderingCommandBuffer& b) { b.AddDispatchComputeIndirect(40, 1, 77, 12); },
         test::HandWrittenBytes().Int32(9).Int32(40).Int32(1).Word(0).Word(0).Word(0).Word(77).Word(12)},
        // The identifier kept whole: instance ID, kind, name id.
        {"SetComputeTextureParam", [](RenderingCommandBuffer& b) { b.AddSetComputeTextureParam(40, 3, 42, {20, -1, 43}); },
         test::HandWrittenBytes().Int32(7).Int32(40).Int32(3).Int32(42).Int32(43).Int32(20).Int32(-1)},
        {"SetComputeBufferParam", [](RenderingCommandBuffer& b) { b.AddSetComputeBufferParam(40, 3, 42, 9); },
         test::HandWrittenBytes().Int32(8).Int32(40).Int32(3).Int32(42).Word(9)},
        // Pointers at 8: the code, 4 bytes of padding, source, destination, offset, padding.
        {"CopyCounterValue", [](RenderingCommandBuffer& b) { b.AddCopyCounterValue(nullptr, nullptr, 16); },
         test::HandWrittenBytes().Int32(10).Word(0).Int64(0).Int64(0).Word(16).Word(0)},
        // Slot, then the reference of the identifier's instance ID.
        {"SetRandomWriteTexture", [](RenderingCommandBuffer& b) { b.AddSetRandomWriteTexture(3, {20, -1, 70}); },
         test::HandWrittenBytes().Int32(13).Int32(3).Word(0)},
        // At 8: slot, the keep-counter byte, padding to 8, the buffer's address.
        {"SetRandomWriteBuffer", [](RenderingCommandBuffer& b) { b.AddSetRandomWriteBuffer(2, nullptr, true); },
         test::HandWrittenBytes().Int32(14).Word(0).Int32(2).Bytes({1, 0, 0, 0}).Int64(0)},
        {"CopyTexture",
         [](RenderingCommandBuffer& b) { b.AddCopyTexture({20, -1, 71}, 1, 2, 3, 4, 5, 6, {kBuiltinTargetPropertyName, 72, 0}, 7, 8, 9, 10, kCommandBufferCopyRegion); },
         test::HandWrittenBytes()
             .Int32(17)
             .Word(0).Int32(20).Int32(-1).Int32(1).Int32(2).Int32(3).Int32(4).Int32(5).Int32(6)
             .Word(1).Int32(-3).Int32(72).Int32(7).Int32(8).Int32(9).Int32(10).Int32(4)},
        {"SetShadowSamplingMode", [](RenderingCommandBuffer& b) { b.AddSetShadowSamplingMode({kBuiltinTargetPropertyName, 73, 0}, kCommandBufferShadowRawDepth); },
         test::HandWrittenBytes().Int32(33).Word(0).Int32(-3).Int32(73).Int32(1)},
        // The callback at 8, then the event id; the data pointer at the next multiple of 8.
        {"IssuePluginEventAndData",
         [](RenderingCommandBuffer& b) { b.AddIssuePluginEventAndData(reinterpret_cast<void*>(0x1230), 6, reinterpret_cast<void*>(0x990)); },
         test::HandWrittenBytes().Int32(40).Word(0).Int64(0x1230).Int32(6).Word(0).Int64(0x990)},
        // The callback at 8, the command, both identifiers whole, the parameter and the flags,
        // padded to a multiple of 8.
        {"IssuePluginCustomBlit",
         [](RenderingCommandBuffer& b) { b.AddIssuePluginCustomBlit(reinterpret_cast<void*>(0x1230), 7, {20, 41, 74}, {2, -1, 0}, 8, 9); },
         test::HandWrittenBytes().Int32(41).Word(0).Int64(0x1230).Word(7).Int32(20).Int32(41).Int32(74).Int32(2).Int32(-1).Int32(0).Word(8).Word(9).Word(0)},
        {"IssuePluginCustomTextureUpdate",
         [](RenderingCommandBuffer& b) { b.AddIssuePluginCustomTextureUpdate(reinterpret_cast<void*>(0x1230), 12, 7); },
         test::HandWrittenBytes().Int32(42).Word(0).Int64(0x1230).Word(12).Word(7)},
        {"ClearRandomWriteTargets", [](RenderingCommandBuffer& b) { b.AddClearRandomWriteTargets(); }, test::HandWrittenBytes().Int32(15)},
        {"SetGlobalBuffer", [](RenderingCommandBuffer& b) { b.AddSetGlobalBuffer(5, 6); }, test::HandWrittenBytes().Int32(26).Int32(5).Word(6)},
        {"GenerateMips", [](RenderingCommandBuffer& b) { b.AddGenerateMips(99); }, test::HandWrittenBytes().Int32(39).Int32(99)},
        // Projection first, then view; a matrix not given is identity with its flag clear.
        {"SetViewProjection view only", [&](RenderingCommandBuffer& b) { b.AddSetViewProjection(&scale, nullptr); },
         test::HandWrittenBytes().Int32(31).Append(identityBytes).Append(matrixBytes).Bytes({0, 1, 0, 0})},
        {"SetViewProjection projection only", [&](RenderingCommandBuffer& b) { b.AddSetViewProjection(nullptr, &scale); },
         test::HandWrittenBytes().Int32(31).Append(matrixBytes).Append(identityBytes).Bytes({1, 0, 0, 0})},
    };
    for (const EncodingCase& entry : cases)
    {
        // A new buffer for each case, so that reference, sheet and draw item indices start at 0
        // and every record starts at offset 0.
        BufferHolder holder;
        entry.record(*holder.buffer);
        // The whole stream is compared, so stray bytes at the end fail as well. Padding has to be
        // written as zeros; leftover memory in the gaps would make equal commands differ.
        EXPECT_EQ(holder.Bytes(), entry.expected.Get()) << entry.name;
    }
}

// Reads the descriptor back out of the recorded command instead of comparing every byte, so that
// each row varies just the depth bits, the read-write mode and the two switches.
TEST(RenderingCommandBuffer, TemporaryDescriptorFlagsAndDepthFormatFollowTheParameters)
{
    struct Case
    {
        int32_t depthBits;
        int32_t readWrite;
        bool randomWrite;
        bool dynamicScale;
        int32_t depthFormat;
        uint32_t flags;
    };
    // Depth bits of 0 give format 0, 1 to 16 give format 1, and 17 and 24 give format 2; the rows
    // sit on both sides of each step. The flags start from 0x86. Read-write mode 1 takes away
    // 0x04, leaving 0x82, while modes 0 and 2 keep it. Random write adds 0x10 and dynamic scale
    // 0x400, so the last row is 0x86 + 0x10 + 0x400 = 0x496.
    const Case cases[] = {
        {0, 0, false, false, 0, 0x86},  {1, 0, false, false, 1, 0x86}, {16, 2, false, false, 1, 0x86},
        {17, 1, false, false, 2, 0x82}, {24, 0, true, true, 2, 0x496},
    };
    for (const Case& c : cases)
    {
        BufferHolder holder;
        holder.buffer->AddGetTemporaryRT(1, 8, 8, c.depthBits, kTexFilterNearest, 0, c.readWrite, 1, c.randomWrite, kRTMemorylessNone,
                                         c.dynamicScale);
        RenderTextureDesc desc;
        // The descriptor follows the 4-byte code and the 4-byte name, hence the 8. It is copied
        // out with memcpy because the stream is raw bytes, not a descriptor object that may be
        // read through a cast pointer.
        std::memcpy(&desc, holder.buffer->GetStream().data() + 8, sizeof(desc));
        EXPECT_EQ(desc.depthFormat, c.depthFormat) << "depth bits " << c.depthBits;
        EXPECT_EQ(desc.flags, c.flags) << "depth bits " << c.depthBits;
    }
}

// Code that walks the stream has to apply the same alignment as the code that wrote it, or it
// would read padding as payload. The gap depends on where the code lands: a code at 16 ends at 20
// and its payload moves to 24, while a code at 12 ends at 16 and needs no gap.
TEST(RenderingCommandBuffer, PointerPayloadsStartAtAMultipleOfEight)
{
    EXPECT_EQ(GetCommandPayloadAlignment(kRenderCommandSetGlobalFloat), 4u);
    for (int32_t code : {10, 14, 34, 35, 36, 37, 38, 40, 41, 42})
        EXPECT_EQ(GetCommandPayloadAlignment(code), 8u) << code;
    // The payloads of these records are made of values of 32 bits or less. Code 13 names its
    // texture by a reference index and stays at 4; code 14 stores a buffer's address and needs 8.
    for (int32_t code : {0, 6, 9, 13, 27, 39})
        EXPECT_EQ(GetCommandPayloadAlignment(code), 4u) << code;
}

// 1000 records of 12 bytes, far past the first 256, so the stream must move to larger storage with
// its contents intact.
TEST(RenderingCommandBuffer, ManyCommandsGrowTheStreamAndStayInOrder)
{
    BufferHolder holder;
    for (int i = 0; i < 1000; ++i)
        holder.buffer->AddSetGlobalFloat(i, static_cast<float>(i));
    // An ASSERT, because the reads below use offsets up to 12000 and would leave a shorter stream.
    ASSERT_EQ(holder.buffer->GetSizeInBytes(), 12000u);
    EXPECT_GE(holder.buffer->GetStream().capacity(), 12000u);
    // Taken after the last Add, since growth can move the bytes and leave an earlier pointer
    // dangling.
    const uint8_t* bytes = holder.buffer->GetStream().data();
    int32_t name = 0;
    float value = 0;
    // The last record starts at 999 * 12 = 11988: the name is at 11992 and the value at 11996,
    // ending exactly at 12000.
    std::memcpy(&name, bytes + 999 * 12 + 4, 4);
    std::memcpy(&value, bytes + 999 * 12 + 8, 4);
    EXPECT_EQ(name, 999);
    EXPECT_EQ(value, 999.0f);
}

// References are not merged: each recorded target adds an entry, even for an ID already in the
// list or an ID of 0. The index in a record therefore follows from the number of targets recorded
// before it.
TEST(RenderingCommandBuffer, ObjectsNamedTwiceGetTwoReferences)
{
    BufferHolder holder;
    holder.buffer->AddSetRenderTarget({20, -1, 55}, 0, -1, 0);
    holder.buffer->AddSetRenderTarget({20, -1, 55}, 0, -1, 0);
    holder.buffer->AddSetRenderTarget({20, -1, 0}, 0, -1, 0);
    ASSERT_EQ(holder.buffer->GetTargetRefs().size(), 3u);
    EXPECT_EQ(holder.buffer->GetTargetRefs()[0], 55);
    EXPECT_EQ(holder.buffer->GetTargetRefs()[1], 55);
    EXPECT_EQ(holder.buffer->GetTargetRefs()[2], 0);
    uint32_t secondRef = 0;
    // The first record is 28 bytes and the second one's code takes 4 more, so its reference is at
    // 32.
    std::memcpy(&secondRef, holder.buffer->GetStream().data() + 28 + 4, 4);
    EXPECT_EQ(secondRef, 1u);
}

// A mesh draw adds one draw item and one material reference, and the record names the item by
// index. The lists and the stream must stay in step, so Clear empties the lists along with the
// stream and a copy gets lists of its own.
TEST(RenderingCommandBuffer, MeshDrawsListTheirMeshAndMaterialAndCopiesKeepThem)
{
    BufferHolder holder;
    holder.buffer->AddDrawMesh(7, Matrix4x4f::identity, 8, 0, 0);
    holder.buffer->AddDrawMesh(7, Matrix4x4f::identity, 8, 0, 0);
    ASSERT_EQ(holder.buffer->GetDrawItems().size(), 2u);
    ASSERT_EQ(holder.buffer->GetMaterialRefs().size(), 2u);
    const CommandBufferDrawItem& second = holder.buffer->GetDrawItems()[1];
    // A draw item serves renderers and meshes alike; the ID that does not apply is 0.
    EXPECT_EQ(second.rendererID, 0);
    EXPECT_EQ(second.meshID, 7);
    EXPECT_EQ(second.materialRef, 1u);
    EXPECT_EQ(holder.buffer->GetMaterialRefs()[1], 8);
    // A DrawMesh payload is the 64-byte matrix, the material reference, the sub-mesh and pass
    // pair, the sheet index and the draw item: 64 + 4 + 4 + 4 + 4 = 80 bytes. The item is at 76 in
    // the payload, and with its code the record is 84 bytes.
    uint32_t recordedItem = 0;
    // The second record starts at 84; its draw item sits at the payload's end.
    std::memcpy(&recordedItem, holder.buffer->GetStream().data() + 84 + 4 + 76, 4);
    EXPECT_EQ(recordedItem, 1u);

    // Copy returns a buffer with a reference that belongs to the caller, hence the Release at the
    // end.
    RenderingCommandBuffer* copy = holder.buffer->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDrawItems().size(), 2u);
    EXPECT_EQ(copy->GetMaterialRefs().size(), 2u);
    holder.buffer->Clear();
    EXPECT_TRUE(holder.buffer->GetDrawItems().empty());
    EXPECT_TRUE(holder.buffer->GetMaterialRefs().empty());
    EXPECT_EQ(copy->GetDrawItems().size(), 2u);
    copy->Release();
}

// Recording takes the block's values at that moment into a sheet owned by the buffer, one sheet
// for each draw. Copy does not duplicate a sheet again but adds a reference to it.
TEST(RenderingCommandBuffer, PropertyBlocksAreCopiedAtRecordAndSheetsSharedByCopies)
{
    const int32_t colour = ShaderPropertyNameToID("_CommandBufferSheetColour");
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
    block->SetVector(colour, Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
    BufferHolder holder;
    holder.buffer->AddDrawMesh(7, Matrix4x4f::identity, 8, 0, 0, block);
    const Matrix4x4f matrices[3] = {Matrix4x4f::identity, Matrix4x4f::identity, Matrix4x4f::identity};
    // Sheet 1 holds the block's values and, added to them, the instance matrices as an array
    // property.
    holder.buffer->AddDrawMeshInstanced(7, 0, 8, 0, matrices, 3, block);
    // A change after recording does not reach the recorded draws.
    block->SetVector(colour, Vector4f(9, 9, 9, 9), kShaderPropertyFlagsNone);
    ASSERT_EQ(holder.buffer->GetPropertySheetCount(), 2u);
    for (int32_t index = 0; index < 2; ++index)
    {
        const ShaderPropertyStore* sheet = holder.buffer->GetPropertySheet(index);
        ASSERT_NE(sheet, nullptr);
        const int32_t entry = sheet->FindEntry(colour, kShaderPropertyVector);
        ASSERT_GE(entry, 0) << index;
        // The cast holds because FindEntry was asked for a vector entry of this name, and the
        // ASSERT above rules out its negative "not found" result.
        EXPECT_EQ(*static_cast<const Vector4f*>(sheet->GetValuePointerAt(entry)), Vector4f(1, 2, 3, 4)) << index;
    }
    const ShaderPropertyStore* instances = holder.buffer->GetPropertySheet(1);
    const int32_t matrixEntry = instances->FindEntry(ShaderPropertyNameToID("morix_ObjectToWorldArray"), kShaderPropertyMatrix);
    ASSERT_GE(matrixEntry, 0);
    // The array's length is the draw's instance count; the DrawMeshInstanced record itself has no
    // field for it.
    EXPECT_EQ(instances->GetArrayCountAt(matrixEntry), 3);
    // The instanced draw's item says so.
    EXPECT_EQ(holder.buffer->GetDrawItems()[1].flags, kCommandBufferDrawItemInstanced);
    // -1 is what a draw without a sheet records, so looking it up must give null. 2 is one past
    // the last of the two sheets.
    EXPECT_EQ(holder.buffer->GetPropertySheet(-1), nullptr);
    EXPECT_EQ(holder.buffer->GetPropertySheet(2), nullptr);
    block->Release();

    RenderingCommandBuffer* copy = holder.buffer->Copy();
    ASSERT_NE(copy, nullptr);
    // A plain pointer without a reference of its own. It stays valid after the Clear below because
    // the copy still holds the sheet.
    ShaderPropertyStore* shared = holder.buffer->GetPropertySheet(0);
    EXPECT_EQ(copy->GetPropertySheet(0), shared);
    EXPECT_EQ(shared->GetRefCount(), 2);
    holder.buffer->Clear();
    EXPECT_EQ(holder.buffer->GetPropertySheetCount(), 0u);
    // Clear gave up the source's reference, and the copy's keeps the sheet alive with its values.
    EXPECT_EQ(shared->GetRefCount(), 1);
    EXPECT_GE(copy->GetPropertySheet(0)->FindEntry(colour, kShaderPropertyVector), 0);
    copy->Release();
}

// Either missing input, a count of 0 or no matrices, stops the draw before anything is added. A
// sheet or draw item left behind without a record would shift nothing in the stream but would stay
// in the buffer's lists.
TEST(RenderingCommandBuffer, AnInstancedDrawOfNoInstancesRecordsNothing)
{
    BufferHolder holder;
    const Matrix4x4f one = Matrix4x4f::identity;
    holder.buffer->AddDrawMeshInstanced(7, 0, 8, 0, &one, 0, nullptr);
    holder.buffer->AddDrawMeshInstanced(7, 0, 8, 0, nullptr, 2, nullptr);
    EXPECT_EQ(holder.buffer->GetSizeInBytes(), 0u);
    EXPECT_EQ(holder.buffer->GetPropertySheetCount(), 0u);
    EXPECT_TRUE(holder.buffer->GetDrawItems().empty());
}

// 40 records of 12 bytes make 480, more than the first 256, so the capacity kept by Clear is that
// of a stream that has already grown.
TEST(RenderingCommandBuffer, CopyHasItsOwnStreamAndClearKeepsCapacityAndName)
{
    BufferHolder holder;
    holder.buffer->SetName("Mine");
    for (int i = 0; i < 40; ++i)
        holder.buffer->AddSetGlobalFloat(i, 1.0f);
    RenderingCommandBuffer* copy = holder.buffer->Copy();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetSizeInBytes(), holder.buffer->GetSizeInBytes());
    // Different storage with equal bytes: the copy can be used while the source is cleared and
    // recorded again.
    EXPECT_NE(copy->GetStream().data(), holder.buffer->GetStream().data());
    EXPECT_EQ(0, std::memcmp(copy->GetStream().data(), holder.buffer->GetStream().data(), copy->GetSizeInBytes()));
    EXPECT_STREQ(copy->GetName().c_str(), "Mine");

    const size_t capacity = holder.buffer->GetStream().capacity();
    holder.buffer->Clear();
    EXPECT_EQ(holder.buffer->GetSizeInBytes(), 0u);
    // Keeping the storage lets a buffer that is cleared and refilled record without allocating
    // again, up to the size it had reached.
    EXPECT_EQ(holder.buffer->GetStream().capacity(), capacity);
    EXPECT_STREQ(holder.buffer->GetName().c_str(), "Mine");
    EXPECT_EQ(copy->GetSizeInBytes(), 480u);
    copy->Release();
}
// Follows the reference counts of a sheet and a fence through record, copy, clear and destruction.
// The fence counts are relative to the one after the acquire: +1 once both commands are recorded,
// +3 with a copy, +1 again when the copy is cleared, and -1 when the source is destroyed.
TEST(RenderingCommandBuffer, CopiesShareSheetsAndFencesAndClearReleasesThem)
{
    GpuFenceManager* manager = CreateGpuFenceManager();
    ASSERT_NE(manager, nullptr);
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemRenderer);
    block->SetFloat(ShaderPropertyNameToID("_SheetFloat"), kShaderPropertyFlagsNone, 2.0f);
    GpuFenceRecord* fence = AcquireGpuFence(*manager, 1);
    // The count is kept as a base, so the checks do not depend on how many references a new fence
    // starts with.
    const int32_t afterAcquire = fence->referenceCount.load();
    {
        BufferHolder holder;
        holder.buffer->AddDrawMesh(7, Matrix4x4f::identity, 8, 0, 0, block);
        // The block changed after recording does not reach the sheet.
        block->SetFloat(ShaderPropertyNameToID("_SheetFloat"), kShaderPropertyFlagsNone, 5.0f);
        // The create command takes over the caller's reference from the acquire and does not add
        // one. The test must therefore not release the fence itself.
        holder.buffer->AddCreateGPUFence(fence, 1);
        holder.buffer->AddWaitOnGPUFence(fence, 0);
        ASSERT_EQ(holder.buffer->GetPropertySheetCount(), 1u);
        const ShaderPropertyStore* sheet = holder.buffer->GetPropertySheet(0);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetFloatAt(sheet->FindEntry(ShaderPropertyNameToID("_SheetFloat"), kShaderPropertyFloat)), 2.0f);
        EXPECT_EQ(sheet->GetRefCount(), 1);
        EXPECT_EQ(fence->referenceCount.load(), afterAcquire + 1) << "the create command came with its reference; the wait takes one";

        RenderingCommandBuffer* copy = holder.buffer->Copy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetPropertySheet(0), sheet);
        EXPECT_EQ(sheet->GetRefCount(), 2);
        // In the copy both commands need a reference of their own, the create command included,
        // since there is no caller's reference left to take over: 1 + 2 = 3.
        EXPECT_EQ(fence->referenceCount.load(), afterAcquire + 3);
        // Clear, not the final Release, is what gives the references back, so they are gone while
        // the copy itself still exists.
        copy->Clear();
        EXPECT_EQ(copy->GetSizeInBytes(), 0u);
        EXPECT_EQ(copy->GetPropertySheetCount(), 0u);
        EXPECT_EQ(sheet->GetRefCount(), 1) << "clearing the copy leaves the source's sheet";
        EXPECT_EQ(fence->referenceCount.load(), afterAcquire + 1);
        copy->Release();
    }
    // The inner scope has ended, so the holder has released the buffer: +1 less two command
    // references is -1, the acquire's reference having been used up. The fence can still be read
    // because the manager's pending list holds a reference until the poll below.
    EXPECT_EQ(fence->referenceCount.load(), afterAcquire - 1) << "the destroyed buffer dropped both command references";
    block->Release();
    // The pending list's reference goes at the poll that sees the fence pass.
    PollGpuFences(*manager);
    // Comes after the poll, which still works on the manager.
    DestroyGpuFenceManager();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
