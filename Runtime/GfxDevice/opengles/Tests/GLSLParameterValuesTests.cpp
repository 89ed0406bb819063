// The parameter value stream walk and the uniform cache's change stamps, without GL.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/opengles/GLApi.h"
#include "Runtime/GfxDevice/opengles/GLSLParameterValues.h"
#include "Runtime/GfxDevice/opengles/GLSLReflection.h"
#include "Runtime/GfxDevice/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// One OnValue call as the visitor saw it. The data is copied, so tests can examine it after the
// walk.
struct VisitedValue
{
    // -1 for a value that belongs to no constant buffer.
    int32_t constantBuffer;
    uint32_t index;
    uint32_t count;
    std::vector<float> floats;
};

// Records what the stream walk reports, so a test can compare the calls with what it wrote.
class RecordingVisitor final : public ParameterStreamVisitor
{
public:
    void OnValue(int32_t constantBuffer, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count) override
    {
        // Size of one element in 32-bit words. A vector of two or three columns still takes four
        // words, so _V, a vec3, fills 16 bytes.
        const size_t elementWords = parameter.IsMatrix() ? 16 : (parameter.columns == 1 ? 1 : 4);
        // A count of 0 leaves the vector empty. Its data() may then be null, which memcpy does not
        // allow even for zero bytes, hence the test below.
        std::vector<float> floats(elementWords * count);
        if (!floats.empty())
            std::memcpy(floats.data(), data, floats.size() * 4);
        values.push_back({constantBuffer, index, count, floats});
    }
    void OnConstantBufferSection(int32_t constantBuffer, const ConstantBufferInfo&) override { sections.push_back(constantBuffer); }
    void OnTextures(uint32_t count, const GfxTextureBinding*) override { textures = int(count); }
    void OnBuffer(uint32_t, uint32_t) override { ++buffers; }

    std::vector<VisitedValue> values;
    std::vector<int32_t> sections;
    // Starts at -1 so that a walk which never reached the textures differs from one that found
    // none.
    int textures = -1;
    int buffers = 0;
};

// _M (4x4), _V (vec3) and _S (float), in that order.
GpuProgramParameters MakeParameters()
{
    GpuProgramParameters params;
    params.AddMatrixParam("_M", 0, 0, kShaderParamFloat, 4, 4, -1, -1, nullptr);
    params.AddVectorParam("_V", 1, 0, kShaderParamFloat, 3, -1, -1, nullptr);
    params.AddVectorParam("_S", 2, 2, kShaderParamFloat, 1, -1, -1, nullptr);
    return params;
}

// Writes consecutive values, so a misplaced read shows up: starting at 100, sixteen floats end at
// 115.
void Floats(test::ValueStreamWriter& writer, float first, int count)
{
    for (int i = 0; i < count; ++i)
        writer.Float(first + float(i));
}

TEST(GLSLParameterStream, ElementsAreSixtyFourSixteenOrFourBytes)
{
    const GpuProgramParameters params = MakeParameters();
    ASSERT_EQ(params.values.size(), 3u);
    test::ValueStreamWriter writer;
    writer.Header(0, 1);
    Floats(writer, 100, 16);
    writer.Header(1, 1);
    // Four floats for a three-column vector, because the stream pads vectors to 16 bytes.
    Floats(writer, 200, 4);
    writer.Header(2, 2);
    Floats(writer, 300, 2);
    writer.End();
    // One texture binding, then no buffers and no extra entries: found only if every element
    // above had its right size.
    writer.Word(1);
    // An all-zero binding, written word by word to match the structure's size.
    for (size_t i = 0; i < sizeof(GfxTextureBinding) / 4; ++i)
        writer.Word(0);
    // This word ends the buffer list, and the zero after it is the number of extra entries.
    writer.Word(0xFFFFFFFFu);
    writer.Word(0);
    RecordingVisitor visitor;
    ASSERT_TRUE(WalkParameterValueStream(params, writer.bytes.data(), writer.bytes.size(), visitor));
    ASSERT_EQ(visitor.values.size(), 3u);
    EXPECT_EQ(visitor.values[0].floats.front(), 100.0f);
    EXPECT_EQ(visitor.values[0].floats.back(), 115.0f);
    EXPECT_EQ(visitor.values[1].floats.front(), 200.0f);
    EXPECT_EQ(visitor.values[2].count, 2u);
    EXPECT_EQ(visitor.values[2].floats, (std::vector<float>{300, 301}));
    EXPECT_EQ(visitor.values[2].constantBuffer, -1);
    EXPECT_EQ(visitor.textures, 1);
}

