// Pictures drawn through the main Vulkan device on lavapipe, under the validation layer, read
// back with ReadbackImage and compared with references computed without the device: quads of a
// constant colour under a perspective camera against a pixel-centre edge-function rasteriser (and
// against the same draws on the OpenGL device), and point-sampled textures against the decodes
// of Pillow (uncompressed formats) and libsquish (DXT).

#include <gtest/gtest.h>

#include <squish.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/GfxDevice/Records/BuiltinShaderParamValues.h"
#include "Runtime/GfxDevice/Records/RenderPass.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLES.h"
#include "Runtime/GfxBackends/opengles/Device/GfxDeviceGLESLayer.h"
#include "Runtime/GfxBackends/vulkan/Api/VulkanFormats.h"
#include "Runtime/GfxBackends/vulkan/Device/VulkanGfxDevice.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanImage.h"
#include "Runtime/GfxBackends/vulkan/Images/VulkanTexture.h"
#include "Runtime/GfxBackends/vulkan/Targets/VulkanRenderSurface.h"
#include "Runtime/GfxBackends/vulkan/Tests/Device/DevicePictureSupport.h"
#include "Runtime/GfxBackends/vulkan/Tests/Images/ImageTestSupport.h"
#include "Runtime/GraphicsFormats/Formats/GraphicsFormat.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"
#include "Tools/TestSupport/GL/GLDeviceWindowTest.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kPictureSize;
using test::PictureMatrix;
using test::PicturePoint;

// _Color at the clip position of the object-to-world and view-projection matrices.
const char* const kColorBody = "#ifdef VERTEX\n"
                               "uniform mat4 morix_ObjectToWorld;\n"
                               "uniform mat4 morix_MatrixVP;\n"
                               "in vec4 in_POSITION0;\n"
                               "void main()\n{\n    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n}\n"
                               "#endif\n"
                               "#ifdef FRAGMENT\n"
                               "precision highp float;\n"
                               "uniform vec4 _Color;\n"
                               "out vec4 SV_Target0;\n"
                               "void main()\n{\n    SV_Target0 = _Color;\n}\n"
                               "#endif\n";

// _MainTex read at mip _Mip at the texture coordinates.
const char* const kTexturedBody = "#ifdef VERTEX\n"
                                  "uniform mat4 morix_ObjectToWorld;\n"
                                  "uniform mat4 morix_MatrixVP;\n"
                                  "in vec4 in_POSITION0;\n"
                                  "in vec4 in_TEXCOORD0;\n"
                                  "out vec2 vs_TEXCOORD0;\n"
                                  "void main()\n{\n    vs_TEXCOORD0 = in_TEXCOORD0.xy;\n"
                                  "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * in_POSITION0);\n}\n"
                                  "#endif\n"
                                  "#ifdef FRAGMENT\n"
                                  "precision highp float;\n"
                                  "uniform sampler2D _MainTex;\n"
                                  "uniform float _Mip;\n"
                                  "in vec2 vs_TEXCOORD0;\n"
                                  "out vec4 SV_Target0;\n"
                                  "void main()\n{\n    SV_Target0 = textureLod(_MainTex, vs_TEXCOORD0, _Mip);\n}\n"
                                  "#endif\n";

std::vector<float> ColorOf(GLTestColor c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }
// The view-projection matrix the device holds, as the values a pass records carry it.
std::vector<float> DeviceViewProjection(GfxDevice& device)
{
    const Matrix4x4f& matrix = device.GetBuiltinParamValues().GetMatrix(kShaderMatViewProj);
    return std::vector<float>(matrix.GetPtr(), matrix.GetPtr() + 16);
}

// A quad of the object-space rectangle at z 0, w 1, as a triangle strip of float4 positions.
struct Rectangle
{
    double x0, y0, x1, y1;
};
std::vector<float> StripOf(const Rectangle& r)
{
    return {float(r.x0), float(r.y0), 0, 1, float(r.x1), float(r.y0), 0, 1, float(r.x0), float(r.y1), 0, 1, float(r.x1), float(r.y1), 0, 1};
}

// The quads of the camera test: each under its world matrix, in the order drawn.
struct ColoredQuad
{
    Rectangle rectangle;
    PictureMatrix world;
    GLTestColor color;
};

// The rectangle's corners in the framebuffer under the matrices (projection in Vulkan's
// conventions), strip order.
std::array<PicturePoint, 4> FramebufferCorners(const ColoredQuad& quad, const PictureMatrix& viewProjection)
{
    const PictureMatrix transform = viewProjection * quad.world;
    const Rectangle& r = quad.rectangle;
    const double corners[4][2] = {{r.x0, r.y0}, {r.x1, r.y0}, {r.x0, r.y1}, {r.x1, r.y1}};
    std::array<PicturePoint, 4> points;
    for (int i = 0; i < 4; ++i)
        points[size_t(i)] = test::ToFramebuffer(transform.Apply({corners[i][0], corners[i][1], 0.0, 1.0}));
    return points;
}

// Per pixel centre the colour of the covering quad nearest the camera (the greatest depth in
// Vulkan's reversed range), in OpenGL's row order as read-back gives it.
GLTestImage ExpectedQuads(const std::vector<ColoredQuad>& quads, const PictureMatrix& viewProjection, GLTestColor background)
{
    GLTestImage image(kPictureSize, kPictureSize, background);
    std::vector<double> nearest(size_t(kPictureSize) * kPictureSize, -1.0);
    for (const ColoredQuad& quad : quads)
    {
        const std::array<PicturePoint, 4> p = FramebufferCorners(quad, viewProjection);
        // The quads face the camera: one depth for the whole quad.
        const double depth = p[0].depth;
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x)
            {
                const bool covered = test::CoversCentre(p[0], p[1], p[2], x, y) || test::CoversCentre(p[1], p[3], p[2], x, y);
                double& best = nearest[size_t(y) * kPictureSize + size_t(x)];
                if (covered && depth >= best)
                {
                    best = depth;
                    // Framebuffer row y counts from the top; the image's rows from the bottom.
                    image.Set(x, kPictureSize - 1 - y, quad.color);
                }
            }
    }
    return image;
}

