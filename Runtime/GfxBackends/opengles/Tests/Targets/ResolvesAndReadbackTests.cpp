// Reading the bound target on llvmpipe: multisample resolves, read-back into CPU images, copies
// of target rectangles into render textures (which GL path each takes, counted on the entry
// table) and the texture blitter.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"
#include "Runtime/GfxBackends/opengles/Targets/GLTextureBlitter.h"
#include "Runtime/GfxBackends/opengles/Tests/GfxDeviceGLESFixture.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Records/RenderSurface.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::DevicePixel;

constexpr GLenum kRGBA = 0x1908, kUnsignedByte = 0x1401;
// The two colours of DrawTriangleScene: red for the triangle, blue for the clear behind it.
const DevicePixel kRed{255, 0, 0, 255}, kBlue{0, 0, 255, 255};

// The GL entry points whose calls say which copy path ran, counted in front of the driver's.
struct CopyPathCounter
{
    // Static because GL entries are plain function pointers with no room for an object. Only one
    // counter may be alive at a time: a second would save the first one's wrappers as the driver's
    // functions, and they would then call themselves.
    static inline int copies = 0, blits = 0, reads = 0, draws = 0;
    static inline decltype(GLFunctions::glCopyTexSubImage2D) copy = nullptr;
    static inline decltype(GLFunctions::glBlitFramebuffer) blit = nullptr;
    static inline decltype(GLFunctions::glReadPixels) read = nullptr;
    static inline decltype(GLFunctions::glDrawElements) draw = nullptr;

    // Like the other wrappers, counts first and then passes the arguments on unchanged, so the
    // copy still happens and its pixels can be checked.
    static void Copy(GLenum a, GLint b, GLint c, GLint d, GLint e, GLint f, GLsizei g, GLsizei h) { ++copies, copy(a, b, c, d, e, f, g, h); }
    static void Blit(GLint a, GLint b, GLint c, GLint d, GLint e, GLint f, GLint g, GLint h, GLbitfield i, GLenum j)
    {
        ++blits, blit(a, b, c, d, e, f, g, h, i, j);
    }
    static void Read(GLint a, GLint b, GLsizei c, GLsizei d, GLenum e, GLenum f, void* g) { ++reads, read(a, b, c, d, e, f, g); }
    static void Draw(GLenum a, GLsizei b, GLenum c, const void* d) { ++draws, draw(a, b, c, d); }

    explicit CopyPathCounter(GLFunctions& gl) : m_GL(gl)
    {
        // The counts outlive a counter, so each new one starts them again from zero.
        copies = blits = reads = draws = 0;
        // The exchange saves the driver's entry and installs the wrapper in one step.
        copy = std::exchange(gl.glCopyTexSubImage2D, &Copy);
        blit = std::exchange(gl.glBlitFramebuffer, &Blit);
        read = std::exchange(gl.glReadPixels, &Read);
        draw = std::exchange(gl.glDrawElements, &Draw);
    }
    // Puts the driver's entries back at the end of the scope, also when an ASSERT returns early.
    ~CopyPathCounter()
    {
        m_GL.glCopyTexSubImage2D = copy;
        m_GL.glBlitFramebuffer = blit;
        m_GL.glReadPixels = read;
        m_GL.glDrawElements = draw;
    }
    // The live table being patched; it has to outlive the counter, as the destructor writes to it.
    GLFunctions& m_GL;
};

