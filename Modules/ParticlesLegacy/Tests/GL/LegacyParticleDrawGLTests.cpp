// Legacy particles drawn for real on the OpenGL device over llvmpipe: a render node of 16
// billboards with a 2 x 2 texture sheet goes through the node's draw (the dynamic geometry
// buffer's quads, the legacy vertex layout) into the 64 x 64 back buffer. The expected picture
// rasterises the NumPy reference's quads (pixel centres, top-left rule), each in the texel its
// sheet frame shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Modules/ParticlesLegacy/Rendering/ParticleRenderer.h"
#include "Tools/TestSupport/CommandOutput.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

// Draws sixteen particles through DrawLegacyParticleRenderNode and compares the back buffer with a
// picture worked out on the CPU. The fixture sets identity view and projection matrices and keeps
// culling and depth from rejecting anything. The test describes the same scene twice, as render
// data for the device and as a JSON case for the Python reference, whose printed corners are
// rasterised into the expected image; the two descriptions must change together. The target is
// cleared to this background colour, so the gaps between quads are compared too.
constexpr GLTestColor kBackground{0, 0, 0, 0};

// A float as Python reads it back exactly.
std::string FloatText(float value)
{
    // Nine significant digits are enough to restore a 32-bit float exactly, so both sides work
    // from the same numbers.
    char text[48];
    std::snprintf(text, sizeof(text), "%.9g", double(value));
    return text;
}
// Row 0 is v in [0, 0.5).
constexpr GLTestColor kTexels[2][2] = {{{200, 10, 10, 255}, {10, 200, 10, 255}}, {{10, 10, 200, 255}, {200, 200, 10, 255}}};

// The texture at texture coordinate 0 times the vertex colour, through the device's matrices.
std::string ProgramText()
{
    // Both stages share one source, split by the VERTEX and FRAGMENT defines. The sums of columns
    // weighted by x, y, z and w are matrix products written out. The test's particles are white,
    // so the fragment result is the texel itself.
    return "#version 150\n"
           "#ifdef VERTEX\n"
           "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
           "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n"
           "in vec4 in_POSITION0;\nin vec4 in_COLOR0;\nin vec4 in_TEXCOORD0;\n"
           "out vec4 vs_COLOR0;\nout vec4 vs_TEXCOORD0;\n"
           "void main()\n{\n"
           "    vec4 p = in_POSITION0;\n"
           "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
           "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"
           "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
           "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
           "    vs_COLOR0 = in_COLOR0;\n    vs_TEXCOORD0 = in_TEXCOORD0;\n}\n#endif\n"
           "#ifdef FRAGMENT\n"
           "uniform sampler2D _MainTex;\n"
           "in vec4 vs_COLOR0;\nin vec4 vs_TEXCOORD0;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    SV_Target0 = texture(_MainTex, vs_TEXCOORD0.xy) * vs_COLOR0;\n}\n#endif\n";
}

class LegacyParticleDrawGLTest : public test::GLDeviceTest
{
public:
    LegacyParticleDrawGLTest() : GLDeviceTest(true) {}

protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // calls below would go on after a failed start.
        if (HasFatalFailure())
            return;
        CreatePredefinedVertexLayouts();
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        GfxRasterState raster;
        // With no culling the quads' winding cannot hide them, and with the depth test always
        // passing their shared z of 0 cannot either.
        raster.cullMode = kGfxCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        GfxDepthState depth;
        depth.depthWrite = 0;
        depth.depthFunction = kGfxCompareAlways;
        m_Device->SetDepthState(m_Device->CreateDepthState(depth));
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }
    void TearDown() override
    {
        // Vertex declarations, queued releases and predefined layouts are dealt with before the
        // base class tears down.
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
        ResetPredefinedVertexLayouts();
        GLDeviceTest::TearDown();
    }
};

