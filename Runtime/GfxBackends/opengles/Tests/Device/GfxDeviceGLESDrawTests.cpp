// Drawing through the OpenGL device's program, buffer and draw operations on llvmpipe into the
// device's 64 x 64 back buffer. Expected images come from an edge-function rasteriser over
// vertex positions the tests transform with their own arithmetic.

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Platform/ProcessorCount.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferManagerGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DeviceDynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/VertexDeclarationCache.h"
#include "Runtime/GfxDevice/Textures/GfxTextureUpload.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

constexpr GLTestColor kBackground{0, 0, 0, 0};
constexpr GLTestColor kColor{51, 102, 153, 255};

std::vector<float> ColorOf(GLTestColor c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Column-major 4x4 values, as the device and GL read them.
struct Mat4
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    static Mat4 ScaleTranslate(double sx, double sy, double tx, double ty)
    {
        Mat4 r;
        r.m[0] = sx;
        r.m[5] = sy;
        r.m[12] = tx;
        r.m[13] = ty;
        return r;
    }
    Matrix4x4f ToDevice() const
    {
        Matrix4x4f out;
        for (int i = 0; i < 16; ++i)
            out[i] = float(m[i]);
        return out;
    }
    std::array<double, 4> Apply(const std::array<double, 4>& v) const
    {
        std::array<double, 4> r{};
        for (int row = 0; row < 4; ++row)
            for (int col = 0; col < 4; ++col)
                r[size_t(row)] += m[col * 4 + row] * v[size_t(col)];
        return r;
    }
};

// The 64 x 64 window position of an object-space point through world, view and projection.
void ToWindow(const Mat4& world, const Mat4& view, const Mat4& projection, double x, double y, float& wx, float& wy)
{
    const std::array<double, 4> clip = projection.Apply(view.Apply(world.Apply({x, y, 0.0, 1.0})));
    wx = float((clip[0] / clip[3] + 1.0) * 0.5 * kDeviceTargetSize);
    wy = float((clip[1] / clip[3] + 1.0) * 0.5 * kDeviceTargetSize);
}

struct Vertex
{
    float x, y, z, w;
};

// A triangle whose corners land on 1/16 pixel steps, so that snapping changes nothing.
constexpr Vertex kTriangle[3] = {{-0.75f, -0.625f, 0, 1}, {0.6875f, -0.5f, 0, 1}, {-0.125f, 0.8125f, 0, 1}};
constexpr Vertex kQuad[4] = {{-1, -1, 0, 1}, {1, -1, 0, 1}, {1, 1, 0, 1}, {-1, 1, 0, 1}};

class GfxDeviceGLESDrawTest : public test::GLDeviceTest
{
protected:
    GfxDeviceGLESDrawTest() : GLDeviceTest(true) {}

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Program = MakeProgram(test::ProgramFixtureFor(Level()), m_Params);
        ASSERT_NE(m_Program, nullptr);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        GfxRasterState raster;
        raster.cullMode = kGfxCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        m_Device->SetViewMatrix(Matrix4x4f().SetIdentity());
        m_Device->SetProjectionMatrix(Matrix4x4f().SetIdentity());
        m_Device->UpdateViewProjectionMatrix();
        m_Device->SetWorldMatrix(Matrix4x4f().SetIdentity());
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        m_Declaration = PositionDeclaration();
        ASSERT_NE(m_Declaration, nullptr);
    }
    void TearDown() override
    {
        for (GfxBuffer* buffer : m_Buffers)
            m_Device->DeleteBuffer(buffer);
        m_Buffers.clear();
        GLDeviceTest::TearDown();
    }

    bool HasBlocks() { return !(Level().es && Level().major == 2); }

    GfxBuffer* MakeBuffer(uint32_t target, const void* data, size_t size, int stride, BufferModeGLES mode = kBufferModeStatic)
    {
        GfxBufferDesc desc;
        desc.size = size;
        desc.target = int32_t(target);
        desc.usage = mode;
        desc.stride = stride;
        GfxBuffer* buffer = m_Device->CreateBuffer(desc, data);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    void BindValues(const test::ValueMap& values)
    {
        m_Stream = test::MakeValueStream(m_Params, values);
        Bind(m_Program, m_Params, m_Stream);
    }

    void Draw(GfxBuffer* vertices, GfxBuffer* indices, const DrawBuffersRange& range, int instances = 1)
    {
        GfxBuffer* streams[1] = {vertices};
        const int strides[1] = {int(sizeof(Vertex))};
        m_Device->DrawBuffers(indices, streams, strides, 1, &range, 1, m_Declaration, instances);
    }

    static DrawBuffersRange IndexedRange(uint32_t count, uint32_t baseVertex = 0)
    {
        DrawBuffersRange range;
        range.topology = kPrimitiveTriangles;
        range.indexCount = count;
        range.baseVertex = baseVertex;
        range.vertexCount = 4;
        return range;
    }

    // The quad through the test's own world, view and projection numbers.
    static GLTestImage ExpectedQuad(const Mat4& world, const Mat4& view, const Mat4& projection, GLTestColor color)
    {
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize, kBackground);
        float x[4], y[4];
        for (int i = 0; i < 4; ++i)
            ToWindow(world, view, projection, kQuad[i].x, kQuad[i].y, x[i], y[i]);
        test::RasteriseTriangle(image, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, color);
        test::RasteriseTriangle(image, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, color);
        return image;
    }
    static GLTestImage ExpectedTriangle(GLTestColor color, float shiftX = 0.0f)
    {
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize, kBackground);
        float x[3], y[3];
        for (int i = 0; i < 3; ++i)
        {
            x[i] = test::WindowX(kTriangle[i].x + shiftX);
            y[i] = test::WindowX(kTriangle[i].y);
        }
        test::RasteriseTriangle(image, x, y, color);
        return image;
    }

    testing::AssertionResult Matches(const GLTestImage& expected, int tolerance = 1)
    {
        return test::ImagesMatch(ReadBack(), expected, tolerance,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + Level().name);
    }

    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    VertexDeclaration* m_Declaration = nullptr;
    std::vector<uint8_t> m_Stream;
    std::vector<GfxBuffer*> m_Buffers;
};