class ResolveTest : public test::GfxDeviceGLESFixture
{
protected:
    // The surfaces go before the base class tears the device down. Without a device none were
    // made.
    void TearDown() override
    {
        if (m_Device != nullptr)
            for (RenderSurfaceHandle surface : m_Surfaces)
                m_Device->DestroyRenderSurface(surface);
        test::GfxDeviceGLESFixture::TearDown();
    }
    // With a texture the surface gets a fresh texture ID; ID 0 makes a surface backed by a
    // renderbuffer instead. The fixture keeps the handle and destroys it in TearDown.
    SurfaceGLES* Color(bool texture, int width, int height, int samples, int renderTextureFormat = kRTFormatARGB32)
    {
        RenderSurfaceHandle surface = m_Device->CreateRenderColorSurface(texture ? m_Device->CreateTextureID() : 0, width, height, samples, 1,
                                                                         kTexDim2D, renderTextureFormat, kSurfaceFlagsNone);
        m_Surfaces.push_back(surface);
        return static_cast<SurfaceGLES*>(surface);
    }
    void Target(RenderSurfaceHandle color, int width, int height)
    {
        RenderTargetsDesc targets;
        targets.colors[0] = color;
        m_Device->SetRenderTargets(targets);
        m_Device->SetViewport(RectInt(0, 0, width, height));
    }
    // Blue, with the red triangle (-1, -1), (0.9, -1), (-1, 0.9): pixel (x, y) of a 32 x 32
    // target is covered when x + y <= 29.
    void DrawTriangleScene(RenderSurfaceHandle color)
    {
        Target(color, 32, 32);
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 1, 1), 1.0f, 0);
        // 0.9 in clip space is (0.9 + 1) / 2 * 32 = 30.4 pixels, so the slanted edge is x + y =
        // 30.4. A pixel centre adds 0.5 to both coordinates, which covers x + y + 1 < 30.4, that
        // is x + y <= 29. No centre lies on the edge, so coverage does not depend on a tie rule.
        const float triangle[] = {-1.0f, -1.0f, 0.9f, -1.0f, -1.0f, 0.9f};
        DrawIntoActiveTarget(Solid(), 32, 32, triangle);
    }
    GLuint Solid()
    {
        // Built on first use and kept for the rest of the test; 0 means not built yet.
        if (m_Solid == 0)
            m_Solid = BuildProgram(FullScreenVertexText(), "void main()\n{\n    FRAG_COLOR = vec4(1.0, 0.0, 0.0, 1.0);\n}\n");
        return m_Solid;
    }
    // Reads a whole surface as RGBA8 through the framebuffer manager's framebuffer for it. Rows
    // come bottom first, so pixel (x, y) is at y * width + x with y counted upwards.
    std::vector<DevicePixel> ReadSurface(SurfaceGLES* surface)
    {
        FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
        GLApi& api = Api();
        // The read binding is put back afterwards, so looking at a surface does not disturb the
        // state the test goes on with.
        const GLObjectHandle before = api.GetBoundFramebuffer(kGLReadFramebuffer);
        api.BindFramebuffer(kGLReadFramebuffer, manager.GetColorFramebuffer(surface));
        std::vector<DevicePixel> pixels(size_t(surface->width) * surface->height);
        api.gl.glReadPixels(0, 0, surface->width, surface->height, kRGBA, kUnsignedByte, pixels.data());
        api.BindFramebuffer(kGLReadFramebuffer, before);
        return pixels;
    }
    TextureID UploadRGBA(int width, int height, const std::vector<uint8_t>& bytes)
    {
        const TextureID id = m_Device->CreateTextureID();
        GfxTextureUpload upload;
        upload.data = bytes.data();
        upload.dataSize = bytes.size();
        upload.width = width;
        upload.height = height;
        upload.format = kFormatRGBA8_UNorm;
        m_Device->UploadTexture2D(id, upload);
        // The blitter tests compare exact texel values, so sampling must not mix neighbouring
        // texels.
        GfxTextureParams point;
        point.filterMode = 0;
        point.wrapU = point.wrapV = point.wrapW = 1;
        m_Device->SetTextureParams(id, point);
        return id;
    }

    std::vector<RenderSurfaceHandle> m_Surfaces;
    GLuint m_Solid = 0;
};

