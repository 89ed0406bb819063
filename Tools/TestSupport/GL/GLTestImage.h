#pragma once
// Images of GL tests and the one comparison every drawing test goes through. An image is RGBA8
// in GL's read order (row 0 at the bottom, as glReadPixels gives it); the expected image comes
// from the test's own computation (analytic coverage, a small CPU reference), never from what
// the code under test drew. FramebufferMatches reads the bound framebuffer back and compares it
// with the expected image channel by channel within the stated tolerance; on a mismatch it
// writes both images as PNG (top row first, as viewers show them) into GLTestOutput/ beside the
// test program, named after the test and the program's GL level, and names the files in its
// message.
//
// Threads: main thread only (the GL context's).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace morix::test
{
struct GLTestFunctions;

struct GLTestColor
{
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t a = 0;
};

class GLTestImage
{
public:
    GLTestImage() = default;
    GLTestImage(int width, int height, GLTestColor fill = GLTestColor());

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    // (x, y) from the bottom-left corner.
    GLTestColor At(int x, int y) const;
    void Set(int x, int y, GLTestColor color);
    // Fills the rectangle (clipped to the image) with the colour.
    void Fill(int x, int y, int width, int height, GLTestColor color);
    // 4 bytes a pixel, rows from the bottom.
    std::vector<uint8_t>& Bytes() { return m_Bytes; }
    const std::vector<uint8_t>& Bytes() const { return m_Bytes; }

private:
    int m_Width = 0;
    int m_Height = 0;
    std::vector<uint8_t> m_Bytes;
};

// The 8-bit value GL stores for a normalised colour component: round(value * 255), clamped.
uint8_t GLTestUnorm8(float value);

// The rectangle of the bound read framebuffer as RGBA8.
GLTestImage ReadGLTestPixels(const GLTestFunctions& functions, int x, int y, int width, int height);

// Writes the image as an 8-bit RGBA PNG, top row first; false when the file cannot be written.
bool WriteGLTestPng(const GLTestImage& image, const std::string& path);

// The folder the comparison writes its images into: GLTestOutput/ beside the test program.
std::string GLTestOutputFolder();

// Reads (0, 0) to the expected image's size from the bound read framebuffer and compares each
// channel with the expected one: a pixel matches when no channel differs by more than the
// tolerance. The failure names how many pixels differ, the first of them, and the two PNG files.
testing::AssertionResult FramebufferMatches(const GLTestFunctions& functions, const GLTestImage& expected, int tolerance);

// The pixels of two images of one size where a channel differs by more than the tolerance (the
// whole image when the sizes differ); negative controls count them without writing files.
int DifferingPixels(const GLTestImage& a, const GLTestImage& b, int tolerance);

// The comparison itself, for images read already; name is the files' stem.
testing::AssertionResult ImagesMatch(const GLTestImage& actual, const GLTestImage& expected, int tolerance, const std::string& name);
} // namespace morix::test
