/*
 * Turns GLSL text into shader and program objects and reports the driver's log as a failure of the
 * running test. LinkGLTestProgram compiles both stages through CompileGLTestShader; GLSLStageText
 * is a separate step with which a caller first cuts a stage's text from a combined program.
 */
#include "Tools/TestSupport/GL/GLTestProgram.h"

#include <gtest/gtest.h>

#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix::test
{
std::string GLSLStageText(const std::string& program, const char* stage, bool addVersion100)
{
    const std::string define = std::string("#define ") + stage + "\n";
    // GLSL wants the version line ahead of other directives, so the define goes second: "#version
    // 300 es" is followed by "#define VERTEX", then the rest. Only a version at the very first
    // character is recognised, and its line must end in a newline.
    if (program.rfind("#version", 0) == 0)
    {
        const size_t lineEnd = program.find('\n') + 1;
        return program.substr(0, lineEnd) + define + program.substr(lineEnd);
    }
    return (addVersion100 ? "#version 100\n" : "") + define + program;
}

uint32_t CompileGLTestShader(const GLTestFunctions& functions, uint32_t type, const std::string& text)
{
    const uint32_t shader = functions.CreateShader(type);
    const char* texts[] = {text.c_str()};
    functions.ShaderSource(shader, 1, texts, nullptr);
    functions.CompileShader(shader);
    int32_t compiled = 0;
    functions.GetShaderiv(shader, gl::kCompileStatus, &compiled);
    // The failure does not stop the test, and the shader's name is returned even so; a link with
    // it then fails as well and adds its own log.
    if (compiled == 0)
    {
        char log[4096] = {};
        functions.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        ADD_FAILURE() << "the stage does not compile: " << log << "\n" << text;
    }
    return shader;
}

uint32_t LinkGLTestProgram(const GLTestFunctions& functions, const std::string& vertexText, const std::string& fragmentText,
                           const std::vector<GLTestAttribute>& attributes)
{
    const uint32_t vertex = CompileGLTestShader(functions, gl::kVertexShader, vertexText);
    const uint32_t fragment = CompileGLTestShader(functions, gl::kFragmentShader, fragmentText);
    const uint32_t program = functions.CreateProgram();
    functions.AttachShader(program, vertex);
    functions.AttachShader(program, fragment);
    // Locations bound here take effect at the next link, so this has to come before LinkProgram.
    for (const auto& [location, name] : attributes)
        functions.BindAttribLocation(program, location, name);
    functions.LinkProgram(program);
    // The stages are still attached, so GL only marks them and frees them together with the
    // program.
    functions.DeleteShader(vertex);
    functions.DeleteShader(fragment);
    int32_t linked = 0;
    functions.GetProgramiv(program, gl::kLinkStatus, &linked);
    if (linked == 0)
    {
        char log[4096] = {};
        functions.GetProgramInfoLog(program, sizeof(log), nullptr, log);
        ADD_FAILURE() << "the program does not link: " << log;
        functions.DeleteProgram(program);
        return 0;
    }
    return program;
}
} // namespace morix::test