// A surface's name labels its texture, or its renderbuffer when it has no texture; a surface the
// device could not back is left unnamed.
TEST_F(ResolveTest, SurfaceNamesLabelTheTextureOrTheRenderbuffer)
{
    if (!Api().GetGLCapabilities().hasDebugLabel)
        GTEST_SKIP() << "no debug labels at this level";
    // Reads a label back from GL. The buffer is zeroed and a negative length counts as 0, so an
    // object without a label gives an empty string.
    auto labelOf = [this](GLObjectKind kind, GLuint name) {
        char text[64] = {};
        GLsizei length = 0;
        Api().GetObjectLabel(kind, name, GLsizei(sizeof(text)), &length, text);
        return std::string(text, size_t(std::max(length, 0)));
    };
    SurfaceGLES* textured = Color(true, 16, 16, 1);
    SurfaceGLES* buffered = Color(false, 16, 16, 1);
    SurfaceGLES* failed = Color(true, 16, 16, 1);
    // Makes sure this surface really has a renderbuffer, the object whose label is read below.
    ASSERT_NE(buffered->renderbuffer, 0u);
    const GLuint failedName = FindTextureGLES(failed->textureID)->name;
    m_Device->SetRenderSurfaceName(textured, "albedo target");
    m_Device->SetRenderSurfaceName(buffered, "depth of field");
    // Sets the failure flag by hand on a surface that is in fact complete, so its texture can
    // still be asked for a label afterwards.
    failed->flags |= kSurfaceCreateFailed;
    m_Device->SetRenderSurfaceName(failed, "never labelled");
    // Cleared again so that TearDown destroys an ordinary surface.
    failed->flags &= ~uint32_t(kSurfaceCreateFailed);
    // A null surface has to be accepted and ignored.
    m_Device->SetRenderSurfaceName(nullptr, "nothing");
    EXPECT_EQ(labelOf(kGLObjectTexture, FindTextureGLES(textured->textureID)->name), "albedo target");
    EXPECT_EQ(labelOf(kGLObjectRenderbuffer, buffered->renderbuffer), "depth of field");
    EXPECT_EQ(labelOf(kGLObjectTexture, failedName), "");
}

TEST_F(ResolveTest, FourSampleTargetResolvesIntoATextureWithEdgesBetweenTheColours)
{
    if (IsES2() || Api().GetGLCapabilities().maxSamples < 4 || !m_Device->GetFramebufferManager()->ResolvesThroughRenderbuffers())
        GTEST_SKIP() << "no multisample renderbuffers at this level";
    SurfaceGLES* multisampled = Color(false, 32, 32, 4);
    SurfaceGLES* resolved = Color(true, 32, 32, 1);
    // A driver may round a sample count up; the test goes on only with exactly four.
    ASSERT_EQ(multisampled->samples, 4);
    DrawTriangleScene(multisampled);
    m_Device->ResolveColorSurface(multisampled, resolved);
    const std::vector<DevicePixel> pixels = ReadSurface(resolved);
    // A pixel spans corner sums from x + y to x + y + 2, and the triangle's edge lies at 30.4. At
    // x + y = 28 the far corner reaches 30, so all samples are red; at 31 the near corner is
    // already past the edge, so all are blue.
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const DevicePixel& pixel = pixels[size_t(y * 32 + x)];
            // The edge x + y = 29.4 in pixel units crosses pixels with 29 <= x + y <= 30 only.
            if (x + y <= 28)
                ASSERT_EQ(pixel, kRed) << x << "," << y;
            else if (x + y >= 31)
                ASSERT_EQ(pixel, kBlue) << x << "," << y;
            else
            {
                // Each sample is pure red or pure blue, so the average keeps the two channels
                // adding up to 255. Three red samples of four give about 191 and 64.
                EXPECT_EQ(int(pixel.r) + int(pixel.b), 255) << x << "," << y;
                EXPECT_EQ(pixel.g, 0) << x << "," << y;
            }
        }
}

TEST_F(ResolveTest, ResolvesOfTheWrongSurfacesWarnAndResolveNothing)
{
    SurfaceGLES* color = Color(false, 16, 16, 1);
    SurfaceGLES* untextured = Color(false, 16, 16, 1);
    // A depth surface as the source is the first wrong case. The second is a colour destination
    // that has no texture to resolve into.
    RenderSurfaceHandle depth = m_Device->CreateRenderDepthSurface(0, 16, 16, 1, 1, kTexDim2D, kDepthBufferFormat24, kSurfaceFlagsNone);
    m_Surfaces.push_back(depth);
    test::LogCapture log;
    m_Device->ResolveColorSurface(depth, color);
    EXPECT_TRUE(log.Contains("RenderTexture: Resolving non-color surfaces."));
    // Cleared so that the second message can only come from the second call.
    log.Clear();
    m_Device->ResolveColorSurface(color, untextured);
    EXPECT_TRUE(log.Contains("RenderTexture: Resolving NULL buffers."));
}

