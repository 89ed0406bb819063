// Texture2DArray's and CubemapArray's uploads on the OpenGL device over Mesa's llvmpipe: every
// element (and every face of every cube) of every level has its own colour, goes through Apply
// to the device and is read back through a framebuffer layer of the test's own; each must hold
// exactly its colour.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/LayeredTextureGLTest.h"
#include "Runtime/GraphicsAssets/Textures/CubemapArray.h"
#include "Runtime/GraphicsAssets/Textures/Texture2DArray.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Layer l of level m: a colour of its own, exact in 8 bits.
ColorRGBA32 LayerColor(int layer, int mip) { return ColorRGBA32(uint8_t(20 * layer + 5), uint8_t(70 * mip + 1), uint8_t(250 - 20 * layer), 255); }

using Texture2DArrayGLTest = test::LayeredTextureGLTest;

// Covers 3 elements by 4 levels. LayerColor varies red and blue with the element and green with
// the level, so an upload that landed on the wrong layer or mip reads back as a mismatch. Element
// 2, mip 3 is (45, 211, 210).
TEST_F(Texture2DArrayGLTest, EveryElementOfEveryLevelUploadsInPlace)
{
    ASSERT_TRUE(DeviceSupports2DArrayTextures());
    Texture2DArray* array = static_cast<Texture2DArray*>(ProduceObject(Texture2DArray::GetStaticTypeRecord(),
                                                                       Texture2DArray::GetStaticTypeRecord(), 0, kMemBaseObject,
                                                                       CreationMode::kRegister));
    // Recorded before the first assertion on it, because a failing ASSERT returns from the test at
    // once and would otherwise leave the object known to nobody.
    m_Textures.push_back(array);
    ASSERT_TRUE(array->InitTexture(8, 4, 3, kTexFormatRGBA32, true));
    // The chain is 8x4, 4x2, 2x1, 1x1: it ends when the longer side reaches 1, which is why the
    // loops below run to mip 3.
    ASSERT_EQ(array->GetMipmapCount(), 4);
    for (int element = 0; element < 3; ++element)
        for (int mip = 0; mip < 4; ++mip)
        {
            const int width = std::max(8 >> mip, 1);
            // The shorter side runs out first: at mip 3, 4 >> 3 is 0, and without the clamp the
            // colour array would be empty and the level never filled.
            const int height = std::max(4 >> mip, 1);
            const std::vector<ColorRGBA32> colors(size_t(width) * height, LayerColor(element, mip));
            array->SetPixels32(int32_t(colors.size()), colors.data(), element, mip);
        }
    // SetPixels32 is called for all twelve images first, so this one call has to carry every
    // element and level to the device.
    array->Apply(false);
    const GLuint name = GLuint(array->GetNativeTexturePtr());
    ASSERT_NE(name, 0u);
    for (int element = 0; element < 3; ++element)
        for (int mip = 0; mip < 4; ++mip)
        {
            const int width = std::max(8 >> mip, 1);
            const int height = std::max(4 >> mip, 1);
            const ColorRGBA32 c = LayerColor(element, mip);
            EXPECT_TRUE(test::ImagesMatch(ReadLayer(name, element, mip, width, height),
                                          test::GLTestImage(width, height, test::GLTestColor{c.r, c.g, c.b, c.a}), 0,
                                          "array_element" + std::to_string(element) + "_mip" + std::to_string(mip)));
        }
}

TEST_F(Texture2DArrayGLTest, EveryFaceOfEveryCubeOfACubeArrayUploadsInPlace)
{
    // Cube arrays are optional at some GL levels, so their absence skips the test, while the 2D
    // array test above treats missing support as a failure.
    if (!DeviceSupportsCubeArrayTextures())
        GTEST_SKIP() << "this GL level has no cube-map arrays";
    CubemapArray* cubes = static_cast<CubemapArray*>(
        ProduceObject(CubemapArray::GetStaticTypeRecord(), CubemapArray::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    m_Textures.push_back(cubes);
    // A side of 4 gives the three levels 4, 2 and 1, so the shifts below stay at 1 or more and
    // need no clamp.
    ASSERT_TRUE(cubes->InitTexture(4, 4, 2, kTexFormatRGBA32, true));
    for (int element = 0; element < 2; ++element)
        for (int face = 0; face < 6; ++face)
            for (int mip = 0; mip < 3; ++mip)
            {
                const int side = 4 >> mip;
                // The colour is keyed by the flat layer number, six faces to a cube: element 1,
                // face 2 is layer 8, with red 165. The highest layer, 11, gives red 225 and blue
                // 30, so nothing wraps in 8 bits.
                const std::vector<ColorRGBA32> colors(size_t(side) * side, LayerColor(element * 6 + face, mip));
                cubes->SetPixels32(int32_t(colors.size()), colors.data(), face, element, mip);
            }
    cubes->Apply(false);
    const GLuint name = GLuint(cubes->GetNativeTexturePtr());
    ASSERT_NE(name, 0u);
    // Reads the 2 x 6 faces back as plain layers 0 to 11, so the test also pins the order of faces
    // within the array: cube first, then face.
    for (int layer = 0; layer < 12; ++layer)
        for (int mip = 0; mip < 3; ++mip)
        {
            const int side = 4 >> mip;
            const ColorRGBA32 c = LayerColor(layer, mip);
            EXPECT_TRUE(test::ImagesMatch(ReadLayer(name, layer, mip, side, side),
                                          test::GLTestImage(side, side, test::GLTestColor{c.r, c.g, c.b, c.a}), 0,
                                          "cube_array_layer" + std::to_string(layer) + "_mip" + std::to_string(mip)));
        }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