// The mirror test's cube of half-size 1, one colour per model-space face (+x, -x, +y, -y, +z, -z).
constexpr GLTestColor kCubeFaceColors[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                            {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};

// Face f of the cube as two triangles of float4 positions, wound clockwise on the screen seen
// from outside (the engine's front side) by a camera looking down -z: the face spans u and v
// with u x v = -n.
std::vector<float> CubeFaceTriangles(int face)
{
    const int axis = face / 2;
    const double sign = face % 2 == 0 ? 1.0 : -1.0;
    std::array<double, 3> n{}, u{}, v{};
    n[size_t(axis)] = sign;
    u[size_t((axis + 1) % 3)] = 1.0;
    v[size_t((axis + 2) % 3)] = 1.0;
    if (sign > 0.0)
        std::swap(u, v);
    std::vector<float> floats;
    const auto corner = [&](double s, double t) {
        for (size_t k = 0; k < 3; ++k)
            floats.push_back(float(n[k] + s * u[k] + t * v[k]));
        floats.push_back(1.0f);
    };
    corner(-1, -1), corner(1, -1), corner(1, 1);
    corner(-1, -1), corner(1, 1), corner(-1, 1);
    return floats;
}

// The same draws on the OpenGL device (llvmpipe through SDL's offscreen driver), into its 64 x 64
// back buffer: the device of the GL fixture's level on a hidden window of its own.
class OpenGLPictureSession final : public test::GLDeviceWindowTest
{
public:
    void TestBody() override {}

    // False (with the failure reported) when no device could be made.
    bool Open()
    {
        InitializeGfxDeviceGLESLayer(0, nullptr);
        m_LayerUp = true;
        GLTest::SetUp();
        if (HasFatalFailure())
            return false;
        OpenDeviceWindow(kPictureSize, "Vulkan picture reference");
        if (HasFatalFailure())
            return false;
        m_SavedMain = GetMainGfxDevice();
        m_SavedCurrent = CurrentGfxDevice();
        m_SavedBackend = BackendGfxDevice();
        m_SavedCaps = GraphicsCapabilitiesInstance();
        m_Bound = true;
        // The OpenGL device fills in what it knows of the capabilities; the rest (reversed
        // depth among them) must not be left over from a Vulkan device of an earlier test.
        GraphicsCapabilitiesInstance() = GraphicsCapabilities();
        if (CreateLevelDevice() == nullptr)
            return false;
        SetMainGfxDevice(m_Device);
        SetCurrentGfxDevice(m_Device);
        SetBackendGfxDevice(m_Device);
        m_Device->SetBackBufferSize(kPictureSize, kPictureSize);
        return true;
    }
    ~OpenGLPictureSession() override
    {
        if (m_Device != nullptr)
        {
            for (GfxBuffer* buffer : m_Buffers)
                m_Device->DeleteBuffer(buffer);
            for (GpuProgram* program : m_Programs)
                m_Device->DestroyGpuProgram(program);
        }
        DestroyLevelDevice();
        CloseDeviceWindow();
        GLTest::TearDown();
        if (m_LayerUp)
            CleanupGfxDeviceGLESLayer();
        if (m_Bound)
        {
            SetBackendGfxDevice(m_SavedBackend);
            SetCurrentGfxDevice(m_SavedCurrent);
            SetMainGfxDevice(m_SavedMain);
            GraphicsCapabilitiesInstance() = m_SavedCaps;
        }
    }

    // The camera test's draws: the same matrices, states and value streams as the Vulkan device
    // got; the back buffer read back.
    GLTestImage DrawQuads(const std::vector<ColoredQuad>& quads, const PictureMatrix& view, const PictureMatrix& projection)
    {
        GLTestImage image(kPictureSize, kPictureSize);
        GpuProgramParameters parameters;
        GpuProgram* program = BeginColorDraws(parameters, kGfxCullOff, view, projection);
        if (program == nullptr)
            return image;
        for (const ColoredQuad& quad : quads)
        {
            m_Device->SetWorldMatrix(quad.world.ToDevice());
            if (!DrawColored(*program, parameters, StripOf(quad.rectangle), kPrimitiveTriangleStrip, quad.color))
                return image;
        }
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kPictureSize, kPictureSize, image.Bytes().data()));
        return image;
    }

    // The mirror test's cube (see MirrorCase), its faces culled from the back: the same
    // matrices, transform type, culling inversion and value streams as the Vulkan device got.
    GLTestImage DrawCube(const PictureMatrix& world, int transformType, bool invertCulling, const PictureMatrix& view,
                         const PictureMatrix& projection)
    {
        GLTestImage image(kPictureSize, kPictureSize);
        GpuProgramParameters parameters;
        GpuProgram* program = BeginColorDraws(parameters, kGfxCullBack, view, projection);
        if (program == nullptr)
            return image;
        m_Device->SetInvertCulling(invertCulling);
        for (int face = 0; face < 6; ++face)
        {
            m_Device->SetWorldMatrixAndType(world.ToDevice(), transformType);
            if (!DrawColored(*program, parameters, CubeFaceTriangles(face), kPrimitiveTriangles, kCubeFaceColors[face]))
                return image;
        }
        m_Device->SetInvertCulling(false);
        m_Device->SetOddNegativeScale(false);
        EXPECT_TRUE(m_Device->ReadBackBufferPixels(0, 0, kPictureSize, kPictureSize, image.Bytes().data()));
        return image;
    }

private:
    // The colour program of the GL kit's level (null, with the failure reported, when it cannot
    // be made), its layout in `parameters`; the back buffer cleared, with depth test and the cull
    // mode, under the camera.
    GpuProgram* BeginColorDraws(GpuProgramParameters& parameters, GfxCullMode cull, const PictureMatrix& view,
                                const PictureMatrix& projection)
    {
        const std::string text = test::KitVersionLine(Level()) + kColorBody;
        GpuProgramCreateInfo info;
        const GpuProgramType type = GpuProgramType(m_Device->GetGLApi().GetGLCapabilities().programKinds[0]);
        GpuProgram* program = m_Device->CreateGpuProgram(type, reinterpret_cast<const uint8_t*>(text.c_str()), text.size() + 1, info);
        EXPECT_NE(program, nullptr);
        if (program == nullptr)
            return nullptr;
        m_Programs.push_back(program);
        EXPECT_TRUE(info.AdoptLayout(parameters));
        m_Device->SetViewport(RectInt(0, 0, kPictureSize, kPictureSize));
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        GfxRasterState raster;
        raster.cullMode = cull;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        m_Device->SetDepthState(m_Device->CreateDepthState(GfxDepthState{1, kGfxCompareLessEqual}));
        m_Device->SetViewMatrix(view.ToDevice());
        m_Device->SetProjectionMatrix(projection.ToDevice());
        m_Device->UpdateViewProjectionMatrix();
        return program;
    }

    // One draw of the float4 positions in the colour, from a buffer of their own; false when the
    // device refuses the buffer.
    bool DrawColored(GpuProgram& program, const GpuProgramParameters& parameters, const std::vector<float>& positions,
                     GfxPrimitiveType topology, GLTestColor color)
    {
        // A pass's values carry the camera's view-projection as the device holds it.
        const std::vector<uint8_t> stream =
            test::PictureValueStream::Make(parameters, {{"_Color", ColorOf(color)}, {"morix_MatrixVP", DeviceViewProjection(*m_Device)}});
        GpuProgram* programs[6] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
        const GpuProgramParameters* layouts[6] = {nullptr, &parameters, nullptr, nullptr, nullptr, nullptr};
        const uint8_t* values[6] = {nullptr, stream.data(), nullptr, nullptr, nullptr, nullptr};
        const uint32_t sizes[6] = {0, uint32_t(stream.size()), 0, 0, 0, 0};
        m_Device->SetShaders(programs, layouts, values, sizes);
        GfxBufferDesc desc;
        desc.size = positions.size() * sizeof(float);
        desc.target = 1;
        desc.usage = 0;
        desc.stride = 16;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, positions.data());
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return false;
        m_Buffers.push_back(buffer);
        GfxBuffer* streams[1] = {buffer};
        const int strides[1] = {16};
        DrawBuffersRange range;
        range.topology = topology;
        range.vertexCount = uint32_t(positions.size() / 4);
        m_Device->DrawBuffers(nullptr, streams, strides, 1, &range, 1, m_Device->GetVertexDeclaration(test::FloatChannels({{0, 4}})), 1);
        return true;
    }

    bool m_LayerUp = false;
    bool m_Bound = false;
    GfxDevice* m_SavedMain = nullptr;
    GfxDevice* m_SavedCurrent = nullptr;
    GfxDevice* m_SavedBackend = nullptr;
    GraphicsCapabilities m_SavedCaps;
    std::vector<GfxBuffer*> m_Buffers;
    std::vector<GpuProgram*> m_Programs;
};