TEST_F(ResolveTest, ReadbackConvertsTheTargetIntoTheImageAtItsOffsetAndRestoresBindings)
{
    SurfaceGLES* target = Color(false, 32, 32, 1);
    DrawTriangleScene(target);
    // The scene's channels are all 0 or 255, so a byte still at 0x5A was not written.
    std::vector<uint8_t> pixels(32 * 32 * 4, 0x5A);
    GfxImageTarget image;
    image.pixels = pixels.data();
    image.width = 32;
    image.height = 32;
    image.rowBytes = 32 * 4;
    image.format = kTexFormatRGBA32;
    FramebufferManagerGLES& manager = *m_Device->GetFramebufferManager();
    // Applied now so that the bindings noted next are the final ones. Otherwise the read-back
    // could apply the pending targets itself and the comparison would see a change it did not
    // cause.
    manager.ApplyPendingTargets();
    const GLObjectHandle draw = Api().GetBoundFramebuffer(kGLDrawFramebuffer), read = Api().GetBoundFramebuffer(kGLReadFramebuffer);
    // Rows 10..17 and columns 20..35 of the target land at (8, 4) of the image.
    ASSERT_TRUE(m_Device->ReadbackImage(image, 20, 10, 12, 8, 8, 4));
    EXPECT_TRUE(Api().GetBoundFramebuffer(kGLDrawFramebuffer).SameAs(draw));
    EXPECT_TRUE(Api().GetBoundFramebuffer(kGLReadFramebuffer).SameAs(read));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
        {
            const uint8_t* pixel = &pixels[size_t(y * 32 + x) * 4];
            const DevicePixel got{pixel[0], pixel[1], pixel[2], pixel[3]};
            // The 12 x 8 rectangle placed at (8, 4) fills image columns 8 to 19 and rows 4 to 11;
            // all pixels around it must keep the fill.
            const bool inside = x >= 8 && x < 20 && y >= 4 && y < 12;
            if (!inside)
            {
                ASSERT_EQ(got, (DevicePixel{0x5A, 0x5A, 0x5A, 0x5A})) << x << "," << y;
                continue;
            }
            // Maps an image pixel back to its target pixel: (8, 4) comes from (20, 10), whose sum
            // of 30 is past the triangle's edge, so blue is expected.
            const int tx = x - 8 + 20, ty = y - 4 + 10;
            ASSERT_EQ(got, tx + ty <= 29 ? kRed : kBlue) << x << "," << y;
        }

    // A rectangle past the image's edge is refused before anything is read.
    test::LogCapture log;
    // 20 + 16 = 36 columns do not fit a width of 32. The next call fails on its negative offset.
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 16, 16, 20, 0));
    EXPECT_FALSE(m_Device->ReadbackImage(image, 0, 0, 4, 4, -1, 0));
    EXPECT_TRUE(log.Contains("does not fit the 32x32 image"));
    // The refused calls would have started at or next to this corner, and it still holds the fill.
    EXPECT_EQ(pixels[0], 0x5A);
}

// Whole-image reads: an image in the read format gets GL's rows as they are, another format
// has its channels reordered.
TEST_F(ResolveTest, ReadbackOfTheWholeTargetWritesEveryPixelInTheImageFormat)
{
    struct Case
    {
        int format;
        int order[4]; // byte i of a pixel holds channel order[i] of RGBA
    };
    // Red is 255, 0, 0, 255 in RGBA, so the bytes must read 255, 255, 0, 0 in ARGB and 0, 0, 255,
    // 255 in BGRA.
    const Case cases[] = {{kTexFormatRGBA32, {0, 1, 2, 3}}, {kTexFormatARGB32, {3, 0, 1, 2}}, {kTexFormatBGRA32, {2, 1, 0, 3}}};
    SurfaceGLES* target = Color(false, 32, 32, 1);
    DrawTriangleScene(target);
    for (const Case& c : cases)
    {
        // A new buffer for each format, so bytes from the previous one cannot satisfy the check.
        std::vector<uint8_t> pixels(32 * 32 * 4, 0x5A);
        GfxImageTarget image;
        image.pixels = pixels.data();
        image.width = 32;
        image.height = 32;
        image.rowBytes = 32 * 4;
        image.format = c.format;
        ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 32, 32, 0, 0)) << c.format;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const DevicePixel want = x + y <= 29 ? kRed : kBlue;
                // The expected colour in RGBA order, which the format's order table then indexes
                // byte by byte.
                const uint8_t channels[4] = {want.r, want.g, want.b, want.a};
                const uint8_t* pixel = &pixels[size_t(y * 32 + x) * 4];
                for (int i = 0; i < 4; ++i)
                    ASSERT_EQ(pixel[i], channels[c.order[i]]) << "format " << c.format << " at " << x << "," << y << " byte " << i;
            }
    }
}

