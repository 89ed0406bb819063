/*
 * Reads the bound framebuffer back, compares it with an expected image and, on a mismatch, leaves
 * both as PNG files for a person to look at. FramebufferMatches sizes the read by the expected
 * image and hands both images to ImagesMatch, which touches the disk only after it has counted a
 * differing pixel. Pixels stay in one tightly packed buffer with the bottom row first; the row
 * order is turned round only while a PNG is written.
 */
#include "Tools/TestSupport/GL/GLTestImage.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Tools/TestSupport/GL/GLTestContext.h"

namespace morix::test
{
namespace
{
// The program's level, so that the files of one test at several levels stay apart.
std::string LevelName()
{
    // The fallback has to be the level the context takes without the variable, or the file names
    // would state a level that did not run.
    const char* level = std::getenv("MORIX_GL_TEST_LEVEL");
    return level != nullptr ? level : "core45";
}

// Parameterised tests carry slashes in their names: "Sizes/Blend.Draws/2" becomes
// "Sizes_Blend.Draws_2". A slash left in would name a subfolder, and ImagesMatch makes only the
// output folder itself.
std::string CurrentTestName()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    if (test == nullptr)
        return "outside-a-test";
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    return name;
}
} // namespace

// The factors are widened before they are multiplied, so the byte count is not computed in int; 64
// x 64 gives 16384 bytes. Neither size may be negative.
GLTestImage::GLTestImage(int width, int height, GLTestColor fill)
    : m_Width(width)
    , m_Height(height)
    , m_Bytes(static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
{
    Fill(0, 0, width, height, fill);
}

GLTestColor GLTestImage::At(int x, int y) const
{
    // The index is not checked, so x and y must lie inside the image. In an image 64 wide, (1, 2)
    // starts at byte (2 * 64 + 1) * 4 = 516.
    const uint8_t* pixel = &m_Bytes[(static_cast<size_t>(y) * static_cast<size_t>(m_Width) + static_cast<size_t>(x)) * 4];
    return {pixel[0], pixel[1], pixel[2], pixel[3]};
}

void GLTestImage::Set(int x, int y, GLTestColor color)
{
    uint8_t* pixel = &m_Bytes[(static_cast<size_t>(y) * static_cast<size_t>(m_Width) + static_cast<size_t>(x)) * 4];
    pixel[0] = color.r;
    pixel[1] = color.g;
    pixel[2] = color.b;
    pixel[3] = color.a;
}

void GLTestImage::Fill(int x, int y, int width, int height, GLTestColor color)
{
    // Clipping happens in the loop bounds, which keeps Set in range: x = -2 with width 5 fills
    // columns 0 to 2. A rectangle outside the image, or one of no size, fills nothing.
    for (int row = std::max(y, 0); row < std::min(y + height, m_Height); ++row)
    {
        for (int column = std::max(x, 0); column < std::min(x + width, m_Width); ++column)
            Set(column, row, color);
    }
}

uint8_t GLTestUnorm8(float value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f)); }

GLTestImage ReadGLTestPixels(const GLTestFunctions& functions, int x, int y, int width, int height)
{
    GLTestImage image(width, height);
    // Rows must follow each other without padding, as At and Set index them. Under an alignment of
    // 8, a row 3 pixels wide would take 16 bytes instead of 12 and the read would run past the
    // buffer. The setting stays on the context afterwards.
    functions.PixelStorei(gl::kPackAlignment, 1);
    functions.ReadPixels(x, y, width, height, gl::kRGBA, gl::kUnsignedByte, image.Bytes().data());
    return image;
}

bool WriteGLTestPng(const GLTestImage& image, const std::string& path)
{
    png_image description = {};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(image.GetWidth());
    description.height = static_cast<png_uint_32>(image.GetHeight());
    description.format = PNG_FORMAT_RGBA;
    // A negative stride hands libpng the rows bottom first, so the file starts at the top.
    const png_int_32 stride = -static_cast<png_int_32>(PNG_IMAGE_ROW_STRIDE(description));
    // The pointer remains the start of the buffer although the stride is negative; libpng finds
    // the last row from the height itself. The 0 asks for no conversion to 8 bits, which the data
    // already has.
    const bool written = png_image_write_to_file(&description, path.c_str(), 0, image.Bytes().data(), stride, nullptr) != 0;
    png_image_free(&description);
    return written;
}

