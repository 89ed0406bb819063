// Immediate-mode primitives, the quad clear and blit quads drawn by the OpenGL device on llvmpipe
// into its 64 x 64 back buffer, directly and through the render thread of threading mode 2. Expected images come from the fixture's edge-function rasteriser
// (pixel centres, top-left rule) over corner positions worked out here, and from texel lookups
// at pixel centres for the blits.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Base/GfxDeviceCallRecords.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/ImmediateModeGeometry.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GfxDevice/Surfaces/ClearAndBlit.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

constexpr GLTestColor kBackground{0, 0, 0, 0};
constexpr GLTestColor kColor{51, 102, 153, 255};

// Vertex colours (immediate mode) or a texture at texture coordinate 0 (blits), through the
// device's built-in object and view-projection matrices, in the level's family.
std::string ProgramText(const test::GLTestLevelInfo& level, bool textured)
{
    const bool es2 = level.es && level.major == 2;
    std::string text = !level.es ? "#version 150\n" : es2 ? "" : "#version 300 es\n";
    const char* in = es2 ? "attribute" : "in";
    const char* varyingOut = es2 ? "varying" : "out";
    const char* varyingIn = es2 ? "varying" : "in";
    const std::string position = es2 ? "_glesVertex" : "in_POSITION0";
    const std::string input = textured ? (es2 ? "_glesMultiTexCoord0" : "in_TEXCOORD0") : (es2 ? "_glesColor" : "in_COLOR0");
    text += "#ifdef VERTEX\n"
            "uniform vec4 hlslcc_mtx4x4morix_ObjectToWorld[4];\n"
            "uniform vec4 hlslcc_mtx4x4morix_MatrixVP[4];\n";
    text += std::string(in) + " vec4 " + position + ";\n" + in + " vec4 " + input + ";\n" + varyingOut + " vec4 vs_VALUE0;\n";
    text += "void main()\n{\n"
            "    vec4 p = " +
            position +
            ";\n"
            "    vec4 world = hlslcc_mtx4x4morix_ObjectToWorld[0] * p.x + hlslcc_mtx4x4morix_ObjectToWorld[1] * p.y +\n"
            "                 hlslcc_mtx4x4morix_ObjectToWorld[2] * p.z + hlslcc_mtx4x4morix_ObjectToWorld[3] * p.w;\n"
            "    gl_Position = hlslcc_mtx4x4morix_MatrixVP[0] * world.x + hlslcc_mtx4x4morix_MatrixVP[1] * world.y +\n"
            "                  hlslcc_mtx4x4morix_MatrixVP[2] * world.z + hlslcc_mtx4x4morix_MatrixVP[3] * world.w;\n"
            "    vs_VALUE0 = " +
            input + ";\n}\n#endif\n";
    text += "#ifdef FRAGMENT\n";
    if (textured)
        text += "uniform sampler2D _MainTex;\n";
    text += std::string(varyingIn) + " vec4 vs_VALUE0;\n";
    if (!es2)
        text += "out vec4 SV_Target0;\n";
    const std::string target = es2 ? "gl_FragColor" : "SV_Target0";
    const std::string value = textured ? std::string(es2 ? "texture2D" : "texture") + "(_MainTex, vs_VALUE0.xy)" : "vs_VALUE0";
    text += "void main()\n{\n    " + target + " = " + value + ";\n}\n#endif\n";
    return text;
}

// The target with a triangle of clip-space corners in kColor over the background.
GLTestImage ExpectedTriangle(const float (&corners)[3][2])
{
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    float x[3], y[3];
    for (int i = 0; i < 3; ++i)
    {
        x[i] = test::WindowX(corners[i][0]);
        y[i] = test::WindowX(corners[i][1]);
    }
    test::RasteriseTriangle(expected, x, y, kColor);
    return expected;
}

class ImmediateAndBlitGLTest : public test::GLDeviceTest
{
public:
    ImmediateAndBlitGLTest() : GLDeviceTest(true) {}

