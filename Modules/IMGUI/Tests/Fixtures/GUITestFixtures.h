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
    // Appended in place: GCC 12 takes a temporary's concatenation for a copy past its bounds.
    std::string path = MORIX_IMGUI_FIXTURES;
    path += '/';
    path += name;
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace morix::test
