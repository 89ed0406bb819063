#pragma once
// Controllers of the independent Python writer (ControllerStreamWriter.py), one per seed: their
// streams with either their dumps or the stream of the memory a fresh creation gives them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
struct WrittenController
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    std::vector<std::string> dump;
    // With withMemory: the memory's binary stream.
    std::vector<uint8_t> memory;
};

inline std::vector<WrittenController> WriterControllers(int firstSeed, int count, bool withMemory = false)
{
    std::string seeds;
    for (int seed = firstSeed; seed < firstSeed + count; ++seed)
        seeds += std::to_string(seed) + "\n";
    std::istringstream output(RunReference(MORIX_CONTROLLER_STREAM_WRITER_SCRIPT, withMemory ? "memory" : "stream", seeds));
    std::vector<WrittenController> controllers;
    std::string line;
    while (std::getline(output, line))
    {
        if (line.rfind("hex ", 0) == 0)
        {
            controllers.emplace_back();
            const std::vector<uint8_t> bytes = BytesFromHex(line.substr(4));
            controllers.back().bytes.assign(bytes.data(), bytes.data() + bytes.size());
        }
        else if (line.rfind("memory ", 0) == 0 && !controllers.empty())
            controllers.back().memory = BytesFromHex(line.substr(7));
        else if (!controllers.empty())
            controllers.back().dump.push_back(line);
    }
    EXPECT_EQ(controllers.size(), static_cast<size_t>(count));
    return controllers;
}
} // namespace morix::test