TEST_F(ResolveTest, ReadbackOfAFloatTargetKeepsValuesAboveOne)
{
    if (IsES())
        GTEST_SKIP() << "float targets are read as floats on desktop GL";
    SurfaceGLES* target = Color(false, 8, 8, 1, 11 /* ARGBFloat */);
    ASSERT_EQ(target->graphicsFormat, 52);
    Target(target, 8, 8);
    // The blue of 2 is the point of the test, as a normalised target would clamp it to 1. All four
    // values are exact in binary floating point, so they can be compared for equality.
    m_Device->Clear(kGfxClearColor, ColorRGBA(0.25f, 0.5f, 2.0f, 1.0f), 1.0f, 0);
    std::vector<float> pixels(8 * 8 * 4, -1.0f);
    GfxImageTarget image;
    image.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    image.width = 8;
    image.height = 8;
    // Four floats make 16 bytes a pixel.
    image.rowBytes = 8 * 16;
    image.format = kTexFormatRGBAFloat;
    ASSERT_TRUE(m_Device->ReadbackImage(image, 0, 0, 8, 8, 0, 0));
    EXPECT_EQ(pixels[0], 0.25f);
    EXPECT_EQ(pixels[1], 0.5f);
    EXPECT_EQ(pixels[2], 2.0f);
    EXPECT_EQ(pixels[3], 1.0f);
}

struct CopyPathCase
{
    const char* name;
    // Chooses what Color backs the source with: a texture, or a renderbuffer when false.
    bool sourceIsTexture;
    int destinationFormat;
    // How often each entry point must be called for one grab; a zero means that path must not be
    // touched.
    int copies, blits, reads, draws;
};

// Each source and destination pair takes its own path: a renderbuffer into RGBA8 is a copy, a
// texture target's rectangle a draw with the blitter, and a renderbuffer into a float texture a
// resolve blit into a float temporary and a copy from it. An RGBA8 destination reads back the
// source's pixels.
TEST_F(ResolveTest, TargetRectanglesReachRenderTexturesByTheirFormatsPath)
{
    const CopyPathCase cases[] = {
        {"renderbuffer into RGBA8", false, kRTFormatARGB32, 1, 0, 0, 0},
        {"texture into RGBA8", true, kRTFormatARGB32, 0, 0, 0, 1},
        // Exactly one side floating-point: a blit into a temporary of the destination's format
        // first, which then copies.
        {"renderbuffer into half float", false, 2 /* ARGBHalf */, 1, 1, 0, 0},
    };
    for (const CopyPathCase& c : cases)
    {
        // The half-float destination is left out on ES 2.0; the RGBA8 cases still run there.
        if (IsES2() && c.destinationFormat != kRTFormatARGB32)
            continue;
        SurfaceGLES* source = Color(c.sourceIsTexture, 32, 32, 1);
        SurfaceGLES* destination = Color(true, 16, 16, 1, c.destinationFormat);
        DrawTriangleScene(source);
        {
            // Created after the scene is drawn and gone before ReadSurface runs, since the scene's
            // draw and that function's glReadPixels could otherwise be counted as part of the
            // grab.
            CopyPathCounter counter(Api().gl);
            // Takes source columns 8 to 23 and rows 4 to 19, the size of the destination.
            m_Device->GrabIntoRenderSurface(destination, RectInt(8, 4, 16, 16));
            EXPECT_EQ(CopyPathCounter::copies, c.copies) << c.name;
            EXPECT_EQ(CopyPathCounter::blits, c.blits) << c.name;
            EXPECT_EQ(CopyPathCounter::reads, c.reads) << c.name;
            EXPECT_EQ(CopyPathCounter::draws, c.draws) << c.name;
        }
        if (c.destinationFormat != kRTFormatARGB32)
            continue;
        // Destination pixel (x, y) holds source pixel (x + 8, y + 4): (10, 7) comes from (18, 11)
        // with a sum of 29 and is red, while (11, 7) gives 30 and is blue. The rectangle thus
        // holds both colours, and a wrong offset moves the edge.
        const std::vector<DevicePixel> pixels = ReadSurface(destination);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(pixels[size_t(y * 16 + x)], (x + 8) + (y + 4) <= 29 ? kRed : kBlue) << c.name << " at " << x << "," << y;
    }
}

