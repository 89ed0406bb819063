// The cube face orientation against GL's own cube map rule on Mesa's llvmpipe: a 16 x 16 cube
// whose texels encode (face, x, y) is sampled with nearest filtering along
// CubeTexelToDirection of every texel (one point per texel into a 64 x 64 target). GL must
// answer the texel itself: face order and the u, v axes of every face agree with GL's. Exact.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Textures/CubeGeometry.h"
#include "Tools/TestSupport/GL/GLTestContext.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/GL/GLTestProgram.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Six generated 16 x 16 faces go straight to GL, then one point is drawn for each texel, carrying
// that texel's computed direction as a vertex attribute. The fragment shader samples the cube
// along the direction, so the point's pixel shows which texel GL picked. The uploaded texels and
// the expected image take their colours from the same function, and one running index ties each
// texel to its pixel. A swapped face or a flipped axis therefore appears as a differing pixel.
constexpr uint32_t kTextureCubeMap = 0x8513, kCubePositiveX = 0x8515, kArrayBuffer = 0x8892, kStaticDraw = 0x88E4, kPoints = 0x0000;
constexpr uint32_t kFloat = 0x1406;
constexpr uint32_t kTextureWrapS = 0x2802, kTextureWrapT = 0x2803, kClampToEdge = 0x812F;
// Six faces of 256 texels make 1536 points, which fill rows 0 to 23 at 64 per row; the other rows
// keep the clear colour.
constexpr int kTarget = 64;
constexpr int kFace = 16;

test::GLTestColor Encoded(int face, int x, int y)
{
    // Distinct for every texel and within a byte: x = 15 gives 248 and face 5 gives 220. Alpha 255
    // also sets a drawn point apart from the cleared background.
    return test::GLTestColor{static_cast<uint8_t>(x * 16 + 8), static_cast<uint8_t>(y * 16 + 8), static_cast<uint8_t>(face * 40 + 20), 255};
}

class CubeGeometryGL : public test::GLTest
{
};

TEST_F(CubeGeometryGL, TexelDirectionsSampleTheirOwnTexel)
{
    test::GLTestTarget target(gl(), kTarget, kTarget);
    ASSERT_TRUE(target.IsComplete());

    uint32_t cube = 0;
    gl().GenTextures(1, &cube);
    gl().BindTexture(kTextureCubeMap, cube);
    for (int face = 0; face < kCubeFaceCount; ++face)
    {
        std::vector<uint8_t> texels;
        for (int y = 0; y < kFace; ++y)
            for (int x = 0; x < kFace; ++x)
            {
                const test::GLTestColor c = Encoded(face, x, y);
                texels.insert(texels.end(), {c.r, c.g, c.b, c.a});
            }
        // GL numbers the face targets consecutively as +X, -X, +Y, -Y, +Z, -Z, so face 3 goes to
        // -Y. The first row of the data is t = 0, so y grows with t.
        gl().TexImage2D(kCubePositiveX + face, 0, static_cast<int32_t>(test::gl::kRGBA), kFace, kFace, 0, test::gl::kRGBA,
                        test::gl::kUnsignedByte, texels.data());
    }
    // GL's default minification filter needs mips. With only level 0 uploaded the cube would be
    // incomplete and would not return its texels.
    gl().TexParameteri(kTextureCubeMap, test::gl::kTextureMinFilter, test::gl::kNearest);
    gl().TexParameteri(kTextureCubeMap, test::gl::kTextureMagFilter, test::gl::kNearest);
    gl().TexParameteri(kTextureCubeMap, kTextureWrapS, kClampToEdge);
    gl().TexParameteri(kTextureCubeMap, kTextureWrapT, kClampToEdge);

    // One point per texel: clip position, then the direction.
    std::vector<float> points;
    test::GLTestImage expected(kTarget, kTarget);
    int index = 0;
    for (int face = 0; face < kCubeFaceCount; ++face)
        for (int y = 0; y < kFace; ++y)
            for (int x = 0; x < kFace; ++x, ++index)
            {
                // Index 100, which is face 0, y 6, x 4, lands on pixel (36, 1).
                const int px = index % kTarget, py = index / kTarget;
                const Vector3f d = CubeTexelToDirection(face, kFace, kCubeFixupNone, float(x), float(y));
                // The half moves the point to the pixel's centre: px 0 gives -0.984375 and px 63
                // gives 0.984375. On a pixel edge, rasterization could choose the neighbour.
                points.insert(points.end(), {2.0f * (px + 0.5f) / kTarget - 1.0f, 2.0f * (py + 0.5f) / kTarget - 1.0f, d.x, d.y, d.z});
                expected.Set(px, py, Encoded(face, x, y));
            }

    const std::string version = Level().es ? "#version 300 es\nprecision highp float;\n" : "#version 330 core\n";
    // The sampler uniform is left at its initial value 0, so it reads texture unit 0. Locations 0
    // and 1 must agree with the attribute pointers set below.
    const uint32_t program = test::LinkGLTestProgram(gl(),
                                                     version + "in vec2 position;\nin vec3 direction;\nout vec3 sampleDirection;\n"
                                                               "void main()\n{\n    sampleDirection = direction;\n"
                                                               "    gl_Position = vec4(position, 0.0, 1.0);\n    gl_PointSize = 1.0;\n}\n",
                                                     version + "uniform samplerCube cube;\nin vec3 sampleDirection;\nout vec4 color;\n"
                                                               "void main()\n{\n    color = texture(cube, sampleDirection);\n}\n",
                                                     {{0, "position"}, {1, "direction"}});
    ASSERT_NE(program, 0u);
    gl().UseProgram(program);

    uint32_t array = 0, buffer = 0;
    gl().GenVertexArrays(1, &array);
    gl().BindVertexArray(array);
    gl().GenBuffers(1, &buffer);
    gl().BindBuffer(kArrayBuffer, buffer);
    gl().BufferData(kArrayBuffer, static_cast<intptr_t>(points.size() * sizeof(float)), points.data(), kStaticDraw);
    // Each vertex is five floats, 20 bytes, with the direction starting at byte 8. The pointers
    // refer to the buffer bound at this moment, so it must be bound first.
    gl().VertexAttribPointer(0, 2, kFloat, 0, 5 * sizeof(float), nullptr);
    gl().VertexAttribPointer(1, 3, kFloat, 0, 5 * sizeof(float), reinterpret_cast<const void*>(2 * sizeof(float)));
    gl().EnableVertexAttribArray(0);
    gl().EnableVertexAttribArray(1);
    gl().ClearColor(0, 0, 0, 0);
    gl().Clear(test::gl::kColorBufferBit);
    // After the loops, index holds the number of points.
    gl().DrawArrays(kPoints, 0, index);

    EXPECT_TRUE(test::FramebufferMatches(gl(), expected, 0));

    gl().UseProgram(0);
    gl().DeleteProgram(program);
    gl().BindVertexArray(0);
    gl().DeleteVertexArrays(1, &array);
    gl().BindBuffer(kArrayBuffer, 0);
    gl().DeleteBuffers(1, &buffer);
    gl().BindTexture(kTextureCubeMap, 0);
    gl().DeleteTextures(1, &cube);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