// The camera test's scene: a camera 2 units in front of the origin (cot(fov / 2) = 2, planes 0.5
// and 20) and two quads facing it, the nearer (at view depth 4) drawn first, the farther (8)
// behind it and overlapping it. Their edges fall on whole pixels and their diagonals (of slopes
// 5/6 and 8/9) pass between pixel centres: no centre lies on an edge.
const PictureMatrix kCameraView = PictureMatrix::Translation(0, 0, -2);
const PictureMatrix kCameraProjection = PictureMatrix::Perspective(2.0, 0.5, 20.0);
constexpr GLTestColor kNearColor{51, 102, 153, 255};
constexpr GLTestColor kFarColor{204, 153, 51, 255};
std::vector<ColoredQuad> CameraQuads()
{
    return {
        {{-1.0, -0.5, 0.5, 0.75}, PictureMatrix::Translation(0.25, 0, -2), kNearColor},
        {{-2.5, -3.0, 2.0, 1.0}, PictureMatrix::Translation(0, 0, -6), kFarColor},
    };
}

class VulkanDevicePictureTest : public test::VulkanPictureTest
{
protected:
    // The OpenGL device draws the scene first: when it goes it deletes every texture of the
    // process's texture id map, which would take the Vulkan device's records with it.
    void SetUp() override
    {
        {
            OpenGLPictureSession gl;
            if (gl.Open())
                m_OpenGLImage = gl.DrawQuads(CameraQuads(), kCameraView, kCameraProjection);
        }
        if (HasFatalFailure())
            return;
        test::VulkanPictureTest::SetUp();
    }

    // The quads drawn one after the other through DrawBuffers, the colour in each one's stream,
    // into the fixture's target or the one given (with the projection flip the engine asks for
    // on it).
    GLTestImage DrawQuads(const std::vector<ColoredQuad>& quads, const PictureMatrix& view, const PictureMatrix& projection,
                          RenderSurfaceHandle color = nullptr, bool invertProjection = false)
    {
        GpuProgramCreateInfo info;
        GpuProgramVK* program = MakeProgram(kColorBody, info);
        GLTestImage image(kPictureSize, kPictureSize);
        if (program == nullptr || info.layout == nullptr)
            return image;
        BeginPicture(GfxDepthState{1, kGfxCompareLessEqual}, ColorRGBA(0, 0, 0, 0), color);
        SetCamera(view, projection, invertProjection);
        m_Gfx->GetFrameStats() = GfxDeviceStats();
        for (const ColoredQuad& quad : quads)
        {
            // A pass's values carry the camera's view-projection as the device holds it; the
            // device writes it again only when the camera changes.
            Bind(*program, info,
                 test::PictureValueStream::Make(*info.layout,
                                                {{"_Color", ColorOf(quad.color)}, {"morix_MatrixVP", DeviceViewProjection(*m_Gfx)}}));
            m_Gfx->SetWorldMatrix(quad.world.ToDevice());
            Draw(StripOf(quad.rectangle), 4, kPrimitiveTriangleStrip, test::FloatChannels({{0, 4}}));
        }
        return ReadBack();
    }

    GLTestImage m_OpenGLImage;
};

TEST_F(VulkanDevicePictureTest, ColorQuadsUnderACameraCoverWhatTheRasteriserCoversAndMatchTheOpenGLDevice)
{
    const std::vector<ColoredQuad> quads = CameraQuads();
    const PictureMatrix viewProjection = test::VulkanConventionProjection(kCameraProjection) * kCameraView;
    const std::array<PicturePoint, 4> nearCorners = FramebufferCorners(quads[0], viewProjection);
    const std::array<PicturePoint, 4> farCorners = FramebufferCorners(quads[1], viewProjection);
    // Reversed depth: the nearer quad has the greater depth, both inside 0..1.
    ASSERT_GT(nearCorners[0].depth, farCorners[0].depth);
    ASSERT_GT(farCorners[0].depth, 0.0);
    ASSERT_LT(nearCorners[0].depth, 1.0);
    // y down: the nearer quad's upper edge (window row 44 from the bottom) is framebuffer row 20.
    EXPECT_DOUBLE_EQ(nearCorners[2].y, 20);
    EXPECT_DOUBLE_EQ(nearCorners[0].x, 20);

    const GLTestImage expected = ExpectedQuads(quads, viewProjection, GLTestColor{0, 0, 0, 0});
    const GLTestImage vulkan = DrawQuads(quads, kCameraView, kCameraProjection);
    EXPECT_TRUE(test::ImagesMatch(vulkan, expected, 0, ImageName("vulkan")));
    // The nearer quad shows over the farther one, the farther one around it.
    EXPECT_EQ(vulkan.At(30, 30).r, kNearColor.r);
    EXPECT_EQ(vulkan.At(14, 10).r, kFarColor.r);
    EXPECT_EQ(vulkan.At(4, 60).a, 0);

    // The same draws on the OpenGL device, in OpenGL's own conventions.
    ASSERT_EQ(m_OpenGLImage.GetWidth(), kPictureSize) << "the OpenGL device drew nothing";
    EXPECT_TRUE(test::ImagesMatch(vulkan, m_OpenGLImage, 1, ImageName("opengl")));
}

// Read-back hands rows over bottom first whichever way the target stores them: the quads drawn
// into a target stored top row first (like the back buffer) and into a render texture that may
// be flipped (drawn with the projection flip, its rows bottom first in memory, as it is
// sampled) come back as the same upright picture, the OpenGL device's.
TEST_F(VulkanDevicePictureTest, ReadBackIsUprightForTargetsStoredEitherWay)
{
    ASSERT_EQ(m_OpenGLImage.GetWidth(), kPictureSize) << "the OpenGL device drew nothing";
    const std::vector<ColoredQuad> quads = CameraQuads();
    const GLTestImage expected =
        ExpectedQuads(quads, test::VulkanConventionProjection(kCameraProjection) * kCameraView, GLTestColor{0, 0, 0, 0});
    const TextureID flippableTexture = m_Gfx->CreateTextureID();
    RenderSurfaceHandle flippable =
        m_Gfx->CreateRenderColorSurface(flippableTexture, kPictureSize, kPictureSize, 1, 1, kTexDim2D, 0, kSurfaceFlagsNone);
    ASSERT_NE(flippable, nullptr);
    struct Case
    {
        const char* name;
        RenderSurfaceHandle color;
        bool invertProjection;
    };
    for (const Case& c : {Case{"top-first", m_Color, false}, Case{"flippable", flippable, true}})
    {
        SCOPED_TRACE(c.name);
        const GLTestImage drawn = DrawQuads(quads, kCameraView, kCameraProjection, c.color, c.invertProjection);
        EXPECT_TRUE(test::ImagesMatch(drawn, expected, 0, ImageName(c.name)));
        EXPECT_TRUE(test::ImagesMatch(drawn, m_OpenGLImage, 1, ImageName(std::string(c.name) + "-opengl")));
        // The nearer quad's top edge is at row 44 from the bottom, the background above it.
        EXPECT_EQ(drawn.At(30, 43).r, kNearColor.r);
        EXPECT_EQ(drawn.At(30, 44).a, 0);
        // A read of the upper half lands at the image's bottom rows, upright.
        GLTestImage upper(kPictureSize, kPictureSize / 2);
        GfxImageTarget target;
        target.pixels = upper.Bytes().data();
        target.width = kPictureSize;
        target.height = kPictureSize / 2;
        target.rowBytes = kPictureSize * 4;
        target.format = kTexFormatRGBA32;
        ASSERT_TRUE(m_Gfx->ReadbackImage(target, 0, kPictureSize / 2, kPictureSize, kPictureSize / 2, 0, 0));
        int wrong = 0;
        for (int y = 0; y < kPictureSize / 2; ++y)
            for (int x = 0; x < kPictureSize; ++x)
                wrong += upper.At(x, y).r != drawn.At(x, y + kPictureSize / 2).r ? 1 : 0;
        EXPECT_EQ(wrong, 0) << "the upper half read alone";
    }
    m_Gfx->DestroyRenderSurface(flippable);
}