// A malformed stream and the number of OnValue calls expected before the walk gives up.
struct BrokenStreamCase
{
    const char* name;
    void (*write)(test::ValueStreamWriter&);
    size_t valuesBeforeStop;
};

TEST(GLSLParameterStream, BrokenStreamsStopWithAnErrorKeepingWhatCameBefore)
{
    const BrokenStreamCase cases[] = {
        {"index past the list",
         [](test::ValueStreamWriter& w) {
             w.Header(2, 1);
             w.Float(1);
             // The list has three parameters, so index 3 is the first one outside it. The value
             // for index 2 has already been delivered and counts.
             w.Header(3, 1);
             w.Float(1);
             w.End();
             w.Tail();
         },
         1},
        {"negative index other than the end",
         [](test::ValueStreamWriter& w) {
             // Negative like the end marker but not equal to it, so it must not pass for a normal
             // end.
             w.Header(-2, 1);
             w.Float(1);
         },
         0},
        {"values past the end",
         [](test::ValueStreamWriter& w) {
             w.Header(1, 1);
             Floats(w, 0, 4);
             // Two matrices need 32 floats and only 20 follow. The whole value is refused, though
             // its first matrix is complete, so only the vector before it is counted.
             w.Header(0, 2);
             Floats(w, 0, 20);
         },
         1},
        {"count of a huge array",
         [](test::ValueStreamWriter& w) {
             // Claims 65535 floats, which is 262140 bytes, with only 4 present. The size has to be
             // checked before the visitor is given the data.
             w.Header(2, 0xFFFF);
             w.Float(1);
         },
         0},
        {"no end marker", [](test::ValueStreamWriter& w) { w.Header(2, 0); }, 1},
        {"empty stream", [](test::ValueStreamWriter&) {}, 0},
    };
    const GpuProgramParameters params = MakeParameters();
    for (const BrokenStreamCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::ValueStreamWriter writer;
        c.write(writer);
        // Created inside the loop, so each case counts only its own messages.
        test::LogCapture log;
        RecordingVisitor visitor;
        EXPECT_FALSE(WalkParameterValueStream(params, writer.bytes.data(), writer.bytes.size(), visitor));
        // The case without an end marker expects 1 here, since a value with a count of 0 still
        // reaches the visitor.
        EXPECT_EQ(visitor.values.size(), c.valuesBeforeStop);
        EXPECT_EQ(log.Records().size(), 1u);
    }
}

// Gives each test a fresh cache over three parameters stored back to back: the float in word 0,
// the vector in words 1 to 4 and the array in words 5 to 24.
class UniformCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A float, a vec4 and a 20-float array.
        ValueParameterInfo scalar, vector, array;
        // In these tests the parameter's index serves as its uniform location, so 3, 5 and 9
        // should come back from the location array.
        scalar.index = 3;
        vector.columns = 4;
        vector.index = 5;
        array.arraySize = 20;
        array.index = 9;
        m_Values.push_back(scalar);
        m_Values.push_back(vector);
        m_Values.push_back(array);
        // Also fills m_Locations, with one entry per parameter, so the parameter list has to be
        // complete by now.
        m_Cache.Init(m_Values, m_Locations);
    }
    dynamic_array<ValueParameterInfo> m_Values{kMemShader};
    GLSLLocationArray m_Locations;
    UniformCache m_Cache;
};

TEST_F(UniformCacheTest, StartsUnsetAtTheLocations)
{
    // 1 + 4 + 20 words.
    ASSERT_EQ(m_Cache.GetValues().size(), 25u);
    for (uint32_t word : m_Cache.GetValues())
        EXPECT_EQ(word, UniformCache::kUnsetWord);
    EXPECT_EQ(m_Cache.GetEntries()[1].offset, 1u);
    EXPECT_EQ(m_Cache.GetEntries()[2].offset, 5u);
    EXPECT_EQ(m_Locations.values.size(), 3u);
    EXPECT_EQ(m_Locations.values[2], 9);
}