TEST_F(ResolveTest, BlitterTextsFollowTheContextLevel)
{
    // Compared as a whole, so a change to the macros, the precision line or the spacing shows up
    // here.
    const String es2 = GLTextureBlitter::FragmentText(kGLContextLevelES20, kGLBlitKeepAlpha, false);
    EXPECT_EQ(std::string(es2.c_str()),
              "\n#define ATTRIBUTE_IN attribute\n#define VARYING_IN varying\n#define VARYING_OUT varying\n#define FRAG_COLOR gl_FragColor\n"
              "#define SAMPLE_TEXTURE_2D texture2D\n\nprecision mediump float;\nVARYING_IN vec2 texCoord;\n#ifdef DECLARE_FRAG_COLOR\n"
              "    DECLARE_FRAG_COLOR;\n#endif\nuniform sampler2D tex;\nvoid main()\n{\n    vec4 c = SAMPLE_TEXTURE_2D(tex, texCoord);\n"
              "    FRAG_COLOR = c;\n}\n");
    // Searching backwards from position 0 can only match at the start, so this tests for a prefix.
    EXPECT_EQ(std::string(GLTextureBlitter::VertexText(kGLContextLevelES30).c_str()).rfind("#version 300 es\n#define ATTRIBUTE_IN in\n", 0), 0u);
    EXPECT_EQ(std::string(GLTextureBlitter::VertexText(kGLContextLevelCore45).c_str()).rfind("#version 150\n", 0), 0u);
    const std::string srgb = GLTextureBlitter::FragmentText(kGLContextLevelCore45, kGLBlitOpaque, true).c_str();
    EXPECT_NE(srgb.find("vec3 LinearToSRGB(vec3 c)\n{\n    return mix(c * 12.92, pow(c, vec3(0.41666)) * 1.055 - vec3(0.055), "
                        "step(vec3(0.003130), c));\n}\nvoid main()"),
              std::string::npos);
    // Opaque output replaces alpha with 1, and the sRGB curve is applied to the colour channels
    // only.
    EXPECT_NE(srgb.find("FRAG_COLOR = vec4(LinearToSRGB(c.rgb), 1.0);"), std::string::npos);
    // Every combination compiles and links at this program's level.
    for (GLBlitOutput mode : {kGLBlitOpaque, kGLBlitKeepAlpha})
        for (bool withSRGB : {false, true})
        {
            // A separate blitter for each combination, so the one the framebuffer manager owns
            // keeps its mode. Destroy needs the device, which is why it is called by hand before
            // the object goes out of scope.
            GLTextureBlitter blitter;
            EXPECT_TRUE(blitter.Create(m_Device->GetBlitDevice(), mode, withSRGB)) << int(mode) << withSRGB;
            EXPECT_NE(blitter.GetProgram(), 0u);
            blitter.Destroy(m_Device->GetBlitDevice());
        }
}