// ---- Mirroring world matrices: the side a cube's faces are culled from.

// The transform type's bit of a world matrix with an odd number of negative scale axes.
constexpr int kMirroringTransform = 1 << 2;

// The cube turned so that three of its faces face the camera, scaled by +-1 per axis: a world
// matrix whose negative axes are odd in number mirrors, its transform type says so, and the
// device turns the front face with it; the culling inversion (a mirrored view) shows the inside
// instead. Drawn into the fixture's target, or into a render texture that may be flipped, with
// the projection flip the engine asks for on it.
struct MirrorCase
{
    const char* name;
    std::array<double, 3> scale;
    bool invertCulling;
    bool flippedTarget;
};
const MirrorCase kMirrorCases[] = {
    {"unmirrored", {1, 1, 1}, false, false},
    {"mirrored in x", {-1, 1, 1}, false, false},
    {"two negative axes turn it", {-1, -1, 1}, false, false},
    {"mirrored in all three axes", {-1, -1, -1}, false, false},
    {"mirrored in y, culling inverted", {1, -1, 1}, true, false},
    {"mirrored in z, flipped projection", {1, 1, -1}, false, true},
    {"mirrored in x, flipped projection, culling inverted", {-1, 1, 1}, true, true},
};
const PictureMatrix kMirrorView = PictureMatrix::Translation(0, 0, -5);
const PictureMatrix kMirrorProjection = PictureMatrix::Perspective(1.5, 0.5, 20.0);

PictureMatrix MirrorWorld(const MirrorCase& c)
{
    // A turn of 35 degrees about y, then 25 about x, after the scale.
    const double a = 35.0 * 3.14159265358979323846 / 180.0, b = 25.0 * 3.14159265358979323846 / 180.0;
    PictureMatrix turnY, turnX, scale;
    turnY.m[0] = std::cos(a), turnY.m[2] = -std::sin(a), turnY.m[8] = std::sin(a), turnY.m[10] = std::cos(a);
    turnX.m[5] = std::cos(b), turnX.m[6] = std::sin(b), turnX.m[9] = -std::sin(b), turnX.m[10] = std::cos(b);
    scale.m[0] = c.scale[0], scale.m[5] = c.scale[1], scale.m[10] = c.scale[2];
    return turnX * turnY * scale;
}

int MirrorTransformType(const MirrorCase& c)
{
    const int negatives = (c.scale[0] < 0 ? 1 : 0) + (c.scale[1] < 0 ? 1 : 0) + (c.scale[2] < 0 ? 1 : 0);
    return kUniformScaleTransform | (negatives % 2 == 1 ? kMirroringTransform : 0);
}

// What the camera sees of the case's cube, per pixel in read-back's row order, from rays cast
// through the box in its model space: the face where they enter it (its outside) or, with the
// culling inverted, where they leave it (the inside of the far faces). A pixel counts when the
// rays at its centre and a third of a pixel around it see one face; `counted` is set there.
GLTestImage ExpectedMirrorCube(const MirrorCase& c, std::vector<bool>& counted)
{
    const PictureMatrix world = MirrorWorld(c);
    // A turn times +-1 per axis is orthogonal: its inverse is its transpose.
    double inverse[3][3];
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            inverse[row][column] = world.m[row * 4 + column];
    const double f = kMirrorProjection.m[0];
    const double cameraZ = -kMirrorView.m[14];
    const auto faceAt = [&](double px, double py) {
        // The ray from the camera (looking down -z) through the point of the image, rows from
        // the bottom, into model space.
        const double ndcX = px / kPictureSize * 2.0 - 1.0, ndcY = py / kPictureSize * 2.0 - 1.0;
        const double worldOrigin[3] = {0, 0, cameraZ}, worldDirection[3] = {ndcX / f, ndcY / f, -1.0};
        double origin[3], direction[3];
        for (int row = 0; row < 3; ++row)
        {
            origin[row] = direction[row] = 0.0;
            for (int k = 0; k < 3; ++k)
            {
                origin[row] += inverse[row][k] * worldOrigin[k];
                direction[row] += inverse[row][k] * worldDirection[k];
            }
        }
        double entry = -1e30, exit = 1e30;
        int entryFace = -1, exitFace = -1;
        for (int axis = 0; axis < 3; ++axis)
        {
            const double t1 = (-1.0 - origin[axis]) / direction[axis], t2 = (1.0 - origin[axis]) / direction[axis];
            const bool rising = direction[axis] > 0.0;
            const double near = rising ? t1 : t2, far = rising ? t2 : t1;
            if (near > entry)
                entry = near, entryFace = 2 * axis + (rising ? 1 : 0);
            if (far < exit)
                exit = far, exitFace = 2 * axis + (rising ? 0 : 1);
        }
        if (entry >= exit || exit <= 0.0)
            return -1;
        return c.invertCulling ? exitFace : entryFace;
    };
    GLTestImage image(kPictureSize, kPictureSize);
    counted.assign(size_t(kPictureSize) * kPictureSize, false);
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x)
        {
            const int face = faceAt(x + 0.5, y + 0.5);
            bool agree = true;
            for (const auto& [dx, dy] : {std::pair{-1.0, -1.0}, std::pair{1.0, -1.0}, std::pair{-1.0, 1.0}, std::pair{1.0, 1.0}})
                agree = agree && faceAt(x + 0.5 + dx / 3.0, y + 0.5 + dy / 3.0) == face;
            counted[size_t(y) * kPictureSize + size_t(x)] = agree;
            if (face >= 0)
                image.Set(x, y, kCubeFaceColors[face]);
        }
    return image;
}

