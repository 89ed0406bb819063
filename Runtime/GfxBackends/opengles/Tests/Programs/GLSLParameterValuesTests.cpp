// The parameter value stream walk and the uniform cache's change stamps, without GL; then a
// program of the device applying streams through its plan of the last layout, read back from
// GL (or from the cache where GL cannot hold the value).

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLParameterValues.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLReflection.h"
#include "Runtime/GfxBackends/opengles/Programs/GpuProgramGLSL.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct VisitedValue
{
    int32_t constantBuffer;
    uint32_t index;
    uint32_t count;
    std::vector<float> floats;
};

class RecordingVisitor final : public ParameterStreamVisitor
{
public:
    void OnValue(int32_t constantBuffer, uint32_t index, const ValueParameterInfo& parameter, const uint8_t* data, uint32_t count) override
    {
        const size_t elementWords = parameter.IsMatrix() ? 16 : (parameter.columns == 1 ? 1 : 4);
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
    Floats(writer, 200, 4);
    writer.Header(2, 2);
    Floats(writer, 300, 2);
    writer.End();
    // One texture binding, then no buffers and no extra entries: found only if every element
    // above had its right size.
    writer.Word(1);
    for (size_t i = 0; i < sizeof(GfxTextureBinding) / 4; ++i)
        writer.Word(0);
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
             w.Header(3, 1);
             w.Float(1);
             w.End();
             w.Tail();
         },
         1},
        {"negative index other than the end",
         [](test::ValueStreamWriter& w) {
             w.Header(-2, 1);
             w.Float(1);
         },
         0},
        {"values past the end",
         [](test::ValueStreamWriter& w) {
             w.Header(1, 1);
             Floats(w, 0, 4);
             w.Header(0, 2);
             Floats(w, 0, 20);
         },
         1},
        {"count of a huge array",
         [](test::ValueStreamWriter& w) {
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
        test::LogCapture log;
        RecordingVisitor visitor;
        EXPECT_FALSE(WalkParameterValueStream(params, writer.bytes.data(), writer.bytes.size(), visitor));
        EXPECT_EQ(visitor.values.size(), c.valuesBeforeStop);
        EXPECT_EQ(log.Records().size(), 1u);
    }
}

class UniformCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A float, a vec4 and a 20-float array.
        ValueParameterInfo scalar, vector, array;
        scalar.index = 3;
        vector.columns = 4;
        vector.index = 5;
        array.arraySize = 20;
        array.index = 9;
        m_Values.push_back(scalar);
        m_Values.push_back(vector);
        m_Values.push_back(array);
        m_Cache.Init(m_Values, m_Locations);
    }
    dynamic_array<ValueParameterInfo> m_Values{kMemShader};
    GLSLLocationArray m_Locations;
    UniformCache m_Cache;
};

TEST_F(UniformCacheTest, StartsUnsetAtTheLocations)
{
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
    ASSERT_TRUE(m_Cache.Store(1, words.data(), 8, 4, 1));
    EXPECT_EQ(m_Cache.GetValues()[4], 0x3F800000u);
    EXPECT_EQ(m_Cache.GetValues()[5], UniformCache::kUnsetWord) << "the array after the vector is untouched";
    std::vector<uint32_t> many(40, 0x3F800000u);
    ASSERT_TRUE(m_Cache.Store(2, many.data(), 40, 40, 1));
    EXPECT_EQ(m_Cache.GetValues().size(), 25u);
    EXPECT_FALSE(m_Cache.Store(3, words.data(), 1, 1, 1));
}

// The uniforms one upload sends: each call's location and first float.
struct SentUniform
{
    GLint location;
    float first;
};
std::vector<SentUniform> s_Sent;
void RecordUniform1fv(GLint location, GLsizei, const GLfloat* values) { s_Sent.push_back({location, values[0]}); }

// Stamps pass 2^32 after about two hours of 10,000 applications a frame: a value stored after
// that is still newer than the variant's last upload before it, and is sent.
TEST_F(UniformCacheTest, AValueStampedPastTheThirtyTwoBitRangeIsStillSent)
{
    GLApi api;
    api.gl.glUniform1fv = &RecordUniform1fv;
    s_Sent.clear();
    const uint64_t beforeWrap = 0xFFFFFFF0u;
    const float one = 1.0f, two = 2.0f;
    ASSERT_TRUE(m_Cache.Store(0, &one, 1, 1, beforeWrap));
    m_Cache.Upload(api, beforeWrap, m_Values, m_Locations);
    ASSERT_EQ(s_Sent.size(), 1u);
    EXPECT_EQ(s_Sent[0].location, 3);

    // The variant's last upload is now beforeWrap + 1; the next application comes after 2^32.
    s_Sent.clear();
    ASSERT_TRUE(m_Cache.Store(0, &two, 1, 1, (uint64_t(1) << 32) + 5));
    m_Cache.Upload(api, beforeWrap + 1, m_Values, m_Locations);
    ASSERT_EQ(s_Sent.size(), 1u) << "the changed value is sent";
    EXPECT_EQ(s_Sent[0].first, 2.0f);
}