TEST_F(GfxDeviceGLESDrawTest, TriangleCoverageMatchesTheEdgeFunctions)
{
    BindValues({{"_Color", ColorOf(kColor)}});
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex));
    DrawBuffersRange range;
    range.vertexCount = 3;
    const int64_t drawsBefore = m_Device->GetFrameStats().drawCalls;
    Draw(vertices, nullptr, range);
    EXPECT_TRUE(Matches(ExpectedTriangle(kColor)));
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls, drawsBefore + 1);
}

TEST_F(GfxDeviceGLESDrawTest, WorldViewAndProjectionPlaceTheQuad)
{
    const Mat4 view = Mat4::ScaleTranslate(1.0, 1.0, -0.125, 0.25);
    const Mat4 world = Mat4::ScaleTranslate(0.5, 0.5, 0.25, -0.125);
    const Mat4 projection = Mat4::ScaleTranslate(0.75, 1.25, 0.0, 0.0);
    // The view resets the world matrix: the world comes after it.
    m_Device->SetViewMatrix(view.ToDevice());
    m_Device->SetProjectionMatrix(projection.ToDevice());
    m_Device->UpdateViewProjectionMatrix();
    m_Device->SetWorldMatrix(world.ToDevice());
    BindValues({{"_Color", ColorOf(kColor)}});
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kQuad, sizeof(kQuad), sizeof(Vertex));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* indexBuffer = MakeBuffer(kBufferTargetIndex, indices, sizeof(indices), 2);
    Draw(vertices, indexBuffer, IndexedRange(6));
    EXPECT_TRUE(Matches(ExpectedQuad(world, view, projection, kColor)));

    // A new world matrix alone reaches the program at the next draw.
    const Mat4 moved = Mat4::ScaleTranslate(0.25, 0.5, -0.5, 0.0);
    m_Device->SetWorldMatrix(moved.ToDevice());
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    Draw(vertices, indexBuffer, IndexedRange(6));
    EXPECT_TRUE(Matches(ExpectedQuad(moved, view, projection, kColor)));
}

// Each program keeps the per-draw matrices it was given: one left at an old world matrix while
// another program drew at a new one gets the new one when it draws again, and a program drawn
// again at the same matrices places the quad where it was.
TEST_F(GfxDeviceGLESDrawTest, EachProgramGetsTheWorldMatrixItWasNotYetGiven)
{
    GpuProgramParameters otherParams;
    GpuProgramGLSL* other = MakeProgram(test::ProgramFixtureFor(Level()), otherParams);
    ASSERT_NE(other, nullptr);
    const std::vector<uint8_t> otherStream = test::MakeValueStream(otherParams, {{"_Color", ColorOf(kColor)}});
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kQuad, sizeof(kQuad), sizeof(Vertex));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* indexBuffer = MakeBuffer(kBufferTargetIndex, indices, sizeof(indices), 2);
    const Mat4 identity;
    const Mat4 first = Mat4::ScaleTranslate(0.5, 0.25, -0.25, 0.5);
    const Mat4 second = Mat4::ScaleTranslate(0.25, 0.5, 0.5, -0.25);
    struct Step
    {
        bool otherProgram;
        const Mat4* world;
    };
    const Step steps[] = {{false, &first}, {true, &second}, {false, &second}, {false, &second}, {true, &first}, {true, &first}};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        m_Device->SetWorldMatrix(steps[i].world->ToDevice());
        if (steps[i].otherProgram)
            Bind(other, otherParams, otherStream);
        else
            BindValues({{"_Color", ColorOf(kColor)}});
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        Draw(vertices, indexBuffer, IndexedRange(6));
        EXPECT_TRUE(Matches(ExpectedQuad(*steps[i].world, identity, identity, kColor))) << "step " << i;
    }
}

// The view-projection matrix is also a plain value: a value sent to its uniform is overwritten
// by the per-draw matrix at the draw, also when that matrix is the one the uniform held before.
TEST_F(GfxDeviceGLESDrawTest, AValueSentToTheViewProjectionUniformGivesWayToThePerDrawMatrix)
{
    const Mat4 identity;
    const Mat4 projection = Mat4::ScaleTranslate(0.75, 0.5, 0.125, -0.25);
    m_Device->SetProjectionMatrix(projection.ToDevice());
    m_Device->UpdateViewProjectionMatrix();
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kQuad, sizeof(kQuad), sizeof(Vertex));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* indexBuffer = MakeBuffer(kBufferTargetIndex, indices, sizeof(indices), 2);
    for (const double scale : {0.125, 0.25, 0.375})
    {
        const Mat4 stray = Mat4::ScaleTranslate(scale, scale, 0.5, 0.5);
        BindValues({{"_Color", ColorOf(kColor)}, {"morix_MatrixVP", std::vector<float>(std::begin(stray.m), std::end(stray.m))}});
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        Draw(vertices, indexBuffer, IndexedRange(6));
        EXPECT_TRUE(Matches(ExpectedQuad(identity, identity, projection, kColor))) << "value scale " << scale;
    }
}

TEST_F(GfxDeviceGLESDrawTest, Mat3IntAndConstantBufferValuesChangeTheColour)
{
    // Column-major 4x4 input of which the upper-left 3x3 is used: diag(2, 1, 0.5).
    std::vector<float> tint(16, 0.0f);
    tint[0] = 2.0f;
    tint[5] = 1.0f;
    tint[10] = 0.5f;
    test::ValueMap values = {{"_Color", ColorOf(kColor)},
                             {"_Tint3", tint},
                             {"_Offsets", {10 / 255.0f, 20 / 255.0f, 40 / 255.0f}},
                             {"_Mode", {2.0f}},
                             {"_BlockColor", {0.0f, 10 / 255.0f, 0.0f, 0.0f}},
                             {"_BlockScale", {1.0f}}};
    BindValues(values);
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex));
    DrawBuffersRange range;
    range.vertexCount = 3;
    Draw(vertices, nullptr, range);
    // (2 * 10, 20, 0.5 * 40) twice over the colour, and the block's green where blocks exist.
    const uint8_t green = HasBlocks() ? 10 : 0;
    EXPECT_TRUE(Matches(ExpectedTriangle(GLTestColor{51 + 40, uint8_t(102 + 40 + green), 153 + 40, 255})));

    // The same values again upload nothing new and draw the same; a changed int does change it.
    values["_Mode"] = {0.0f};
    BindValues(values);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    Draw(vertices, nullptr, range);
    EXPECT_TRUE(Matches(ExpectedTriangle(GLTestColor{51, uint8_t(102 + green), 153, 255})));
}