// Pixels that count and differ from the reference; `faces` gets the number of the cube's faces
// that show in counted pixels.
int MirrorMismatches(const GLTestImage& image, const GLTestImage& expected, const std::vector<bool>& counted, int& faces, int& cubePixels)
{
    int wrong = 0;
    bool seen[6] = {};
    cubePixels = 0;
    for (int y = 0; y < kPictureSize; ++y)
        for (int x = 0; x < kPictureSize; ++x)
        {
            if (!counted[size_t(y) * kPictureSize + size_t(x)])
                continue;
            const GLTestColor got = image.At(x, y), want = expected.At(x, y);
            wrong += got.r != want.r || got.g != want.g || got.b != want.b || got.a != want.a ? 1 : 0;
            for (int face = 0; face < 6; ++face)
                if (want.a != 0 && want.r == kCubeFaceColors[face].r && want.g == kCubeFaceColors[face].g &&
                    want.b == kCubeFaceColors[face].b)
                    seen[face] = true;
            cubePixels += want.a != 0 ? 1 : 0;
        }
    faces = int(std::count(std::begin(seen), std::end(seen), true));
    return wrong;
}

class VulkanDeviceMirrorTest : public test::VulkanPictureTest
{
protected:
    // The OpenGL device's pictures of the cases on its back buffer (no flipped target there)
    // come first, as in the picture test above.
    void SetUp() override
    {
        {
            OpenGLPictureSession gl;
            if (gl.Open())
                for (const MirrorCase& c : kMirrorCases)
                    if (!c.flippedTarget)
                        m_OpenGLImages.emplace_back(
                            c.name, gl.DrawCube(MirrorWorld(c), MirrorTransformType(c), c.invertCulling, kMirrorView, kMirrorProjection));
        }
        if (HasFatalFailure())
            return;
        test::VulkanPictureTest::SetUp();
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr && m_Flippable != nullptr)
        {
            m_Gfx->FinishRendering();
            m_Gfx->DestroyRenderSurface(m_Flippable);
        }
        test::VulkanPictureTest::TearDown();
    }

    GLTestImage DrawCube(const MirrorCase& c)
    {
        GpuProgramCreateInfo info;
        GpuProgramVK* program = MakeProgram(kColorBody, info);
        GLTestImage image(kPictureSize, kPictureSize);
        if (program == nullptr || info.layout == nullptr)
            return image;
        if (c.flippedTarget && m_Flippable == nullptr)
            m_Flippable = m_Gfx->CreateRenderColorSurface(m_Gfx->CreateTextureID(), kPictureSize, kPictureSize, 1, 1, kTexDim2D, 0,
                                                          kSurfaceFlagsNone);
        BeginPicture(GfxDepthState{1, kGfxCompareLessEqual}, ColorRGBA(0, 0, 0, 0), c.flippedTarget ? m_Flippable : nullptr);
        GfxRasterState raster;
        raster.cullMode = kGfxCullBack;
        m_Gfx->SetRasterState(m_Gfx->CreateRasterState(raster));
        m_Gfx->SetInvertCulling(c.invertCulling);
        SetCamera(kMirrorView, kMirrorProjection, c.flippedTarget);
        for (int face = 0; face < 6; ++face)
        {
            Bind(*program, info,
                 test::PictureValueStream::Make(
                     *info.layout, {{"_Color", ColorOf(kCubeFaceColors[face])}, {"morix_MatrixVP", DeviceViewProjection(*m_Gfx)}}));
            m_Gfx->SetWorldMatrixAndType(MirrorWorld(c).ToDevice(), MirrorTransformType(c));
            Draw(CubeFaceTriangles(face), 4, kPrimitiveTriangles, test::FloatChannels({{0, 4}}));
        }
        m_Gfx->SetInvertCulling(false);
        m_Gfx->SetOddNegativeScale(false);
        return ReadBack();
    }

    std::vector<std::pair<std::string, GLTestImage>> m_OpenGLImages;
    RenderSurfaceHandle m_Flippable = nullptr;
};

TEST_F(VulkanDeviceMirrorTest, AMirroringWorldMatrixTurnsTheFrontFaceWithItOnBothDevices)
{
    size_t openGL = 0;
    for (const MirrorCase& c : kMirrorCases)
    {
        SCOPED_TRACE(c.name);
        std::vector<bool> counted;
        const GLTestImage expected = ExpectedMirrorCube(c, counted);
        int faces = 0, cubePixels = 0;
        const GLTestImage vulkan = DrawCube(c);
        EXPECT_EQ(MirrorMismatches(vulkan, expected, counted, faces, cubePixels), 0);
        if (::testing::Test::HasFailure())
            (void)test::ImagesMatch(vulkan, expected, 0, ImageName(std::string("vulkan-") + c.name));
        // The reference itself shows three faces over a fair share of the picture.
        EXPECT_EQ(faces, 3);
        EXPECT_GT(cubePixels, 400);
        if (c.flippedTarget)
            continue;
        ASSERT_LT(openGL, m_OpenGLImages.size()) << "the OpenGL device drew nothing";
        const GLTestImage& gl = m_OpenGLImages[openGL++].second;
        EXPECT_EQ(MirrorMismatches(gl, expected, counted, faces, cubePixels), 0) << "OpenGL";
    }
}

// ---- Work that interrupts a render pass, in both recording modes.

// Render textures drawn and read back, recorded with secondary command buffers and without
// (the parameter: primary only).
class VulkanDeviceRecordingTest : public test::VulkanPictureTest, public testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        m_PrimaryOnly = GetParam();
        test::VulkanPictureTest::SetUp();
    }
    void TearDown() override
    {
        if (m_Gfx != nullptr)
        {
            m_Gfx->FinishRendering();
            for (RenderSurfaceHandle surface : m_Surfaces)
                if (surface != nullptr)
                    m_Gfx->DestroyRenderSurface(surface);
        }
        test::VulkanPictureTest::TearDown();
    }
    // A render texture that may be flipped: drawn with the projection flip, its rows bottom first.
    RenderSurfaceHandle MakeColor()
    {
        RenderSurfaceHandle surface = m_Gfx->CreateRenderColorSurface(m_Gfx->CreateTextureID(), kPictureSize, kPictureSize, 1, 1,
                                                                      kTexDim2D, 0, kSurfaceFlagsNone);
        m_Surfaces.push_back(surface);
        return surface;
    }
    // The clip-space rectangle in the colour, through the program.
    void Quad(GpuProgramVK& program, const GpuProgramCreateInfo& info, const Rectangle& rectangle, GLTestColor color)
    {
        Bind(program, info,
             test::PictureValueStream::Make(*info.layout, {{"_Color", ColorOf(color)}, {"morix_MatrixVP", DeviceViewProjection(*m_Gfx)}}));
        m_Gfx->SetWorldMatrix(PictureMatrix().ToDevice());
        Draw(StripOf(rectangle), 4, kPrimitiveTriangleStrip, test::FloatChannels({{0, 4}}));
    }
    GLTestImage ReadSurface(RenderSurfaceHandle surface)
    {
        RenderTargetsDesc targets;
        targets.colors[0] = surface;
        targets.colorCount = 1;
        m_Gfx->SetRenderTargets(targets);
        return ReadBack();
    }
    // Pixels of the image that differ from the colour the function expects at (x, y).
    template<class Expected>
    static int Mismatches(const GLTestImage& image, Expected expected)
    {
        int wrong = 0;
        for (int y = 0; y < kPictureSize; ++y)
            for (int x = 0; x < kPictureSize; ++x)
            {
                const GLTestColor got = image.At(x, y), want = expected(x, y);
                wrong += got.r != want.r || got.g != want.g || got.b != want.b || got.a != want.a ? 1 : 0;
            }
        return wrong;
    }
    std::vector<RenderSurfaceHandle> m_Surfaces;
};