// ---- Streams applied by a program: the plan of the last layout, and the walk where it differs.

// A float, a vector, a matrix and a 20-float array (stored straight from the stream), an int
// and a vec3 (converted first), all read by the vertex stage.
std::string PlannedValuesProgram(const test::GLTestLevelInfo& level)
{
    const bool es2 = level.es && level.major == 2;
    std::string text = es2 ? "" : level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nuniform float _F;\nuniform vec4 _V;\nuniform mat4 _M;\nuniform float _A[20];\nuniform int _I;\n"
            "uniform vec3 _T;\n";
    const std::string position = es2 ? "_glesVertex" : "in_POSITION0";
    text += (es2 ? "attribute vec4 " : "in vec4 ") + position + ";\n";
    text += "void main()\n{\n    float sum = _F + float(_I);\n    for (int i = 0; i < 20; ++i)\n        sum += _A[i];\n"
            "    gl_Position = _M * " +
            position + " + _V + vec4(_T, sum);\n}\n#endif\n#ifdef FRAGMENT\n";
    text += es2 ? "void main() { gl_FragColor = vec4(1.0); }\n" : "out vec4 c;\nvoid main() { c = vec4(1.0); }\n";
    return text + "#endif\n";
}

// One stream's values: each name's element words as the stream carries them (vec3 and int
// elements in 4 and 1 words) and the element count written.
struct NamedValue
{
    const char* name;
    uint16_t count;
    std::vector<float> words;
};

std::vector<float> Ramp(float first, size_t count)
{
    std::vector<float> words(count);
    for (size_t i = 0; i < count; ++i)
        words[i] = first + 0.25f * float(i);
    return words;
}

// Every value of the program, from base on, in a fixed order or reversed; the array has
// arrayCount elements.
std::vector<NamedValue> AllValues(float base, bool reversed = false, uint16_t arrayCount = 20)
{
    std::vector<NamedValue> values = {
        {"_F", 1, {base}},
        {"_V", 1, Ramp(base + 1, 4)},
        {"_M", 1, Ramp(base + 2, 16)},
        {"_A", arrayCount, Ramp(base + 3, arrayCount)},
        {"_I", 1, {base + 7.75f}},
        {"_T", 1, Ramp(base + 4, 4)},
    };
    if (reversed)
        std::reverse(values.begin(), values.end());
    return values;
}

std::vector<uint8_t> WriteValues(const GpuProgramParameters& params, const std::vector<NamedValue>& values)
{
    test::ValueStreamWriter writer;
    for (const NamedValue& value : values)
    {
        writer.Header(int16_t(test::FindValue(params.values, value.name)), value.count);
        for (float word : value.words)
            writer.Float(word);
    }
    writer.End();
    writer.Tail();
    return writer.bytes;
}

// What GL holds for the program, as the values stored through the walk would leave it.
struct ExpectedUniforms
{
    float f = 0;
    float v[4] = {};
    float m[16] = {};
    float a[20] = {};
    int i = 0;
    float t[3] = {};

    void Apply(const std::vector<NamedValue>& values)
    {
        for (const NamedValue& value : values)
        {
            const std::string name = value.name;
            if (name == "_F")
                f = value.words[0];
            else if (name == "_V")
                std::copy(value.words.begin(), value.words.begin() + 4, v);
            else if (name == "_M")
                std::copy(value.words.begin(), value.words.begin() + 16, m);
            else if (name == "_A")
                std::copy(value.words.begin(), value.words.begin() + std::min<size_t>(value.words.size(), 20), a);
            else if (name == "_I")
                i = int(std::trunc(value.words[0]));
            else
                std::copy(value.words.begin(), value.words.begin() + 3, t);
        }
    }
};

class PlannedValuesTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_GetUniformfv = reinterpret_cast<GetUniformfv>(SDL_GL_GetProcAddress("glGetUniformfv"));
        ASSERT_NE(m_GetUniformfv, nullptr);
        m_Program = MakeProgram(PlannedValuesProgram(Level()), m_Params);
        ASSERT_NE(m_Program, nullptr);
        for (const char* name : {"_F", "_V", "_M", "_A", "_I", "_T"})
            ASSERT_GE(test::FindValue(m_Params.values, name), 0) << name;
    }

    // Applies the stream at the next stamp and uploads it.
    bool ApplyAndUpload(const std::vector<uint8_t>& stream, const GpuProgramParameters* params = nullptr)
    {
        m_Stamp += 2;
        const bool walked =
            m_Program->ApplyParameters(m_Stamp, params != nullptr ? *params : m_Params, stream.data(), stream.size(), false);
        m_Program->ApplyInstancingVariant(m_Stamp + 1, m_Params, 0);
        return walked;
    }

    std::vector<float> ReadFloats(const char* name, size_t count)
    {
        const GLuint program = m_Program->GetCurrentProgram();
        std::vector<float> read(16, -1.0f);
        m_GetUniformfv(program, Api().gl.glGetUniformLocation(program, name), read.data());
        read.resize(count);
        return read;
    }

    void ExpectUniforms(const ExpectedUniforms& expected)
    {
        EXPECT_EQ(ReadFloats("_F", 1), std::vector<float>{expected.f});
        EXPECT_EQ(ReadFloats("_V", 4), std::vector<float>(expected.v, expected.v + 4));
        EXPECT_EQ(ReadFloats("_M", 16), std::vector<float>(expected.m, expected.m + 16));
        for (int k = 0; k < 20; ++k)
            EXPECT_EQ(ReadFloats(("_A[" + std::to_string(k) + "]").c_str(), 1), std::vector<float>{expected.a[k]}) << k;
        const GLuint program = m_Program->GetCurrentProgram();
        GLint i = -1;
        Api().gl.glGetUniformiv(program, Api().gl.glGetUniformLocation(program, "_I"), &i);
        EXPECT_EQ(i, expected.i);
        EXPECT_EQ(ReadFloats("_T", 3), std::vector<float>(expected.t, expected.t + 3));
    }

    uint64_t StampOf(const char* name) const
    {
        return m_Program->GetUniformCache().GetEntries()[size_t(test::FindValue(m_Params.values, name))].stamp;
    }
    // The cache words of a value.
    std::vector<float> CachedFloats(const char* name, size_t count) const
    {
        const UniformCache& cache = m_Program->GetUniformCache();
        const uint32_t offset = cache.GetEntries()[size_t(test::FindValue(m_Params.values, name))].offset;
        std::vector<float> floats(count);
        std::memcpy(floats.data(), cache.GetValues().data() + offset, count * 4);
        return floats;
    }

    using GetUniformfv = void (*)(GLuint, GLint, GLfloat*);
    GetUniformfv m_GetUniformfv = nullptr;
    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    uint64_t m_Stamp = 0;
};

// Every value but the array, from base on.
std::vector<NamedValue> AllButTheArray(float base)
{
    std::vector<NamedValue> values = AllValues(base);
    values.erase(values.begin() + 3);
    return values;
}

std::vector<NamedValue> Concatenated(std::vector<NamedValue> first, const std::vector<NamedValue>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// The first stream records the plan, the second (same layout, other values) runs it, a third
// of another layout (reversed, a shorter array) rebuilds it, and the first layout again
// rebuilds it once more; then a stream that differs from the plan only in the array's element
// count, and is longer than the plan: after each, GL holds what the stream's values say.
TEST_F(PlannedValuesTest, PlanHitsAndRebuildsLeaveTheStreamsValuesInGL)
{
    struct Step
    {
        const char* name;
        std::vector<NamedValue> values;
    };
    const Step steps[] = {
        {"recorded", AllValues(10)},
        {"planned", AllValues(50)},
        {"another layout", AllValues(90, true, 3)},
        {"the first layout again", AllValues(130)},
        {"planned again", AllValues(170)},
        {"another element count", Concatenated(AllValues(210, false, 3), AllButTheArray(250))},
    };
    ExpectedUniforms expected;
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(ApplyAndUpload(WriteValues(m_Params, step.values)));
        expected.Apply(step.values);
        ExpectUniforms(expected);
    }
}

// Through the plan as through the walk, a value (of at most 16 words) given again unchanged
// keeps the stamp of its change; the 20-float array is stamped every time.
TEST_F(PlannedValuesTest, UnchangedValuesKeepTheirStampsThroughThePlan)
{
    const std::vector<uint8_t> stream = WriteValues(m_Params, AllValues(10));
    ASSERT_TRUE(ApplyAndUpload(stream));
    const uint64_t first = m_Stamp;
    for (int again = 0; again < 2; ++again)
        ASSERT_TRUE(ApplyAndUpload(stream));
    for (const char* name : {"_F", "_V", "_M", "_I", "_T"})
        EXPECT_EQ(StampOf(name), first) << name;
    EXPECT_EQ(StampOf("_A"), m_Stamp);

    std::vector<NamedValue> changed = AllValues(10);
    changed[2].words[15] += 1.0f; // the matrix's last word only
    ASSERT_TRUE(ApplyAndUpload(WriteValues(m_Params, changed)));
    EXPECT_EQ(StampOf("_M"), m_Stamp);
    EXPECT_EQ(StampOf("_V"), first);
    ExpectedUniforms expected;
    expected.Apply(changed);
    ExpectUniforms(expected);
}