TEST_F(UniformCacheTest, OnlyChangesStampSmallValues)
{
    const uint32_t one = 0x3F800000u;
    // The last argument is the stamp. The first store replaces the unset word, so it counts as a
    // change and is stamped.
    ASSERT_TRUE(m_Cache.Store(0, &one, 1, 1, 1));
    EXPECT_EQ(m_Cache.GetEntries()[0].stamp, 1u);
    ASSERT_TRUE(m_Cache.Store(0, &one, 1, 1, 2));
    EXPECT_EQ(m_Cache.GetEntries()[0].stamp, 1u) << "the same value again is not sent again";
    const uint32_t two = 0x40000000u;
    ASSERT_TRUE(m_Cache.Store(0, &two, 1, 1, 3));
    EXPECT_EQ(m_Cache.GetEntries()[0].stamp, 3u);

    // Longer than 16 words: never compared, always sent.
    std::vector<uint32_t> words(20, one);
    ASSERT_TRUE(m_Cache.Store(2, words.data(), 20, 20, 4));
    ASSERT_TRUE(m_Cache.Store(2, words.data(), 20, 20, 5));
    EXPECT_EQ(m_Cache.GetEntries()[2].stamp, 5u);
}

TEST_F(UniformCacheTest, StoresStayInsideTheirParameter)
{
    std::vector<uint32_t> words(8, 0x3F800000u);
    // Eight words are offered to a parameter that holds four. The store succeeds, but the surplus
    // must be dropped, or it would run on into the array at word 5.
    ASSERT_TRUE(m_Cache.Store(1, words.data(), 8, 4, 1));
    EXPECT_EQ(m_Cache.GetValues()[4], 0x3F800000u);
    EXPECT_EQ(m_Cache.GetValues()[5], UniformCache::kUnsetWord) << "the array after the vector is untouched";
    std::vector<uint32_t> many(40, 0x3F800000u);
    // The array is the last parameter, so the extra 20 words must neither be written past the end
    // nor make the storage grow.
    ASSERT_TRUE(m_Cache.Store(2, many.data(), 40, 40, 1));
    EXPECT_EQ(m_Cache.GetValues().size(), 25u);
    // Index 3 names no parameter, and this is the case that returns false.
    EXPECT_FALSE(m_Cache.Store(3, words.data(), 1, 1, 1));
}

// The uniforms one upload sends: each call's location and first float.
struct SentUniform
{
    GLint location;
    float first;
};
// Global because a GL function pointer cannot carry a test object. Tests clear it before the
// upload they want to count.
std::vector<SentUniform> s_Sent;
void RecordUniform1fv(GLint location, GLsizei, const GLfloat* values) { s_Sent.push_back({location, values[0]}); }

// Stamps pass 2^32 after about two hours of 10,000 applications a frame: a value stored after
// that is still newer than the variant's last upload before it, and is sent.
TEST_F(UniformCacheTest, AValueStampedPastTheThirtyTwoBitRangeIsStillSent)
{
    GLApi api;
    // The one upload function this test supplies. Only the float is stored, so the vector and the
    // array, still unset, should cause no calls.
    api.gl.glUniform1fv = &RecordUniform1fv;
    s_Sent.clear();
    // Sixteen below 2^32, so it still fits in 32 bits.
    const uint64_t beforeWrap = 0xFFFFFFF0u;
    const float one = 1.0f, two = 2.0f;
    ASSERT_TRUE(m_Cache.Store(0, &one, 1, 1, beforeWrap));
    // The value's stamp equals the one passed here and it is still sent, so the comparison
    // includes equality.
    m_Cache.Upload(api, beforeWrap, m_Values, m_Locations);
    ASSERT_EQ(s_Sent.size(), 1u);
    EXPECT_EQ(s_Sent[0].location, 3);

    // The variant's last upload is now beforeWrap + 1; the next application comes after 2^32.
    s_Sent.clear();
    // Cut to 32 bits this stamp would be 5, which looks older than 0xFFFFFFF1, and the new value
    // would be skipped. Kept in 64 bits it is the newer one.
    ASSERT_TRUE(m_Cache.Store(0, &two, 1, 1, (uint64_t(1) << 32) + 5));
    m_Cache.Upload(api, beforeWrap + 1, m_Values, m_Locations);
    ASSERT_EQ(s_Sent.size(), 1u) << "the changed value is sent";
    EXPECT_EQ(s_Sent[0].first, 2.0f);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
