#pragma once
// What the grid tests share: a detached Grid whose four fields are set through its stored form
// (so values the setters refuse, such as infinite sizes, can be placed), the NumPy model run
// over an input text, and float text that Python reads back exactly.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Modules/Grid/Grid.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix::test
{
// The fields are the last 32 bytes of the binary form: size, gap, layout, swizzle.
inline void PlaceGridFields(Grid& grid, const Vector3f& size, const Vector3f& gap, int32_t layout, int32_t swizzle)
{
    dynamic_array<uint8_t> bytes = WriteObjectBytes(grid);
    ASSERT_GE(bytes.size(), 32u);
    uint8_t* tail = bytes.data() + bytes.size() - 32;
    std::memcpy(tail, &size, 12);
    std::memcpy(tail + 12, &gap, 12);
    std::memcpy(tail + 24, &layout, 4);
    std::memcpy(tail + 28, &swizzle, 4);
    ReadObjectBytes(bytes, grid);
}

inline std::string FloatText(float value)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}

inline std::string VectorText(const Vector3f& v) { return FloatText(v.x) + " " + FloatText(v.y) + " " + FloatText(v.z); }

// Runs the grid model with the given mode over the input; its standard output.
inline std::string RunGridModel(const std::string& mode, const std::string& input, const std::string& extra = {})
{
    return RunPythonFixture(std::string(MORIX_GRID_FIXTURES) + "/grid_reference.py", {mode}, input,
                            extra.empty() ? std::vector<std::string>{} : std::vector<std::string>{extra});
}
} // namespace morix::test