TEST_F(LegacyParticleDrawGLTest, SixteenBillboardsShowTheirSheetFrames)
{
    if (Level().es)
        GTEST_SKIP() << "the program is written for OpenGL core";
    GpuProgramParameters params;
    int32_t channelMask = 0;
    GpuProgramGLSL* program = MakeProgram(ProgramText(), params, &channelMask);
    ASSERT_NE(program, nullptr);
    const std::vector<uint8_t> stream = test::MakeValueStream(params, {});
    Bind(program, params, stream);

    // Packs row 0 first, four bytes a texel and 16 in all, so the upload's first row is the one
    // with v below 0.5.
    std::vector<uint8_t> bytes;
    for (const auto& row : kTexels)
        for (const GLTestColor& texel : row)
            bytes.insert(bytes.end(), {texel.r, texel.g, texel.b, texel.a});
    GfxTextureUpload upload;
    upload.data = bytes.data();
    upload.dataSize = bytes.size();
    upload.width = 2;
    upload.height = 2;
    upload.depth = 1;
    upload.mipCount = 1;
    upload.format = kFormatRGBA8_UNorm;
    const TextureID texture = m_Device->CreateTextureID();
    m_Device->UploadTexture2D(texture, upload);
    GfxTextureParams textureParams;
    textureParams.dimension = 2;
    textureParams.filterMode = 0;
    textureParams.wrapU = textureParams.wrapV = textureParams.wrapW = 1;
    textureParams.anisoLevel = 1;
    textureParams.value2 = 2;
    m_Device->SetTextureParams(texture, textureParams);
    GfxTextureBinding binding;
    binding.bindIndex = 0;
    binding.textureId = texture;
    m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);

    // A 4 x 4 grid of squares 12 pixels wide; particle k shows frame k mod 4 (its life ratio in
    // the middle of that frame's quarter).
    std::vector<Particle> particles;
    std::ostringstream json;
    json << "{\"cases\":[{\"mode\":0,\"worldToCamera\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],\"emitterMatrix\":[1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1],"
            "\"cameraVelocity\":[0,0,0],\"cameraRotation\":[0,0,0,1],\"slope\":0,\"base\":10,\"cameraVelocityScale\":0,\"velocityScale\":0,"
            "\"lengthScale\":2,\"useWorldSpace\":true,\"tiles\":[2,2],\"cycles\":1,\"particles\":[";
    for (int k = 0; k < 16; ++k)
    {
        Particle p{};
        // Centres lie 0.5 apart, which is 16 of the 64 pixels. For k = 5 column and row are both 1
        // and the centre is (-0.25, -0.25).
        p.position = Vector3f(-0.75f + 0.5f * float(k % 4), -0.75f + 0.5f * float(k / 4), 0.0f);
        // At 32 pixels a unit, 0.375 is 12 pixels. The first square spans 2 to 14, so edges fall
        // on pixel borders and no pixel centre lies on one.
        p.size = 0.375f;
        p.startEnergy = 2.0f;
        // For k mod 4 = 1 the energy is 2 * (1 - 1.5 / 4) = 1.25, so 0.375 of the life has passed
        // and 0.375 * 4 = 1.5 picks frame 1, well away from rounding at a frame's edge.
        p.energy = 2.0f * (1.0f - (float(k % 4) + 0.5f) / 4.0f);
        p.color = ColorRGBA32(255, 255, 255, 255);
        particles.push_back(p);
        json << (k ? "," : "") << "[" << FloatText(p.position.x) << "," << FloatText(p.position.y) << ",0,0,0,0,"
             << FloatText(p.size) << ",0,0," << FloatText(p.energy) << ",2,255,255,255,255]";
    }
    json << "]}]}";

    // The 2 x 2 sheet's cells from the top left, along u first.
    std::vector<Vector4f> frames = {Vector4f(0, 0.5f, 0.5f, 0.5f), Vector4f(0.5f, 0.5f, 0.5f, 0.5f), Vector4f(0, 0, 0.5f, 0.5f),
                                    Vector4f(0.5f, 0, 0.5f, 0.5f)};
    // The render data only points at the particle and frame vectors, so neither may grow or go
    // away before the draw.
    LegacyParticleRenderData data;
    data.worldToCamera.SetIdentity();
    data.emitterMatrix.SetIdentity();
    data.cameraRotation = Quaternionf::identity();
    data.maxSizeBase = 10.0f;
    data.lengthScale = 2.0f;
    data.renderMode = kParticleRenderBillboard;
    data.totalFrames = 4;
    data.useWorldSpace = true;
    data.particleCount = 16;
    data.particles = particles.data();
    data.uvFrameCount = 4;
    data.uvFrames = frames.data();

    RenderNodeQueue queue(kMemRenderer);
    queue.GetNodes().emplace_back();
    // The node borrows a local object, so the pointer is taken out again right after the draw.
    queue.GetNode(0).customData = &data;
    DrawLegacyParticleRenderNode(queue, 0, uint32_t(channelMask), 0);
    queue.GetNode(0).customData = nullptr;

    // The reference's corners and texture coordinates.
    char name[] = "/tmp/morix_legacy_gl_XXXXXX";
    // mkstemp writes the real name over the XXXXXX, hence the writable array; the command below
    // passes that name to the script.
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const std::string text = json.str();
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    // The time limit ends a hung script. With the error stream joined to the output, a Python
    // failure shows up as a first line other than "case 0", and the assertion prints it.
    const std::string output =
        test::CommandOutput(std::string("timeout 120 /usr/bin/python3 ") + MORIX_LEGACY_PARTICLE_FIXTURES + "/LegacyQuadReference.py " + name + " 2>&1");
    std::remove(name);
    std::istringstream lines(output);
    std::string line;
    std::getline(lines, line);
    ASSERT_EQ(line, "case 0") << output;
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    for (int k = 0; k < 16; ++k)
    {
        float x[4], y[4], u = 0.0f, v = 0.0f;
        for (int c = 0; c < 4; ++c)
        {
            ASSERT_TRUE(std::getline(lines, line)) << output;
            std::istringstream values(line);
            float z, n[3], uv[2];
            int color[4];
            // Normal and colour are read only to reach the texture coordinates that follow them.
            values >> x[c] >> y[c] >> z >> n[0] >> n[1] >> n[2] >> color[0] >> color[1] >> color[2] >> color[3] >> uv[0] >> uv[1];
            ASSERT_FALSE(values.fail()) << line;
            x[c] = test::WindowX(x[c]);
            // The target is square, so the x mapping serves y too.
            y[c] = test::WindowX(y[c]);
            u += 0.25f * uv[0];
            v += 0.25f * uv[1];
        }
        // The averaged coordinates are the cell's centre, clear of the 0.5 border that corners
        // touch: frame 0 gives (0.25, 0.75), hence row 1, column 0.
        const GLTestColor color = kTexels[v < 0.5f ? 0 : 1][u < 0.5f ? 0 : 1];
        // Splits the quad along the diagonal from corner 0 to corner 2; both halves take the one
        // colour.
        const float first[3] = {x[0], x[1], x[2]}, firstY[3] = {y[0], y[1], y[2]};
        const float second[3] = {x[0], x[2], x[3]}, secondY[3] = {y[0], y[2], y[3]};
        test::RasteriseTriangle(expected, first, firstY, color);
        test::RasteriseTriangle(expected, second, secondY, color);
    }
    EXPECT_TRUE(test::ImagesMatch(ReadBack(), expected, 1, std::string("legacy-particles-") + Level().name));
    m_Device->DeleteTexture(texture);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