// The plan was made for a float; the same headers against a layout whose parameter is now an
// int convert as the walk does.
TEST_F(PlannedValuesTest, AParameterOfAnotherTypeIsNotRunFromThePlan)
{
    std::vector<NamedValue> values = AllValues(10);
    ASSERT_TRUE(ApplyAndUpload(WriteValues(m_Params, values)));
    GpuProgramParameters asInteger = m_Params;
    asInteger.values[size_t(test::FindValue(m_Params.values, "_F"))].valueType = kShaderParamInt;
    values[0].words[0] = 5.5f;
    const std::vector<uint8_t> stream = WriteValues(m_Params, values);
    ASSERT_TRUE(m_Program->ApplyParameters(m_Stamp + 10, asInteger, stream.data(), stream.size(), false));
    uint32_t word = 0;
    std::memcpy(&word, CachedFloats("_F", 1).data(), 4);
    EXPECT_EQ(word, 5u) << "converted to an integer";
}

// A new cache layout (one more element for the first value, so every later value moves one
// element on) drops the plan: the values land where the new layout has them.
TEST_F(PlannedValuesTest, ANewCacheLayoutDropsThePlan)
{
    const std::vector<NamedValue> values = AllValues(10);
    const std::vector<uint8_t> stream = WriteValues(m_Params, values);
    ASSERT_TRUE(ApplyAndUpload(stream));
    dynamic_array<ValueParameterInfo> grown(kMemShader);
    grown = m_Params.values;
    grown[0].arraySize = std::max(grown[0].arraySize, 1) + 1;
    GLSLLocationArray locations;
    m_Program->GetUniformCache().Init(grown, locations);
    ASSERT_TRUE(m_Program->ApplyParameters(m_Stamp + 10, m_Params, stream.data(), stream.size(), false));
    EXPECT_EQ(CachedFloats("_V", 4), values[1].words);
    EXPECT_EQ(CachedFloats("_M", 16), values[2].words);
    EXPECT_EQ(CachedFloats("_A", 20), values[3].words);
    EXPECT_EQ(CachedFloats("_T", 3), std::vector<float>(values[5].words.begin(), values[5].words.begin() + 3)) << "packed to three words";
}

// A stream that breaks after the plan was made stops where the walk stops, with its one error,
// the values before the break applied and none after it.
TEST_F(PlannedValuesTest, AStreamBrokenAfterThePlanStopsWithTheWalksError)
{
    const std::vector<NamedValue> first = AllValues(10), second = AllValues(50);
    const std::vector<uint8_t> recorded = WriteValues(m_Params, first);
    const std::vector<uint8_t> full = WriteValues(m_Params, second);
    // The stream position of the third entry's header (the matrix), and of the section's end.
    const size_t thirdHeader = 4 + 4 + 4 + 16;
    const size_t sectionEnd = full.size() - 4 * 4;
    struct Case
    {
        const char* name;
        std::vector<uint8_t> stream;
    };
    std::vector<Case> cases;
    cases.push_back({"cut inside the matrix", std::vector<uint8_t>(full.begin(), full.begin() + thirdHeader + 32)});
    std::vector<uint8_t> badIndex = full;
    const uint32_t outside = uint32_t(m_Params.values.size()) | 1u << 16;
    std::memcpy(badIndex.data() + thirdHeader, &outside, 4);
    cases.push_back({"an index past the list", badIndex});
    cases.push_back({"no end of the section", std::vector<uint8_t>(full.begin(), full.begin() + sectionEnd)});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ApplyAndUpload(recorded));
        test::LogCapture log;
        EXPECT_FALSE(m_Program->ApplyParameters(m_Stamp + 10, m_Params, c.stream.data(), c.stream.size(), false));
        EXPECT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(CachedFloats("_F", 1), second[0].words);
        EXPECT_EQ(CachedFloats("_V", 4), second[1].words);
        const bool allRead = c.stream.size() == sectionEnd;
        EXPECT_EQ(CachedFloats("_M", 16), allRead ? second[2].words : first[2].words);
        EXPECT_EQ(CachedFloats("_T", 4).front(), allRead ? second[5].words.front() : first[5].words.front());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
