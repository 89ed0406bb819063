#pragma once
// The GUI tests' fixture files: the text of a file of Tests/Fixtures (a Python model the tests
// run through RunPythonReference).

#include <fstream>
#include <sstream>
#include <string>

namespace morix::test
{
inline std::string ReadGUIFixture(const char* name)
{
    std::ifstream file(std::string(MORIX_IMGUI_FIXTURES) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace morix::test