    // The vertex-colour or the textured program, bound with its (empty) values.
    void BindProgram(bool textured)
    {
        GpuProgramGLSL*& program = textured ? m_Textured : m_Coloured;
        GpuProgramParameters& params = textured ? m_TexturedParams : m_ColouredParams;
        if (program == nullptr)
            program = MakeProgram(ProgramText(Level(), textured), params);
        ASSERT_NE(program, nullptr);
        m_Stream = test::MakeValueStream(params, {});
        Bind(program, params, m_Stream);
    }

protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        ForgetRegistryDeclarations();
        SetDrawingStates();
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }
    // The whole target, no culling, no depth test, identity view and projection.
    void SetDrawingStates()
    {
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        GfxRasterState raster;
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
    }
    void TearDown() override
    {
        SetGfxClearShaderHooks(nullptr);
        ForgetRegistryDeclarations();
        GLDeviceTest::TearDown();
    }
    // The registry's layouts outlive the device: their declarations must not.
    static void ForgetRegistryDeclarations()
    {
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
    }

    testing::AssertionResult Matches(const GLTestImage& expected, int tolerance = 1)
    {
        return test::ImagesMatch(ReadBack(), expected, tolerance,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + Level().name);
    }

    GpuProgramGLSL* m_Coloured = nullptr;
    GpuProgramGLSL* m_Textured = nullptr;
    GpuProgramParameters m_ColouredParams;
    GpuProgramParameters m_TexturedParams;
    std::vector<uint8_t> m_Stream;
};

TEST_F(ImmediateAndBlitGLTest, AnImmediateTriangleCoversWhatTheEdgeFunctionsCover)
{
    BindProgram(false);
    ASSERT_FALSE(HasFatalFailure());
    // Corners on 1/16 pixel steps, so that snapping changes nothing.
    const float corners[3][2] = {{-0.75f, -0.625f}, {0.6875f, -0.5f}, {-0.125f, 0.8125f}};
    m_Device->ImmediateBegin(kPrimitiveTriangles, ~0u);
    m_Device->ImmediateColor(kColor.r / 255.0f, kColor.g / 255.0f, kColor.b / 255.0f, 1.0f);
    for (const auto& corner : corners)
        m_Device->ImmediateVertex(corner[0], corner[1], 0.0f);
    m_Device->ImmediateEnd();

    const GLTestImage expected = ExpectedTriangle(corners);
    EXPECT_TRUE(Matches(expected));
}

// One immediate-mode triangle (the builder's vertices, chunk and draw) through the dynamic
// geometry buffer of the device itself, then of the recording client of threading mode 2, whose
// chunk crosses to the render thread in the command stream: each covers exactly the pixels the
// edge functions cover.
TEST_F(ImmediateAndBlitGLTest, AnImmediateTriangleThroughTheRenderThreadCoversWhatItCoversDirectly)
{
    const float corners[3][2] = {{0.625f, -0.8125f}, {0.25f, 0.75f}, {-0.875f, -0.0625f}};
    const GLTestImage expected = ExpectedTriangle(corners);
    // The builder's vertex layout, its declarations made by the drawing device (the builder's
    // own are the back end's).
    ImmediateModeGeometry builder;
    builder.Init(m_Device);
    const ChannelLayout channels = builder.GetVertexLayout()->GetChannels();

    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "render thread" : "direct");
        GfxDevice* device = m_Device;
        if (threaded)
        {
            device = &StartRenderThreadClient();
            // A frame boundary, as the player's: the render thread's buffer is in the client's frame.
            device->SetDynamicGeometryFrame(AdvanceDynamicGeometryFrame());
            // The render thread took the device with its state reset: the program and states are
            // set again with the device borrowed.
            device->AcquireThreadOwnership();
        }
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        SetDrawingStates();
        BindProgram(false);
        if (threaded)
            device->ReleaseThreadOwnership();
        ASSERT_FALSE(HasFatalFailure());
        {
            VertexLayout layout(0, channels);
            VertexDeclaration* declaration = layout.GetVertexDeclaration(ImmediateModeGeometry::kAllChannels, nullptr, kVertexLayoutFlagsNone);
            DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
            ASSERT_NE(buffer, nullptr);
            DynamicGeometryChunkHandle chunk;
            ASSERT_TRUE(buffer->GetChunkMode2(ImmediateModeGeometry::kVertexStride, 3, 0, kPrimitiveTriangles, chunk));
            auto* vertices = static_cast<ImmediateVertex*>(chunk.vertexData);
            for (int i = 0; i < 3; ++i)
            {
                ImmediateVertex vertex;
                vertex.position[0] = corners[i][0];
                vertex.position[1] = corners[i][1];
                vertex.color[0] = kColor.r / 255.0f;
                vertex.color[1] = kColor.g / 255.0f;
                vertex.color[2] = kColor.b / 255.0f;
                vertices[i] = vertex;
            }
            buffer->ReleaseChunk(chunk, 3, 0);
            buffer->DrawChunk(chunk, ImmediateModeGeometry::kAllChannels, layout.GetPresentChannels(), declaration, nullptr, 0);
        }
        StopRenderThreadClient();
        EXPECT_TRUE(Matches(expected));
    }
}