TEST_F(GfxDeviceGLESDrawTest, IndexSizesAndBaseVertexDrawTheSameQuad)
{
    BindValues({{"_Color", ColorOf(kColor)}});
    const Mat4 identity;
    const GLTestImage expected = ExpectedQuad(identity, identity, Mat4::ScaleTranslate(0.5, 0.5, 0, 0), kColor);
    m_Device->SetProjectionMatrix(Mat4::ScaleTranslate(0.5, 0.5, 0, 0).ToDevice());
    m_Device->UpdateViewProjectionMatrix();
    // Four vertices far outside in front of the quad's: only a base vertex of 4 finds the quad.
    Vertex vertices[8];
    for (int i = 0; i < 4; ++i)
    {
        vertices[i] = {9, 9, 0, 1};
        vertices[i + 4] = kQuad[i];
    }
    GfxBuffer* vertexBuffer = MakeBuffer(kBufferTargetVertex, vertices, sizeof(vertices), sizeof(Vertex));
    const uint16_t shortIndices[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t longIndices[6] = {4, 5, 6, 4, 6, 7};
    GfxBuffer* shorts = MakeBuffer(kBufferTargetIndex, shortIndices, sizeof(shortIndices), 2);
    GfxBuffer* longs = MakeBuffer(kBufferTargetIndex, longIndices, sizeof(longIndices), 4);

    Draw(vertexBuffer, shorts, IndexedRange(6, 4));
    EXPECT_TRUE(Matches(expected)) << "16-bit indices with base vertex 4";

    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    test::ConsoleCapture console(false, false);
    Draw(vertexBuffer, longs, IndexedRange(6));
    if (Api().GetGLCapabilities().has32BitIndexBuffer)
        EXPECT_TRUE(Matches(expected)) << "32-bit indices";
    else
    {
        EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, kBackground)));
        EXPECT_NE(console.Text().find("OpenGL: GPU does not support 32 bit mesh index buffers; skipped draw call"), std::string::npos);
    }
}

TEST_F(GfxDeviceGLESDrawTest, InstancesReadTheirShiftFromTheInstancingBuffer)
{
    if (!HasBlocks())
        GTEST_SKIP() << "ES 2.0 has no instance index";
    const ConstantBufferInfo* instancing = nullptr;
    for (const ConstantBufferInfo& buffer : m_Params.constantBuffers)
        if (buffer.kind == kConstantBufferInstancing)
            instancing = &buffer;
    ASSERT_NE(instancing, nullptr);
    // Element 1's shift (at byte 48) moves the second instance half a unit to the right.
    float data[16] = {};
    data[12] = 0.5f;
    m_Device->UpdateConstantBuffer(ConstantBufferSetGLES::MakeId(uint32_t(instancing->size), instancing->name), data, sizeof(data));
    BindValues({{"_Color", ColorOf(kColor)}});
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex));
    DrawBuffersRange range;
    range.vertexCount = 3;
    Draw(vertices, nullptr, range, 2);
    GLTestImage expected = ExpectedTriangle(kColor);
    const GLTestImage second = ExpectedTriangle(kColor, 0.5f);
    for (int y = 0; y < kDeviceTargetSize; ++y)
        for (int x = 0; x < kDeviceTargetSize; ++x)
            if (second.At(x, y).a != 0)
                expected.Set(x, y, kColor);
    EXPECT_TRUE(Matches(expected));
}

std::string ProceduralProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nvoid main()\n{\n    vec2 p[3] = vec2[3](vec2(-0.75, -0.625), vec2(0.6875, -0.5), vec2(-0.125, 0.8125));\n"
            "    gl_Position = vec4(p[gl_VertexID], 0.0, 1.0);\n}\n#endif\n"
            "#ifdef FRAGMENT\nuniform vec4 _Color;\nout vec4 c;\nvoid main() { c = _Color; }\n#endif\n";
    return text;
}

TEST_F(GfxDeviceGLESDrawTest, ProceduralAndIndirectDrawsCoverTheTriangle)
{
    if (!HasBlocks())
        GTEST_SKIP() << "ES 2.0 has no vertex index";
    GpuProgramParameters params;
    GpuProgramGLSL* program = MakeProgram(ProceduralProgram(Level()), params);
    ASSERT_NE(program, nullptr);
    const std::vector<uint8_t> stream = test::MakeValueStream(params, {{"_Color", ColorOf(kColor)}});
    Bind(program, params, stream);
    m_Device->DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    EXPECT_TRUE(Matches(ExpectedTriangle(kColor))) << "procedural";

    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* indexBuffer = MakeBuffer(kBufferTargetIndex, indices, sizeof(indices), 2);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    m_Device->DrawIndexedNullGeometry(kPrimitiveTriangles, indexBuffer, 3, 1, 0);
    EXPECT_TRUE(Matches(ExpectedTriangle(kColor))) << "procedural indexed";

    if (!Api().GetGLCapabilities().hasDrawIndirect)
        return;
    // {count, instances, first, base instance}; the indexed form adds the base vertex.
    const uint32_t arrays[4] = {3, 1, 0, 0};
    const uint32_t elements[5] = {3, 1, 0, 0, 0};
    GfxBuffer* arrayArguments = MakeBuffer(kBufferTargetVertex, arrays, sizeof(arrays), 4);
    GfxBuffer* elementArguments = MakeBuffer(kBufferTargetVertex, elements, sizeof(elements), 4);
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    m_Device->DrawNullGeometryIndirect(kPrimitiveTriangles, arrayArguments, 0);
    EXPECT_TRUE(Matches(ExpectedTriangle(kColor))) << "indirect";
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    m_Device->DrawIndexedNullGeometryIndirect(kPrimitiveTriangles, indexBuffer, elementArguments, 0);
    EXPECT_TRUE(Matches(ExpectedTriangle(kColor))) << "indexed indirect";
}