// A pass of three colour targets, subpass i drawing into target i. A grab and a read-back in
// subpass 1 interrupt the pass (it ends, passing subpass 2 empty, as Vulkan ends a pass at its
// last subpass only); the draws after each go on in subpass 1, into the second target, the first
// target keeps what subpass 0 drew and subpass 2 still draws into the third. The validation
// layer stays silent (a pass ended part-way, or a draw through a pipeline of another subpass,
// would not pass it).
TEST_P(VulkanDeviceRecordingTest, AGrabAndAReadBackInTheSecondSubpassResumeThatSubpass)
{
    RenderSurfaceHandle first = MakeColor();
    RenderSurfaceHandle second = MakeColor();
    RenderSurfaceHandle third = MakeColor();
    RenderSurfaceHandle grabbed = MakeColor();
    ASSERT_TRUE(first != nullptr && second != nullptr && third != nullptr && grabbed != nullptr);
    GpuProgramCreateInfo info;
    GpuProgramVK* program = MakeProgram(kColorBody, info);
    ASSERT_NE(program, nullptr);
    ASSERT_NE(info.layout, nullptr);

    RenderPassSetup setup;
    for (RenderSurfaceHandle surface : {first, second, third})
    {
        RenderPassAttachmentSetup& attachment = setup.attachments.emplace_back();
        attachment.surface = surface;
        attachment.loadAction = kLoadActionClear;
        attachment.storeAction = kStoreActionKeep;
        attachment.clearValue[3] = 1.0f;
    }
    for (int32_t subpass = 0; subpass < 3; ++subpass)
        setup.subPasses.emplace_back().colors.push_back(subpass);
    m_Gfx->BeginRenderPassImpl(setup);
    m_Gfx->SetViewport(RectInt(0, 0, kPictureSize, kPictureSize));
    GfxRasterState raster;
    raster.cullMode = kGfxCullOff;
    m_Gfx->SetRasterState(m_Gfx->CreateRasterState(raster));
    m_Gfx->SetDepthState(m_Gfx->CreateDepthState(GfxDepthState{0, kGfxCompareAlways}));
    m_Gfx->SetBlendState(m_Gfx->CreateBlendState(GfxBlendState()));
    SetCamera(PictureMatrix(), PictureMatrix(), true);

    constexpr GLTestColor kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255}, kYellow{255, 255, 0, 255},
        kWhite{255, 255, 255, 255};
    Quad(*program, info, {-1, -1, 1, 1}, kRed);
    m_Gfx->NextSubPassImpl();
    Quad(*program, info, {-1, -1, 1, 1}, kGreen);
    m_Gfx->GrabIntoRenderSurface(grabbed, RectInt(0, 0, kPictureSize, kPictureSize));
    Quad(*program, info, {-1, -1, 0, 1}, kBlue); // the left half
    const GLTestImage midway = ReadBack();
    Quad(*program, info, {0, 0, 1, 1}, kYellow); // the upper right quarter
    m_Gfx->NextSubPassImpl();
    Quad(*program, info, {-1, -1, 1, 0}, kWhite); // the lower half
    m_Gfx->EndRenderPassImpl();

    EXPECT_EQ(Mismatches(midway, [&](int x, int) { return x < 32 ? kBlue : kGreen; }), 0) << "read back in subpass 1: the second target";
    EXPECT_EQ(Mismatches(ReadSurface(grabbed), [&](int, int) { return kGreen; }), 0) << "grabbed in subpass 1: the second target";
    EXPECT_EQ(Mismatches(ReadSurface(first), [&](int, int) { return kRed; }), 0) << "subpass 0's target";
    const GLTestImage drawn = ReadSurface(second);
    EXPECT_EQ(Mismatches(drawn, [&](int x, int y) { return x < 32 ? kBlue : y >= 32 ? kYellow : kGreen; }), 0)
        << "subpass 1's target";
    EXPECT_EQ(drawn.At(40, 50).g, 255) << "yellow, upright";
    EXPECT_EQ(Mismatches(ReadSurface(third), [&](int, int y) { return y < 32 ? kWhite : GLTestColor{0, 0, 0, 255}; }), 0)
        << "subpass 2's target";
}

// A kernel copies the target into a random-write texture (left in the general layout), which
// is then sampled in the same pass once a draw has begun it again. Its move into the layout
// shaders read is a barrier a primary cannot take inside the pass: the pass ends before it and
// begins again, loading what was drawn; with secondaries the barrier is recorded ahead of the
// pass. The validation layer stays silent either way.
TEST_P(VulkanDeviceRecordingTest, ATextureSampledMidPassMovesItsLayoutOutsideThePass)
{
    const TextureID copiedTexture = m_Gfx->CreateTextureID();
    RenderSurfaceHandle copied = m_Gfx->CreateRenderColorSurface(copiedTexture, kPictureSize, kPictureSize, 1, 1, kTexDim2D, 0,
                                                                 kSurfaceRandomWrite);
    m_Surfaces.push_back(copied);
    const TextureID targetTexture = m_Gfx->CreateTextureID();
    RenderSurfaceHandle target = m_Gfx->CreateRenderColorSurface(targetTexture, kPictureSize, kPictureSize, 1, 1, kTexDim2D, 0,
                                                                 kSurfaceFlagsNone);
    m_Surfaces.push_back(target);
    ASSERT_TRUE(copied != nullptr && target != nullptr);
    GpuProgramCreateInfo colorInfo;
    GpuProgramVK* color = MakeProgram(kColorBody, colorInfo);
    GpuProgramCreateInfo texturedInfo;
    GpuProgramVK* textured = MakeProgram(kTexturedBody, texturedInfo);
    ASSERT_TRUE(color != nullptr && textured != nullptr && colorInfo.layout != nullptr && texturedInfo.layout != nullptr);
    const std::string code = test::FixtureModuleBytes("copy_image.comp.spv");
    ComputeProgramHandle copy = m_Gfx->CreateComputeProgram(reinterpret_cast<const uint8_t*>(code.data()), code.size());
    ASSERT_NE(copy.object, 0u);
    GfxRasterState raster;
    raster.cullMode = kGfxCullOff;
    m_Gfx->SetRasterState(m_Gfx->CreateRasterState(raster));
    m_Gfx->SetDepthState(m_Gfx->CreateDepthState(GfxDepthState{0, kGfxCompareAlways}));
    m_Gfx->SetBlendState(m_Gfx->CreateBlendState(GfxBlendState()));
    constexpr GLTestColor kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255};

    RenderTargetsDesc targets;
    targets.colorCount = 1;
    targets.colors[0] = target;
    m_Gfx->SetRenderTargets(targets);
    m_Gfx->SetViewport(RectInt(0, 0, kPictureSize, kPictureSize));
    m_Gfx->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 1), 1.0f, 0);
    SetCamera(PictureMatrix(), PictureMatrix(), true);
    Quad(*color, colorInfo, {-1, -1, 0, 1}, kRed); // the left half

    const uint32_t sourceIds[1] = {targetTexture};
    const uint32_t sourceWords[1] = {MakeBindingWord(0, 0, 0)};
    const uint32_t copiedIds[1] = {copiedTexture};
    const uint32_t copiedWords[1] = {MakeBindingWord(0, 1, 0) | 0x80000000u}; // the top bit: a texture
    const uint32_t noBuffers[1] = {0};
    ComputeResources resources;
    resources.textureCount = 1;
    resources.textureIds = sourceIds;
    resources.textureBindPoints = sourceWords;
    resources.randomWriteCount = 1;
    resources.randomWriteBufferIds = noBuffers;
    resources.randomWriteTextureIds = copiedIds;
    resources.randomWriteBindPoints = copiedWords;
    m_Gfx->UpdateComputeResources(resources);
    m_Gfx->DispatchComputeProgram(copy, kPictureSize / 8, kPictureSize / 8, 1);

    Quad(*color, colorInfo, {0, 0, 1, 1}, kGreen); // the upper right quarter: the pass runs again
    VKTexture* record = m_Gfx->GetImages().FindTexture(copiedTexture);
    ASSERT_TRUE(record != nullptr && record->GetImage() != nullptr);
    ASSERT_EQ(record->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_GENERAL) << "written by the kernel";

    // The lower right quarter shows the copy's red lower left, texture coordinates well inside it.
    Bind(*textured, texturedInfo,
         test::PictureValueStream::Make(*texturedInfo.layout, {{"_Mip", {0.0f}}, {"morix_MatrixVP", DeviceViewProjection(*m_Gfx)}},
                                        {test::PictureTextureBinding(*texturedInfo.layout, "_MainTex", copiedTexture)}));
    EXPECT_EQ(record->GetImage()->GetLayout(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    m_Gfx->SetWorldMatrix(PictureMatrix().ToDevice());
    Draw({0, -1, 0, 1, 0.1f, 0.1f, 1, -1, 0, 1, 0.4f, 0.1f, 0, 0, 0, 1, 0.1f, 0.4f, 1, 0, 0, 1, 0.4f, 0.4f}, 6, kPrimitiveTriangleStrip,
         test::FloatChannels({{0, 4}, {3, 2}}));

    EXPECT_EQ(Mismatches(ReadSurface(target), [&](int x, int y) { return x < 32 || y < 32 ? kRed : kGreen; }), 0);
    m_Gfx->FinishRendering();
    m_Gfx->DestroyComputeProgram(copy);
}

INSTANTIATE_TEST_SUITE_P(Recording, VulkanDeviceRecordingTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "PrimaryOnly" : "Secondaries"; });

