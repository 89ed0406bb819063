// The image sizes of the compressed formats against what Mesa's OpenGL takes (llvmpipe at core
// 4.5, the shared GL fixture): glCompressedTexImage2D takes exactly ComputeImageSize bytes and
// refuses one byte less, for every compressed format of desktop OpenGL. A format the driver
// lacks fails with GL_INVALID_ENUM on the first upload.

// GL's constants only; the calls go through the fixture's table.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct CompressedFormat
{
    GraphicsFormat format;
    GLenum internalFormat;
    // Sized by bits per pixel, which matches whole blocks only at sides that are multiples of 4.
    bool bitsPerPixelRule;
};

// ETC1 data is ETC2 RGB8 data: desktop OpenGL takes it as such.
const CompressedFormat kCompressedFormats[] = {
    {kFormatRGB_DXT1_SRGB, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, false},
    {kFormatRGB_DXT1_UNorm, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, false},
    {kFormatRGBA_DXT3_SRGB, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, false},
    {kFormatRGBA_DXT3_UNorm, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, false},
    {kFormatRGBA_DXT5_SRGB, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, false},
    {kFormatRGBA_DXT5_UNorm, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, false},
    {kFormatR_BC4_UNorm, GL_COMPRESSED_RED_RGTC1, false},
    {kFormatR_BC4_SNorm, GL_COMPRESSED_SIGNED_RED_RGTC1, false},
    {kFormatRG_BC5_UNorm, GL_COMPRESSED_RG_RGTC2, false},
    {kFormatRG_BC5_SNorm, GL_COMPRESSED_SIGNED_RG_RGTC2, false},
    {kFormatRGB_BC6H_UFloat, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, false},
    {kFormatRGB_BC6H_SFloat, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, false},
    {kFormatRGBA_BC7_SRGB, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, false},
    {kFormatRGBA_BC7_UNorm, GL_COMPRESSED_RGBA_BPTC_UNORM, false},
    {kFormatRGB_ETC_UNorm, GL_COMPRESSED_RGB8_ETC2, true},
    {kFormatRGB_ETC2_SRGB, GL_COMPRESSED_SRGB8_ETC2, true},
    {kFormatRGB_ETC2_UNorm, GL_COMPRESSED_RGB8_ETC2, true},
    {kFormatRGB_A1_ETC2_SRGB, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, true},
    {kFormatRGB_A1_ETC2_UNorm, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, true},
    {kFormatRGBA_ETC2_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, true},
    {kFormatRGBA_ETC2_UNorm, GL_COMPRESSED_RGBA8_ETC2_EAC, true},
    {kFormatR_EAC_UNorm, GL_COMPRESSED_R11_EAC, true},
    {kFormatR_EAC_SNorm, GL_COMPRESSED_SIGNED_R11_EAC, true},
    {kFormatRG_EAC_UNorm, GL_COMPRESSED_RG11_EAC, true},
    {kFormatRG_EAC_SNorm, GL_COMPRESSED_SIGNED_RG11_EAC, true},
    {kFormatRGBA_ASTC4X4_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, false},
    {kFormatRGBA_ASTC4X4_UNorm, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, false},
    {kFormatRGBA_ASTC5X5_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, false},
    {kFormatRGBA_ASTC5X5_UNorm, GL_COMPRESSED_RGBA_ASTC_5x5_KHR, false},
    {kFormatRGBA_ASTC6X6_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, false},
    {kFormatRGBA_ASTC6X6_UNorm, GL_COMPRESSED_RGBA_ASTC_6x6_KHR, false},
    {kFormatRGBA_ASTC8X8_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, false},
    {kFormatRGBA_ASTC8X8_UNorm, GL_COMPRESSED_RGBA_ASTC_8x8_KHR, false},
    {kFormatRGBA_ASTC10X10_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, false},
    {kFormatRGBA_ASTC10X10_UNorm, GL_COMPRESSED_RGBA_ASTC_10x10_KHR, false},
    {kFormatRGBA_ASTC12X12_SRGB, GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, false},
    {kFormatRGBA_ASTC12X12_UNorm, GL_COMPRESSED_RGBA_ASTC_12x12_KHR, false},
};

// The error glCompressedTexImage2D reports for an image of the given bytes.
uint32_t Upload(const test::GLTestFunctions& gl, GLenum internalFormat, int width, int height, const std::vector<uint8_t>& bytes,
                size_t size)
{
    uint32_t texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.CompressedTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, static_cast<int32_t>(size), bytes.data());
    const uint32_t error = gl.GetError();
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.DeleteTextures(1, &texture);
    return error;
}

class GraphicsFormatGpuSizes : public test::GLTest
{
};

TEST_F(GraphicsFormatGpuSizes, CompressedImageSizesAreWhatTheDriverTakes)
{
    struct Size
    {
        int width;
        int height;
    };
    const Size blockSizes[] = {{1, 1}, {13, 7}, {64, 64}};
    const Size multiplesOfFour[] = {{4, 4}, {12, 8}, {64, 64}};
    int checked = 0;
    for (const CompressedFormat& entry : kCompressedFormats)
    {
        const std::string name = GetGraphicsFormatName(entry.format).c_str();
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsCompressedFormat(entry.format));
        for (const Size& size : entry.bitsPerPixelRule ? multiplesOfFour : blockSizes)
        {
            const uint64_t bytes = ComputeImageSize(size.width, size.height, entry.format);
            ASSERT_GT(bytes, 0u);
            const std::vector<uint8_t> image(bytes, 0);
            EXPECT_EQ(Upload(gl(), entry.internalFormat, size.width, size.height, image, bytes), static_cast<uint32_t>(GL_NO_ERROR))
                << size.width << " x " << size.height << ", " << bytes << " bytes";
            EXPECT_EQ(Upload(gl(), entry.internalFormat, size.width, size.height, image, bytes - 1),
                      static_cast<uint32_t>(GL_INVALID_VALUE))
                << size.width << " x " << size.height << ", " << bytes - 1 << " bytes";
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