TEST_F(GfxDeviceGLESDrawTest, DrawsWithoutAProgramOrWithQuadsDrawNothingAndSayItOnce)
{
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex));
    DrawBuffersRange range;
    range.vertexCount = 3;
    test::LogCapture log;
    Draw(vertices, nullptr, range);
    Draw(vertices, nullptr, range);
    EXPECT_EQ(log.Records().size(), 1u);
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, kBackground)));

    BindValues({{"_Color", ColorOf(kColor)}});
    log.Clear();
    range.topology = kPrimitiveQuads;
    Draw(vertices, nullptr, range);
    Draw(vertices, nullptr, range);
    EXPECT_EQ(log.Records().size(), 1u);
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, kBackground)));
}

// A program over one position attribute without matrices whose fragments take _Color, plus the
// centre texel of _MainTex when textured.
std::string PlainProgram(const test::GLTestLevelInfo& level, bool textured)
{
    const bool es2 = level.es && level.major == 2;
    std::string text = es2 ? "" : level.es ? "#version 300 es\n" : "#version 150\n";
    text += es2 ? "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                : "#ifdef VERTEX\nin vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n";
    text += "#ifdef FRAGMENT\nuniform vec4 _Color;\n";
    if (textured)
        text += "uniform sampler2D _MainTex;\n";
    if (!es2)
        text += "out vec4 c;\n";
    text += es2 ? "void main() { gl_FragColor = _Color" : "void main() { c = _Color";
    if (textured)
        text += es2 ? " + texture2D(_MainTex, vec2(0.5))" : " + texture(_MainTex, vec2(0.5))";
    text += "; }\n#endif\n";
    return text;
}