TEST_F(ResolveTest, BlitterKeepsOrDropsAlphaByOutputModeAndSkipsUnknownTextures)
{
    std::vector<uint8_t> bytes;
    // All 16 texels are the same, so the result does not depend on where the blit samples.
    for (int i = 0; i < 4 * 4; ++i)
        bytes.insert(bytes.end(), {200, 100, 50, 128});
    const TextureID texture = UploadRGBA(4, 4, bytes);
    GLTextureBlitter& blitter = m_Device->GetFramebufferManager()->GetBlitter();
    // Opaque must turn the texture's alpha of 128 into 255; keep-alpha must pass 128 through.
    for (const auto& [mode, alpha] : {std::pair{kGLBlitOpaque, 255}, std::pair{kGLBlitKeepAlpha, 128}})
    {
        m_Device->GetFramebufferManager()->SetActiveTargetsByKind(kTargetSetupBackBuffer, false);
        m_Device->SetViewport(RectInt(0, 0, kBackBufferSize, kBackBufferSize));
        // Clears to zero on each round, alpha included, so the pixel read below can only get its
        // values from the blit.
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        blitter.SetOutputMode(m_Device->GetBlitDevice(), mode);
        blitter.Blit(m_Device->GetBlitDevice(), texture);
        EXPECT_EQ(ReadBackBuffer()[100], (DevicePixel{200, 100, 50, uint8_t(alpha)})) << "mode " << int(mode);
    }
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    // This ID has had no upload, so there is no texture to draw and the cleared pixel must remain.
    blitter.Blit(m_Device->GetBlitDevice(), m_Device->CreateTextureID());
    EXPECT_EQ(ReadBackBuffer()[100], (DevicePixel{0, 0, 0, 0}));
}

TEST_F(ResolveTest, BlitterDrawRectSamplesTheSourceRectangleAndRestoresViewportAndScissor)
{
    // Quadrants of an 8 x 8 texture: the bottom-left one is (0, 0, 0.5, 0.5) in uv.
    std::vector<uint8_t> bytes;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
        {
            // Quadrants are numbered 0 to 3 from the bottom left, x first. The first is (0, 255,
            // 7) and the last (180, 75, 7), so sampling outside the wanted quadrant changes red
            // and green.
            const uint8_t quadrant = uint8_t((y >= 4 ? 2 : 0) + (x >= 4 ? 1 : 0));
            bytes.insert(bytes.end(), {uint8_t(60 * quadrant), uint8_t(255 - 60 * quadrant), 7, 255});
        }
    const TextureID texture = UploadRGBA(8, 8, bytes);
    m_Device->GetFramebufferManager()->SetActiveTargetsByKind(kTargetSetupBackBuffer, false);
    m_Device->SetViewport(RectInt(0, 0, kBackBufferSize, kBackBufferSize));
    // Done while the full viewport is set and before the scissor, which would restrict the clear
    // to its rectangle.
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    // Neither rectangle matches the blit's destination. The scissor would cut off column 0 and
    // rows 0 and 1, so a blit that did not set its own state would miss pixels checked below.
    const RectInt viewport(3, 5, 40, 30), scissor(1, 2, 50, 60);
    m_Device->SetViewport(viewport);
    m_Device->SetScissorRect(scissor);
    GLTextureBlitter& blitter = m_Device->GetFramebufferManager()->GetBlitter();
    // Texels 0 to 3 of 8 in both directions, stretched to 32 x 32, so each texel covers 8 x 8
    // pixels.
    blitter.BlitRect(m_Device->GetBlitDevice(), 8, 8, texture, 0, 0, 4, 4, RectInt(0, 0, 32, 32));
    // The blit has to put back the caller's rectangles and leave the scissor test on.
    EXPECT_EQ(m_Device->GetViewport(), viewport);
    EXPECT_TRUE(m_Device->IsScissorEnabled());
    EXPECT_EQ(m_Device->GetScissorRect(), scissor);
    m_Device->DisableScissor();
    const std::vector<DevicePixel> pixels = ReadBackBuffer();
    // Checks the whole back buffer: the first quadrant's colour inside the 32 x 32 destination and
    // the clear colour everywhere else.
    for (int y = 0; y < kBackBufferSize; ++y)
        for (int x = 0; x < kBackBufferSize; ++x)
            ASSERT_EQ(pixels[size_t(y * kBackBufferSize + x)], x < 32 && y < 32 ? (DevicePixel{0, 255, 7, 255}) : (DevicePixel{0, 0, 0, 255}))
                << x << "," << y;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