std::string GLTestOutputFolder()
{
    char program[4096];
    // readlink adds no terminating zero, so the path is built from the returned length. On failure
    // the length is -1 and the folder stays relative to the working directory.
    const ssize_t length = readlink("/proc/self/exe", program, sizeof(program) - 1);
    std::string folder = ".";
    if (length > 0)
    {
        const std::string path(program, static_cast<size_t>(length));
        folder = path.substr(0, path.rfind('/'));
    }
    return folder + "/GLTestOutput";
}

int DifferingPixels(const GLTestImage& a, const GLTestImage& b, int tolerance)
{
    // Images of different sizes have no pixel pairs to compare, so the larger area is the count:
    // 64 x 64 against 128 x 128 gives 16384.
    if (a.GetWidth() != b.GetWidth() || a.GetHeight() != b.GetHeight())
        return std::max(a.GetWidth() * a.GetHeight(), b.GetWidth() * b.GetHeight());
    int differing = 0;
    for (int y = 0; y < a.GetHeight(); ++y)
    {
        for (int x = 0; x < a.GetWidth(); ++x)
        {
            const GLTestColor p = a.At(x, y);
            const GLTestColor q = b.At(x, y);
            // The channels are promoted to int before the subtraction, so 10 - 12 is -2 and not
            // 254. The largest channel difference decides, not the sum: with tolerance 2,
            // differences of (2, 2, 0, 0) still match.
            if (std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b), std::abs(p.a - q.a)}) > tolerance)
                ++differing;
        }
    }
    return differing;
}

testing::AssertionResult ImagesMatch(const GLTestImage& actual, const GLTestImage& expected, int tolerance, const std::string& name)
{
    // This has to precede the loops, which index both images by the expected size.
    if (actual.GetWidth() != expected.GetWidth() || actual.GetHeight() != expected.GetHeight())
        return testing::AssertionFailure() << "the images differ in size: " << actual.GetWidth() << " x " << actual.GetHeight() << " read, "
                                           << expected.GetWidth() << " x " << expected.GetHeight() << " expected";
    int differing = 0;
    int firstX = -1;
    int firstY = -1;
    for (int y = 0; y < expected.GetHeight(); ++y)
    {
        for (int x = 0; x < expected.GetWidth(); ++x)
        {
            const GLTestColor a = actual.At(x, y);
            const GLTestColor e = expected.At(x, y);
            const int difference = std::max({std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b), std::abs(a.a - e.a)});
            if (difference <= tolerance)
                continue;
            // Only the first hit sees a count of 0. Rows are scanned from the bottom, so the
            // reported pixel is the leftmost one of the lowest differing row.
            if (differing++ == 0)
            {
                firstX = x;
                firstY = y;
            }
        }
    }
    if (differing == 0)
        return testing::AssertionSuccess();

    const std::string folder = GLTestOutputFolder();
    // The result is not needed: the call also fails when the folder exists already, and a folder
    // that could not be made shows up as a failed write below.
    mkdir(folder.c_str(), 0755);
    const std::string stem = folder + "/" + name;
    const bool written = WriteGLTestPng(actual, stem + ".actual.png") && WriteGLTestPng(expected, stem + ".expected.png");
    const GLTestColor a = actual.At(firstX, firstY);
    const GLTestColor e = expected.At(firstX, firstY);
    testing::AssertionResult failure = testing::AssertionFailure();
    // The int casts make the stream print the 8-bit channels as numbers instead of characters.
    failure << differing << " of " << expected.GetWidth() * expected.GetHeight() << " pixels differ by more than " << tolerance
            << "; the first at (" << firstX << ", " << firstY << ") from the bottom left: read (" << int(a.r) << ", " << int(a.g) << ", "
            << int(a.b) << ", " << int(a.a) << "), expected (" << int(e.r) << ", " << int(e.g) << ", " << int(e.b) << ", " << int(e.a)
            << "); ";
    if (written)
        failure << "images: " << stem << ".actual.png and " << stem << ".expected.png";
    else
        failure << "the images could not be written to " << folder;
    return failure;
}

testing::AssertionResult FramebufferMatches(const GLTestFunctions& functions, const GLTestImage& expected, int tolerance)
{
    // Only the expected image's rectangle is read, so drawing beyond it goes unnoticed. The files
    // are named by test and level alone; a second mismatch in the same test replaces the first
    // one's files.
    const GLTestImage actual = ReadGLTestPixels(functions, 0, 0, expected.GetWidth(), expected.GetHeight());
    return ImagesMatch(actual, expected, tolerance, CurrentTestName() + "." + LevelName());
}
} // namespace morix::test