// Every change between two draws that can matter reaches GL, also after draws that found
// nothing changed: each case draws twice unchanged, changes one thing, and draws again.
TEST_F(GfxDeviceGLESDrawTest, AChangeAfterUnchangedDrawsReachesTheNextDraw)
{
    constexpr GLTestColor kOther{153, 51, 102, 255};
    constexpr GLTestColor kTexel{0, 40, 80, 255};
    constexpr float kShift = 0.25f;
    Vertex shifted[3];
    for (int i = 0; i < 3; ++i)
        shifted[i] = {kTriangle[i].x + kShift, kTriangle[i].y, kTriangle[i].z, kTriangle[i].w};
    // Both triangles in one buffer, 32 bytes a vertex: the original first, the shifted one second.
    float interleaved[3][8];
    for (int i = 0; i < 3; ++i)
    {
        std::memcpy(interleaved[i], &kTriangle[i], sizeof(Vertex));
        std::memcpy(interleaved[i] + 4, &shifted[i], sizeof(Vertex));
    }
    VertexDeclarationKey secondHalf;
    secondHalf.words[0] = (4u << 24) | (16u << 8); // channel 0: stream 0, offset 16, float, 4 components
    VertexDeclaration* shiftedDeclaration = m_Device->GetVertexDeclaration(secondHalf);
    ASSERT_NE(shiftedDeclaration, nullptr);
    VertexDeclarationKey firstHalf;
    firstHalf.words[0] = 4u << 24;
    VertexDeclaration* plainDeclaration = m_Device->GetVertexDeclaration(firstHalf);

    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* indexBuffer = MakeBuffer(kBufferTargetIndex, indices, sizeof(indices), 2);
    GfxBuffer* triangle = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex));
    GfxBuffer* moved = MakeBuffer(kBufferTargetVertex, shifted, sizeof(shifted), sizeof(Vertex));
    GfxBuffer* dynamic = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex), kBufferModeDynamic);
    GfxBuffer* both = MakeBuffer(kBufferTargetVertex, interleaved, sizeof(interleaved), sizeof(interleaved[0]));

    GpuProgramParameters plainParams, texturedParams;
    GpuProgramGLSL* plain = MakeProgram(PlainProgram(Level(), false), plainParams);
    GpuProgramGLSL* textured = MakeProgram(PlainProgram(Level(), true), texturedParams);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(textured, nullptr);
    const std::vector<uint8_t> plainStream = test::MakeValueStream(plainParams, {{"_Color", ColorOf(kOther)}});
    const std::vector<uint8_t> texturedStream = test::MakeValueStream(texturedParams, {{"_Color", ColorOf(kColor)}});

    // Two 1 x 1 textures: black and kTexel.
    auto makeTexture = [&](GLTestColor texel) {
        const uint8_t bytes[4] = {texel.r, texel.g, texel.b, texel.a};
        GfxTextureUpload upload;
        upload.data = bytes;
        upload.dataSize = sizeof(bytes);
        upload.width = 1;
        upload.height = 1;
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
        return texture;
    };
    const TextureID black = makeTexture(GLTestColor{0, 0, 0, 0});
    const TextureID tinted = makeTexture(kTexel);
    auto bindTexture = [&](TextureID texture) {
        GfxTextureBinding binding;
        binding.bindIndex = 0;
        binding.textureId = texture;
        m_Device->SetTextures(static_cast<ShaderStage>(2), 1, &binding);
    };

    DrawBuffersRange range = IndexedRange(3);
    range.vertexCount = 3;
    auto draw = [&](GfxBuffer* vertices, VertexDeclaration* declaration, int stride) {
        GfxBuffer* streams[1] = {vertices};
        const int strides[1] = {stride};
        m_Device->DrawBuffers(indexBuffer, streams, strides, 1, &range, 1, declaration, 1);
    };
    auto drawTwice = [&](GfxBuffer* vertices, VertexDeclaration* declaration, int stride) {
        draw(vertices, declaration, stride);
        draw(vertices, declaration, stride);
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    };
    const int stride = int(sizeof(Vertex));
    const GLTestImage original = ExpectedTriangle(kColor);

    struct Case
    {
        const char* name;
        std::function<GLTestImage()> run;
    };
    const Case cases[] = {
        {"a per-draw property, the other values kept",
         [&] {
             std::vector<float> identity3(16, 0.0f);
             identity3[0] = identity3[5] = identity3[10] = 1.0f;
             BindValues({{"_Color", ColorOf(kColor)}, {"_Tint3", identity3}, {"_Offsets", {10 / 255.0f, 20 / 255.0f, 40 / 255.0f}}, {"_Mode", {1.0f}}});
             drawTwice(triangle, m_Declaration, stride);
             ShaderPropertyStore properties(kMemTempAlloc);
             const ColorRGBA other(kOther.r / 255.0f, kOther.g / 255.0f, kOther.b / 255.0f, 1.0f);
             properties.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(other.r, other.g, other.b, other.a), kShaderPropertyFlagsNone);
             m_Device->SetShaderPropertiesCopied(AsPropertyBlock(properties));
             draw(triangle, m_Declaration, stride);
             return ExpectedTriangle(GLTestColor{uint8_t(kOther.r + 10), uint8_t(kOther.g + 20), uint8_t(kOther.b + 40), 255});
         }},
        {"a constant-buffer value",
         [&] {
             drawTwice(triangle, m_Declaration, stride);
             ShaderPropertyStore properties(kMemTempAlloc);
             properties.SetVector(ShaderPropertyNameToID("_BlockColor"), Vector4f(0.0f, 10 / 255.0f, 0.0f, 0.0f), kShaderPropertyFlagsNone);
             properties.SetFloat(ShaderPropertyNameToID("_BlockScale"), kShaderPropertyFlagsNone, 1.0f);
             m_Device->SetShaderPropertiesCopied(AsPropertyBlock(properties));
             draw(triangle, m_Declaration, stride);
             return ExpectedTriangle(GLTestColor{kColor.r, uint8_t(kColor.g + (HasBlocks() ? 10 : 0)), kColor.b, 255});
         }},
        {"the same program with other values",
         [&] {
             drawTwice(triangle, m_Declaration, stride);
             BindValues({{"_Color", ColorOf(kOther)}});
             draw(triangle, m_Declaration, stride);
             return ExpectedTriangle(kOther);
         }},
        {"another program",
         [&] {
             drawTwice(triangle, m_Declaration, stride);
             Bind(plain, plainParams, plainStream);
             draw(triangle, m_Declaration, stride);
             return ExpectedTriangle(kOther);
         }},
        {"another vertex buffer",
         [&] {
             drawTwice(triangle, m_Declaration, stride);
             draw(moved, m_Declaration, stride);
             return ExpectedTriangle(kColor, kShift);
         }},
        {"new contents of the same buffer",
         [&] {
             drawTwice(dynamic, m_Declaration, stride);
             m_Device->UpdateBuffer(dynamic, shifted, sizeof(shifted));
             draw(dynamic, m_Declaration, stride);
             return ExpectedTriangle(kColor, kShift);
         }},
        {"another declaration",
         [&] {
             drawTwice(both, plainDeclaration, int(sizeof(interleaved[0])));
             draw(both, shiftedDeclaration, int(sizeof(interleaved[0])));
             return ExpectedTriangle(kColor, kShift);
         }},
        {"another texture",
         [&] {
             Bind(textured, texturedParams, texturedStream);
             bindTexture(black);
             drawTwice(triangle, m_Declaration, stride);
             bindTexture(tinted);
             draw(triangle, m_Declaration, stride);
             return ExpectedTriangle(GLTestColor{kColor.r, uint8_t(kColor.g + kTexel.g), uint8_t(kColor.b + kTexel.b), 255});
         }},
        {"a world matrix",
         [&] {
             drawTwice(triangle, m_Declaration, stride);
             m_Device->SetWorldMatrix(Mat4::ScaleTranslate(1.0, 1.0, kShift, 0.0).ToDevice());
             draw(triangle, m_Declaration, stride);
             return ExpectedTriangle(kColor, kShift);
         }},
        {"GL bindings changed beside the device",
         [&] {
             drawTwice(triangle, m_Declaration, stride);
             Api().UseProgram(0, false);
             Api().SetVertexAttribute(0, static_cast<BufferGLES*>(moved)->buffer->GetName(), 0, 4, stride, 0);
             draw(triangle, m_Declaration, stride);
             return original;
         }},
        {"a state reset",
         [&] {
             drawTwice(triangle, m_Declaration, stride);
             m_Device->InvalidateState();
             // The reset puts the render states back to their defaults, as a pass would set them again.
             GfxRasterState raster;
             raster.cullMode = kGfxCullOff;
             m_Device->SetRasterState(m_Device->CreateRasterState(raster));
             draw(triangle, m_Declaration, stride);
             return original;
         }},
    };
    for (const Case& item : cases)
    {
        SCOPED_TRACE(item.name);
        m_Device->SetWorldMatrix(Matrix4x4f().SetIdentity());
        BindValues({{"_Color", ColorOf(kColor)}});
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        const GLTestImage expected = item.run();
        EXPECT_TRUE(Matches(expected)) << item.name;
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }
    m_Device->DeleteTexture(black);
    m_Device->DeleteTexture(tinted);
}

