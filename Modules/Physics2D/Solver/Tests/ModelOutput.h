#pragma once
// The rows a NumPy model in Tests/Fixtures prints: one case a line, a name and its numbers.

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
struct ModelRow
{
    std::string name;
    std::vector<double> values;
};

// Runs /usr/bin/python3 on the fixture with its arguments; no rows when it fails.
inline std::vector<ModelRow> RunModel(const std::string& script, const std::string& arguments = "")
{
    const std::string output = CommandOutput("/usr/bin/python3 " + std::string(MORIX_SOLVER_FIXTURES) + "/" + script + " " + arguments);
    std::vector<ModelRow> rows;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        ModelRow row;
        fields >> row.name;
        std::string field;
        while (fields >> field)
            row.values.push_back(std::strtod(field.c_str(), nullptr));
        if (!row.name.empty())
            rows.push_back(row);
    }
    return rows;
}
} // namespace morix::test