// Two triangles of one mesh joined into one batch, each moved by its own matrix on the CPU: the
// batch is drawn once, in world space.
TEST_F(ImmediateAndBlitGLTest, ADynamicBatchDrawsEveryMeshAtItsOwnPlace)
{
    BindProgram(false);
    ASSERT_FALSE(HasFatalFailure());
    struct PositionColour
    {
        float x, y, z;
        uint8_t colour[4];
    };
    const PositionColour mesh[3] = {{-0.5f, -0.5f, 0, {kColor.r, kColor.g, kColor.b, 255}},
                                    {0.0f, -0.5f, 0, {kColor.r, kColor.g, kColor.b, 255}},
                                    {-0.25f, 0.25f, 0, {kColor.r, kColor.g, kColor.b, 255}}};
    const uint16_t indices[3] = {0, 1, 2};
    DynamicBatchMeshRecord record;
    record.source.vertices = reinterpret_cast<const uint8_t*>(mesh);
    record.source.stride = sizeof(PositionColour);
    record.source.vertexCount = 3;
    record.source.channelMask = kShaderChannelMaskVertex | kShaderChannelMaskColor;
    record.source.channelFormats[kShaderChannelVertex] = kVertexFormatFloat;
    record.source.channelDimensions[kShaderChannelVertex] = 3;
    record.source.channelOffsets[kShaderChannelColor] = 12;
    record.source.channelFormats[kShaderChannelColor] = kVertexFormatColor;
    record.source.channelDimensions[kShaderChannelColor] = 4;
    record.vertexCount = 3;
    record.indices = indices;
    record.indexCount = 3;
    record.channelFlags = kShaderChannelMaskVertex | kShaderChannelMaskColor;

    // Position Float x3 at 0, colour Color x4 at 12, as the batch writes them.
    VertexDeclarationKey key;
    key.words[0] = 3u << 24;
    key.words[1] = (4u << 24) | (uint32_t(kVertexFormatColor) << 16) | (12u << 8);
    DynamicBatchSetup setup;
    setup.channelMask = record.channelFlags;
    setup.sourceStride = sizeof(PositionColour);
    setup.destinationStride = sizeof(PositionColour);
    setup.declaration = m_Device->GetVertexDeclaration(key);
    setup.maxVertices = 6;
    setup.maxIndices = 6;
    setup.topology = kPrimitiveTriangles;
    ASSERT_NE(setup.declaration, nullptr);

    const float shifts[2][2] = {{0.0f, 0.0f}, {0.75f, 0.5f}};
    m_Device->BeginDynamicBatching(setup);
    for (const auto& shift : shifts)
    {
        record.matrix.SetIdentity();
        record.matrix[12] = shift[0];
        record.matrix[13] = shift[1];
        m_Device->DynamicBatchMesh(record);
    }
    m_Device->EndDynamicBatching(0);

    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    for (const auto& shift : shifts)
    {
        float x[3], y[3];
        for (int i = 0; i < 3; ++i)
        {
            x[i] = test::WindowX(mesh[i].x + shift[0]);
            y[i] = test::WindowX(mesh[i].y + shift[1]);
        }
        test::RasteriseTriangle(expected, x, y, kColor);
    }
    EXPECT_TRUE(Matches(expected));
}