// The pool reuses a buffer only once the GPU is done with it: every draw, unchanged or not, leaves
// its buffers marked as used in the current frame.
// The pool deletes idle buffers when their frames are done, and the driver gives the name to the
// next buffer made (this program has Mesa reuse names). The state cache lives across frames, so
// a mesh in that buffer, laid out as the deleted one was, must still be drawn from its own
// vertices in the next frame.
TEST_F(GfxDeviceGLESDrawTest, AMeshInADeletedBuffersNameIsDrawnFromItsOwnVerticesNextFrame)
{
    constexpr float kShift = 0.25f;
    BindValues({{"_Color", ColorOf(kColor)}});
    DrawBuffersRange range;
    range.vertexCount = 3;
    GfxBufferDesc desc;
    desc.size = sizeof(kTriangle);
    desc.target = int32_t(kBufferTargetVertex);
    desc.usage = kBufferModeStatic;
    desc.stride = sizeof(Vertex);
    GfxBuffer* first = m_Device->CreateBuffer(desc, kTriangle);
    const GLuint name = static_cast<BufferGLES*>(first)->buffer->GetName();
    Draw(first, nullptr, range);
    m_Device->DeleteBuffer(first);
    BufferManagerGLES::Instance().ReleaseAll();
    // The next frame: its first question to the device, its states, then a new mesh.
    EXPECT_TRUE(m_Device->IsValidState());
    GfxRasterState raster;
    raster.cullMode = kGfxCullOff;
    m_Device->SetRasterState(m_Device->CreateRasterState(raster));
    Vertex shifted[3];
    for (int i = 0; i < 3; ++i)
        shifted[i] = {kTriangle[i].x + kShift, kTriangle[i].y, kTriangle[i].z, kTriangle[i].w};
    GfxBuffer* second = MakeBuffer(kBufferTargetVertex, shifted, sizeof(shifted), sizeof(Vertex));
    ASSERT_EQ(static_cast<BufferGLES*>(second)->buffer->GetName(), name) << "the driver gave the deleted name out again";
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    Draw(second, nullptr, range);
    EXPECT_TRUE(Matches(ExpectedTriangle(kColor, kShift)));
}

// Counts the vertex-state calls that reach GL while it lives.
class VertexStateCounter
{
public:
    explicit VertexStateCounter(GLApi& api) : m_Api(api), m_Saved(api.gl)
    {
        s_Real = &m_Saved;
        s_VertexArrayBinds = s_BufferBinds = s_Pointers = 0;
        api.gl.glBindVertexArray = [](GLuint name) {
            ++s_VertexArrayBinds;
            s_Real->glBindVertexArray(name);
        };
        api.gl.glBindBuffer = [](GLenum target, GLuint name) {
            ++s_BufferBinds;
            s_Real->glBindBuffer(target, name);
        };
        api.gl.glVertexAttribPointer = [](GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer) {
            ++s_Pointers;
            s_Real->glVertexAttribPointer(index, size, type, normalized, stride, pointer);
        };
    }
    ~VertexStateCounter() { m_Api.gl = m_Saved; }
    static inline int s_VertexArrayBinds = 0;
    static inline int s_BufferBinds = 0;
    static inline int s_Pointers = 0;

private:
    GLApi& m_Api;
    GLFunctions m_Saved;
    static inline const GLFunctions* s_Real = nullptr;
};

// Where the device has vertex array objects, two meshes drawn in turn bind one array each draw
// and nothing else of their vertex state, the index buffer included: each array keeps its own,
// so each draw reads its mesh's indices (a quad of six, a triangle of three with the corners in
// another order). A draw on the default array between them (the attributes set one by one, as
// indirect draws do) leaves both arrays drawing their meshes.
TEST_F(GfxDeviceGLESDrawTest, MeshesDrawnInTurnBindOnlyTheirVertexArrays)
{
    constexpr GLTestColor kOther{153, 51, 102, 255};
    GfxBuffer* quad = MakeBuffer(kBufferTargetVertex, kQuad, sizeof(kQuad), sizeof(Vertex));
    const uint16_t quadIndices[6] = {0, 1, 2, 0, 2, 3};
    GfxBuffer* quadIndexBuffer = MakeBuffer(kBufferTargetIndex, quadIndices, sizeof(quadIndices), 2);
    GfxBuffer* triangle = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex));
    const uint16_t triangleIndices[3] = {2, 0, 1};
    GfxBuffer* triangleIndexBuffer = MakeBuffer(kBufferTargetIndex, triangleIndices, sizeof(triangleIndices), 2);
    GLApi& api = m_Device->GetGLApi();
    const bool arrays = api.GetGLCapabilities().hasVertexArrayObject && api.GetGLCapabilities().hasDrawBaseVertex;
    const Mat4 identity;
    const auto drawQuad = [&] {
        BindValues({{"_Color", ColorOf(kColor)}});
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        Draw(quad, quadIndexBuffer, IndexedRange(6));
        return Matches(ExpectedQuad(identity, identity, identity, kColor));
    };
    const auto drawTriangle = [&] {
        BindValues({{"_Color", ColorOf(kOther)}});
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        Draw(triangle, triangleIndexBuffer, IndexedRange(3));
        return Matches(ExpectedTriangle(kOther));
    };
    // The first of each makes its array.
    EXPECT_TRUE(drawQuad());
    EXPECT_TRUE(drawTriangle());
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        {
            VertexStateCounter counter(api);
            EXPECT_TRUE(drawQuad());
            EXPECT_TRUE(drawTriangle());
            EXPECT_TRUE(drawQuad());
            if (arrays)
            {
                // The quad's array is still bound at the start of the second round unless the
                // indirect draw bound the default one.
                const bool quadBound = round == 1 && !api.GetGLCapabilities().hasDrawIndirect;
                EXPECT_EQ(VertexStateCounter::s_VertexArrayBinds, quadBound ? 2 : 3);
                EXPECT_EQ(VertexStateCounter::s_BufferBinds, 0);
                EXPECT_EQ(VertexStateCounter::s_Pointers, 0);
                EXPECT_GE(api.GetCachedVertexArrayCount(), 2u);
            }
        }
        if (api.GetGLCapabilities().hasDrawIndirect)
        {
            // The triangle through an indirect draw: attributes on the default array.
            const uint32_t arguments[5] = {3, 1, 0, 0, 0};
            GfxBuffer* indirect = MakeBuffer(kBufferTargetVertex, arguments, sizeof(arguments), 4);
            GfxBuffer* streams[1] = {triangle};
            const int strides[1] = {int(sizeof(Vertex))};
            BindValues({{"_Color", ColorOf(kOther)}});
            m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
            m_Device->DrawBuffersIndirect(triangleIndexBuffer, streams, strides, 1, m_Declaration, m_Program->GetVertexChannelMask(),
                                          kPrimitiveTriangles, indirect, 0);
            EXPECT_TRUE(Matches(ExpectedTriangle(kOther)));
        }
    }
    EXPECT_TRUE(drawTriangle());
    EXPECT_TRUE(drawQuad());

    // One index buffer after another on each array: two buffers of the same quad (two arrays)
    // and its two halves as index buffers. The array drawn with the other's last index buffer
    // must get it, though the binding the cache last saw is that very buffer.
    GfxBuffer* copy = MakeBuffer(kBufferTargetVertex, kQuad, sizeof(kQuad), sizeof(Vertex));
    const uint16_t lowerHalf[3] = {0, 1, 2};
    const uint16_t upperHalf[3] = {0, 2, 3};
    GfxBuffer* lower = MakeBuffer(kBufferTargetIndex, lowerHalf, sizeof(lowerHalf), 2);
    GfxBuffer* upper = MakeBuffer(kBufferTargetIndex, upperHalf, sizeof(upperHalf), 2);
    const auto half = [&](const uint16_t* corners) {
        GLTestImage image(kDeviceTargetSize, kDeviceTargetSize, kBackground);
        float x[3], y[3];
        for (int i = 0; i < 3; ++i)
            ToWindow(identity, identity, identity, kQuad[corners[i]].x, kQuad[corners[i]].y, x[i], y[i]);
        test::RasteriseTriangle(image, x, y, kColor);
        return image;
    };
    const auto drawHalf = [&](GfxBuffer* vertices, GfxBuffer* indices, const uint16_t* corners) {
        BindValues({{"_Color", ColorOf(kColor)}});
        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        Draw(vertices, indices, IndexedRange(3));
        return Matches(half(corners));
    };
    EXPECT_TRUE(drawHalf(quad, lower, lowerHalf));
    EXPECT_TRUE(drawHalf(copy, upper, upperHalf));
    EXPECT_TRUE(drawHalf(quad, upper, upperHalf));
    EXPECT_TRUE(drawHalf(copy, lower, lowerHalf));
    EXPECT_TRUE(drawHalf(quad, lower, lowerHalf));
}

