#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"

namespace morix::test
{
namespace MORIX_TEST_LOCAL
{
// What the driver must report at each level the program can run at: the start of GL_VERSION
// and of GL_SHADING_LANGUAGE_VERSION, written out here rather than derived from the fixture's
// table.
struct LevelTexts
{
    const char* name;
    const char* version;
    const char* shadingLanguage;
};
constexpr LevelTexts kLevelTexts[] = {
    {"core32", "3.2 ", "1.50"},
    {"core33", "3.3 ", "3.30"},
    {"core40", "4.0 ", "4.00"},
    {"core41", "4.1 ", "4.10"},
    {"core42", "4.2 ", "4.20"},
    {"core43", "4.3 ", "4.30"},
    {"core44", "4.4 ", "4.40"},
    {"core45", "4.5 ", "4.50"},
    {"es20", "OpenGL ES 2.0 ", "OpenGL ES GLSL ES 1.0"},
    {"es30", "OpenGL ES 3.0 ", "OpenGL ES GLSL ES 3.00"},
    {"es31", "OpenGL ES 3.1 ", "OpenGL ES GLSL ES 3.10"},
    {"es32", "OpenGL ES 3.2 ", "OpenGL ES GLSL ES 3.20"},
};

const LevelTexts* ExpectedTexts()
{
    const char* level = std::getenv("MORIX_GL_TEST_LEVEL");
    const std::string name = level != nullptr ? level : "core45";
    for (const LevelTexts& texts : kLevelTexts)
    {
        if (name == texts.name)
            return &texts;
    }
    return nullptr;
}

std::string Text(const GLTestFunctions& functions, uint32_t name)
{
    const uint8_t* text = functions.GetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

using GLTestContextTest = GLTest;

TEST_F(GLTestContextTest, RunsOnLlvmpipeAtTheProgramsLevel)
{
    const LevelTexts* expected = ExpectedTexts();
    ASSERT_NE(expected, nullptr);
    EXPECT_STREQ(Level().name, expected->name);
    EXPECT_NE(Text(gl(), gl::kRenderer).find("llvmpipe"), std::string::npos) << Text(gl(), gl::kRenderer);
    EXPECT_EQ(Text(gl(), gl::kVersion).rfind(expected->version, 0), 0u) << Text(gl(), gl::kVersion);
    EXPECT_EQ(Text(gl(), gl::kShadingLanguageVersion).rfind(expected->shadingLanguage, 0), 0u) << Text(gl(), gl::kShadingLanguageVersion);
    EXPECT_EQ(GLTestContext::Get(), GLTestContext::Get()) << "one context for the program";
}

// Components of k / 255 convert to exactly k: no rounding is left to the driver.
TEST_F(GLTestContextTest, AClearColourReadsBackAsItsEightBitValues)
{
    GLTestTarget target(gl(), 64, 64);
    ASSERT_TRUE(target.IsComplete());
    gl().ClearColor(51 / 255.0f, 102 / 255.0f, 153 / 255.0f, 1.0f);
    gl().Clear(gl::kColorBufferBit);
    EXPECT_TRUE(FramebufferMatches(gl(), GLTestImage(64, 64, {51, 102, 153, 255}), 0));
}

// Scissored clears land in GL's window coordinates, from the bottom-left corner: a band along
// the bottom, a block in the top-left corner and a column at the right edge, over a clear of
// the whole target. The expected image is the same rectangles filled on the CPU.
TEST_F(GLTestContextTest, ScissoredClearsLandWhereTheirRectanglesSay)
{
    constexpr int kWidth = 96;
    constexpr int kHeight = 64;
    struct Rectangle
    {
        int x, y, width, height;
        GLTestColor color;
    };
    const Rectangle rectangles[] = {
        {0, 0, kWidth, kHeight, {0, 0, 0, 255}},
        {0, 0, kWidth, 16, {0, 0, 255, 255}},
        {0, 48, 24, 16, {0, 255, 0, 255}},
        {88, 8, 8, 56, {255, 0, 0, 128}},
    };
    GLTestTarget target(gl(), kWidth, kHeight);
    ASSERT_TRUE(target.IsComplete());
    GLTestImage expected(kWidth, kHeight);
    gl().Enable(gl::kScissorTest);
    for (const Rectangle& r : rectangles)
    {
        gl().Scissor(r.x, r.y, r.width, r.height);
        gl().ClearColor(r.color.r / 255.0f, r.color.g / 255.0f, r.color.b / 255.0f, r.color.a / 255.0f);
        gl().Clear(gl::kColorBufferBit);
        expected.Fill(r.x, r.y, r.width, r.height, r.color);
    }
    gl().Disable(gl::kScissorTest);
    EXPECT_TRUE(FramebufferMatches(gl(), expected, 0));
}

// A draw over the whole target with the stencil test passing where the stencil is 1, after a
// scissored stencil clear to 1 over a block: with the depth-stencil attachment only the block
// shows the draw; without one the test has no stencil to fail on and the draw covers everything.
TEST_F(GLTestContextTest, ADepthStencilTargetKeepsTheStencilThatDrawsAreTestedAgainst)
{
    constexpr int kSize = 64;
    const bool es2 = Level().es && Level().major == 2;
    const std::string version = !Level().es ? "#version 150\n" : es2 ? "#version 100\n" : "#version 300 es\n";
    const std::string in = es2 ? "attribute" : "in";
    const std::string vertex = version + in + " vec4 position;\nvoid main() { gl_Position = position; }\n";
    const std::string precision = Level().es ? "precision mediump float;\n" : "";
    const std::string fragment = es2 ? version + "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n"
                                     : version + precision + "out vec4 color;\nvoid main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n";
    const uint32_t program = LinkGLTestProgram(gl(), vertex, fragment, {{0u, "position"}});
    ASSERT_NE(program, 0u);
    const struct
    {
        GLTestTargetDepth depth;
        bool blockOnly;
    } cases[] = {{GLTestTargetDepth::kDepthStencil, true}, {GLTestTargetDepth::kNone, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.blockOnly ? "with depth-stencil" : "without");
        GLTestTarget target(gl(), kSize, kSize, c.depth);
        ASSERT_TRUE(target.IsComplete());
        EXPECT_EQ(target.HasDepthStencil(), c.depth == GLTestTargetDepth::kDepthStencil);
        gl().ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        gl().ClearStencil(0);
        gl().Clear(gl::kColorBufferBit | gl::kDepthBufferBit | gl::kStencilBufferBit);
        gl().Enable(gl::kScissorTest);
        gl().Scissor(8, 16, 24, 32);
        gl().ClearStencil(1);
        gl().Clear(gl::kStencilBufferBit);
        gl().Disable(gl::kScissorTest);
        gl().ClearStencil(0);

        uint32_t vertexArray = 0, buffer = 0;
        if (!Level().es || Level().major >= 3)
        {
            gl().GenVertexArrays(1, &vertexArray);
            gl().BindVertexArray(vertexArray);
        }
        const float corners[6][4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};
        constexpr uint32_t kArrayBuffer = 0x8892, kStaticDraw = 0x88E4, kFloat = 0x1406, kTriangles = 0x0004;
        gl().GenBuffers(1, &buffer);
        gl().BindBuffer(kArrayBuffer, buffer);
        gl().BufferData(kArrayBuffer, sizeof(corners), corners, kStaticDraw);
        gl().VertexAttribPointer(0, 4, kFloat, 0, 4 * sizeof(float), nullptr);
        gl().EnableVertexAttribArray(0);
        gl().UseProgram(program);
        gl().Enable(gl::kStencilTest);
        gl().StencilFunc(gl::kEqual, 1, 0xFF);
        gl().DrawArrays(kTriangles, 0, 6);
        gl().Disable(gl::kStencilTest);
        gl().UseProgram(0);
        gl().BindBuffer(kArrayBuffer, 0);
        gl().DeleteBuffers(1, &buffer);
        if (vertexArray != 0)
        {
            gl().BindVertexArray(0);
            gl().DeleteVertexArrays(1, &vertexArray);
        }

        GLTestImage expected(kSize, kSize, {0, 0, 0, 255});
        if (c.blockOnly)
            expected.Fill(8, 16, 24, 32, {255, 0, 0, 255});
        else
            expected.Fill(0, 0, kSize, kSize, {255, 0, 0, 255});
        EXPECT_TRUE(FramebufferMatches(gl(), expected, 0));
    }
    gl().DeleteProgram(program);
}

TEST(GLTestImage, UnormConversionRoundsToNearestAndClamps)
{
    const struct
    {
        float value;
        uint8_t stored;
    } cases[] = {{0.0f, 0}, {1.0f, 255}, {0.2f, 51}, {0.501f, 128}, {0.499f, 127}, {-0.5f, 0}, {2.0f, 255}};
    for (const auto& c : cases)
        EXPECT_EQ(GLTestUnorm8(c.value), c.stored) << c.value;
}

TEST(GLTestImage, ComparisonHoldsWithinTheToleranceOnly)
{
    const GLTestImage expected(4, 4, {100, 100, 100, 255});
    const struct
    {
        int difference;
        int tolerance;
        bool matches;
    } cases[] = {{0, 0, true}, {1, 0, false}, {2, 2, true}, {3, 2, false}, {-3, 3, true}};
    for (const auto& c : cases)
    {
        GLTestImage actual = expected;
        actual.Set(3, 0, {100, static_cast<uint8_t>(100 + c.difference), 100, 255});
        EXPECT_EQ(static_cast<bool>(ImagesMatch(actual, expected, c.tolerance, "GLTestImage.Tolerance")), c.matches)
            << c.difference << " within " << c.tolerance;
    }
    EXPECT_FALSE(ImagesMatch(GLTestImage(4, 2), GLTestImage(2, 4), 255, "GLTestImage.Sizes")) << "sizes must agree";
}

// A failed comparison names the first differing pixel and writes both images, top row first:
// an independent reader sees the top-left pixel of the PNG where the image's last row starts.
TEST(GLTestImage, AFailedComparisonWritesBothImagesAsPng)
{
    GLTestImage expected(3, 2, {10, 20, 30, 255});
    expected.Set(0, 1, {200, 0, 0, 255}); // top left
    GLTestImage actual = expected;
    actual.Set(2, 0, {10, 20, 90, 255}); // bottom right
    const std::string stem = GLTestOutputFolder() + "/GLTestImage.WritesPng";
    std::remove((stem + ".expected.png").c_str());
    std::remove((stem + ".actual.png").c_str());
    const testing::AssertionResult result = ImagesMatch(actual, expected, 4, "GLTestImage.WritesPng");
    ASSERT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("1 of 6 pixels differ by more than 4; the first at (2, 0)"), std::string::npos)
        << result.message();

    const std::string reader = std::string("/usr/bin/python3 ") + MORIX_READ_PNG_SCRIPT + " ";
    EXPECT_EQ(CommandOutput(reader + stem + ".expected.png"), "3 2\nc80000ff 0a141eff 0a141eff\n0a141eff 0a141eff 0a141eff\n");
    EXPECT_EQ(CommandOutput(reader + stem + ".actual.png"), "3 2\nc80000ff 0a141eff 0a141eff\n0a141eff 0a141eff 0a145aff\n");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
