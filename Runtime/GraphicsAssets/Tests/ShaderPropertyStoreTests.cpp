/*
 * Tests the property store, which keeps names and descriptors sorted by kind and the values in one
 * separate byte array. Much here follows from that split: a new entry shifts later names, but
 * existing values stay where they are, and a descriptor ties each name to its bytes. The tests
 * cover colour conversion, arrays and their caps, textures with their companion vectors, blending,
 * hashes, the flattened form, pending entries and shared ownership. Many of them read the raw
 * bytes next to the getters, since a getter may convert what is stored. Hashes are refreshed only
 * by ComputeHash, so tests call it before they compare them.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"

#include <gtest/gtest.h>

#include <xxhash.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Foundation/Math/ColorSpace.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsFormats/Formats/TextureDecodeValues.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::PropertyId;

// Copies the vector first, so the argument is evaluated once. The loop that runs once makes the
// macro a single statement, usable after an if without braces. Components compare with the small
// tolerance of EXPECT_FLOAT_EQ; tests that need exact values compare them themselves.
#define EXPECT_VECTOR_EQ(actual, ex, ey, ez, ew)                                                                                           \
    do                                                                                                                                     \
    {                                                                                                                                      \
        const Vector4f v_ = (actual);                                                                                                      \
        EXPECT_FLOAT_EQ(v_.x, (ex));                                                                                                       \
        EXPECT_FLOAT_EQ(v_.y, (ey));                                                                                                       \
        EXPECT_FLOAT_EQ(v_.z, (ez));                                                                                                       \
        EXPECT_FLOAT_EQ(v_.w, (ew));                                                                                                       \
    } while (0)

// Reads the bytes as stored, without the conversion GetFloatAt applies to colours. The index must
// be that of an existing entry.
float StoredFloat(const ShaderPropertyStore& store, int32_t index)
{
    float value;
    std::memcpy(&value, store.GetValuePointerAt(index), sizeof(value));
    return value;
}

// The vector counterpart: four raw floats, so a colour shows its linear components here.
Vector4f StoredVector(const ShaderPropertyStore& store, int32_t index)
{
    Vector4f value;
    std::memcpy(&value, store.GetValuePointerAt(index), sizeof(value));
    return value;
}

// Returns the message of each captured record in order. It does not filter by severity, so an
// unexpected record of another kind also fails a comparison.
std::vector<std::string> WarningsAndErrors(const test::LogCapture& log)
{
    std::vector<std::string> messages;
    for (const test::CapturedRecord& record : log.Records())
        messages.push_back(record.message);
    return messages;
}

// ---- Colours.

TEST(ShaderPropertyStore, ColoursAreStoredLinearAndReadBackInGammaSpace)
{
    // The field stored is what the bytes must hold after the set, and readBack is what the getter
    // must return.
    struct Case
    {
        int32_t colorSpace;
        float value;
        float stored;
        float readBack;
    };
    // In linear space 0.5 follows the sRGB curve to 0.214, while 2.0 lies above 1 and becomes 2 to
    // the power of 2.2, which is 4.5948. The other two colour spaces store the value as it is.
    const Case cases[] = {
        {kColorSpaceLinear, 0.5f, 0.21404114f, 0.5f},
        {kColorSpaceLinear, 2.0f, 4.5947938f, 2.0f},
        // Negative components convert by the straight line and read back as 0.
        {kColorSpaceLinear, -0.5f, -0.5f / 12.92f, 0.0f},
        {kColorSpaceLinear, 1.0f, 1.0f, 1.0f},
        {kColorSpaceGamma, 0.5f, 0.5f, 0.5f},
        {kColorSpaceUninitialized, 0.5f, 0.5f, 0.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "colour space " << c.colorSpace << ", value " << c.value);
        // The space has to be active before the set and until the read, because both of them
        // convert.
        const test::ScopedColorSpace space(c.colorSpace);
        ASSERT_EQ(GetActiveColorSpace(), c.colorSpace);
        ShaderPropertyStore store(kMemShader);
        store.SetFloat(PropertyId("_Tint"), kShaderPropertyFlagColor, c.value);
        const int32_t index = store.FindEntry(PropertyId("_Tint"), kShaderPropertyFloat);
        ASSERT_EQ(index, 0);
        EXPECT_FLOAT_EQ(StoredFloat(store, index), c.stored);
        EXPECT_FLOAT_EQ(store.GetFloatAt(index), c.readBack);
        // The colour flag stays: a later plain set still converts.
        store.SetFloat(PropertyId("_Tint"), kShaderPropertyFlagsNone, c.value);
        EXPECT_FLOAT_EQ(StoredFloat(store, index), c.stored);

        // Vectors convert x, y and z, never w.
        store.SetVector(PropertyId("_Color"), Vector4f(c.value, c.value, c.value, c.value), kShaderPropertyFlagColor);
        const int32_t vector = store.FindEntry(PropertyId("_Color"), kShaderPropertyVector);
        // The fourth component is expected unconverted, both in the bytes and through the getter.
        EXPECT_VECTOR_EQ(StoredVector(store, vector), c.stored, c.stored, c.stored, c.value);
        EXPECT_VECTOR_EQ(store.GetVectorAt(vector), c.readBack, c.readBack, c.readBack, c.value);
    }
}

TEST(ShaderPropertyStore, PlainValuesAreNeverConverted)
{
    // Linear space is the one that converts colours, so values that stay equal here show that the
    // missing colour flag alone prevents it.
    const test::ScopedColorSpace space(kColorSpaceLinear);
    ShaderPropertyStore store(kMemShader);
    store.SetFloat(PropertyId("_Glossiness"), kShaderPropertyFlagsNone, 0.5f);
    store.SetVector(PropertyId("_Params"), Vector4f(0.5f, 2.0f, -1.0f, 0.25f), kShaderPropertyFlagsNone);
    EXPECT_FLOAT_EQ(StoredFloat(store, 0), 0.5f);
    EXPECT_FLOAT_EQ(store.GetFloatAt(0), 0.5f);
    // The float takes index 0, as floats come before vectors; the vector is therefore looked up by
    // name.
    EXPECT_VECTOR_EQ(store.GetVectorAt(store.FindEntry(PropertyId("_Params"), kShaderPropertyVector)), 0.5f, 2.0f, -1.0f, 0.25f);
}

TEST(ShaderPropertyStore, SetVectorComponentStartsFromTheDefaultOrTheStoredVector)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    // The gamma value 0.5 in linear space, as the colour cases store it.
    constexpr float kLinearHalf = 0.21404114f;
    const Vector4f defaults(0.5f, 0.5f, 0.5f, 0.5f);
    struct Case
    {
        const char* what;
        ShaderPropertyFlags flags;
        int component;
        float value;
        Vector4f stored;
    };
    // In the red case the default's x, y and z turn from 0.5 into 0.214, then x is replaced by the
    // converted 0.5, also 0.214; w stays 0.5. In the plain case only y changes, to 0.25.
    const Case cases[] = {
        {"plain default", kShaderPropertyFlagsNone, 1, 0.25f, Vector4f(0.5f, 0.25f, 0.5f, 0.5f)},
        {"colour default, red", kShaderPropertyFlagColor, 0, 0.5f, Vector4f(kLinearHalf, kLinearHalf, kLinearHalf, 0.5f)},
        // Alpha: neither the default nor the value converts.
        {"colour default, alpha", kShaderPropertyFlagColor, 3, 0.25f, Vector4f(0.5f, 0.5f, 0.5f, 0.25f)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ShaderPropertyStore store(kMemShader);
        store.SetVectorComponent(PropertyId("_Color"), c.component, defaults, c.flags, c.value);
        EXPECT_VECTOR_EQ(StoredVector(store, 0), c.stored.x, c.stored.y, c.stored.z, c.stored.w);
    }

    // An existing vector is the start; the default plays no part.
    ShaderPropertyStore store(kMemShader);
    store.SetVector(PropertyId("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), kShaderPropertyFlagColor);
    // No colour flag is passed, but the entry already is a colour, so 0.5 is still stored as
    // 0.214. The ones around it are the same in both spaces.
    store.SetVectorComponent(PropertyId("_Color"), 2, defaults, kShaderPropertyFlagsNone, 0.5f);
    EXPECT_VECTOR_EQ(StoredVector(store, 0), 1.0f, 1.0f, kLinearHalf, 1.0f);
    EXPECT_EQ(store.GetEntryCount(), 1);
}

// ---- Arrays.

TEST(ShaderPropertyStore, ArraysCapTheirCountsWithTheirWarnings)
{
    // Longer than any array a store accepts. Element i holds i + 1, so the last one kept, at index
    // 1022, must be 1023.
    std::vector<float> data(2000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<float>(i + 1);
    test::LogCapture log;
    ShaderPropertyStore store(kMemShader);
    const int32_t big = PropertyId("_Big");

    // One element too many. The count sits in bits 20 to 29 of the descriptor, which leaves 1023
    // as the largest value.
    EXPECT_EQ(store.SetFloatArray(big, kShaderPropertyFloat, data.data(), 1024), 0);
    EXPECT_EQ(WarningsAndErrors(log), std::vector<std::string>{"Property (_Big) exceeds maximum allowed array size (1024). Cap to (1023)."});
    EXPECT_EQ(store.GetArrayCountAt(0), 1023);
    EXPECT_EQ(store.GetValueByteCount(), 1023u * 4u);
    log.Clear();
    // Exactly the limit, and as many elements as the entry already has, so neither warning
    // applies.
    store.SetFloatArray(big, kShaderPropertyFloat, data.data(), 1023);
    EXPECT_TRUE(log.Records().empty());
    // The count is cut to 1023 first, which equals the entry's size; that is why the message about
    // the previous size does not follow.
    store.SetFloatArray(big, kShaderPropertyFloat, data.data(), 2000);
    EXPECT_EQ(WarningsAndErrors(log), std::vector<std::string>{"Property (_Big) exceeds maximum allowed array size (2000). Cap to (1023)."});

    // A smaller entry keeps its count; fewer elements overwrite only the first ones.
    log.Clear();
    const int32_t small = PropertyId("_Small");
    const float four[4] = {1.0f, 2.0f, 3.0f, 4.0f};
    const float eight[8] = {10.0f, 20.0f, 30.0f, 40.0f, 50.0f, 60.0f, 70.0f, 80.0f};
    const int32_t index = store.SetFloatArray(small, kShaderPropertyFloat, four, 4);
    store.SetFloatArray(small, kShaderPropertyFloat, eight, 8);
    EXPECT_EQ(WarningsAndErrors(log), std::vector<std::string>{"Property (_Small) exceeds previous array size (8 vs 4). Cap to previous size."});
    EXPECT_EQ(store.GetArrayCountAt(index), 4);
    // This pointer is used again after the next set. That works because setting an existing array
    // overwrites its bytes in place and adds no entry.
    const float* stored = static_cast<const float*>(store.GetValuePointerAt(index));
    EXPECT_EQ(std::vector<float>(stored, stored + 4), (std::vector<float>{10.0f, 20.0f, 30.0f, 40.0f}));
    // Two of four elements are given: 1 and 2 replace 10 and 20, while 30 and 40 stay.
    store.SetFloatArray(small, kShaderPropertyFloat, four, 2);
    EXPECT_EQ(std::vector<float>(stored, stored + 4), (std::vector<float>{1.0f, 2.0f, 30.0f, 40.0f}));
    // The big array's values were not touched by the small one.
    EXPECT_EQ(static_cast<const float*>(store.GetValuePointerAt(store.FindEntry(big, kShaderPropertyFloat)))[1022], 1023.0f);
}

TEST(ShaderPropertyStore, ArrayEdgeCases)
{
    test::LogCapture log;
    ShaderPropertyStore store(kMemShader);
    const int32_t name = PropertyId("_Matrices");
    // An empty array is no error: the result is -1, no entry is made and nothing is logged.
    EXPECT_EQ(store.SetFloatArray(name, kShaderPropertyMatrix, nullptr, 0), -1);
    EXPECT_EQ(store.GetEntryCount(), 0);
    EXPECT_TRUE(log.Records().empty());

    // A null pointer zero-fills, also over earlier values.
    std::vector<float> ones(32, 1.0f);
    // Two matrices of 16 floats each, so 32 floats or 128 bytes.
    const int32_t index = store.SetFloatArray(name, kShaderPropertyMatrix, ones.data(), 2);
    store.SetFloatArray(name, kShaderPropertyMatrix, nullptr, 2);
    const float* stored = static_cast<const float*>(store.GetValuePointerAt(index));
    EXPECT_EQ(std::vector<float>(stored, stored + 32), std::vector<float>(32, 0.0f));
    EXPECT_EQ(store.GetValueByteCount(), 128u);

    // Textures and buffers are no float arrays.
    EXPECT_EQ(store.SetFloatArray(PropertyId("_Tex"), kShaderPropertyTexture, ones.data(), 1), -1);
    EXPECT_EQ(store.SetFloatArray(PropertyId("_Buf"), kShaderPropertyBuffer, ones.data(), 1), -1);
    // One record for each of the two refused kinds, and no entry for either.
    EXPECT_EQ(log.Records().size(), 2u);
    EXPECT_EQ(store.GetEntryCount(), 1);

    // AddEntryIfMissing caps the same way and leaves present names alone.
    log.Clear();
    store.AddEntryIfMissing(PropertyId("_Floats"), kShaderPropertyFloat, 5000);
    EXPECT_EQ(WarningsAndErrors(log),
              std::vector<std::string>{"Property (_Floats) exceeds maximum allowed array size (5000). Cap to (1023)."});
    // The name is present with 1023 elements, so the smaller count changes nothing and gives no
    // warning.
    store.AddEntryIfMissing(PropertyId("_Floats"), kShaderPropertyFloat, 3);
    store.AddEntryIfMissing(PropertyId("_Other"), kShaderPropertyFloat, 0);
    // The two are _Matrices and _Floats; the count of 0 made no entry for _Other.
    EXPECT_EQ(store.GetEntryCount(), 2);
}

// ---- Layout.

// Every kind, then a float: names and descriptors of the later kinds move up by one, values and
// companion indices stay valid.
TEST(ShaderPropertyStore, AFloatAddedLastLeavesEveryOffsetAndCompanionValid)
{
    // The entries are added in the order of their kinds, apart from the second vector, which goes
    // in after the texture and the buffer.
    ShaderPropertyStore store(kMemShader);
    test::FakeTexture texture;
    store.SetFloat(PropertyId("_F0"), kShaderPropertyFlagsNone, 1.5f);
    store.SetVector(PropertyId("_V0"), Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
    Matrix4x4f matrix;
    for (int i = 0; i < 16; ++i)
        matrix[i] = static_cast<float>(i);
    store.SetMatrix(PropertyId("_M0"), matrix, kShaderPropertyFlagsNone);
    const float scale[2] = {2.0f, 3.0f};
    const float offset[2] = {0.25f, 0.5f};
    store.SetTextureWithScaleOffset(TexturePropertyIds(PropertyId("_MainTex")), &texture, scale, offset);
    store.SetBuffer(PropertyId("_B0"), 77, kShaderPropertyFlagsNone);
    store.SetVector(PropertyId("_V1"), Vector4f(5, 6, 7, 8), kShaderPropertyFlagsNone);

    // Copied one by one, because the store changes these boundaries when the next float is added.
    const int32_t before[6] = {store.GetKindRanges()[0], store.GetKindRanges()[1], store.GetKindRanges()[2],
                               store.GetKindRanges()[3], store.GetKindRanges()[4], store.GetKindRanges()[5]};
    // Each number is where a kind begins, and the last one is the entry count. The vectors run
    // from 1 to 6: _V0, the three companions of _MainTex and _V1.
    const int32_t expectedBefore[6] = {0, 1, 6, 7, 8, 9};
    EXPECT_TRUE(std::equal(before, before + 6, expectedBefore));
    const size_t valueBytes = store.GetValueByteCount();

    store.SetFloat(PropertyId("_F1"), kShaderPropertyFlagsNone, -2.5f);
    // The new float sits behind the first one, so each boundary after the first moves up by one.
    const int32_t expectedAfter[6] = {0, 2, 7, 8, 9, 10};
    EXPECT_TRUE(std::equal(store.GetKindRanges(), store.GetKindRanges() + 6, expectedAfter));
    EXPECT_EQ(store.FindEntry(PropertyId("_F1"), kShaderPropertyFloat), 1);
    // The new value went to the end of the value bytes.
    EXPECT_EQ(store.GetValueOffsetAt(1), valueBytes);

    EXPECT_FLOAT_EQ(store.GetFloatAt(store.FindEntry(PropertyId("_F0"), kShaderPropertyFloat)), 1.5f);
    EXPECT_FLOAT_EQ(store.GetFloatAt(1), -2.5f);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_V0"), 1, 2, 3, 4);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_V1"), 5, 6, 7, 8);
    const int32_t matrixIndex = store.FindEntry(PropertyId("_M0"), kShaderPropertyMatrix);
    // A matrix is compared as its 64 raw bytes.
    EXPECT_EQ(std::memcmp(store.GetValuePointerAt(matrixIndex), matrix.GetPtr(), 64), 0);
    EXPECT_EQ(*static_cast<const int32_t*>(store.GetValuePointerAt(store.FindEntry(PropertyId("_B0"), kShaderPropertyBuffer))), 77);

    const TexturePropertyValue& value = test::TextureValueOf(store, "_MainTex");
    EXPECT_EQ(value.binding.textureId, 21);
    const char* companionNames[3] = {"_MainTex_ST", "_MainTex_TexelSize", "_MainTex_HDR"};
    for (int c = 0; c < 3; ++c)
    {
        // Companion indices count from the first vector, not from the first entry. That keeps them
        // valid when a float moves the whole vector range.
        const int32_t index = store.GetKindBegin(kShaderPropertyVector) + value.companionIndices[c];
        EXPECT_EQ(store.GetNameAt(index), PropertyId(companionNames[c])) << companionNames[c];
        EXPECT_NE(store.GetDescriptorAt(index) & ShaderPropertyStore::kCompanionBit, 0u);
    }
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_ST"), 2.0f, 3.0f, 0.25f, 0.5f);
    // The texel size holds one over width, one over height, width and height, here for 256 by 128.
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_TexelSize"), 1.0f / 256.0f, 1.0f / 128.0f, 256.0f, 128.0f);
}

TEST(ShaderPropertyStore, AnEmptyStoreFindsNothingAndHashesToZero)
{
    ShaderPropertyStore store(kMemShader);
    // With no entries both hashes are 0, not the hash of zero bytes with its starting seed.
    store.ComputeHash();
    EXPECT_EQ(store.GetLayoutHash(), 0u);
    EXPECT_EQ(store.GetContentHash(), 0u);
    EXPECT_FALSE(store.HasProperty(PropertyId("_Anything")));
    for (int k = 0; k < kShaderPropertyKindCount; ++k)
        EXPECT_EQ(store.FindEntry(PropertyId("_Anything"), static_cast<ShaderPropertyKind>(k)), -1);
    // Six range words and two hash words remain when there are no entries: 24 + 8 bytes.
    EXPECT_EQ(store.GetFlattenedSize(), 32u);
    // A name is found in its own kind only; HasProperty looks at every kind.
    store.SetBuffer(PropertyId("_Anything"), 3, kShaderPropertyFlagsNone);
    EXPECT_EQ(store.FindEntry(PropertyId("_Anything"), kShaderPropertyFloat), -1);
    EXPECT_TRUE(store.HasProperty(PropertyId("_Anything")));
}

// Names and descriptors grow to the larger of twice their capacity and the need; values and
// the reservations to exactly the need.
TEST(ShaderPropertyStore, GrowthOfItsArrays)
{
    ShaderPropertyStore store(kMemShader);
    // The third entry finds a capacity of 2 and doubles it to 4; the fifth doubles 4 to 8. The
    // value bytes grow by just the 16 of each new vector.
    const size_t expectedCapacities[5] = {1, 2, 4, 4, 8};
    for (int i = 0; i < 5; ++i)
    {
        store.AddEntry(PropertyId(("_G" + std::to_string(i)).c_str()), kShaderPropertyVector, 1);
        EXPECT_EQ(store.GetEntryCapacity(), expectedCapacities[i]) << i;
        EXPECT_EQ(store.GetValueCapacity(), 16u * static_cast<size_t>(i + 1)) << i;
    }
    // A smaller reservation does not shrink the arrays.
    store.Reserve(3);
    EXPECT_EQ(store.GetEntryCapacity(), 8u);
    // Doubling would not be enough from 8, and the result is the 20 asked for, not a rounded
    // figure.
    store.Reserve(20);
    EXPECT_EQ(store.GetEntryCapacity(), 20u);
    store.ReserveValueBytes(1000);
    EXPECT_EQ(store.GetValueCapacity(), 1000u);
    // A reservation changes only the capacity; the five vectors still use 5 times 16 bytes.
    EXPECT_EQ(store.GetValueByteCount(), 80u);

    // Copies hold exactly what they need; CopyFrom grows a short array to exactly its need and
    // never shrinks one.
    ShaderPropertyStore copy(kMemShader, store);
    EXPECT_EQ(copy.GetEntryCapacity(), 5u);
    EXPECT_EQ(copy.GetValueCapacity(), 80u);
    ShaderPropertyStore target(kMemShader);
    // Gives the target short arrays of its own, so CopyFrom has to grow them rather than fill
    // fresh ones.
    target.AddEntry(PropertyId("_G0"), kShaderPropertyFloat, 1);
    target.CopyFrom(store);
    EXPECT_EQ(target.GetEntryCapacity(), 5u);
    EXPECT_EQ(target.GetValueCapacity(), 80u);
    ShaderPropertyStore small(kMemShader);
    small.AddEntry(PropertyId("_G0"), kShaderPropertyFloat, 1);
    // The other direction: one small entry is copied into large arrays, which keep their
    // capacities of 20 and 1000.
    store.CopyFrom(small);
    EXPECT_EQ(store.GetEntryCapacity(), 20u);
    EXPECT_EQ(store.GetValueCapacity(), 1000u);
    EXPECT_EQ(store.GetEntryCount(), 1);
}

// ---- Textures.

TEST(ShaderPropertyStore, SetTextureMakesTheEntryAndItsThreeCompanions)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    ShaderPropertyStore store(kMemShader);
    test::FakeTexture texture;
    texture.usageMode = 1;
    texture.colorSpaceMode = 1;
    texture.xrUsage = 2;
    texture.multisampled = true;
    store.SetTexture(TexturePropertyIds(PropertyId("_MainTex")), &texture);
    // This refers to bytes inside the store. The test looks the value up again after later sets
    // and does not rely on the old reference.
    const TexturePropertyValue& value = test::TextureValueOf(store, "_MainTex");
    EXPECT_EQ(value.binding.textureId, 21);
    EXPECT_EQ(value.binding.dimension, kTexDim2D);
    EXPECT_EQ(value.binding.acceptedDimension, kTexDimAny);
    EXPECT_EQ(value.binding.xrUsage, 2);
    EXPECT_EQ(value.binding.multisampled, 1);
    // The binding carries no default name, which is shown as -1.
    EXPECT_EQ(value.binding.defaultNameId, -1);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_ST"), 1, 1, 0, 0);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_TexelSize"), 1.0f / 256.0f, 1.0f / 128.0f, 256.0f, 128.0f);
    // The first decode value is 2 to the power of 2.2 in linear space; the same texture gives a
    // plain 2 in gamma space below.
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_HDR"), 4.5947938f, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(store.GetEntryCount(), 4);

    // In gamma space the colour-space mode plays no part.
    const test::ScopedColorSpace gamma(kColorSpaceGamma);
    store.SetTexture(TexturePropertyIds(PropertyId("_MainTex")), &texture);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_HDR"), 2.0f, 1.0f, 0.0f, 0.0f);

    // The data variant binds the active id with the data size; a null texture clears the
    // binding words but keeps the accepted dimension and "_ST".
    const float scale[2] = {3.0f, 3.0f};
    const float offset[2] = {0.5f, 0.5f};
    // The id changes from 21 to 22. In the texel size only the last two numbers change, to 200 and
    // 100, while the reciprocals stay those of 256 by 128.
    store.SetTextureDataWithScaleOffset(TexturePropertyIds(PropertyId("_MainTex")), &texture, scale, offset);
    EXPECT_EQ(test::TextureValueOf(store, "_MainTex").binding.textureId, 22);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_TexelSize"), 1.0f / 256.0f, 1.0f / 128.0f, 200.0f, 100.0f);
    store.SetTexture(TexturePropertyIds(PropertyId("_MainTex")), nullptr);
    const TexturePropertyValue& cleared = test::TextureValueOf(store, "_MainTex");
    EXPECT_EQ(cleared.binding.textureId, 0);
    EXPECT_EQ(cleared.binding.dimension, 0);
    EXPECT_EQ(cleared.binding.xrUsage, 0);
    EXPECT_EQ(cleared.binding.multisampled, 0);
    EXPECT_EQ(cleared.binding.acceptedDimension, kTexDimAny);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_ST"), 3, 3, 0.5f, 0.5f);
    // Without a texture the texel size falls back to ones and the decode values to 1, 1, 0, 0, so
    // a shader never reads the previous texture's numbers.
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_TexelSize"), 1, 1, 1, 1);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_HDR"), 1, 1, 0, 0);
    // The three companions were found again at each set, so repeated binding adds no entries.
    EXPECT_EQ(store.GetEntryCount(), 4);
}

TEST(ShaderPropertyStore, AnUnbindableTextureIsBoundAsNoneExceptByNameId)
{
    ShaderPropertyStore store(kMemShader);
    test::FakeTexture texture;
    texture.unbindable = true;
    // The texture has an id, but as it reports itself unbindable the store records 0 and the texel
    // size of no texture.
    store.SetTexture(TexturePropertyIds(PropertyId("_A")), &texture);
    EXPECT_EQ(test::TextureValueOf(store, "_A").binding.textureId, 0);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_A_TexelSize"), 1, 1, 1, 1);

    // By name id: bound anyway, and only the companions the binding touches are made.
    store.SetTextureByNameId(PropertyId("_B"), &texture);
    const TexturePropertyValue& value = test::TextureValueOf(store, "_B");
    EXPECT_EQ(value.binding.textureId, 21);
    // -1 marks a companion that does not exist. Scale and offset do not depend on the texture, so
    // this way of binding does not create them.
    EXPECT_EQ(value.companionIndices[kTextureCompanionScaleOffset], -1);
    EXPECT_EQ(test::CountVectorsNamed(store, "_B_ST"), 0);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_B_TexelSize"), 1.0f / 256.0f, 1.0f / 128.0f, 256.0f, 128.0f);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_B_HDR"), 1, 1, 0, 0);
}

TEST(ShaderPropertyStore, AVectorNamedLikeACompanionIsAdoptedAndOverwritten)
{
    ShaderPropertyStore store(kMemShader);
    // Placed before the texture, as a plain vector without the companion bit.
    store.SetVector(PropertyId("_MainTex_ST"), Vector4f(5, 6, 7, 8), kShaderPropertyFlagsNone);
    EXPECT_EQ(store.GetDescriptorAt(0) & ShaderPropertyStore::kCompanionBit, 0u);
    test::FakeTexture texture;
    store.SetTexture(TexturePropertyIds(PropertyId("_MainTex")), &texture);
    EXPECT_EQ(test::CountVectorsNamed(store, "_MainTex_ST"), 1);
    const int32_t index = store.FindEntry(PropertyId("_MainTex_ST"), kShaderPropertyVector);
    // The vector keeps its place and becomes the companion instead of getting a twin with the same
    // name. Its old value 5, 6, 7, 8 gives way to the default scale and offset.
    EXPECT_EQ(index, 0);
    EXPECT_NE(store.GetDescriptorAt(index) & ShaderPropertyStore::kCompanionBit, 0u);
    EXPECT_VECTOR_EQ(store.GetVectorAt(index), 1, 1, 0, 0);
    EXPECT_EQ(test::TextureValueOf(store, "_MainTex").companionIndices[kTextureCompanionScaleOffset], 0);

    // Known companion ids are used as given.
    const TexturePropertyIds ids(PropertyId("_Detail"), PropertyId("_DetailScale"), -1, -1);
    // The second id names the scale and offset vector directly, so no _Detail_ST is made.
    store.SetTexture(ids, &texture);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_DetailScale"), 1, 1, 0, 0);
    EXPECT_EQ(test::CountVectorsNamed(store, "_Detail_ST"), 0);
}

TEST(ShaderPropertyStore, ScaleAndOffsetSnapOnlyInPairs)
{
    struct Case
    {
        float scaleX, scaleY, offsetX, offsetY;
        Vector4f stored;
    };
    // In the first row both scales are within a millionth of 1 and snap, while the offset pair
    // stays because 0.5 is far from 0. The second row is the reverse: 1.5 keeps the scales and
    // both offsets snap. In the third row a difference of 0.00001 is already too large.
    const Case cases[] = {
        {1.0000005f, 0.9999995f, 0.0000005f, 0.5f, Vector4f(1.0f, 1.0f, 0.0000005f, 0.5f)},
        {1.0000005f, 1.5f, -0.0000005f, 0.0000005f, Vector4f(1.0000005f, 1.5f, 0.0f, 0.0f)},
        {1.00001f, 1.0f, 0.00001f, 0.0f, Vector4f(1.00001f, 1.0f, 0.00001f, 0.0f)},
        {1.0f, 1.0f, 0.0f, 0.0f, Vector4f(1.0f, 1.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases)
    {
        ShaderPropertyStore store(kMemShader);
        const float scale[2] = {c.scaleX, c.scaleY};
        const float offset[2] = {c.offsetX, c.offsetY};
        // The result points at the stored vector itself, so the checks read the store and not a
        // copy.
        const Vector4f* stored = store.SetTextureScaleOffset(TexturePropertyIds(PropertyId("_MainTex")), scale, offset);
        ASSERT_NE(stored, nullptr);
        // Compared exactly: 1.0000005f is only four representable steps above 1, which
        // EXPECT_FLOAT_EQ would accept as equal and so miss an absent snap.
        EXPECT_EQ(stored->x, c.stored.x);
        EXPECT_EQ(stored->y, c.stored.y);
        EXPECT_EQ(stored->z, c.stored.z);
        EXPECT_EQ(stored->w, c.stored.w);
    }

    // One component at a time, from the current value; snapped the same way.
    ShaderPropertyStore store(kMemShader);
    const TexturePropertyIds ids(PropertyId("_MainTex"));
    // Component 2 is the x offset. The vector does not exist yet, so the others start as scale 1,
    // 1 and offset 0.
    store.SetTextureScaleOffsetComponent(ids, 2, 0.25f);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_MainTex_ST"), 1, 1, 0.25f, 0);
    // The y offset is 0 already, so the pair is close enough to 0 and the tiny x snaps too.
    store.SetTextureScaleOffsetComponent(ids, 2, 0.0000001f);
    const Vector4f snapped = test::VectorOf(store, "_MainTex_ST");
    EXPECT_EQ(snapped.z, 0.0f);
}

TEST(ShaderPropertyStore, ADimensionMismatchIsLoggedAndTheBindingStays)
{
    test::LogCapture log;
    ShaderPropertyStore store(kMemShader);
    // The default fixes which dimension the property accepts and which texture name stands in for
    // it.
    TextureBinding declared;
    declared.acceptedDimension = kTexDim2D;
    declared.defaultNameId = PropertyId("white");
    const TexturePropertyIds ids(PropertyId("_MainTex"));
    store.SetTextureDefault(ids, &declared);
    test::FakeTexture cube;
    cube.dimension = kTexDimCube;
    store.SetTexture(ids, &cube);
    EXPECT_EQ(WarningsAndErrors(log),
              std::vector<std::string>{"Error assigning cubemap texture to 2D texture property '_MainTex': Dimensions must match"});
    // The mismatch is only reported: the cube is bound all the same, with its own dimension, and
    // the default name survives.
    EXPECT_EQ(test::TextureValueOf(store, "_MainTex").binding.textureId, 21);
    EXPECT_EQ(test::TextureValueOf(store, "_MainTex").binding.dimension, kTexDimCube);
    EXPECT_EQ(test::TextureValueOf(store, "_MainTex").binding.defaultNameId, PropertyId("white"));

    log.Clear();
    // Removing the texture has dimension 0, which differs from 2D too, yet it must not warn.
    // Neither must the 2D texture that follows.
    store.SetTexture(ids, nullptr);
    test::FakeTexture flat;
    store.SetTexture(ids, &flat);
    EXPECT_TRUE(log.Records().empty());

    // A dimension outside the seven is printed as its number.
    store.SetTextureId(PropertyId("_MainTex"), 5, static_cast<TextureDimension>(9), 0);
    EXPECT_EQ(WarningsAndErrors(log),
              std::vector<std::string>{"Error assigning 9 texture to 2D texture property '_MainTex': Dimensions must match"});

    // A raw 2D texture on a property that accepts 3D only.
    log.Clear();
    // The same description is reused; only the accepted dimension changes for the second property.
    declared.acceptedDimension = kTexDim3D;
    const TexturePropertyIds volume(PropertyId("_Volume"));
    store.SetTextureDefault(volume, &declared);
    // The size and its reciprocals are passed in separately and land in the texel size with the
    // reciprocals first.
    store.SetTextureRaw2D(volume, 40, 64, 32, 1.0f / 64.0f, 1.0f / 32.0f);
    EXPECT_EQ(WarningsAndErrors(log),
              std::vector<std::string>{"Error assigning 2D texture to 3D texture property '_Volume': Dimensions must match"});
    EXPECT_EQ(test::TextureValueOf(store, "_Volume").binding.textureId, 40);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_Volume_TexelSize"), 1.0f / 64.0f, 1.0f / 32.0f, 64.0f, 32.0f);
}

TEST(ShaderPropertyStore, OtherWaysToBindATexture)
{
    ShaderPropertyStore store(kMemShader);
    const TexturePropertyIds ids(PropertyId("_CameraDepthTexture"));
    test::FakeTexture target;
    target.depthTextureId = 90;
    target.depthMultisampled = true;
    // Binds the depth id 90 instead of the colour id, and takes the multisample flag from the
    // depth side as well.
    store.SetTextureFromDepth(ids, &target);
    EXPECT_EQ(test::TextureValueOf(store, "_CameraDepthTexture").binding.textureId, 90);
    EXPECT_EQ(test::TextureValueOf(store, "_CameraDepthTexture").binding.multisampled, 1);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_CameraDepthTexture_TexelSize"), 1.0f / 256.0f, 1.0f / 128.0f, 200.0f, 100.0f);
    // A target without a depth texture binds id 0 and does not fall back to its colour texture.
    target.depthTextureId = 0;
    store.SetTextureFromDepth(ids, &target);
    EXPECT_EQ(test::TextureValueOf(store, "_CameraDepthTexture").binding.textureId, 0);

    TextureBindingInfo info;
    info.textureId = 55;
    info.dimension = kTexDim3D;
    info.xrUsage = 1;
    info.multisampled = 1;
    info.texelSize = Vector4f(0.5f, 0.25f, 2.0f, 4.0f);
    info.decodeValues = Vector4f(3, 2, 1, 0);
    // Each field comes from the description as given, the texel size and decode values included;
    // nothing is worked out from a texture.
    store.SetTextureBinding(ids, &info);
    const TexturePropertyValue& bound = test::TextureValueOf(store, "_CameraDepthTexture");
    EXPECT_EQ(bound.binding.textureId, 55);
    EXPECT_EQ(bound.binding.dimension, kTexDim3D);
    EXPECT_EQ(bound.binding.xrUsage, 1);
    EXPECT_EQ(bound.binding.multisampled, 1);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_CameraDepthTexture_TexelSize"), 0.5f, 0.25f, 2.0f, 4.0f);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_CameraDepthTexture_HDR"), 3, 2, 1, 0);
    // No description clears the binding and resets the decode values, the same result as setting a
    // null texture.
    store.SetTextureBinding(ids, nullptr);
    EXPECT_EQ(test::TextureValueOf(store, "_CameraDepthTexture").binding.textureId, 0);
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_CameraDepthTexture_HDR"), 1, 1, 0, 0);

    // The bare id setter makes no companions.
    store.SetTextureId(PropertyId("_Bare"), 12, kTexDim2D, 0);
    EXPECT_EQ(test::TextureValueOf(store, "_Bare").binding.textureId, 12);
    EXPECT_EQ(test::CountVectorsNamed(store, "_Bare_TexelSize"), 0);

    // The whole value, companion words included.
    TexturePropertyValue value;
    value.binding.textureId = 7;
    value.companionIndices[0] = 1;
    store.SetTextureValue(PropertyId("_Bare"), value);
    // Compares each byte of the value, so the setter may not recalculate the companion index that
    // was put in by hand.
    EXPECT_EQ(std::memcmp(&test::TextureValueOf(store, "_Bare"), &value, sizeof(value)), 0);
}

TEST(ShaderPropertyStore, ClearTextureReferencesClearsOnlyTheId)
{
    ShaderPropertyStore store(kMemShader);
    test::FakeTexture shared;
    test::FakeTexture other;
    other.textureId = 30;
    // Given values other than the defaults, so the test can see that they survive the clearing.
    shared.dimension = kTexDim3D;
    shared.xrUsage = 3;
    store.SetTexture(TexturePropertyIds(PropertyId("_A")), &shared);
    store.SetTexture(TexturePropertyIds(PropertyId("_B")), &other);
    store.SetTexture(TexturePropertyIds(PropertyId("_C")), &shared);
    // Both textures with id 21 are unbound. Unlike a set with null, this keeps dimension, XR usage
    // and texel size, and _B with id 30 is untouched.
    store.ClearTextureReferences(21);
    for (const char* name : {"_A", "_C"})
    {
        const TexturePropertyValue& value = test::TextureValueOf(store, name);
        EXPECT_EQ(value.binding.textureId, 0) << name;
        EXPECT_EQ(value.binding.dimension, kTexDim3D) << name;
        EXPECT_EQ(value.binding.xrUsage, 3) << name;
    }
    EXPECT_VECTOR_EQ(test::VectorOf(store, "_A_TexelSize"), 1.0f / 256.0f, 1.0f / 128.0f, 256.0f, 128.0f);
    EXPECT_EQ(test::TextureValueOf(store, "_B").binding.textureId, 30);
}

TEST(ShaderPropertyStore, CopyTextureFromCopiesTheBindingAndItsCompanions)
{
    ShaderPropertyStore source(kMemShader);
    test::FakeTexture texture;
    const float scale[2] = {4.0f, 4.0f};
    const float offset[2] = {0.5f, 0.0f};
    source.SetTextureWithScaleOffset(TexturePropertyIds(PropertyId("_MainTex")), &texture, scale, offset);
    ShaderPropertyStore copy(kMemShader);
    // An entry of its own makes the indices of the two stores differ, so an index taken over from
    // the source would be wrong here.
    copy.SetFloat(PropertyId("_Before"), kShaderPropertyFlagsNone, 1.0f);
    copy.CopyTextureFrom(PropertyId("_MainTex"), source);
    const TexturePropertyValue& value = test::TextureValueOf(copy, "_MainTex");
    EXPECT_EQ(value.binding.textureId, 21);
    // The link is not copied, because it is a position in the source store. The vector itself
    // arrives under its own name and keeps its companion bit.
    EXPECT_EQ(value.companionIndices[0], -1);
    EXPECT_VECTOR_EQ(test::VectorOf(copy, "_MainTex_ST"), 4, 4, 0.5f, 0);
    EXPECT_EQ(test::CountVectorsNamed(copy, "_MainTex_ST"), 1);
    const int32_t st = copy.FindEntry(PropertyId("_MainTex_ST"), kShaderPropertyVector);
    EXPECT_NE(copy.GetDescriptorAt(st) & ShaderPropertyStore::kCompanionBit, 0u);

    test::LogCapture log;
    // A name the source does not have is logged once and leaves no empty texture entry behind.
    copy.CopyTextureFrom(PropertyId("_Missing"), source);
    EXPECT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(copy.FindEntry(PropertyId("_Missing"), kShaderPropertyTexture), -1);
}

TEST(ShaderPropertyStore, CopyVectorFromKeepsColoursLinearOnce)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    ShaderPropertyStore source(kMemShader);
    // This one is stored as 0.214, the plain vector below it as 0.5, though both were set with the
    // same number.
    source.SetVector(PropertyId("_Color"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagColor);
    source.SetVector(PropertyId("_Plain"), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagsNone);
    ShaderPropertyStore target(kMemShader);
    // Both already colours here: a gamma-space source converts, a linear one copies.
    target.SetVector(PropertyId("_Color"), Vector4f(), kShaderPropertyFlagColor);
    target.SetVector(PropertyId("_Plain"), Vector4f(), kShaderPropertyFlagColor);
    // The source is linear already, so its 0.214 is copied as it is. Converted again it would read
    // back as 0.214 instead of 0.5.
    target.CopyVectorFrom(source, source.FindEntry(PropertyId("_Color"), kShaderPropertyVector));
    // The source holds a plain 0.5 and the target is a colour, so here the value is converted to
    // 0.214 on the way and reads back as 0.5.
    target.CopyVectorFrom(source, source.FindEntry(PropertyId("_Plain"), kShaderPropertyVector));
    EXPECT_VECTOR_EQ(test::VectorOf(target, "_Color"), 0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_VECTOR_EQ(test::VectorOf(target, "_Plain"), 0.5f, 0.5f, 0.5f, 0.5f);
    // A new entry takes the bytes and the colour flag.
    ShaderPropertyStore fresh(kMemShader);
    fresh.CopyVectorFrom(source, source.FindEntry(PropertyId("_Color"), kShaderPropertyVector));
    EXPECT_TRUE(fresh.IsColorAt(0));
    EXPECT_VECTOR_EQ(fresh.GetVectorAt(0), 0.5f, 0.5f, 0.5f, 0.5f);
}

// ---- Lerp.

TEST(ShaderPropertyStore, LerpBlendsStoredValuesTowardsTheEnd)
{
    const test::ScopedColorSpace space(kColorSpaceLinear);
    ShaderPropertyStore start(kMemShader);
    ShaderPropertyStore end(kMemShader);
    // The end store lacks this name, so the blend runs towards 0: halfway from 0.2 is 0.1.
    start.SetFloat(PropertyId("_Cutoff"), kShaderPropertyFlagsNone, 0.2f);
    start.SetFloat(PropertyId("_Both"), kShaderPropertyFlagsNone, 1.0f);
    end.SetFloat(PropertyId("_Both"), kShaderPropertyFlagsNone, 3.0f);
    start.SetVector(PropertyId("_Color"), Vector4f(0.5f, 0.0f, 1.0f, 0.0f), kShaderPropertyFlagColor);
    end.SetVector(PropertyId("_Color"), Vector4f(1.0f, 1.0f, 1.0f, 1.0f), kShaderPropertyFlagColor);
    start.SetMatrix(PropertyId("_M"), Matrix4x4f::Identity(), kShaderPropertyFlagsNone);
    end.SetFloat(PropertyId("_EndOnly"), kShaderPropertyFlagsNone, 5.0f);

    ShaderPropertyStore result(kMemShader);
    // The start store decides which names appear in the result; the end store only supplies the
    // values to blend towards.
    result.LerpFrom(start, end, 0.5f);
    EXPECT_FLOAT_EQ(result.GetFloatAt(result.FindEntry(PropertyId("_Cutoff"), kShaderPropertyFloat)), 0.1f);
    EXPECT_FLOAT_EQ(result.GetFloatAt(result.FindEntry(PropertyId("_Both"), kShaderPropertyFloat)), 2.0f);
    // Blended in linear space, read back in gamma space.
    const int32_t color = result.FindEntry(PropertyId("_Color"), kShaderPropertyVector);
    ASSERT_GE(color, 0);
    EXPECT_TRUE(result.IsColorAt(color));
    // The middle of 0.214 and 1 is 0.607, which reads back as about 0.80. A blend of the gamma
    // values would give 0.75.
    const float linearRed = (GammaToLinearSpace(0.5f) + 1.0f) * 0.5f;
    const Vector4f stored = StoredVector(result, color);
    EXPECT_NEAR(stored.x, linearRed, 1e-6f);
    EXPECT_NEAR(stored.y, 0.5f, 1e-6f);
    EXPECT_NEAR(stored.w, 0.5f, 1e-6f);
    EXPECT_NEAR(result.GetVectorAt(color).x, LinearToGammaSpace(linearRed), 1e-6f);
    // Matrices are not blended and do not reach the result, and neither does a float that only the
    // end store has.
    EXPECT_EQ(result.FindEntry(PropertyId("_M"), kShaderPropertyMatrix), -1);
    EXPECT_EQ(result.FindEntry(PropertyId("_EndOnly"), kShaderPropertyFloat), -1);
}

// ---- Hashes.

TEST(ShaderPropertyStore, HashesChainXXH32OverNamesDescriptorsAndValues)
{
    ShaderPropertyStore store(kMemShader);
    const int32_t a = PropertyId("_HashA");
    const int32_t b = PropertyId("_HashB");
    // Set before the float, so its value lies at byte 0 although its name comes second. The bytes
    // written by hand below are unconverted, so this test relies on a colour space other than
    // linear.
    store.SetVector(b, Vector4f(1, 2, 3, 4), kShaderPropertyFlagColor);
    store.SetFloat(a, kShaderPropertyFlagsNone, 0.75f);
    store.ComputeHash();

    // By hand: the float sorts first (index 0, value at byte 16), the vector second (byte 0).
    const int32_t names[2] = {a, b};
    // Bits 0 to 19 hold the byte offset, the bits from 20 the element count and bit 30 the colour
    // flag. The float is thus offset 16 with count 1.
    const uint32_t descriptors[2] = {16u | (1u << 20), 0u | (1u << 20) | (1u << 30)};
    uint8_t values[20];
    const float vector[4] = {1, 2, 3, 4};
    const float single = 0.75f;
    std::memcpy(values, vector, 16);
    std::memcpy(values + 16, &single, 4);
    // The hash of the names seeds the hash of the descriptors, and that one seeds the hash of the
    // values. The layout hash is the second link and the content hash the third.
    const uint32_t namesHash = XXH32(names, sizeof(names), 0x8F37154Bu);
    const uint32_t layout = XXH32(descriptors, sizeof(descriptors), namesHash);
    EXPECT_EQ(store.GetLayoutHash(), layout);
    EXPECT_EQ(store.GetContentHash(), XXH32(values, sizeof(values), layout));

    // Stale until recomputed.
    store.SetFloat(a, kShaderPropertyFlagsNone, 0.5f);
    // Changing a value leaves the hashes as they were until ComputeHash runs. The layout hash
    // stays the same even then, since names and descriptors did not change.
    EXPECT_EQ(store.GetLayoutHash(), layout);
    store.ComputeHash();
    EXPECT_EQ(store.GetLayoutHash(), layout);
    EXPECT_NE(store.GetContentHash(), XXH32(values, sizeof(values), layout));
}

// ---- Flattened form.

TEST(ShaderPropertyStore, TheFlattenedFormMatchesHandWrittenBytes)
{
    ShaderPropertyStore store(kMemShader);
    const int32_t a = PropertyId("_FlatA");
    const int32_t b = PropertyId("_FlatB");
    const int32_t c = PropertyId("_FlatC");
    const float five[5] = {1, 2, 3, 4, 5};
    store.SetFloat(a, kShaderPropertyFlagsNone, 9.0f);
    store.SetVector(b, Vector4f(10, 20, 30, 40), kShaderPropertyFlagsNone);
    // Added last, but as a float it sorts before the vector, so the order of names differs from
    // the order of values.
    store.SetFloatArray(c, kShaderPropertyFloat, five, 5);
    store.ComputeHash();
    // 24 bytes of ranges, 8 for each of the three entries, 40 of values and 8 of hashes.
    ASSERT_EQ(store.GetFlattenedSize(), 96u);

    // Ranges, names, descriptors, values (a at 0, b at 4, c at 20), content hash, layout hash.
    uint32_t words[24] = {};
    // Two floats, then one vector; the remaining kinds are empty and start and end at 3.
    const int32_t ranges[6] = {0, 2, 3, 3, 3, 3};
    std::memcpy(words, ranges, sizeof(ranges));
    words[6] = static_cast<uint32_t>(a);
    words[7] = static_cast<uint32_t>(c);
    words[8] = static_cast<uint32_t>(b);
    // Offset in the low bits and count from bit 20: a is one float at byte 0, c is five floats at
    // byte 20, and b is one vector at byte 4.
    words[9] = 0u | (1u << 20);
    words[10] = 20u | (5u << 20);
    words[11] = 4u | (1u << 20);
    const float values[10] = {9, 10, 20, 30, 40, 1, 2, 3, 4, 5};
    std::memcpy(words + 12, values, sizeof(values));
    words[22] = store.GetContentHash();
    words[23] = store.GetLayoutHash();
    // Recomputed from the flattened words: 12 bytes of names, 12 of descriptors and, below, 40 of
    // values, chained as in the hash test.
    const uint32_t layout = XXH32(words + 9, 12, XXH32(words + 6, 12, 0x8F37154Bu));
    EXPECT_EQ(words[23], layout);
    EXPECT_EQ(words[22], XXH32(words + 12, 40, layout));

    alignas(4) uint8_t written[96];
    store.WriteFlattened(written);
    EXPECT_EQ(std::memcmp(written, words, 96), 0);

    // Attached: the same entries and hashes, read in place; destroying it frees nothing.
    auto* attached = MORIX_NEW(ShaderPropertyStore, kMemShader, kMemShader);
    // The store reads these words in place, so the array has to outlive it.
    ASSERT_TRUE(attached->AttachFlattened(words, sizeof(words)));
    EXPECT_EQ(attached->GetEntryCount(), 3);
    EXPECT_EQ(attached->GetContentHash(), store.GetContentHash());
    EXPECT_EQ(attached->GetLayoutHash(), store.GetLayoutHash());
    EXPECT_FLOAT_EQ(attached->GetFloatAt(attached->FindEntry(a, kShaderPropertyFloat)), 9.0f);
    EXPECT_VECTOR_EQ(attached->GetVectorAt(attached->FindEntry(b, kShaderPropertyVector)), 10, 20, 30, 40);
    EXPECT_EQ(static_cast<const float*>(attached->GetValuePointerAt(attached->FindEntry(c, kShaderPropertyFloat)))[4], 5.0f);
    // The same address, not just the same value: nothing was copied when the bytes were attached.
    EXPECT_EQ(attached->GetValuePointerAt(0), static_cast<const void*>(words + 12));
    // Copying into an attached store leaves the bytes alone.
    ShaderPropertyStore other(kMemShader);
    other.SetFloat(a, kShaderPropertyFlagsNone, -1.0f);
    uint32_t before[24];
    std::memcpy(before, words, sizeof(words));
    ShaderPropertyStore copied(kMemShader);
    ASSERT_TRUE(copied.AttachFlattened(words, sizeof(words)));
    // The store has to leave the attached bytes and write to memory of its own; otherwise the -1
    // would end up in the array that the other store still reads.
    copied.CopyFrom(other);
    EXPECT_EQ(std::memcmp(before, words, sizeof(words)), 0);
    EXPECT_FLOAT_EQ(copied.GetFloatAt(0), -1.0f);
    MORIX_DELETE(attached, kMemShader);
    EXPECT_EQ(words[12], before[12]);
}

TEST(ShaderPropertyStore, TornFlattenedBytesLeaveAnEmptyStore)
{
    ShaderPropertyStore source(kMemShader);
    source.SetVector(PropertyId("_TornV"), Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
    source.SetFloat(PropertyId("_TornF"), kShaderPropertyFlagsNone, 2.0f);
    // 17 words: six ranges, two names, two descriptors, five words of values and two hashes.
    std::vector<uint32_t> good(source.GetFlattenedSize() / 4);
    source.WriteFlattened(good.data());

    struct Case
    {
        const char* what;
        size_t size;
        // The word to overwrite, or -1 to leave the bytes whole and only pass a shorter size.
        int word;
        uint32_t value;
    };
    // The float comes first, so word 8 is its descriptor and word 9 that of the vector. Moving the
    // vector to offset 8 makes it end at byte 24, but there are only 20 bytes of values. Range
    // word 2 set to 0 makes the vectors end before they begin at 1.
    const Case cases[] = {
        {"shorter than the fixed fields", 28, -1, 0},
        {"cut inside the values", good.size() * 4 - 12, -1, 0},
        {"an entry count past the bytes", good.size() * 4, 5, 1000},
        {"ranges out of order", good.size() * 4, 2, 0},
        {"a value past the value bytes", good.size() * 4, 6 + 2 + 1, (1u << 20) | 8u},
        {"an array count of 0", good.size() * 4, 6 + 2, 0u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so the damage of one does not carry over to the next.
        std::vector<uint32_t> bytes = good;
        if (c.word >= 0)
            bytes[static_cast<size_t>(c.word)] = c.value;
        test::LogCapture log;
        ShaderPropertyStore store(kMemShader);
        // An entry from before must be gone after the failure: the store ends up empty, not with
        // its old content.
        store.SetFloat(PropertyId("_Earlier"), kShaderPropertyFlagsNone, 1.0f);
        EXPECT_FALSE(store.AttachFlattened(bytes.data(), c.size));
        EXPECT_EQ(store.GetEntryCount(), 0);
        EXPECT_EQ(store.GetValueByteCount(), 0u);
        EXPECT_EQ(log.Records().size(), 1u);
    }
}

// ---- Limits and refusals.

// ---- Pending entries.

// The store's names in index order, each with its kind's letter, e.g. "f:F1".
std::vector<std::string> EntriesInOrder(const ShaderPropertyStore& store, const std::vector<std::pair<int32_t, std::string>>& names)
{
    // One letter for each kind, in the order in which the store sorts them: float, vector, matrix,
    // texture, buffer.
    static const char kKindLetters[] = "fvmtb";
    std::vector<std::string> result;
    for (int kind = 0; kind < kShaderPropertyKindCount; ++kind)
        for (int32_t i = store.GetKindBegin(ShaderPropertyKind(kind)); i < store.GetKindEnd(ShaderPropertyKind(kind)); ++i)
        {
            std::string text = std::string(1, kKindLetters[kind]) + ":";
            for (const auto& [id, name] : names)
                if (id == store.GetNameAt(i))
                    text += name;
            result.push_back(text);
        }
    return result;
}

TEST(ShaderPropertyStore, CommittedPendingEntriesFollowTheirKindsExistingEntriesInAppendOrder)
{
    // Pending entries get their value bytes at once, but their names and descriptors wait in a
    // list. Committing sorts the whole list in with one step, instead of shifting the later kinds
    // for each entry.
    struct Pending
    {
        ShaderPropertyKind kind;
        const char* name;
    };
    struct Case
    {
        const char* what;
        std::vector<Pending> existing;
        std::vector<Pending> pending;
        std::vector<std::string> expected;
    };
    // In the first case B goes behind the float F1, and A and C go behind the texture T1 in the
    // order they were added, although B came between them.
    const Case cases[] = {
        {"textures around a float",
         {{kShaderPropertyFloat, "F1"}, {kShaderPropertyTexture, "T1"}},
         {{kShaderPropertyTexture, "A"}, {kShaderPropertyFloat, "B"}, {kShaderPropertyTexture, "C"}},
         {"f:F1", "f:B", "t:T1", "t:A", "t:C"}},
        {"into an empty store, last kind first",
         {},
         {{kShaderPropertyBuffer, "U"}, {kShaderPropertyMatrix, "M"}, {kShaderPropertyVector, "V"}, {kShaderPropertyFloat, "F"}},
         {"f:F", "v:V", "m:M", "b:U"}},
        {"every kind behind every kind",
         {{kShaderPropertyFloat, "F1"}, {kShaderPropertyVector, "V1"}, {kShaderPropertyMatrix, "M1"}, {kShaderPropertyTexture, "T1"},
          {kShaderPropertyBuffer, "U1"}},
         {{kShaderPropertyBuffer, "U2"}, {kShaderPropertyFloat, "F2"}, {kShaderPropertyMatrix, "M2"}, {kShaderPropertyFloat, "F3"}},
         {"f:F1", "f:F2", "f:F3", "v:V1", "m:M1", "m:M2", "t:T1", "b:U1", "b:U2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<int32_t, std::string>> names;
        ShaderPropertyStore store(kMemTempAlloc);
        // Counts up with each pending entry, so a value that ends up under the wrong name is
        // noticed.
        float value = 1.0f;
        std::vector<std::pair<std::string, float>> written;
        for (const Pending& entry : c.existing)
        {
            const int32_t id = PropertyId((std::string("Pending") + entry.name).c_str());
            names.push_back({id, entry.name});
            ASSERT_GE(store.AddEntry(id, entry.kind, 1), 0);
        }
        for (const Pending& entry : c.pending)
        {
            const int32_t id = PropertyId((std::string("Pending") + entry.name).c_str());
            names.push_back({id, entry.name});
            // The pointer leads to the new entry's value bytes and is used before the next append,
            // which may move them to a larger array.
            void* bytes = store.AddPendingEntry(id, entry.kind, 1);
            ASSERT_NE(bytes, nullptr);
            // Only the first float is written, whatever the kind; that is all the check at the end
            // reads.
            std::memcpy(bytes, &value, sizeof(value));
            written.push_back({entry.name, value});
            value += 1.0f;
            // Unseen until committed.
            EXPECT_LT(store.FindEntry(id, entry.kind), 0);
            EXPECT_TRUE(store.HasPendingEntry(id, entry.kind));
            // A pending entry is looked up by name and kind together, so the same name under
            // another kind must not match.
            EXPECT_FALSE(store.HasPendingEntry(id, entry.kind == kShaderPropertyFloat ? kShaderPropertyVector : kShaderPropertyFloat));
        }
        EXPECT_EQ(store.GetEntryCount(), int32_t(c.existing.size()));
        // The pending values are already counted here, so committing must not add any bytes.
        const size_t valueBytes = store.GetValueByteCount();
        store.CommitPendingEntries();
        EXPECT_EQ(store.GetPendingEntryCount(), 0u);
        EXPECT_EQ(EntriesInOrder(store, names), c.expected);
        EXPECT_EQ(store.GetValueByteCount(), valueBytes) << "the values stay where they are";
        for (const Pending& entry : c.pending)
        {
            const int32_t id = PropertyId((std::string("Pending") + entry.name).c_str());
            EXPECT_FALSE(store.HasPendingEntry(id, entry.kind));
            const int32_t index = store.FindEntry(id, entry.kind);
            ASSERT_GE(index, 0) << entry.name;
            for (const auto& [name, expected] : written)
                if (name == entry.name)
                {
                    // Read through the descriptor, which shows that it was moved along with its
                    // name.
                    EXPECT_EQ(StoredFloat(store, index), expected) << entry.name;
                }
        }
    }
}

TEST(ShaderPropertyStore, PendingEntriesAreRefusedLikeEntriesAndClearedWithTheStore)
{
    ShaderPropertyStore store(kMemTempAlloc);
    test::LogCapture log;
    EXPECT_EQ(store.AddPendingEntry(PropertyId("_PendingNone"), kShaderPropertyFloat, 0), nullptr);
    // SetFloatArray would cap such a count to 1023; here the entry is refused and the result is
    // null.
    EXPECT_EQ(store.AddPendingEntry(PropertyId("_PendingMany"), kShaderPropertyVector, ShaderPropertyStore::kMaxArrayCount + 1), nullptr);
    EXPECT_EQ(store.AddPendingEntry(PropertyId("_PendingKind"), ShaderPropertyKind(kShaderPropertyKindCount), 1), nullptr);
    // Three refusals, but only two messages in all. None of them may leave an entry or value bytes
    // behind.
    EXPECT_EQ(WarningsAndErrors(log).size(), 2u);
    EXPECT_EQ(store.GetPendingEntryCount(), 0u);
    EXPECT_EQ(store.GetValueByteCount(), 0u);
    ASSERT_NE(store.AddPendingEntry(PropertyId("_PendingKept"), kShaderPropertyMatrix, 2), nullptr);
    // Two matrices of 64 bytes are taken at once, before anything is committed.
    EXPECT_EQ(store.GetValueByteCount(), 128u);
    // The copy takes the pending list along with the values and can commit it on its own.
    ShaderPropertyStore copy(kMemTempAlloc, store);
    EXPECT_TRUE(copy.HasPendingEntry(PropertyId("_PendingKept"), kShaderPropertyMatrix));
    // Drops the pending entry as well, so the commit that follows has nothing to add.
    store.Clear(true);
    EXPECT_FALSE(store.HasPendingEntry(PropertyId("_PendingKept"), kShaderPropertyMatrix));
    store.CommitPendingEntries();
    EXPECT_EQ(store.GetEntryCount(), 0);
    copy.CommitPendingEntries();
    const int32_t index = copy.FindEntry(PropertyId("_PendingKept"), kShaderPropertyMatrix);
    ASSERT_EQ(index, 0);
    EXPECT_EQ(copy.GetArrayCountAt(index), 2);
}

TEST(ShaderPropertyStore, AValueStartingPastOneMebibyteIsRefused)
{
    test::LogCapture log;
    ShaderPropertyStore store(kMemShader);
    // 17 arrays of 1023 matrices start below 1 MiB; the 18th would start at 1,113,024.
    for (int i = 0; i < 17; ++i)
        ASSERT_GE(store.SetFloatArray(PropertyId(("_Bones" + std::to_string(i)).c_str()), kShaderPropertyMatrix, nullptr, 1023), 0) << i;
    EXPECT_TRUE(log.Records().empty());
    // The limit applies to where a value starts, not to where it ends. The 17th array starts at
    // 1,047,552, just below 1,048,576, and may run past it.
    EXPECT_EQ(store.GetValueByteCount(), 17u * 1023u * 64u);
    EXPECT_EQ(store.SetFloatArray(PropertyId("_Bones17"), kShaderPropertyMatrix, nullptr, 1023), -1);
    // Even four bytes are refused now, because a new value goes to the end of the bytes, and that
    // end is already past the limit.
    store.SetFloat(PropertyId("_Late"), kShaderPropertyFlagsNone, 1.0f);
    EXPECT_EQ(store.GetEntryCount(), 17);
    EXPECT_EQ(store.GetValueByteCount(), 17u * 1023u * 64u);
    ASSERT_EQ(log.Records().size(), 2u);
    EXPECT_NE(log.Records()[0].message.find("'_Bones17'"), std::string::npos) << log.Records()[0].message;
    EXPECT_NE(log.Records()[1].message.find("'_Late'"), std::string::npos) << log.Records()[1].message;
    // Existing entries are still set.
    store.SetFloatArray(PropertyId("_Bones3"), kShaderPropertyMatrix, nullptr, 1);
    EXPECT_EQ(log.Records().size(), 2u);
}

TEST(ShaderPropertyStore, TheSkipSearchFlagIsCheckedInVerifyingBuilds)
{
    if (!ShaderPropertyStore::kVerifiesSkippedSearch)
        GTEST_SKIP() << "optimised builds take the caller's word";
    ShaderPropertyStore store(kMemShader);
    // The flag promises that the name is not in the store, so the search can be left out. This
    // time the promise holds.
    store.SetFloat(PropertyId("_Once"), kShaderPropertyFlagNotInStore, 1.0f);
    test::LogCapture log;
    // Now the promise is broken. The check logs it and the existing entry is set, so no second one
    // with the same name appears.
    store.SetFloat(PropertyId("_Once"), kShaderPropertyFlagNotInStore, 2.0f);
    EXPECT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(store.GetEntryCount(), 1);
    EXPECT_FLOAT_EQ(store.GetFloatAt(0), 2.0f);
}

// ---- Copies and references.

TEST(ShaderPropertyStore, CopiesTakeEverythingButLabelAndReferences)
{
    ShaderPropertyStore source(kMemShader, true);
    test::FakeTexture texture;
    source.SetTexture(TexturePropertyIds(PropertyId("_MainTex")), &texture);
    source.SetFloat(PropertyId("_Glossiness"), kShaderPropertyFlagsNone, 0.5f);
    // Computed before copying, since the copy takes the hashes over as they are.
    source.ComputeHash();

    ShaderPropertyStore* copy = ShaderPropertyStore::CopyConstruct(kMemMaterial, source);
    EXPECT_EQ(copy->GetLabel(), kMemMaterial);
    // A copy starts its own life with one reference, however many the source has.
    EXPECT_EQ(copy->GetRefCount(), 1);
    EXPECT_TRUE(copy->IsOwnedByHeap());
    EXPECT_EQ(copy->GetContentHash(), source.GetContentHash());
    const size_t bytes = source.GetFlattenedSize();
    ASSERT_EQ(copy->GetFlattenedSize(), bytes);
    std::vector<uint8_t> a(bytes), b(bytes);
    source.WriteFlattened(a.data());
    copy->WriteFlattened(b.data());
    // The flattened form covers ranges, names, descriptors, values and hashes, so equal bytes mean
    // that the whole content was copied.
    EXPECT_EQ(a, b);

    ShaderPropertyStore target(kMemMaterial);
    target.SetVector(PropertyId("_Gone"), Vector4f(), kShaderPropertyFlagsNone);
    // A second reference makes it visible that CopyFrom leaves the count of the target alone.
    target.Retain();
    target.CopyFrom(*copy);
    EXPECT_EQ(target.GetRefCount(), 2);
    EXPECT_EQ(target.GetLabel(), kMemMaterial);
    // The target was built without this mark, so it must have come from the source. The label, by
    // contrast, stays its own.
    EXPECT_TRUE(target.IsOwnedByHeap());
    EXPECT_FALSE(target.HasProperty(PropertyId("_Gone")));
    std::vector<uint8_t> c(bytes);
    target.WriteFlattened(c.data());
    EXPECT_EQ(a, c);
    // The last reference, so this frees the copy. The target goes on being used below, with arrays
    // of its own.
    copy->Release();

    // Clear empties; keeping memory or not.
    target.Clear(true);
    EXPECT_EQ(target.GetEntryCount(), 0);
    EXPECT_EQ(target.GetValueByteCount(), 0u);
    target.ComputeHash();
    // After the clear the hash is again that of an empty store, 0.
    EXPECT_EQ(target.GetContentHash(), 0u);
    target.SetFloat(PropertyId("_Again"), kShaderPropertyFlagsNone, 1.0f);
    target.Clear(false);
    EXPECT_EQ(target.GetEntryCount(), 0);
}

// Counts how often its destructor runs. Release knows the object only as the base class, so the
// count also shows that the virtual destructor is reached.
class CountedStore : public ShaderPropertyStore
{
public:
    explicit CountedStore(std::atomic<int>* destroyed) : ShaderPropertyStore(kMemShader, true), m_Destroyed(destroyed) {}
    ~CountedStore() override { m_Destroyed->fetch_add(1); }

private:
    // Not owned; the counter has to outlive the store, since the destructor writes to it.
    std::atomic<int>* m_Destroyed;
};

TEST(ShaderPropertyStore, TheLastOfEightThreadsDroppingReferencesFreesItOnce)
{
    // Which thread comes last is up to the scheduler, so the race is run many times.
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<int> destroyed{0};
        CountedStore* store = MORIX_NEW(CountedStore, kMemShader, &destroyed);
        store->SetFloat(PropertyId("_Shared"), kShaderPropertyFlagsNone, 1.0f);
        constexpr int kThreads = 8;
        // Starts at 1 because the new store already has one reference; with seven more there is
        // one for each thread.
        for (int i = 1; i < kThreads; ++i)
            store->Retain();
        // Holds the threads back until all have been started, so that their releases really
        // overlap. Without it the first might finish before the last begins.
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back([&go, store] {
                while (!go.load())
                    std::this_thread::yield();
                // The store may be gone after this call, so the thread does not touch it again.
                store->Release();
            });
        go.store(true);
        // Joined before the count is read and before the flag and the counter, which the threads
        // use, go out of scope.
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(destroyed.load(), 1);
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

#undef EXPECT_VECTOR_EQ