TEST_F(GfxDeviceGLESDrawTest, UnchangedDrawsMarkTheirBuffersUsedInTheCurrentFrame)
{
    BindValues({{"_Color", ColorOf(kColor)}});
    GfxBuffer* vertices = MakeBuffer(kBufferTargetVertex, kTriangle, sizeof(kTriangle), sizeof(Vertex));
    const uint16_t indices[3] = {0, 1, 2};
    GfxBuffer* first = MakeBuffer(kBufferTargetIndex, indices, sizeof(indices), 2);
    GfxBuffer* second = MakeBuffer(kBufferTargetIndex, indices, sizeof(indices), 2);
    auto useFrame = [](GfxBuffer* buffer) { return static_cast<BufferGLES*>(buffer)->buffer->GetLastUseFrame(); };
    BufferManagerGLES& pool = BufferManagerGLES::Instance();
    Draw(vertices, first, IndexedRange(3));
    Draw(vertices, first, IndexedRange(3));
    EXPECT_EQ(useFrame(vertices), pool.GetCurrentFrame());
    EXPECT_EQ(useFrame(first), pool.GetCurrentFrame());
    // Another index buffer in the same frame, then a new frame.
    Draw(vertices, second, IndexedRange(3));
    EXPECT_EQ(useFrame(second), pool.GetCurrentFrame());
    pool.AdvanceFrame();
    Draw(vertices, second, IndexedRange(3));
    EXPECT_EQ(useFrame(vertices), pool.GetCurrentFrame());
    EXPECT_EQ(useFrame(second), pool.GetCurrentFrame());
    EXPECT_NE(useFrame(first), pool.GetCurrentFrame());
}

// Immediate geometry: a triangle chunk and a quad chunk (the buffer turns quads into two
// triangles) in one frame, then a chunk of the next frame, which starts the shared space again.
TEST_F(GfxDeviceGLESDrawTest, DynamicGeometryChunksDrawTrianglesAndConvertedQuads)
{
    BindValues({{"_Color", ColorOf(kColor)}});
    auto* geometry = static_cast<DeviceDynamicGeometryBuffer*>(m_Device->GetDynamicGeometryBuffer());
    ASSERT_NE(geometry, nullptr);
    if (m_Device->GetGLApi().GetGLCapabilities().hasMapBufferRange)
    {
        EXPECT_EQ(geometry->GetBufferMode(), kDynamicGeometryBufferShared);
        EXPECT_EQ(geometry->GetInitialVertexCapacity(), 1048576u);
        EXPECT_EQ(geometry->GetInitialIndexCapacity(), 65536u);
    }
    else
    {
        EXPECT_EQ(geometry->GetBufferMode(), kDynamicGeometryBufferPerChunk);
        EXPECT_EQ(geometry->GetInitialVertexCapacity(), 0u);
    }

    constexpr Vertex kSmallQuad[4] = {{0.5f, 0.5f, 0, 1}, {0.9375f, 0.5f, 0, 1}, {0.9375f, 0.9375f, 0, 1}, {0.5f, 0.9375f, 0, 1}};
    auto drawChunk = [&](const Vertex* corners, uint32_t count, GfxPrimitiveType topology) {
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(geometry->GetChunkMode2(sizeof(Vertex), count, 0, topology, chunk));
        ASSERT_NE(chunk.vertexData, nullptr);
        std::memcpy(chunk.vertexData, corners, count * sizeof(Vertex));
        geometry->ReleaseChunk(chunk, count, 0);
        geometry->DrawChunk(chunk, 1u, 1u, m_Declaration, nullptr, 0);
    };
    drawChunk(kTriangle, 3, kPrimitiveTriangles);
    drawChunk(kSmallQuad, 4, kPrimitiveQuads);
    GLTestImage expected = ExpectedTriangle(kColor);
    std::array<float, 4> x{}, y{};
    for (size_t i = 0; i < 4; ++i)
    {
        x[i] = (kSmallQuad[i].x + 1.0f) * 0.5f * kDeviceTargetSize;
        y[i] = (kSmallQuad[i].y + 1.0f) * 0.5f * kDeviceTargetSize;
    }
    test::RasteriseTriangle(expected, {x[0], x[1], x[2]}, {y[0], y[1], y[2]}, kColor);
    test::RasteriseTriangle(expected, {x[0], x[2], x[3]}, {y[0], y[2], y[3]}, kColor);
    EXPECT_TRUE(Matches(expected));
    if (geometry->GetBufferMode() == kDynamicGeometryBufferShared)
    {
        EXPECT_EQ(geometry->GetVertexOffset(), 7 * sizeof(Vertex));
    }

    geometry->AdvanceFrame(AdvanceDynamicGeometryFrame());
    BufferManagerGLES::Instance().AdvanceFrame();
    m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    drawChunk(kTriangle, 3, kPrimitiveTriangles);
    EXPECT_TRUE(Matches(ExpectedTriangle(kColor)));
    if (geometry->GetBufferMode() == kDynamicGeometryBufferShared)
    {
        EXPECT_EQ(geometry->GetVertexOffset(), 3 * sizeof(Vertex));
    }
}
// A dynamic job's data: the records, the gate its fill waits on and the triangle it writes.
struct LateTriangleJob
{
    DynamicGeometryJobData head; // first: the fill function receives this address
    DynamicGeometryJobRecord record;
    std::atomic<bool>* gate = nullptr;
};

