#pragma once
// Programs that GL tests compile and link with the raw calls of the fixture's context, from
// GLSL text of their own or from program texts that hold every stage (VERTEX and FRAGMENT
// sections, as the engine's OpenGL device compiles them). A stage that does not compile or a
// program that does not link is a failure of the running test, with the driver's log.
//
// Threads: main thread only (the fixture's context is current there).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace morix::test
{
struct GLTestFunctions;

// A vertex attribute's location, bound before the link, and its name.
using GLTestAttribute = std::pair<uint32_t, const char*>;

// One stage of a program text that holds every stage, as a driver compiles it when the stage's
// name is defined first: the define goes after the text's version line, or in front of a text
// without one (then after "#version 100" when addVersion100, the line ES 2 programs leave to
// their device).
std::string GLSLStageText(const std::string& program, const char* stage, bool addVersion100);

// The stage compiled from the text (type GL_VERTEX_SHADER or GL_FRAGMENT_SHADER).
uint32_t CompileGLTestShader(const GLTestFunctions& functions, uint32_t type, const std::string& text);

// The program of the two stages' texts with the attributes at their locations; 0 when it does
// not link. The stages are deleted once linked.
uint32_t LinkGLTestProgram(const GLTestFunctions& functions, const std::string& vertexText, const std::string& fragmentText,
                           const std::vector<GLTestAttribute>& attributes);
} // namespace morix::test