// ---- Point-sampled textures.

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = uint8_t(random());
    return bytes;
}

// Pillow's decode of raw texels as RGBA ("RGBA", "RGB", or "A8": Pillow's "L" bytes as the
// alpha of black, the engine's reading of Alpha 8).
std::vector<uint8_t> PillowRGBA(const char* mode, int width, int height, const std::vector<uint8_t>& texels)
{
    test::TempFolder folder;
    std::ofstream(folder.Join("texels.bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(texels.data()), std::streamsize(texels.size()));
    std::ofstream(folder.Join("decode.py")) << "import sys\n"
                                               "from PIL import Image\n"
                                               "mode, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])\n"
                                               "data = open(sys.argv[4], 'rb').read()\n"
                                               "if mode == 'A8':\n"
                                               "    a = Image.frombytes('L', (w, h), data)\n"
                                               "    zero = Image.new('L', (w, h), 0)\n"
                                               "    image = Image.merge('RGBA', (zero, zero, zero, a))\n"
                                               "else:\n"
                                               "    image = Image.frombytes(mode, (w, h), data).convert('RGBA')\n"
                                               "open(sys.argv[5], 'wb').write(image.tobytes())\n";
    const std::string command = "/usr/bin/python3 " + folder.Join("decode.py") + " " + mode + " " + std::to_string(width) + " " +
                                std::to_string(height) + " " + folder.Join("texels.bin") + " " + folder.Join("rgba.bin");
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream file(folder.Join("rgba.bin"), std::ios::binary);
    std::vector<uint8_t> rgba((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rgba.size(), size_t(width) * size_t(height) * 4) << mode;
    return rgba;
}

// libsquish's decode of one mip's blocks as RGBA; an RGB-only format reads alpha as one.
std::vector<uint8_t> SquishRGBA(int squishMethod, int width, int height, const uint8_t* blocks, bool opaque)
{
    std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
    squish::DecompressImage(rgba.data(), width, height, blocks, squishMethod);
    if (opaque)
        for (size_t i = 3; i < rgba.size(); i += 4)
            rgba[i] = 255;
    return rgba;
}

// One mip of a case: its size, where its bytes start and its expected RGBA texels (rows from
// the first texel row).
struct MipReference
{
    int size;
    size_t offset;
    std::vector<uint8_t> rgba;
};

struct TextureCase
{
    const char* name;
    TextureFormat format;
    std::vector<uint8_t> bytes;
    std::vector<MipReference> mips;
    // Channel tolerance: the block formats' interpolated colours may round either way.
    int tolerance;
};

// Square textures of side 16 (mips down to 1 x 1 for DXT1), each texel its own random value;
// the blocks' endpoints come in both orders (DXT1 three-colour blocks, DXT5 colour halves that
// still hold four colours).
std::vector<TextureCase> TextureCases()
{
    std::vector<TextureCase> cases;
    constexpr int kSide = 16;
    const auto uncompressed = [&](const char* name, TextureFormat format, const char* mode, int bytesPerTexel, uint32_t seed) {
        TextureCase c{name, format, RandomBytes(size_t(kSide) * kSide * size_t(bytesPerTexel), seed), {}, 0};
        c.mips.push_back({kSide, 0, PillowRGBA(mode, kSide, kSide, c.bytes)});
        cases.push_back(std::move(c));
    };
    uncompressed("RGBA32", kTexFormatRGBA32, "RGBA", 4, 11);
    uncompressed("RGB24", kTexFormatRGB24, "RGB", 3, 12);
    uncompressed("Alpha8", kTexFormatAlpha8, "A8", 1, 13);

    const auto blocks = [&](const char* name, TextureFormat format, int squishMethod, int blockBytes, int mipCount, bool opaque,
                            uint32_t seed) {
        TextureCase c{name, format, {}, {}, 1};
        size_t total = 0;
        for (int m = 0, side = kSide; m<mipCount; ++m, side = side> 1 ? side / 2 : 1)
        {
            const size_t blocksAcross = size_t((side + 3) / 4);
            c.mips.push_back({side, total, {}});
            total += blocksAcross * blocksAcross * size_t(blockBytes);
        }
        c.bytes = RandomBytes(total, seed);
        for (MipReference& mip : c.mips)
            mip.rgba = SquishRGBA(squishMethod, mip.size, mip.size, c.bytes.data() + mip.offset, opaque);
        cases.push_back(std::move(c));
    };
    // "RGB Compressed DXT1" has no alpha: its three-colour blocks' transparent texels read black.
    blocks("DXT1", kTexFormatDXT1, squish::kDxt1, 8, 5, true, 14);
    blocks("DXT5", kTexFormatDXT5, squish::kDxt5, 16, 1, false, 15);
    return cases;
}

class VulkanDeviceTextureTest : public test::VulkanPictureTest
{
protected:
    // Each mip of the case drawn over the whole target (one texel a 64 / side square, point
    // sampled at the pixel centres) and compared with its reference.
    void DrawAndCompare(const TextureCase& c, const std::string& profile)
    {
        SCOPED_TRACE(c.name);
        const GraphicsFormat format = GetGraphicsFormat(c.format, kTexColorSpaceLinear);
        ASSERT_EQ(GetTextureFormatFromGraphicsFormat(format), c.format);
        const TextureID texture = m_Gfx->CreateTextureID();
        m_Textures.push_back(texture);
        GfxTextureUpload upload;
        upload.format = format;
        upload.width = c.mips[0].size;
        upload.height = c.mips[0].size;
        upload.data = c.bytes.data();
        upload.dataSize = c.bytes.size();
        upload.imageSize = c.bytes.size();
        upload.mipCount = int32_t(c.mips.size());
        m_Gfx->UploadTexture2D(texture, upload);
        ASSERT_NE(m_Gfx->GetNativeTexturePointer(texture), 0);
        GfxTextureParams params;
        params.filterMode = 0;
        params.hasMipMaps = c.mips.size() > 1;
        m_Gfx->SetTextureParams(texture, params);

        GpuProgramCreateInfo info;
        GpuProgramVK* program = MakeProgram(kTexturedBody, info);
        ASSERT_NE(program, nullptr);
        ASSERT_NE(info.layout, nullptr);
        // Positions (x, y, 0, 1) with texture coordinates (0, 0) at the bottom-left corner.
        const std::vector<float> strip = {-1, -1, 0, 1, 0, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, 1, 0, 1, 1, 1, 0, 1, 1, 1};
        for (size_t m = 0; m < c.mips.size(); ++m)
        {
            SCOPED_TRACE(testing::Message() << "mip " << m);
            const MipReference& mip = c.mips[m];
            BeginPicture(GfxDepthState{0, kGfxCompareAlways}, ColorRGBA(1, 0, 1, 1));
            SetCamera(PictureMatrix(), PictureMatrix());
            m_Gfx->SetWorldMatrix(PictureMatrix().ToDevice());
            Bind(*program, info,
                 test::PictureValueStream::Make(*info.layout, {{"_Mip", {float(m)}}, {"morix_MatrixVP", DeviceViewProjection(*m_Gfx)}},
                                                {test::PictureTextureBinding(*info.layout, "_MainTex", texture)}));
            Draw(strip, 6, kPrimitiveTriangleStrip, test::FloatChannels({{0, 4}, {3, 2}}));
            const GLTestImage drawn = ReadBack();

            GLTestImage expected(kPictureSize, kPictureSize);
            const int texelSize = kPictureSize / mip.size;
            for (int y = 0; y < kPictureSize; ++y)
                for (int x = 0; x < kPictureSize; ++x)
                {
                    const uint8_t* t = mip.rgba.data() + (size_t(y / texelSize) * size_t(mip.size) + size_t(x / texelSize)) * 4;
                    expected.Set(x, y, GLTestColor{t[0], t[1], t[2], t[3]});
                }
            EXPECT_TRUE(test::ImagesMatch(drawn, expected, c.tolerance, ImageName(profile + "-" + c.name + "-mip" + std::to_string(m))));
        }
    }
};

TEST_F(VulkanDeviceTextureTest, PointSampledTexturesShowPillowsAndLibsquishsDecodes)
{
    for (const TextureCase& c : TextureCases())
        DrawAndCompare(c, "native");
}

// A capability profile without block compression and three-byte colour: DXT textures go up
// decompressed and RGB24 widened to four bytes, and show the same texels.
TEST_F(VulkanDeviceTextureTest, WithoutBlockCompressionOrRGB8TexturesAreConvertedToTheSameTexels)
{
    const test::WithoutFormats without({VK_FORMAT_BC1_RGB_UNORM_BLOCK, VK_FORMAT_BC1_RGB_SRGB_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
                                  VK_FORMAT_BC1_RGBA_SRGB_BLOCK, VK_FORMAT_BC3_UNORM_BLOCK, VK_FORMAT_BC3_SRGB_BLOCK,
                                  VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8_SRGB});
    for (const TextureCase& c : TextureCases())
    {
        if (c.format != kTexFormatDXT1 && c.format != kTexFormatDXT5 && c.format != kTexFormatRGB24)
            continue;
        DrawAndCompare(c, "converted");
        // The texels went up as four uncompressed bytes each.
        VKTexture* record = m_Gfx->GetImages().FindTexture(m_Textures.back());
        ASSERT_NE(record, nullptr);
        ASSERT_NE(record->GetImage(), nullptr);
        EXPECT_EQ(record->GetImage()->GetViewFormat(), VK_FORMAT_R8G8B8A8_UNORM) << c.name;
    }
}
// One 8 x 8 DXT1 mip of four blocks, one per way a block reads: three colours and black
// (c0 <= c1, index 2 the midpoint, index 3 black), three colours with equal endpoints, four
// colours (c0 > c1, indices 2 and 3 at a third and two thirds), and three colours whose texels
// are mostly black. Each block's texels cycle through its indices.
TextureCase BothModesDXT1Case()
{
    struct Block
    {
        uint16_t c0;
        uint16_t c1;
        uint8_t indexRows[4];
    };
    const Block blocks[4] = {
        {0x001F, 0xF800, {0xE4, 0xE4, 0xE4, 0xE4}},
        {0x7BEF, 0x7BEF, {0xE4, 0x1B, 0xE4, 0x1B}},
        {0xF800, 0x07E0, {0xE4, 0x1B, 0x4E, 0xB1}},
        {0x4208, 0xFFFF, {0xFF, 0x3C, 0xFF, 0xC3}},
    };
    TextureCase c{"DXT1 in both modes", kTexFormatDXT1, {}, {}, 1};
    for (const Block& block : blocks)
    {
        c.bytes.push_back(uint8_t(block.c0));
        c.bytes.push_back(uint8_t(block.c0 >> 8));
        c.bytes.push_back(uint8_t(block.c1));
        c.bytes.push_back(uint8_t(block.c1 >> 8));
        c.bytes.insert(c.bytes.end(), std::begin(block.indexRows), std::end(block.indexRows));
    }
    c.mips.push_back({8, 0, SquishRGBA(squish::kDxt1, 8, 8, c.bytes.data(), true)});
    return c;
}

// A device that cannot sample BC1 but can BC3: DXT1 is decoded (its three-colour blocks have no
// DXT5 equivalent), so both modes read as libsquish reads them, as on the device's own BC1.
TEST_F(VulkanDeviceTextureTest, DXT1WithoutBC1ReadsItsThreeAndFourColourBlocksAsDecoded)
{
    const TextureCase c = BothModesDXT1Case();
    DrawAndCompare(c, "native");
    {
        const test::WithoutFormats without({VK_FORMAT_BC1_RGB_UNORM_BLOCK, VK_FORMAT_BC1_RGB_SRGB_BLOCK, VK_FORMAT_BC1_RGBA_UNORM_BLOCK,
                                            VK_FORMAT_BC1_RGBA_SRGB_BLOCK});
        DrawAndCompare(c, "without-bc1");
    }
    VKTexture* record = m_Gfx->GetImages().FindTexture(m_Textures.back());
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->GetImage(), nullptr);
    EXPECT_EQ(record->GetImage()->GetViewFormat(), VK_FORMAT_R8G8B8A8_UNORM);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
