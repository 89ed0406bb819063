// The two sky meshes: the box against its corner table written out here, the sphere against
// an independent construction (Tests/Fixtures/SkyboxSphereReference.py).
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Math/Vector3.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/HandWrittenBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Compares the two sky meshes with descriptions built apart from the code under test: the box with
// a table written out by hand, the sphere with the output of a Python script run as a child
// process. Both comparisons are exact. Properties that hold whatever the vertex order are checked
// as well: each box face lies in one plane, and the sphere has unit radius and a single winding.
TEST(SkyboxGeometry, TheBoxFollowsTheCornerTable)
{
    // Per face: A, B, C, D; vertices A B C A C D with uv (0,1) (1,1) (1,0) (0,1) (1,0) (0,0).
    const float corners[6][4][3] = {
        {{-1, 1, 1}, {1, 1, 1}, {1, -1, 1}, {-1, -1, 1}},     {{1, 1, -1}, {-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}},
        {{1, 1, 1}, {1, 1, -1}, {1, -1, -1}, {1, -1, 1}},     {{-1, 1, -1}, {-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}},
        {{-1, 1, -1}, {1, 1, -1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1}},
    };
    // Two triangles per face, sharing the diagonal from A to C.
    const int order[6] = {0, 1, 2, 0, 2, 3};
    const float uvs[6][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 1}, {1, 0}, {0, 0}};
    test::HandWrittenBytes expected;
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
        {
            const float* p = corners[face][order[i]];
            // One vertex takes 12 bytes of position, 4 of colour and 8 of texture coordinate, 24
            // in all.
            expected.Float(p[0]).Float(p[1]).Float(p[2]).UInt32(0xFFFFFFFFu).Float(uvs[i][0]).Float(uvs[i][1]);
        }
    SkyboxBoxVertex vertices[kSkyboxBoxVertexCount];
    BuildSkyboxBoxVertices(vertices);
    std::vector<uint8_t> bytes(sizeof(vertices));
    // Comparing raw bytes also catches padding or a changed member order, which a comparison by
    // field would miss.
    std::memcpy(bytes.data(), vertices, sizeof(vertices));
    EXPECT_EQ(bytes.size(), 36u * 24u);
    EXPECT_EQ(bytes, expected.Get());

    // Each face looks inward from its side: its outward axis is constant over its vertices.
    const int axis[6] = {2, 2, 0, 0, 1, 1};
    const float sign[6] = {1, -1, 1, -1, 1, -1};
    for (int face = 0; face < 6; ++face)
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(vertices[face * 6 + i].position[axis[face]], sign[face]) << face;
}

TEST(SkyboxGeometry, TheSphereMatchesTheIndependentConstruction)
{
    dynamic_array<SkyboxSphereVertex> vertices(kMemTempAlloc);
    BuildSkyboxSphereVertices(vertices);
    ASSERT_EQ(vertices.size(), 5040u);

    const std::string script = std::string(MORIX_RENDERING_TEST_FIXTURES_DIR) + "/SkyboxSphereReference.py";
    // The script prints the triangle count, then three numbers per vertex in the mesh's own order.
    std::istringstream reference(test::CommandOutput("/usr/bin/python3 '" + script + "'"));
    int triangles = 0;
    ASSERT_TRUE(reference >> triangles) << "the reference script did not run";
    // 1680 triangles of three unshared vertices make the 5040 above.
    EXPECT_EQ(triangles, 1680);
    int mismatches = 0;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        // Kept as text so that a failure can show the script's own digits.
        std::string x, y, z;
        ASSERT_TRUE(reference >> x >> y >> z) << i;
        const SkyboxSphereVertex& v = vertices[i];
        // Nine significant digits give a float back exactly.
        const bool same = v.position[0] == std::strtof(x.c_str(), nullptr) && v.position[1] == std::strtof(y.c_str(), nullptr) &&
                          v.position[2] == std::strtof(z.c_str(), nullptr);
        // Every mismatch is counted but only the first five are reported, so a wholly different
        // mesh does not flood the log.
        if (!same && ++mismatches <= 5)
            ADD_FAILURE() << "vertex " << i << ": " << v.position[0] << " " << v.position[1] << " " << v.position[2] << " against " << x << " "
                          << y << " " << z;
        EXPECT_EQ(v.color, 0xFFFFFFFFu);
        EXPECT_EQ(std::memcmp(v.uv, v.position, sizeof(v.uv)), 0) << "the texture coordinate is the position";
    }
    EXPECT_EQ(mismatches, 0);

    // One winding throughout: every triangle turns the same way seen from outside.
    int outward = 0, inward = 0;
    // There are no indices: each three consecutive vertices form a triangle. The sum a + b + c
    // points from the origin through the triangle's centre, so the sign of its dot product with
    // the normal tells the winding. A triangle without area gives 0 and counts as inward.
    for (size_t i = 0; i < vertices.size(); i += 3)
    {
        const Vector3f a(vertices[i].position[0], vertices[i].position[1], vertices[i].position[2]);
        const Vector3f b(vertices[i + 1].position[0], vertices[i + 1].position[1], vertices[i + 1].position[2]);
        const Vector3f c(vertices[i + 2].position[0], vertices[i + 2].position[1], vertices[i + 2].position[2]);
        (Dot(Cross(b - a, c - a), a + b + c) > 0.0f ? outward : inward) += 1;
        EXPECT_NEAR(Magnitude(a), 1.0f, 1e-6f);
    }
    // Accepts either direction, as long as no triangle disagrees with the rest.
    EXPECT_TRUE(outward == 0 || inward == 0) << outward << " outward, " << inward << " inward";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