void FillLateTriangle(void* data, uint32_t)
{
    LateTriangleJob& job = *static_cast<LateTriangleJob*>(data);
    while (!job.gate->load())
        std::this_thread::yield();
    if (job.record.vertexData != nullptr)
        std::memcpy(job.record.vertexData, kTriangle, sizeof(kTriangle));
}

// A chunk whose fill jobs finish after the frame ended is released late: it draws nothing, but
// the device buffer it mapped is unmapped on the thread that holds the context, so the next
// frame's chunks of that buffer map and draw. Left mapped (or unmapped from a job worker, where
// no context is current), every later chunk of the buffer failed to map.
TEST_F(GfxDeviceGLESDrawTest, AChunkFilledAfterItsFrameEndedLeavesTheBufferMappable)
{
    BindValues({{"_Color", ColorOf(kColor)}});
    auto* geometry = static_cast<DeviceDynamicGeometryBuffer*>(m_Device->GetDynamicGeometryBuffer());
    ASSERT_NE(geometry, nullptr);
    ASSERT_TRUE(geometry->EndsWritesOnDeviceThreadOnly());
    // Two workers: the fill runs on one while the frame ends here.
    struct TestJobWorkers
    {
        TestJobWorkers()
        {
            SetOnlineProcessorCountOverride(3);
            InitializeJobSystem();
            SetOnlineProcessorCountOverride(0);
        }
        ~TestJobWorkers()
        {
            StopJobWorkers();
            ShutdownJobSystem();
        }
    };
    ASSERT_FALSE(JobQueueExists());
    TestJobWorkers workers;
    ASSERT_EQ(GetJobWorkerCount(), 2);
    const GfxThreadingMode remembered = GetGfxThreadingMode();
    for (GfxThreadingMode mode : {kGfxThreadingModeDirect, kGfxThreadingModeNativeJobs})
    {
        SCOPED_TRACE("threading mode " + std::to_string(int(mode)));
        SetGfxThreadingMode(mode);
        std::atomic<bool> gate{false};
        LateTriangleJob job;
        job.head.records = &job.record;
        job.record.vertexCount = 3;
        job.record.vertexStride = sizeof(Vertex);
        job.gate = &gate;
        DynamicGeometryChunkHandle lateChunk;
        m_Device->ScheduleDynamicGeometryJobs(&FillLateTriangle, nullptr, nullptr, &job.head, 1, kPrimitiveTriangles, lateChunk);
        ASSERT_NE(job.record.vertexData, nullptr);
        // The frame ends while the fill still runs; then it finishes.
        geometry->AdvanceFrame(AdvanceDynamicGeometryFrame());
        BufferManagerGLES::Instance().AdvanceFrame();
        gate.store(true);
        // A release job would run on a worker now (were this thread to wait for it, it might run
        // the job itself): give it the time.
        const auto* lateBuffer = static_cast<const BufferGLES*>(geometry->GetVertexBuffer(size_t(geometry->GetCurrentVertexBuffer())));
        for (int wait = 0; wait < 100 && lateBuffer->mapped; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        geometry->DrawChunk(lateChunk, 1u, 1u, m_Declaration, nullptr, 0);

        m_Device->Clear(kGfxClearColor, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        DynamicGeometryChunkHandle chunk;
        ASSERT_TRUE(geometry->GetChunkMode2(sizeof(Vertex), 3, 0, kPrimitiveTriangles, chunk));
        ASSERT_NE(chunk.vertexData, nullptr);
        std::memcpy(chunk.vertexData, kTriangle, sizeof(kTriangle));
        geometry->ReleaseChunk(chunk, 3, 0);
        geometry->DrawChunk(chunk, 1u, 1u, m_Declaration, nullptr, 0);
        EXPECT_TRUE(Matches(ExpectedTriangle(kColor)));
        EXPECT_FALSE(m_Device->GetGeometryJobTasks().HasPendingChunk());
        for (size_t i = 0; i < geometry->GetVertexBufferCount(); ++i)
            EXPECT_FALSE(static_cast<BufferGLES*>(geometry->GetVertexBuffer(i))->mapped) << "vertex buffer " << i << " left mapped";
        geometry->AdvanceFrame(AdvanceDynamicGeometryFrame());
        BufferManagerGLES::Instance().AdvanceFrame();
    }
    SetGfxThreadingMode(remembered);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
