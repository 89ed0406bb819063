// Shader passes applied to the OpenGL device on llvmpipe and drawn into its 64 x 64 back buffer
// (which has an 8-bit stencil here). Each pass is built in code from sub-program records read
// back from program-blob entries that the project's packer wrote: a vertex-stage set of GLSL
// variants, each writing a constant colour k/255 so that the stored byte is k exactly, a
// fragment-stage set of one empty entry (on OpenGL the vertex program's text holds every stage),
// and the pass's render-state values. Expected images come from the shared edge-function
// rasteriser over the test's own rectangles and sums of the colours' bytes; tolerance 0.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>
#include <utility>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GraphicsAssets/Shaders/RuntimeSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedSubProgram.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPass.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassState.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramBlobReader.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramSet.h"
#include "Runtime/GraphicsAssets/Shaders/SubProgramVariants.h"
#include "Tools/ShaderBlobPacker/ShaderBlobPacker.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

constexpr const char* kRedKeyword = "PASS_TEST_RED";
constexpr const char* kOtherKeyword = "PASS_TEST_OTHER";
constexpr GLTestColor kBackground{0, 0, 0, 0};
constexpr GLTestColor kPlainColor{40, 80, 120, 60};
constexpr GLTestColor kRedColor{150, 20, 30, 90};

int32_t PassTestPropertyId(const char* name) { return FastPropertyName(name).GetId(); }

std::vector<std::string> PassTestKeywords(std::initializer_list<const char*> names) { return std::vector<std::string>(names.begin(), names.end()); }

ShaderKeywordSet KeywordSetOf(const std::vector<std::string>& names)
{
    ShaderKeywordSet set;
    for (const std::string& name : names)
        set.Enable(GetOrCreateShaderKeyword(name.c_str()));
    return set;
}

GLTestColor SumOf(GLTestColor a, GLTestColor b)
{
    return GLTestColor{uint8_t(a.r + b.r), uint8_t(a.g + b.g), uint8_t(a.b + b.b), uint8_t(a.a + b.a)};
}

// A rectangle in normalised device coordinates whose edges fall on pixel boundaries.
struct NdcRect
{
    float x0, y0, x1, y1;
};
constexpr NdcRect kFullTarget{-1.0f, -1.0f, 1.0f, 1.0f};
// Pixels x 16..39, y 8..47.
constexpr NdcRect kInnerRect{-0.5f, -0.75f, 0.25f, 0.5f};

class ShaderPassGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        // The device's window gets a stencil buffer; the attribute is put back afterwards.
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        GLDeviceTest::SetUp();
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 0);
        if (HasFatalFailure())
            return;
        ClearDeviceTarget();
        m_Declaration = PositionDeclaration();
        ASSERT_NE(m_Declaration, nullptr);
        m_Context.stateFlag = 1;
    }

    void TearDown() override
    {
        for (ShaderPass* pass : m_Passes)
            pass->Release();
        m_Passes.clear();
        if (m_Device != nullptr)
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        GLDeviceTest::TearDown();
    }

    // The variant of one program-blob entry as the packer writes it for this device's program
    // type (an empty text: an entry without code), read back into its record first.
    RuntimeSubProgram* PackedVariant(const std::vector<std::string>& keywords, const std::string& text)
    {
        ShaderBlobEntryDesc desc;
        desc.gpuProgramType = uint32_t(GLCaps().programKinds[0]);
        desc.keywords = keywords;
        if (!text.empty())
            desc.code.assign(text.c_str(), text.c_str() + text.size() + 1);
        desc.sourceMap = 1;
        desc.constantBuffers.emplace_back();
        const std::vector<uint8_t> entry = EncodeShaderBlobEntry(desc);
        size_t codeOffset = 0;
        SerializedSubProgram* record = ReadSubProgramFromBlob(entry.data(), entry.data() + entry.size(), codeOffset);
        EXPECT_NE(record, nullptr);
        if (record == nullptr)
            return nullptr;
        EXPECT_TRUE(record->m_KeywordSet == KeywordSetOf(keywords));
        RuntimeSubProgram* variant = CreateRuntimeSubProgram(*record, nullptr, nullptr);
        MORIX_DELETE(record, kMemShader);
        EXPECT_NE(variant, nullptr);
        return variant;
    }

    // A normal pass whose vertex stage holds one GLSL variant per (keywords, colour) and whose
    // fragment stage one empty entry; depth neither tested nor written.
    ShaderPass* MakePass(const std::vector<std::pair<std::vector<std::string>, GLTestColor>>& variants)
    {
        ShaderPass* pass = MORIX_NEW(ShaderPass, kMemShader, kShaderPassNormal);
        m_Passes.push_back(pass);
        SubProgramSet* vertex = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, variants.size(), 1);
        for (const auto& [keywords, color] : variants)
            if (RuntimeSubProgram* variant = PackedVariant(keywords, test::KitSolidColorProgram(Level(), color)))
                vertex->AddSubProgram(variant);
        SubProgramSet* fragment = MORIX_NEW(SubProgramSet, kMemShader, kMemShader, 1, 2);
        if (RuntimeSubProgram* variant = PackedVariant({}, std::string()))
            fragment->AddSubProgram(variant);
        pass->GetState().SetStageProgramSet(1, vertex, nullptr);
        pass->GetState().SetStageProgramSet(2, fragment, nullptr);
        vertex->Release();
        fragment->Release();
        pass->GetState().values.zTest = ShaderFloatValue(float(kGfxCompareAlways));
        pass->GetState().values.zWrite = ShaderFloatValue(0.0f);
        return pass;
    }

    // As a material draws: the pass's state properties (declared by the sheet) key its state
    // entry, made before the pass is applied; then the rectangle as two triangles.
    int32_t ApplyAndDraw(ShaderPass* pass, const ShaderPropertyStore* sheet, const NdcRect& rect)
    {
        ShaderPassState& state = pass->GetState();
        dynamic_array<int32_t> ids(kMemTempAlloc);
        if (sheet != nullptr)
            state.CollectStateProperties(sheet, ids);
        EXPECT_FALSE(state.IsPerApply());
        const int32_t key = int32_t(ComputeStatePropertiesHash(state.GetStatePropertyIds(), sheet, &m_Context.properties));
        state.PrepareStatesForKey(key, sheet, &m_Context.properties);
        RuntimeSubProgram* programs[kShaderStageSlotCount] = {};
        const int32_t mask = pass->Apply(key, sheet, m_Context, nullptr, 0, nullptr, programs, nullptr);
        EXPECT_NE(programs[1], nullptr) << "a vertex-stage variant was chosen";
        DrawClipRectangle(m_Declaration, rect.x0, rect.y0, rect.x1, rect.y1);
        return mask;
    }

    static void Fill(GLTestImage& image, const NdcRect& rect, GLTestColor color)
    {
        using test::WindowX;
        const float x[4] = {WindowX(rect.x0), WindowX(rect.x1), WindowX(rect.x1), WindowX(rect.x0)};
        const float y[4] = {WindowX(rect.y0), WindowX(rect.y0), WindowX(rect.y1), WindowX(rect.y1)};
        test::RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
    }

    testing::AssertionResult Matches(const GLTestImage& expected, const std::string& what)
    {
        return test::ImagesMatch(ReadBack(), expected, 0,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" +
                                     Level().name);
    }

    ShaderPassContext m_Context{kMemShader};
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<ShaderPass*> m_Passes;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(ShaderPassGLTest, TheKeywordsSelectTheVariantThatDraws)
{
    // The keyworded variant first: without the penalty for its keyword, it would tie the plain
    // one for an empty state and win as the earlier.
    ShaderPass* pass = MakePass({{PassTestKeywords({kRedKeyword}), kRedColor}, {PassTestKeywords({}), kPlainColor}});
    struct Case
    {
        std::initializer_list<const char*> keywords;
        GLTestColor expected;
        const char* name;
    };
    // A keyword no variant has changes nothing; a variant keyword the state lacks disqualifies.
    for (const Case& c : {Case{{}, kPlainColor, "none"}, Case{{kRedKeyword}, kRedColor, "red"},
                          Case{{kRedKeyword, kOtherKeyword}, kRedColor, "red-and-other"}, Case{{kOtherKeyword}, kPlainColor, "other"}})
    {
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        m_Context.keywords = KeywordSetOf(PassTestKeywords(c.keywords));
        const int32_t mask = ApplyAndDraw(pass, nullptr, kInnerRect);
        EXPECT_NE(mask & 1, 0) << c.name << ": the program reads channel 0";
        GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
        Fill(expected, kInnerRect, c.expected);
        EXPECT_TRUE(Matches(expected, c.name)) << c.name;
    }
}

