#pragma once
// The text the navigation tests exchange with their Python models: numbers written with all
// their digits, and a model's answer split into lines.

#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix::test
{
// The model's answer to the input, one entry a line.
inline std::vector<std::string> ModelLines(const std::string& script, const std::string& input)
{
    std::istringstream lines(RunPythonFixture(script, {}, input));
    std::vector<std::string> out;
    std::string line;
    while (std::getline(lines, line))
        out.push_back(line);
    return out;
}

// Each value as " %.9g": a float read back exactly.
inline std::string Numbers(std::initializer_list<float> values)
{
    std::string text;
    char buffer[32];
    for (float v : values)
    {
        std::snprintf(buffer, sizeof(buffer), " %.9g", v);
        text += buffer;
    }
    return text;
}

inline std::string V(const Vector3f& v) { return Numbers({v.x, v.y, v.z}); }
} // namespace morix::test
