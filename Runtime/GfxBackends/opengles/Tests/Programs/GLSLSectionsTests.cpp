// A combined program text, split into its vertex and fragment sections by the program text
// routines, is compiled and linked by the driver at the program's GL level: the driver's
// compiler judges the sections, not our own reading of them.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Programs/GpuProgramTypes.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Api/GLCapabilities.h"
#include "Runtime/GfxBackends/opengles/Programs/ProgramSourceText.h"
#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs the section splitter and the capability detection against a real driver context. The first
// test puts a version line in front of a fixture text, extracts the vertex and then the fragment
// section, and compiles each behind the text left over from both before linking them. The second
// derives a shader level from the capability bits that GLApi::Init fills in. Both take their GL
// level from the fixture's Level().
constexpr GLenum kVertexShader = 0x8B31;
constexpr GLenum kFragmentShader = 0x8B30;
constexpr GLenum kCompileStatus = 0x8B81;
constexpr GLenum kLinkStatus = 0x8B82;

std::string ReadFixture(const char* name)
{
    // Binary mode keeps the line ends as they are stored. A file that cannot be opened yields an
    // empty string, which the caller's size check catches.
    std::ifstream file(std::string(MORIX_GLSL_FIXTURES_DIR) + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Picks the GLSL version by context: ES 2 gets 100, ES 3.0 gets 300 es and later ES 320 es;
// desktop 3.x gets 150 and anything newer 410.
const char* VersionLine(const test::GLTestLevelInfo& level)
{
    if (level.es)
        return level.major == 2 ? "#version 100\n" : (level.minor == 0 ? "#version 300 es\n" : "#version 320 es\n");
    return level.major == 3 ? "#version 150\n" : "#version 410\n";
}

class GLSLSectionsOnMesa : public test::GLTest
{
protected:
    GLuint Compile(const GLFunctions& f, GLenum stage, const std::string& text)
    {
        const GLuint shader = f.glCreateShader(stage);
        const GLchar* source = text.c_str();
        f.glShaderSource(shader, 1, &source, nullptr);
        f.glCompileShader(shader);
        GLint compiled = 0;
        f.glGetShaderiv(shader, kCompileStatus, &compiled);
        char log[1024] = {};
        f.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        // Not fatal: the shader is returned even after a failed compile, so the caller still
        // reaches its link check and deletes the object.
        EXPECT_EQ(compiled, 1) << log << "\n" << text;
        return shader;
    }
};

TEST_F(GLSLSectionsOnMesa, SplitSectionsCompileAndLink)
{
    const std::string combined = VersionLine(Level()) + ReadFixture("CombinedStages.glsl");
    // The version line has at most 16 characters, so a missing fixture fails here.
    ASSERT_GT(combined.size(), 100u);
    String afterVertex;
    const String vertex = ExtractIfdefSections(String("VERTEX"), String(combined.c_str(), combined.size()), &afterVertex);
    String shared;
    // Works on what the vertex pass left over, so that shared ends up without either section.
    const String fragment = ExtractIfdefSections(String("FRAGMENT"), afterVertex, &shared);
    ASSERT_FALSE(vertex.empty());
    ASSERT_FALSE(fragment.empty());
    EXPECT_EQ(std::string(shared.c_str()).find("main"), std::string::npos) << "no stage is left in the shared text";

    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    // Every desktop context uses the same value, whatever its version; ES only tells major version
    // 2 from the rest.
    GLContextLevel level = static_cast<GLContextLevel>(Level().es ? (Level().major == 2 ? 1 : 4) : 12);
    api.Init(level, GLDriverOptions{});
    const GLFunctions& f = api.gl;
    // glGetError hands out one recorded error per call, so it is drained until 0; otherwise errors
    // left by Init would fail the check at the end.
    while (f.glGetError() != 0)
    {
    }
    // The shared text goes first because it carries the version line, which GLSL requires ahead of
    // any other code.
    const GLuint vertexShader = Compile(f, kVertexShader, std::string(shared.c_str()) + vertex.c_str());
    const GLuint fragmentShader = Compile(f, kFragmentShader, std::string(shared.c_str()) + fragment.c_str());
    const GLuint program = f.glCreateProgram();
    f.glAttachShader(program, vertexShader);
    f.glAttachShader(program, fragmentShader);
    f.glLinkProgram(program);
    GLint linked = 0;
    f.glGetProgramiv(program, kLinkStatus, &linked);
    char log[1024] = {};
    f.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
    EXPECT_EQ(linked, 1) << log;
    // Deleting the program detaches its shaders; a shader deleted while still attached would only
    // be marked for deletion.
    f.glDeleteProgram(program);
    f.glDeleteShader(vertexShader);
    f.glDeleteShader(fragmentShader);
    EXPECT_EQ(f.glGetError(), 0u);
}
// From OpenGL 4.3 on the driver's capability bits hold tessellation, compute and random-write
// targets with everything below them: the highest level.
TEST_F(GLSLSectionsOnMesa, ShaderLevelOfTheDriversBits)
{
    GraphicsCapabilities caps;
    GraphicsCapabilitiesGL glCaps;
    GLApi api(&caps, &glCaps);
    GLContextLevel level = static_cast<GLContextLevel>(Level().es ? (Level().major == 2 ? 1 : 4) : 12);
    api.Init(level, GLDriverOptions{});
    while (api.gl.glGetError() != 0)
    {
    }
    // The last branch takes ES 3.x and desktop contexts below 4.3. A level of exactly 35 satisfies
    // both it and the ES 2 bound.
    const int32_t shaderLevel = ShaderLevelFromCaps(caps.shaderCaps);
    if (!Level().es && Level().major == 4 && Level().minor >= 3)
        EXPECT_EQ(shaderLevel, 50) << std::hex << caps.shaderCaps;
    else if (Level().es && Level().major == 2)
        EXPECT_LE(shaderLevel, 35) << std::hex << caps.shaderCaps;
    else
        EXPECT_GE(shaderLevel, 35) << std::hex << caps.shaderCaps;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
