// Reflection of uniforms that no GLSL compiler hands out (a float "hlslcc_mtx", an array
// without "[0]", matrix names without dimensions): the device's GL API object answers the
// uniform queries from a canned list, everything else comes from the real context.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Programs/GLSLReflection.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks which log messages and parameters ReflectProgramParameters produces for uniforms
// described in a table. Each case hands one CannedUniform to Reflect, which publishes the list
// through g_Uniforms, replaces four entries of the device's GL function table with the canned
// functions and puts the table back after the call. The first test expects a refused uniform to
// leave exactly one message and no value; the second expects a silent log and one matrix value.
constexpr GLenum kFloat = 0x1406, kFloatVec4 = 0x8B52;
constexpr GLenum kActiveUniformsQuery = 0x8B86;

struct CannedUniform
{
    const char* name;
    GLint size;
    GLenum type;
};

// Non-null only while Reflect runs. GL entry points carry no user data, so the canned functions
// reach their list through this global and dereference it without a check.
const std::vector<CannedUniform>* g_Uniforms = nullptr;

// Only the active uniform count comes from the list; any other program query reads 0.
void CannedGetProgramiv(GLuint, GLenum name, GLint* value)
{
    *value = name == kActiveUniformsQuery ? GLint(g_Uniforms->size()) : 0;
}

void CannedGetProgramInterfaceiv(GLuint, GLenum, GLenum, GLint* value) { *value = 0; }

void CannedGetActiveUniform(GLuint, GLuint index, GLsizei bufferSize, GLsizei* length, GLint* size, GLenum* type, GLchar* name)
{
    const CannedUniform& uniform = (*g_Uniforms)[index];
    std::strncpy(name, uniform.name, size_t(bufferSize));
    *length = GLsizei(std::strlen(uniform.name));
    *size = uniform.size;
    *type = uniform.type;
}

// Compares the whole name, so "[0]" must be part of the query if it is part of the canned name.
// The first uniform gets location 10, which keeps locations distinct from indices; an unknown name
// gives -1, as in GL.
GLint CannedGetUniformLocation(GLuint, const GLchar* name)
{
    for (size_t i = 0; i < g_Uniforms->size(); ++i)
        if (std::strcmp((*g_Uniforms)[i].name, name) == 0)
            return GLint(10 + i);
    return -1;
}

class GLSLReflectionMessageTest : public test::GLDeviceTest
{
protected:
    void Reflect(const std::vector<CannedUniform>& uniforms, GpuProgramParameters& params)
    {
        GLApi& api = m_Device->GetGLApi();
        // A copy of the whole table, so the one assignment after the reflection restores all four
        // replaced entries for the device's later calls.
        GLFunctions saved = api.gl;
        g_Uniforms = &uniforms;
        api.gl.glGetProgramiv = &CannedGetProgramiv;
        api.gl.glGetProgramInterfaceiv = &CannedGetProgramInterfaceiv;
        api.gl.glGetActiveUniform = &CannedGetActiveUniform;
        api.gl.glGetUniformLocation = &CannedGetUniformLocation;
        ReflectProgramParameters(api, 1, params, nullptr, nullptr, 0);
        api.gl = saved;
        g_Uniforms = nullptr;
    }
};

TEST_F(GLSLReflectionMessageTest, UniformsGLSLCannotGiveAreRefusedWithTheirMessage)
{
    struct Case
    {
        CannedUniform uniform;
        const char* message; // null: reflected without a message
    };
    const Case cases[] = {
        {{"hlslcc_mtx4x4_Float", 4, kFloat}, "GLSL: Invalid type in hlslcc vectorized matrix"},
        {{"hlslcc_mtx", 4, kFloatVec4}, "GLSL: Invalid matrix dimensions in shader!"},
        {{"hlslcc_mtx4x", 4, kFloatVec4}, "GLSL: Invalid matrix dimensions in shader!"},
        {{"hlslcc_mtx5x4_Big[0]", 4, kFloatVec4}, "GLSL: Invalid matrix dimensions in shader!"},
        {{"hlslcc_mtx4x1_Thin[0]", 4, kFloatVec4}, "GLSL: Invalid matrix dimensions in shader!"},
        {{"_Later[1]", 3, kFloat}, "GLSL: unsupported array parameter '_Later[1]'"},
        {{"gl_DepthRange.near", 1, kFloat}, nullptr},
        {{"_Fine", 1, kFloatVec4}, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.uniform.name);
        test::LogCapture log;
        GpuProgramParameters params;
        // The temporary vector lives until this call returns, which is as long as g_Uniforms
        // points to it.
        Reflect({c.uniform}, params);
        if (c.message == nullptr)
        {
            EXPECT_TRUE(log.Records().empty());
            continue;
        }
        // Fatal, because Messages()[0] below needs an element.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_NE(log.Messages()[0].find(c.message), std::string::npos) << log.Messages()[0];
        EXPECT_TRUE(params.values.empty());
    }
}

// A driver that drops the unread last column of a vectorised matrix array reports 7 of the
// 8 columns of two 4x4 matrices: both matrices stay.
TEST_F(GLSLReflectionMessageTest, VectorisedMatrixArraysRoundUp)
{
    struct Case
    {
        CannedUniform uniform;
        const char* name;
        // 0 stands for a single matrix, not for an empty one: 4 columns of a 4x4 matrix give 0,
        // while 7 or 8 give 2.
        int32_t arraySize;
        uint8_t rows, columns;
    };
    // The 5 vectors of "_Skin" are more than one matrix can hold and fit into two, so the count
    // rounds up to 2.
    const Case cases[] = {
        {{"hlslcc_mtx4x4_Bones[0]", 7, kFloatVec4}, "_Bones", 2, 4, 4},
        {{"hlslcc_mtx4x4_Bones[0]", 8, kFloatVec4}, "_Bones", 2, 4, 4},
        {{"hlslcc_mtx4x4_World[0]", 4, kFloatVec4}, "_World", 0, 4, 4},
        {{"hlslcc_mtx4x3_Skin[0]", 5, kFloatVec4}, "_Skin", 2, 4, 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.uniform.name) + " size " + std::to_string(c.uniform.size));
        test::LogCapture log;
        GpuProgramParameters params;
        Reflect({c.uniform}, params);
        EXPECT_TRUE(log.Records().empty());
        ASSERT_EQ(params.values.size(), 1u);
        const ValueParameterInfo& value = params.values[0];
        // The expected name has lost both the "hlslcc_mtx4x4" prefix and the "[0]", but keeps its
        // underscore.
        EXPECT_EQ(value.name, ShaderPropertyNameToID(c.name));
        EXPECT_EQ(value.arraySize, c.arraySize);
        EXPECT_EQ(value.rows, c.rows);
        EXPECT_EQ(value.columns, c.columns);
        EXPECT_TRUE(value.IsMatrix());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
