#pragma once
// The streams of the independent writer of the 2D components' stored forms.

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix::test
{
// The writer's stream of form ("rigidbody", "collider", "material") with the given fields replaced.
inline dynamic_array<uint8_t> Physics2DWrittenStream(const std::string& form, const std::string& fields = "")
{
    const std::string command =
        "/usr/bin/python3 " MORIX_PHYSICS2D_FIXTURES "/ComponentStreamWriter.py " + form + " " + fields + " 2>&1";
    const std::vector<uint8_t> bytes = BytesFromHex(CommandOutput(command));
    dynamic_array<uint8_t> result;
    result.assign(bytes.data(), bytes.data() + bytes.size());
    return result;
}

inline std::vector<uint8_t> Physics2DBytes(const dynamic_array<uint8_t>& bytes) { return std::vector<uint8_t>(bytes.begin(), bytes.end()); }
} // namespace morix::test