// The clear shader as the shader layer serves it: eight passes, each drawing the vertex colour.
struct TestClearShader
{
    static int PassCount() { return kClearShaderPassCount; }
    static uint32_t Apply(int pass, const ShaderPropertyBlock*)
    {
        passes.push_back(pass);
        test->BindProgram(false);
        return kShaderChannelMaskVertex | kShaderChannelMaskColor;
    }
    static inline ImmediateAndBlitGLTest* test = nullptr;
    static inline std::vector<int> passes;
};

class QuadClearGLTest : public ImmediateAndBlitGLTest
{
protected:
    void SetUp() override
    {
        ImmediateAndBlitGLTest::SetUp();
        m_SavedViewportClear = GraphicsCapabilitiesInstance().hasViewportClear;
        GraphicsCapabilitiesInstance().hasViewportClear = false;
        TestClearShader::test = this;
        TestClearShader::passes.clear();
        SetGfxClearShaderHooks(&m_Hooks);
    }
    void TearDown() override
    {
        GraphicsCapabilitiesInstance().hasViewportClear = m_SavedViewportClear;
        ImmediateAndBlitGLTest::TearDown();
    }
    const GfxClearShaderHooks m_Hooks = {&TestClearShader::PassCount, &TestClearShader::Apply};
    bool m_SavedViewportClear = true;
};

TEST_F(QuadClearGLTest, AHalfViewportIsClearedByAQuadAndTheRestIsLeft)
{
    // The left half of the target: the device clear would clear all of it.
    m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize / 2, kDeviceTargetSize));
    const ColorRGBA clear(kColor.r / 255.0f, kColor.g / 255.0f, kColor.b / 255.0f, 1.0f);
    ClearActiveTarget(kGfxClearColor, clear, 0, nullptr, 1.0f);
    EXPECT_EQ(TestClearShader::passes, (std::vector<int>{1}));

    // The quad's two triangles over the viewport's window rectangle.
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    const float w = kDeviceTargetSize / 2.0f, h = float(kDeviceTargetSize);
    test::RasteriseTriangle(expected, {0.0f, 0.0f, w}, {0.0f, h, h}, kColor);
    test::RasteriseTriangle(expected, {0.0f, w, w}, {0.0f, h, 0.0f}, kColor);
    m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
    EXPECT_TRUE(Matches(expected));
}

// A 2 x 2 texture, row 0 first: red, green / blue, white.
constexpr GLTestColor kTexels[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 255, 255}}};

TEST_F(ImmediateAndBlitGLTest, ABlitQuadSamplesTheTextureUprightOrFlipped)
{
    BindProgram(true);
    ASSERT_FALSE(HasFatalFailure());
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
    GfxTextureParams params;
    params.dimension = 2;
    params.filterMode = 0;
    params.wrapU = params.wrapV = params.wrapW = 1;
    params.anisoLevel = 1;
    params.value2 = 2; // no depth comparison
    m_Device->SetTextureParams(texture, params);

    for (bool flip : {false, true})
    {
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        BindProgram(true);
        ASSERT_FALSE(HasFatalFailure());
        GfxTextureBinding binding;
        binding.bindIndex = 0;
        binding.textureId = texture;
        m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);
        // Blits draw in a 0..1 orthographic projection.
        Matrix4x4f unit;
        unit.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        m_Device->SetProjectionMatrix(unit);
        m_Device->SetViewMatrix(Matrix4x4f().SetIdentity());
        DrawBlitQuadInRect(*m_Device, kShaderChannelMaskVertex | kShaderChannelMaskTexCoord0, flip, BlitTextureRect{});

        // The texel under each pixel centre; flipped, v runs from the top.
        GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
        for (int j = 0; j < kDeviceTargetSize; ++j)
            for (int i = 0; i < kDeviceTargetSize; ++i)
            {
                const double u = (i + 0.5) / kDeviceTargetSize;
                double v = (j + 0.5) / kDeviceTargetSize;
                if (flip)
                    v = 1.0 - v;
                expected.Set(i, j, kTexels[v < 0.5 ? 0 : 1][u < 0.5 ? 0 : 1]);
            }
        EXPECT_TRUE(Matches(expected, 0)) << (flip ? "flipped" : "upright");
    }
    m_Device->DeleteTexture(texture);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