TEST_F(ShaderPassGLTest, BlendFactorsFromPropertiesSumOrReplace)
{
    constexpr GLTestColor kClear{20, 30, 40, 50};
    ShaderPass* pass = MakePass({{PassTestKeywords({}), kPlainColor}, {PassTestKeywords({kRedKeyword}), kRedColor}});
    ShaderBlendTargetValues& blend = pass->GetState().values.rtBlend[0];
    blend.srcBlend.name = FastPropertyName("_SrcBlend");
    blend.srcBlendAlpha.name = FastPropertyName("_SrcBlend");
    blend.destBlend.name = FastPropertyName("_DstBlend");
    blend.destBlendAlpha.name = FastPropertyName("_DstBlend");
    struct Case
    {
        float source, destination;
        bool sums;
        const char* name;
    };
    for (const Case& c : {Case{1.0f, 1.0f, true, "one-one"}, Case{1.0f, 0.0f, false, "one-zero"}})
    {
        ShaderPropertyStore material(kMemShader);
        material.SetFloat(PassTestPropertyId("_SrcBlend"), kShaderPropertyFlagsNone, c.source);
        material.SetFloat(PassTestPropertyId("_DstBlend"), kShaderPropertyFlagsNone, c.destination);
        m_Device->Clear(kGfxClearAll, ColorRGBA(kClear.r / 255.0f, kClear.g / 255.0f, kClear.b / 255.0f, kClear.a / 255.0f), 1.0f, 0);
        m_Context.keywords = ShaderKeywordSet();
        ApplyAndDraw(pass, &material, kFullTarget);
        m_Context.keywords = KeywordSetOf({kRedKeyword});
        ApplyAndDraw(pass, &material, kInnerRect);
        const GLTestColor outside = c.sums ? SumOf(kClear, kPlainColor) : kPlainColor;
        GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, outside);
        Fill(expected, kInnerRect, c.sums ? SumOf(outside, kRedColor) : kRedColor);
        EXPECT_TRUE(Matches(expected, c.name)) << c.name;
    }
}

TEST_F(ShaderPassGLTest, AStencilPropertyMasksTheSecondDrawToTheMarkedRectangle)
{
    constexpr float kStencilAlways = 8.0f, kStencilEqual = 3.0f, kStencilReplace = 2.0f;
    // The marking pass writes the reference where the rectangle lands and no colour.
    ShaderPass* mark = MakePass({{PassTestKeywords({}), kRedColor}});
    ShaderPassStateValues& markValues = mark->GetState().values;
    markValues.rtBlend[0].colMask = ShaderFloatValue(0.0f);
    markValues.stencilOp.comp = ShaderFloatValue(kStencilAlways);
    markValues.stencilOp.pass = ShaderFloatValue(kStencilReplace);
    mark->GetState().stencilRef.name = FastPropertyName("_StencilRef");
    // The masked pass's comparison comes from a property.
    ShaderPass* masked = MakePass({{PassTestKeywords({}), kPlainColor}});
    masked->GetState().values.stencilOp.comp.name = FastPropertyName("_StencilComp");
    masked->GetState().stencilRef.name = FastPropertyName("_StencilRef");
    struct Case
    {
        float compare;
        bool masks;
        const char* name;
    };
    for (const Case& c : {Case{kStencilEqual, true, "equal"}, Case{kStencilAlways, false, "always"}})
    {
        ShaderPropertyStore material(kMemShader);
        material.SetFloat(PassTestPropertyId("_StencilRef"), kShaderPropertyFlagsNone, 3.0f);
        material.SetFloat(PassTestPropertyId("_StencilComp"), kShaderPropertyFlagsNone, c.compare);
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        ApplyAndDraw(mark, &material, kInnerRect);
        ApplyAndDraw(masked, &material, kFullTarget);
        GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, c.masks ? kBackground : kPlainColor);
        Fill(expected, kInnerRect, kPlainColor);
        EXPECT_TRUE(Matches(expected, c.name)) << c.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
