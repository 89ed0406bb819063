/*
 * Checks, byte for byte, the value blobs that feed a GPU program, and the lookups that supply
 * them. A typical test declares parameters on a GpuProgramParameters, calls Finalize, fills one or
 * two property stores and compares the output of WriteProgramValues (the direct form) or
 * RecordProgramValues (the recorded form) with bytes written by hand. The recorded form can also
 * yield a patch list, which ResolveValuePatches and WriteValues later use to bring an old blob up
 * to date with another global store. The remaining tests call the FindShader lookups and
 * MakeBinding on their own. The current device and the default textures are shared state outside
 * the stores, so scoped helpers install and clear them around a test.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedPass.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/DefaultTextures.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::HandWrittenBytes;
using test::PropertyId;

// A built-in id is a tag ORed with an index into the device's table, so texture 3 is 0xC0000003
// and vector 3 is 0x40000003. The texture tag includes the vector tag's bit, so both top bits are
// needed to tell the two apart. Texture ids are negative as int32_t, which is why a negative id
// does not by itself mean "no name"; that is -1.
constexpr int32_t kVectorTag = 0x40000000;
constexpr int32_t kTextureTag = int32_t(0xC0000000u);

// {s16 position, u16 n} as one little-endian word.
uint32_t RecordHeader(int16_t position, uint16_t count) { return uint32_t(uint16_t(position)) | uint32_t(count) << 16; }
// Equals RecordHeader(-1, 0): position -1 fills the low half with 0xFFFF and the count in the high
// half is 0. The cast through uint16_t in RecordHeader keeps a negative position from spreading
// its sign bits into the count.
constexpr uint32_t kTerminator = 0x0000FFFFu;

// Copies into a std::vector so that gtest can compare whole blobs and print the differing
// elements.
std::vector<uint8_t> Bytes(const dynamic_array<uint8_t>& blob) { return std::vector<uint8_t>(blob.begin(), blob.end()); }

// Returns the builder it was given, so the word that follows the floats can be chained onto the
// call.
HandWrittenBytes& Floats(HandWrittenBytes& bytes, std::initializer_list<float> values)
{
    for (float value : values)
        bytes.Float(value);
    return bytes;
}

// One texture binding is four 32-bit words, 16 bytes, in this order. The offsets in the patch test
// rely on that size: two neighbouring bindings there start at 180 and 196.
HandWrittenBytes& Binding(HandWrittenBytes& bytes, int32_t bindIndex, int32_t samplerIndex, uint32_t multisampled, uint32_t textureId)
{
    return bytes.Int32(bindIndex).Int32(samplerIndex).UInt32(multisampled).UInt32(textureId);
}

// A texture id of 0 makes an entry that exists but holds no texture, and a defaultName of -1 makes
// one that names no fallback. The lookup tests combine the two to reach the later steps.
TexturePropertyValue TextureValue(int32_t textureId, TextureDimension dimension, int32_t multisampled = 0, int32_t defaultName = -1)
{
    TexturePropertyValue value;
    value.binding.textureId = textureId;
    value.binding.dimension = dimension;
    value.binding.multisampled = multisampled;
    value.binding.defaultNameId = defaultName;
    return value;
}

// The calling thread's device while it lives, for the built-in values.
class ScopedCurrentDevice
{
public:
    // The member is fully constructed before this body runs, so the pointer handed over refers to
    // a finished device.
    ScopedCurrentDevice() : device(GfxDeviceRenderer::Null) { SetCurrentGfxDevice(&device); }
    // Clears the pointer before the member is destroyed. It sets null instead of the device that
    // was current before, so two of these must not be nested.
    ~ScopedCurrentDevice() { SetCurrentGfxDevice(nullptr); }
    // Public so that tests can change its built-in values while it is current.
    NullGfxDevice device;
};

// A default 2D texture with an id of its own while it lives.
class ScopedDefaultTexture
{
public:
    // The default is keyed by dimension and multisampling together, so a plain and a multisampled
    // 2D default can be alive side by side.
    ScopedDefaultTexture(TextureDimension dimension, bool multisampled, int32_t id) : m_Dimension(dimension), m_Multisampled(multisampled)
    {
        SetDefaultTextureForDimension(dimension, multisampled, id);
    }
    // Writes 0, not the id that was set before, so a second instance for the same key would take
    // the first one's default away when it ends.
    ~ScopedDefaultTexture() { SetDefaultTextureForDimension(m_Dimension, m_Multisampled, 0); }

private:
    TextureDimension m_Dimension;
    bool m_Multisampled;
};

// The smallest blob is four words: the end of the loose values, a texture count of 0, the end of
// the buffers (-1) and a sampler count of 0. These are present even when there is nothing to
// write, so a reader can rely on them.
TEST(GpuProgramValues, EmptyLayoutGivesSixteenBytesInBothForms)
{
    GpuProgramParameters layout;
    layout.Finalize();
    ShaderPropertyStore store(kMemShader);
    HandWrittenBytes expected;
    expected.Word(kTerminator).UInt32(0).Int32(-1).UInt32(0);

    dynamic_array<uint8_t> direct;
    WriteProgramValues(layout, store, direct);
    EXPECT_EQ(Bytes(direct), expected.Get());
    dynamic_array<uint8_t> recorded;
    // The arguments after the layout are the local store, the global store, the output blob, the
    // base offset added to patch positions, the patch list and the defaulted flag. The global
    // store and the last two may be null.
    RecordProgramValues(layout, &store, nullptr, recorded, 0, nullptr, nullptr);
    EXPECT_EQ(Bytes(recorded), expected.Get());
}

// The same layout and store give different blobs. The direct form writes just what the store
// holds; the recorded form writes the full declared size of each parameter, filling gaps with
// defaults.
TEST(GpuProgramValues, HeldElementsInTheDirectFormAndZerosInTheRecordedForm)
{
    GpuProgramParameters layout;
    // The third argument is the array size. Here it is 4 while the store gets two floats, and the
    // two forms treat that shortfall differently. A size of 0, as for _Tint, still writes one
    // element.
    layout.AddVectorParam("_Weights", 0, 4, kShaderParamFloat, 1, -1, -1, nullptr);
    layout.AddVectorParam("_Tint", 16, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    layout.AddMatrixParam("_Bone", 32, 1, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    layout.Finalize();
    ShaderPropertyStore store(kMemShader);
    const float weights[2] = {0.25f, 0.75f};
    store.SetFloatArray(PropertyId("_Weights"), kShaderPropertyFloat, weights, 2);
    store.SetVector(PropertyId("_Tint"), Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);

    HandWrittenBytes direct;
    // The count in the header is the 2 floats held, not the 4 declared. _Bone is not in the store,
    // so position 2 has no record at all. The blob is 12 bytes for the weights, 20 for the tint
    // and 16 for the closing words, 48 in total.
    direct.Word(RecordHeader(0, 2));
    Floats(direct, {0.25f, 0.75f}).Word(RecordHeader(1, 1));
    Floats(direct, {1, 2, 3, 4}).Word(kTerminator).UInt32(0).Int32(-1).UInt32(0);
    dynamic_array<uint8_t> written;
    WriteProgramValues(layout, store, written);
    EXPECT_EQ(Bytes(written), direct.Get());

    HandWrittenBytes recorded;
    // Here the header carries the declared 4 and the two missing floats are zeros. The record
    // sizes therefore do not depend on how much the store holds: 20 bytes for the weights, 20 for
    // the tint, 68 for the matrix and 16 to close, 124 in total.
    recorded.Word(RecordHeader(0, 4));
    Floats(recorded, {0.25f, 0.75f, 0, 0}).Word(RecordHeader(1, 1));
    Floats(recorded, {1, 2, 3, 4}).Word(RecordHeader(2, 1));
    // The missing matrix reads as the default identity.
    Floats(recorded, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}).Word(kTerminator).UInt32(0).Int32(-1).UInt32(0);
    dynamic_array<uint8_t> blob;
    RecordProgramValues(layout, &store, nullptr, blob, 0, nullptr, nullptr);
    EXPECT_EQ(Bytes(blob), recorded.Get());
    // valueBlobSize is an upper bound computed from the layout, so it may exceed the bytes written
    // but must never fall below them.
    EXPECT_LE(blob.size(), layout.valueBlobSize);
}

// Values of an instancing constant buffer appear in the direct form, while the recorded form
// leaves that buffer's group empty but keeps its terminator. Without that terminator the groups of
// later buffers would be read as belonging to the wrong buffer.
TEST(GpuProgramValues, InstancingBufferOnlyInTheDirectForm)
{
    GpuProgramParameters layout;
    ConstantBufferInfo instancing;
    instancing.name = PropertyId("MorixInstancing_Props");
    instancing.kind = kConstantBufferInstancing;
    layout.constantBuffers.push_back(instancing);
    ConstantBufferInfo ordinary;
    ordinary.name = PropertyId("PerMaterial");
    layout.constantBuffers.push_back(ordinary);
    // The argument after the component count is the index into constantBuffers. _Color goes to the
    // instancing buffer 0 and _Scale to the ordinary buffer 1; the -1 used in other tests puts a
    // value in the loose group.
    layout.AddVectorParam("_Color", 0, 0, kShaderParamFloat, 4, 0, -1, nullptr);
    layout.AddVectorParam("_Scale", 0, 0, kShaderParamFloat, 1, 1, -1, nullptr);
    layout.Finalize();
    ShaderPropertyStore store(kMemShader);
    store.SetVector(PropertyId("_Color"), Vector4f(5, 6, 7, 8), kShaderPropertyFlagsNone);
    store.SetFloat(PropertyId("_Scale"), kShaderPropertyFlagsNone, 9);

    HandWrittenBytes direct;
    // The first terminator closes the loose group, which has no values. Positions restart in each
    // group, so _Color and _Scale both have position 0 although they are different parameters of
    // the layout.
    direct.Word(kTerminator).Word(RecordHeader(0, 1));
    Floats(direct, {5, 6, 7, 8}).Word(kTerminator).Word(RecordHeader(0, 1)).Float(9).Word(kTerminator).UInt32(0).Int32(-1).UInt32(0);
    dynamic_array<uint8_t> written;
    WriteProgramValues(layout, store, written);
    EXPECT_EQ(Bytes(written), direct.Get());

    HandWrittenBytes recorded;
    // Two terminators in a row: the empty loose group, then the instancing group whose _Color is
    // held by the store but not recorded.
    recorded.Word(kTerminator).Word(kTerminator).Word(RecordHeader(0, 1)).Float(9).Word(kTerminator).UInt32(0).Int32(-1).UInt32(0);
    dynamic_array<uint8_t> blob;
    RecordProgramValues(layout, &store, nullptr, blob, 0, nullptr, nullptr);
    EXPECT_EQ(Bytes(blob), recorded.Get());
}

TEST(GpuProgramValues, DirectTexturesMatchByDimension)
{
    GpuProgramParameters layout;
    // The numbers are the bind index, the sampler index and the multisampled flag. A sampler index
    // of -1 is passed on unchanged into the binding.
    layout.AddTextureParam("_AnyTex", 3, 4, 0, kTexDimAny, nullptr);
    layout.AddTextureParam("_FlatTex", 5, -1, 0, kTexDim2D, nullptr);
    layout.AddTextureParam("_Missing", 6, -1, 0, kTexDim2D, nullptr);
    layout.AddTextureParam("_Unset", 7, -1, 0, kTexDim2D, nullptr);
    layout.AddBufferParam("_Missing", 0, nullptr, -1, -1);
    layout.AddBufferParam("_Data", 1, nullptr, -1, -1);
    // Present only to show that the direct form ignores it: the expected sampler count stays 0.
    layout.samplers.push_back({2, 0x33});
    layout.Finalize();
    ShaderPropertyStore store(kMemShader);
    store.SetTextureValue(PropertyId("_AnyTex"), TextureValue(77, kTexDimCube));
    store.SetTextureValue(PropertyId("_FlatTex"), TextureValue(78, kTexDim3D));
    store.SetTextureValue(PropertyId("_Unset"), TextureValue(0, kTexDim2D));
    store.SetBuffer(PropertyId("_Data"), 4242, kShaderPropertyFlagsNone);

    // A dimension-1 parameter takes the cube; the 3D texture does not fit a 2D parameter and
    // a texture of id 0 binds nothing. Samplers are left out of direct blobs.
    HandWrittenBytes expected;
    // Of four texture parameters one is written, so the count is 1, and it has to match the
    // bindings that follow. The buffer record is the bind index 1 and the handle 4242; the
    // _Missing buffer at index 0 is skipped because no store entry exists.
    expected.Word(kTerminator).UInt32(1);
    Binding(expected, 3, 4, 0, 77).Int32(1).UInt32(4242).Int32(-1).UInt32(0);
    dynamic_array<uint8_t> written;
    WriteProgramValues(layout, store, written);
    EXPECT_EQ(Bytes(written), expected.Get());

    // With no texture written the count keeps its 0.
    ShaderPropertyStore none(kMemShader);
    // The one texture held does not fit its parameter, so the writer meets a candidate but writes
    // no binding. The count word must still be there.
    none.SetTextureValue(PropertyId("_FlatTex"), TextureValue(78, kTexDim3D));
    HandWrittenBytes empty;
    empty.Word(kTerminator).UInt32(0).Int32(-1).UInt32(0);
    dynamic_array<uint8_t> nothing;
    WriteProgramValues(layout, none, nothing);
    EXPECT_EQ(Bytes(nothing), empty.Get());
}

// A patch marks a place in the recorded blob whose value did not come from the local store and may
// have to be looked up again. This test fixes where the patches point and which values get none.
TEST(GpuProgramValues, RecordedPatchesSayWhereSharedValuesLie)
{
    ScopedCurrentDevice current;
    // Supplies the id 900 recorded for _NoTex, which neither store holds.
    ScopedDefaultTexture defaultTexture(kTexDim2D, false, 900);
    GpuProgramParameters layout;
    layout.AddVectorParam("_GlobalScale", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
    layout.AddVectorParam("_LocalTint", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    // An array of two matrices found in no store. The first element becomes the identity and the
    // second is zeros, as an array shorter than declared would be filled.
    layout.AddMatrixParam("_Unheld", 0, 2, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    layout.AddTextureParam("_GlobalTex", 1, 2, 0, kTexDim2D, nullptr);
    layout.AddTextureParam("_NoTex", 3, -1, 0, kTexDim2D, nullptr);
    layout.AddBufferParam("_GlobalData", 0, nullptr, -1, -1);
    layout.samplers.push_back({1, 0x55});
    layout.Finalize();
    ShaderPropertyStore local(kMemShader);
    local.SetVector(PropertyId("_LocalTint"), Vector4f(1, 1, 1, 1), kShaderPropertyFlagsNone);
    ShaderPropertyStore global(kMemShader);
    global.SetFloat(PropertyId("_GlobalScale"), kShaderPropertyFlagsNone, 2);
    global.SetTextureValue(PropertyId("_GlobalTex"), TextureValue(55, kTexDim2D));
    global.SetBuffer(PropertyId("_GlobalData"), 31, kShaderPropertyFlagsNone);

    dynamic_array<uint8_t> blob;
    blob.resize_initialized(12, 0xEE); // a blob already holding other commands
    ValuePatchList patches;
    bool defaulted = false;
    // Patch offsets are the base of 1000 plus the position in the blob, the 12 earlier bytes
    // included. The first float's value is thus at 1000 + 12 + 4 = 1016, the 4 being its record
    // header.
    RecordProgramValues(layout, &local, &global, blob, 1000, &patches, &defaulted);

    // Positions after the 12 bytes already there: float record 12..19, vector 20..39, matrix
    // record 40..171 (two elements), terminator 172, texture count 176, bindings 180 and 196,
    // buffer record 212, terminator 220, sampler block 224.
    HandWrittenBytes expected;
    expected.Bytes({0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    expected.Word(RecordHeader(0, 1)).Float(2).Word(RecordHeader(1, 1));
    Floats(expected, {1, 1, 1, 1}).Word(RecordHeader(2, 2));
    Floats(expected, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (int i = 0; i < 16; ++i)
        expected.Float(0);
    expected.Word(kTerminator).UInt32(2);
    Binding(expected, 1, 2, 0, 55);
    Binding(expected, 3, -1, 0, 900);
    // Unlike the direct form, the recorded one carries the sampler: a count of 1, then its two
    // words. The blob is 236 bytes long, 12 of them old.
    expected.Int32(0).UInt32(31).Int32(-1).UInt32(1).Int32(1).UInt32(0x55);
    ASSERT_EQ(Bytes(blob), expected.Get());

    ASSERT_EQ(patches.patches[kValuePatchFloat].size(), 1u);
    EXPECT_EQ(patches.patches[kValuePatchFloat][0].offset, 1000u + 12 + 4);
    EXPECT_EQ(patches.patches[kValuePatchFloat][0].name, uint32_t(PropertyId("_GlobalScale")));
    EXPECT_EQ(patches.patches[kValuePatchFloat][0].count, 1);
    EXPECT_TRUE(patches.patches[kValuePatchVector].empty()) << "local values need no patch";
    // Missing values are patched too, since a later global store may hold them. The count of 1 is
    // the single identity found now, while the array size of 2 is the room that a refresh has to
    // fill.
    ASSERT_EQ(patches.patches[kValuePatchMatrix].size(), 1u);
    const ValuePatch& matrix = patches.patches[kValuePatchMatrix][0];
    EXPECT_EQ(matrix.offset, 1000u + 40 + 4);
    EXPECT_EQ(matrix.count, 1);
    EXPECT_EQ(matrix.arraySize, 2);
    // The totals add up array sizes, not counts, so the matrix contributes 2. The local vector
    // contributes nothing.
    EXPECT_EQ(patches.elementTotals[0], 1u);
    EXPECT_EQ(patches.elementTotals[1], 0u);
    EXPECT_EQ(patches.elementTotals[2], 2u);
    ASSERT_EQ(patches.patches[kValuePatchTexture].size(), 1u) << "a default texture is not patched but flagged";
    const ValuePatch& texture = patches.patches[kValuePatchTexture][0];
    // A texture patch points at the start of its binding and brings the bind and sampler indices
    // with it. Value and buffer patches instead point past the leading word of their record.
    EXPECT_EQ(texture.offset, 1000u + 180);
    EXPECT_EQ(texture.bindIndex, 1);
    EXPECT_EQ(texture.samplerIndex, 2);
    EXPECT_EQ(texture.count, 1);
    EXPECT_EQ(texture.arraySize, 1);
    EXPECT_EQ(patches.textureCount, 1u);
    ASSERT_EQ(patches.patches[kValuePatchBuffer].size(), 1u);
    EXPECT_EQ(patches.patches[kValuePatchBuffer][0].offset, 1000u + 212 + 4);
    EXPECT_EQ(patches.bufferCount, 1u);
    // Set because _NoTex fell back to the default texture. That binding has no patch, so
    // textureCount is 1 although the blob holds two bindings, and the flag is the caller's only
    // sign of it.
    EXPECT_TRUE(defaulted);

    // Without a patch list the flag is left alone.
    bool untouched = false;
    dynamic_array<uint8_t> again;
    RecordProgramValues(layout, &local, &global, again, 0, nullptr, &untouched);
    EXPECT_FALSE(untouched);
}

// A recorded blob whose patches are refreshed from another global store holds what recording
// afresh with that store writes: globals and built-ins of the moment, short arrays ending in
// zeros, missing matrices identity; the local store's values stay as recorded.
TEST(GpuProgramValues, RefreshedPatchesEqualARecordingFromTheNewStore)
{
    // The built-in vector and the default texture are read through the current device and shared
    // state, so both must be in place for recording and for resolving.
    ScopedCurrentDevice current;
    ScopedDefaultTexture defaultTexture(kTexDim2D, false, 900);
    GpuProgramParameters layout;
    layout.AddVectorParam("_Scale", 0, 0, kShaderParamFloat, 1, -1, -1, nullptr);
    layout.AddVectorParam("_Offsets", 0, 4, kShaderParamFloat, 4, -1, -1, nullptr);
    layout.AddVectorParam("_LocalTint", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    layout.AddVectorParam("_ProjectionParams", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    layout.AddMatrixParam("_Missing", 0, 1, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    layout.AddTextureParam("_MainTex", 1, 2, 0, kTexDim2D, nullptr);
    layout.AddBufferParam("_Data", 0, nullptr, -1, -1);
    layout.Finalize();
    ShaderPropertyStore local(kMemShader);
    local.SetVector(PropertyId("_LocalTint"), Vector4f(7, 7, 7, 7), kShaderPropertyFlagsNone);
    ShaderPropertyStore first(kMemShader);
    first.SetFloat(PropertyId("_Scale"), kShaderPropertyFlagsNone, 2);
    // The first store fills all four elements and the second only two. A refresh that copied just
    // the held elements would leave the old 3s and 4s in the blob.
    const Vector4f firstOffsets[4] = {{1, 1, 1, 1}, {2, 2, 2, 2}, {3, 3, 3, 3}, {4, 4, 4, 4}};
    first.SetFloatArray(PropertyId("_Offsets"), kShaderPropertyVector, firstOffsets, 4);
    first.SetTextureValue(PropertyId("_MainTex"), TextureValue(55, kTexDim2D));
    first.SetBuffer(PropertyId("_Data"), 31, kShaderPropertyFlagsNone);
    // Hidden by the local value 7. It must not show in the blob, and the refresh must not touch
    // that place even though the second store lacks the name.
    first.SetVector(PropertyId("_LocalTint"), Vector4f(9, 9, 9, 9), kShaderPropertyFlagsNone);
    ShaderPropertyStore second(kMemShader);
    second.SetFloat(PropertyId("_Scale"), kShaderPropertyFlagsNone, 5);
    const Vector4f secondOffsets[2] = {{8, 8, 8, 8}, {6, 6, 6, 6}};
    second.SetFloatArray(PropertyId("_Offsets"), kShaderPropertyVector, secondOffsets, 2);
    second.SetTextureValue(PropertyId("_MainTex"), TextureValue(66, kTexDim2D));
    second.SetBuffer(PropertyId("_Data"), 47, kShaderPropertyFlagsNone);
    current.device.GetBuiltinParamValues().GetWritableVector(kShaderVecProjectionParams) = Vector4f(1, 2, 3, 4);

    dynamic_array<uint8_t> recorded;
    ValuePatchList patches;
    RecordProgramValues(layout, &local, &first, recorded, 0, &patches, nullptr);
    // Confirms that the patched ranges lie inside the blob before WriteValues writes through them.
    // The base offset was 0, so offsets index the blob directly.
    ASSERT_TRUE(patches.FitsWithin(recorded.size()));
    // The built-in changes between the recording and the call.
    current.device.GetBuiltinParamValues().GetWritableVector(kShaderVecProjectionParams) = Vector4f(-1, 0.5f, 100, 0.01f);
    // Filled with a byte pattern instead of zeros, so a value that ResolveValuePatches forgot to
    // write shows up as a difference and cannot pass for a zero.
    std::vector<uint8_t> values(patches.GetValueBytes(), 0xCD);
    // The refresh has two steps. The first looks up the present values and lays them out in the
    // side buffer; the second copies them to their places in the blob. The order cannot be
    // swapped, as WriteValues only sees the buffer.
    ResolveValuePatches(patches, &second, values.data());
    patches.WriteValues(values.data(), recorded.data());

    dynamic_array<uint8_t> afresh;
    RecordProgramValues(layout, &local, &second, afresh, 0, nullptr, nullptr);
    EXPECT_EQ(Bytes(recorded), Bytes(afresh));

    // Independently of the recorder: after the float record (8 bytes), the four offsets are
    // two held vectors and two zero vectors, the local tint stays, the built-in is the new
    // one, the missing matrix is identity.
    HandWrittenBytes expected;
    // The header count stays 4 for the offsets: a refresh replaces values, and headers remain as
    // recorded.
    expected.Word(RecordHeader(0, 1)).Float(5).Word(RecordHeader(1, 4));
    Floats(expected, {8, 8, 8, 8, 6, 6, 6, 6, 0, 0, 0, 0, 0, 0, 0, 0});
    expected.Word(RecordHeader(2, 1));
    Floats(expected, {7, 7, 7, 7});
    expected.Word(RecordHeader(3, 1));
    Floats(expected, {-1, 0.5f, 100, 0.01f});
    expected.Word(RecordHeader(4, 1));
    Floats(expected, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    expected.Word(kTerminator).UInt32(1);
    // Bind index 1 and sampler index 2 survive from the layout, while the texture changes from 55
    // to 66, as the buffer changes from 31 to 47.
    Binding(expected, 1, 2, 0, 66);
    expected.Int32(0).UInt32(47).Int32(-1).UInt32(0);
    EXPECT_EQ(Bytes(recorded), expected.Get());
}

TEST(GpuProgramValues, BuiltinIdsReadTheCallingDevice)
{
    ScopedCurrentDevice current;
    current.device.GetBuiltinParamValues().GetWritableVector(kShaderVecProjectionParams) = Vector4f(-1, 0.3f, 1000, 0.001f);
    GpuProgramParameters layout;
    // The name interns to the tagged id of the device's built-in vector.
    layout.AddVectorParam("_ProjectionParams", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    ASSERT_EQ(layout.values[0].name, kVectorTag | kShaderVecProjectionParams);
    // Added to the layout by hand, because no property name would intern to an index beyond the
    // table. It must go in before Finalize, like any other parameter.
    ValueParameterInfo value;
    value.rows = 1;
    value.columns = 4;
    value.name = kVectorTag | 500; // past the table: the default
    layout.values.push_back(value);
    layout.Finalize();
    ShaderPropertyStore local(kMemShader);

    dynamic_array<uint8_t> blob;
    ValuePatchList patches;
    RecordProgramValues(layout, &local, nullptr, blob, 0, &patches, nullptr);
    HandWrittenBytes expected;
    expected.Word(RecordHeader(0, 1));
    Floats(expected, {-1, 0.3f, 1000, 0.001f}).Word(RecordHeader(1, 1));
    Floats(expected, {0, 0, 0, 0}).Word(kTerminator).UInt32(0).Int32(-1).UInt32(0);
    EXPECT_EQ(Bytes(blob), expected.Get());
    // The id past the table is patched as well, although it now reads as zeros.
    ASSERT_EQ(patches.patches[kValuePatchVector].size(), 2u);
    // The patch keeps the index with the tag removed, so it can be used directly on the device's
    // table.
    EXPECT_EQ(patches.patches[kValuePatchVector][0].sourceIndex, uint32_t(kShaderVecProjectionParams));

    const PropertyValueRef builtin = FindShaderVectorValue(&local, nullptr, kVectorTag | kShaderVecProjectionParams);
    EXPECT_EQ(builtin.source, kShaderValueBuiltin);
    EXPECT_EQ(FindShaderVectorValue(&local, nullptr, kVectorTag | 500).source, kShaderValueDefault);
    // A matrix lookup reads matrices only.
    EXPECT_EQ(FindShaderMatrixValue(&local, nullptr, kVectorTag | kShaderVecProjectionParams).source, kShaderValueDefault);
}

// The local store wins over the global one, and the returned reference says which of them answered
// as well as where the value lies.
TEST(GpuProgramValues, LookupsPreferLocalThenGlobal)
{
    ShaderPropertyStore local(kMemShader);
    ShaderPropertyStore global(kMemShader);
    local.SetFloat(PropertyId("_Both"), kShaderPropertyFlagsNone, 1);
    global.SetFloat(PropertyId("_Both"), kShaderPropertyFlagsNone, 2);
    global.SetFloat(PropertyId("_GlobalOnly"), kShaderPropertyFlagsNone, 3);
    local.SetBuffer(PropertyId("_Buffer"), 0, kShaderPropertyFlagsNone);
    global.SetBuffer(PropertyId("_Buffer"), 12, kShaderPropertyFlagsNone);

    const PropertyValueRef both = FindShaderPropertyValue(&local, &global, PropertyId("_Both"));
    EXPECT_EQ(both.source, kShaderValueLocal);
    EXPECT_EQ(*static_cast<const float*>(both.value), 1.0f);
    const PropertyValueRef globalOnly = FindShaderPropertyValue(&local, &global, PropertyId("_GlobalOnly"));
    EXPECT_EQ(globalOnly.source, kShaderValueGlobal);
    EXPECT_EQ(*static_cast<const float*>(globalOnly.value), 3.0f);
    // An id of -1 is reported apart from a name that was not found, but value still points at a
    // zero, so a caller may read it without a null check.
    const PropertyValueRef noName = FindShaderPropertyValue(&local, &global, -1);
    EXPECT_EQ(noName.source, kShaderValueNoName);
    EXPECT_EQ(*static_cast<const float*>(noName.value), 0.0f);
    // The kind is part of the match: both stores hold _Both, yet as a float, so a vector lookup
    // passes over them to the default.
    EXPECT_EQ(FindShaderVectorValue(&local, &global, PropertyId("_Both")).source, kShaderValueDefault) << "floats are not vectors";
    // A stored handle of 0 counts as absent.
    const PropertyValueRef buffer = FindShaderBufferValue(&local, &global, PropertyId("_Buffer"));
    EXPECT_EQ(buffer.source, kShaderValueGlobal);
    EXPECT_EQ(*static_cast<const int32_t*>(buffer.value), 12);
    EXPECT_EQ(FindShaderBufferValue(&local, &global, -1).source, kShaderValueNoName);
    // Both stores may be null; a valid name then gives the default.
    EXPECT_EQ(FindShaderBufferValue(nullptr, nullptr, PropertyId("_Buffer")).source, kShaderValueDefault);
}

// The four steps in order: a fitting texture of the local store, then of the global store, then
// the fallback named by the local entry and then by the global one, then the default texture of
// the dimension. An empty material property (its default "white") must not hide a global
// texture of its name, as a deferred shader's "_LightBuffer" would.
TEST(GpuProgramValues, TextureLookupTakesLocalThenGlobalThenTheEntriesFallbacksThenTheDefault)
{
    ScopedCurrentDevice current;
    ScopedDefaultTexture defaultTexture(kTexDim2D, false, 901);
    // The table index has to agree with the tagged ids below: entry 3 is reached by kTextureTag |
    // 3 and entry 4 by kTextureTag | 4. The two ids differ so that a case can tell whose fallback
    // was used.
    BuiltinTextureBinding& white = current.device.GetBuiltinParamValues().textures[3];
    white.textureId = 66;
    white.dimension = kTexDim2D;
    BuiltinTextureBinding& bump = current.device.GetBuiltinParamValues().textures[4];
    bump.textureId = 67;
    bump.dimension = kTexDim2D;
    const int32_t whiteName = kTextureTag | 3;
    const int32_t bumpName = kTextureTag | 4;
    ShaderPropertyStore local(kMemShader);
    ShaderPropertyStore global(kMemShader);
    local.SetTextureValue(PropertyId("_Both"), TextureValue(40, kTexDim2D, 0, whiteName));
    global.SetTextureValue(PropertyId("_Both"), TextureValue(41, kTexDim2D));
    local.SetTextureValue(PropertyId("_EmptyLocal"), TextureValue(0, kTexDim2D, 0, whiteName));
    global.SetTextureValue(PropertyId("_EmptyLocal"), TextureValue(43, kTexDim2D));
    // A 3D texture asked for as 2D does not fit: the global 2D one does, before any fallback.
    local.SetTextureValue(PropertyId("_Volume"), TextureValue(44, kTexDim3D, 0, whiteName));
    global.SetTextureValue(PropertyId("_Volume"), TextureValue(45, kTexDim2D));
    local.SetTextureValue(PropertyId("_LocalFallback"), TextureValue(0, kTexDim2D, 0, whiteName));
    global.SetTextureValue(PropertyId("_GlobalFallback"), TextureValue(0, kTexDim2D, 0, bumpName));
    local.SetTextureValue(PropertyId("_BothFallBack"), TextureValue(0, kTexDim2D, 0, whiteName));
    global.SetTextureValue(PropertyId("_BothFallBack"), TextureValue(0, kTexDim2D, 0, bumpName));
    // The local entry names no fallback: the global entry's is next.
    local.SetTextureValue(PropertyId("_OnlyGlobalNames"), TextureValue(0, kTexDim2D));
    global.SetTextureValue(PropertyId("_OnlyGlobalNames"), TextureValue(0, kTexDim2D, 0, bumpName));
    local.SetTextureValue(PropertyId("_NoFallback"), TextureValue(0, kTexDim2D));

    // A row gives the name and dimension asked for, then the source and texture id expected. The
    // number in the text is the step that should answer.
    struct Case
    {
        const char* what;
        int32_t name;
        TextureDimension dimension;
        ShaderValueSource source;
        int32_t textureId;
    };
    // A fallback must fit the dimension as well. Asked for as a cube, _LocalFallback cannot use
    // the 2D "white" and goes on to the cube default, which is unset here and so gives 0 instead
    // of 901.
    const Case cases[] = {
        {"1. the local texture", PropertyId("_Both"), kTexDim2D, kShaderValueLocal, 40},
        {"1. the local texture for any dimension", PropertyId("_Volume"), kTexDimAny, kShaderValueLocal, 44},
        {"1. the local texture of its own dimension", PropertyId("_Volume"), kTexDim3D, kShaderValueLocal, 44},
        {"2. the global texture past an empty local entry", PropertyId("_EmptyLocal"), kTexDim2D, kShaderValueGlobal, 43},
        {"2. the global texture past a local one that does not fit", PropertyId("_Volume"), kTexDim2D, kShaderValueGlobal, 45},
        {"3. the local entry's fallback", PropertyId("_LocalFallback"), kTexDim2D, kShaderValueBuiltin, 66},
        {"3. the global entry's fallback", PropertyId("_GlobalFallback"), kTexDim2D, kShaderValueBuiltin, 67},
        {"3. the local entry's fallback before the global one's", PropertyId("_BothFallBack"), kTexDim2D, kShaderValueBuiltin, 66},
        {"3. the global entry's fallback when the local one names none", PropertyId("_OnlyGlobalNames"), kTexDim2D, kShaderValueBuiltin,
         67},
        {"4. no fallback named", PropertyId("_NoFallback"), kTexDim2D, kShaderValueDefault, 901},
        {"4. a fallback of another dimension", PropertyId("_LocalFallback"), kTexDimCube, kShaderValueDefault, 0},
        {"4. nothing", PropertyId("_Nothing"), kTexDim2D, kShaderValueDefault, 901},
        {"a tagged id", kTextureTag | 3, kTexDim2D, kShaderValueBuiltin, 66},
        {"a tagged id of another dimension", kTextureTag | 3, kTexDimCube, kShaderValueDefault, 0},
        {"a tagged id past the table", kTextureTag | 400, kTexDim2D, kShaderValueDefault, 901},
        {"a vector id is not a texture", kVectorTag | 3, kTexDim2D, kShaderValueDefault, 901},
    };
    for (const Case& c : cases)
    {
        // Declared inside the loop so that a result left by one case cannot satisfy the next.
        ShaderTextureValue value;
        EXPECT_EQ(FindShaderTextureValue(value, &local, &global, c.name, c.dimension, false), c.source) << c.what;
        EXPECT_EQ(value.binding.textureId, c.textureId) << c.what;
    }
    // Without a global store the local entry's fallback answers at once.
    ShaderTextureValue value;
    // The same name gave the global texture 43 above. With no global store the second step drops
    // out and "white" is used.
    EXPECT_EQ(FindShaderTextureValue(value, &local, nullptr, PropertyId("_EmptyLocal"), kTexDim2D, false), kShaderValueBuiltin);
    EXPECT_EQ(value.binding.textureId, 66);
}

// A binding must agree with its sampler on multisampling. On a mismatch MakeBinding binds the
// default texture of the sampler's kind and logs a message; an unset texture gets the default
// silently.
TEST(ShaderTextureValue, MakeBindingReplacesMismatchedMultisampling)
{
    ScopedDefaultTexture plain(kTexDim2D, false, 700);
    ScopedDefaultTexture multisampled(kTexDim2D, true, 701);
    struct Case
    {
        int32_t textureId;
        int32_t textureMultisampled;
        bool samplerMultisampled;
        GfxTextureBinding expected;
        const char* message;
    };
    // Texture 14 is multisampled but the sampler is not, so the result is 700 with the flag 0.
    // Texture 15 is the reverse and gives 701 with the flag 1. The flag follows the sampler, never
    // the rejected texture.
    const Case cases[] = {
        {12, 0, false, {4, 5, 0, 12}, nullptr},
        {13, 1, true, {4, 5, 1, 13}, nullptr},
        {0, 0, false, {4, 5, 0, 700}, nullptr},
        {14,
         1,
         false,
         {4, 5, 0, 700},
         "A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. Please use "
         "Texture2DMS in the shader."},
        {15,
         0,
         true,
         {4, 5, 1, 701},
         "A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. Please enable "
         "the bindMS flag on the texture."},
    };
    for (const Case& c : cases)
    {
        ShaderTextureValue value;
        value.binding = TextureValue(c.textureId, kTexDim2D, c.textureMultisampled).binding;
        // A new capture for each case, so that a message from one mismatch is not counted against
        // the next.
        test::LogCapture log;
        GfxTextureBinding binding;
        value.MakeBinding(4, 5, c.samplerMultisampled, binding);
        EXPECT_EQ(std::memcmp(&binding, &c.expected, sizeof(binding)), 0) << c.textureId << ": " << binding.textureId;
        // Compares the whole list, so a null message demands that nothing was logged and a text
        // demands exactly one entry.
        EXPECT_EQ(log.Messages(), c.message != nullptr ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.textureId;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
