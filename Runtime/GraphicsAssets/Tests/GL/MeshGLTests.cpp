// Meshes uploaded to the OpenGL device on llvmpipe and drawn through their draw source, as a
// renderer draws them: each sub-mesh's streams, declaration and index range come from
// MeshDrawSource::PrepareDraw. The program passes the position straight to clip space and the
// vertex colour through; every primitive's vertices share one colour, so the expected image is
// the shared edge-function rasteriser over the test's own corner positions, tolerance 0.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Geometry/MeshBuffers.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

constexpr GLTestColor kBackground{0, 0, 0, 0};
constexpr GLTestColor kTriangleColor{200, 40, 10, 255};
constexpr GLTestColor kQuadColor{30, 160, 90, 255};
constexpr GLTestColor kStripColor{70, 20, 220, 255};

std::string VertexColorProgram(const test::GLTestLevelInfo& level)
{
    std::string text = level.es ? "#version 300 es\n" : "#version 150\n";
    text += "#ifdef VERTEX\nin vec4 in_POSITION0;\nin vec4 in_COLOR0;\nout vec4 vs_COLOR0;\nvoid main()\n{\n"
            "    gl_Position = in_POSITION0;\n    vs_COLOR0 = in_COLOR0;\n}\n#endif\n";
    text += "#ifdef FRAGMENT\nprecision highp float;\nin vec4 vs_COLOR0;\nout vec4 SV_Target0;\nvoid main()\n{\n"
            "    SV_Target0 = vs_COLOR0;\n}\n#endif\n";
    return text;
}

// Corners in normalised device coordinates on 1/16-pixel steps (32 pixels a unit).
struct Corner
{
    float x, y;
};

void FillTriangle(GLTestImage& image, Corner a, Corner b, Corner c, GLTestColor color)
{
    using test::WindowX;
    test::RasteriseTriangle(image, {WindowX(a.x), WindowX(b.x), WindowX(c.x)}, {WindowX(a.y), WindowX(b.y), WindowX(c.y)}, color);
}

class MeshGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Program = MakeProgram(VertexColorProgram(Level()), m_Params, &m_ChannelMask);
        ASSERT_NE(m_Program, nullptr);
        m_Stream = test::MakeValueStream(m_Params, {});
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        GfxRasterState raster;
        raster.cullMode = kGfxCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }

    // Each vertex gets its primitive's colour: colors[i] for vertices [firsts[i], firsts[i+1]).
    test::MeshPointer MakeMesh(const std::vector<Corner>& corners, const std::vector<ColorRGBA32>& colors)
    {
        test::MeshPointer mesh = test::MakeMesh();
        const uint32_t count = uint32_t(corners.size());
        mesh->ResizeVertices(count, kShaderChannelMaskVertex | kShaderChannelMaskColor);
        std::vector<Vector3f> positions;
        for (const Corner& c : corners)
            positions.emplace_back(c.x, c.y, 0.0f);
        mesh->SetVertices(positions.data(), count);
        mesh->SetColors32(colors.data(), count);
        return mesh;
    }

    // Draws one sub-mesh as a renderer would (stream 0 replaced when a buffer is given, a second
    // mesh's streams bound after the mesh's own when one is given); false when the draw source
    // refuses it.
    bool DrawSubMesh(Mesh& mesh, uint32_t subMesh, GfxBuffer* stream0Override = nullptr, Mesh* secondMesh = nullptr)
    {
        Bind(m_Program, m_Params, m_Stream);
        MeshDrawSource source;
        source.sharedData = mesh.AcquireSharedData();
        source.buffers = mesh.AcquireMeshBuffers();
        source.stream0Override = stream0Override;
        if (secondMesh != nullptr)
        {
            source.secondSharedData = secondMesh->AcquireSharedData();
            source.secondBuffers = secondMesh->AcquireMeshBuffers();
        }
        MeshDrawStreams streams;
        MeshDrawRange range;
        const bool prepared = source.PrepareDraw(uint32_t(m_ChannelMask), subMesh, streams, range, false);
        if (prepared)
        {
            GfxBuffer* buffers[kMaxMeshDrawStreams] = {};
            int strides[kMaxMeshDrawStreams] = {};
            for (int i = 0; i < streams.streamCount; ++i)
            {
                buffers[i] = streams.streams[i].buffer;
                strides[i] = streams.streams[i].stride;
            }
            m_Device->DrawBuffers(streams.indexBuffer, buffers, strides, streams.streamCount, &range, 1, streams.declaration, 1);
        }
        source.Release();
        return prepared;
    }

    testing::AssertionResult Matches(const GLTestImage& expected, const std::string& what)
    {
        return test::ImagesMatch(ReadBack(), expected, 0,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" +
                                     Level().name);
    }

    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    int32_t m_ChannelMask = 0;
    std::vector<uint8_t> m_Stream;
};

ColorRGBA32 ToColor32(GLTestColor c) { return ColorRGBA32(c.r, c.g, c.b, c.a); }

// Three sub-meshes of three topologies over one vertex buffer, each with its own base vertex:
// a triangle list, a quad converted to its triangle-list form, and a strip of two triangles
// converted likewise. Each draw alone must cover exactly its own primitives in its own colour.
TEST_F(MeshGLTest, SubMeshesOfEveryFilledTopologyDrawTheirOwnPrimitives)
{
    const Corner triangle[3] = {{-0.875f, -0.875f}, {-0.125f, -0.8125f}, {-0.5f, -0.0625f}};
    const Corner quad[4] = {{0.125f, -0.875f}, {0.875f, -0.875f}, {0.875f, -0.125f}, {0.125f, -0.125f}};
    // Strip order: two triangles (0, 1, 2) and (1, 3, 2) of a slanted quadrilateral.
    const Corner strip[4] = {{-0.75f, 0.125f}, {-0.125f, 0.1875f}, {-0.8125f, 0.875f}, {-0.0625f, 0.75f}};
    std::vector<Corner> corners;
    std::vector<ColorRGBA32> colors;
    // Two vertices nowhere near the target first: a draw that ignores a base vertex lands on them.
    for (Corner c : {Corner{5.0f, 5.0f}, Corner{6.0f, 5.0f}})
    {
        corners.push_back(c);
        colors.push_back(ColorRGBA32(255, 255, 255, 255));
    }
    for (const Corner& c : triangle)
        corners.push_back(c), colors.push_back(ToColor32(kTriangleColor));
    for (const Corner& c : quad)
        corners.push_back(c), colors.push_back(ToColor32(kQuadColor));
    for (const Corner& c : strip)
        corners.push_back(c), colors.push_back(ToColor32(kStripColor));
    test::MeshPointer mesh = MakeMesh(corners, colors);
    mesh->SetSubMeshCount(3, false);
    const uint16_t triangleIndices[3] = {0, 1, 2};
    const uint16_t quadIndices[4] = {0, 1, 2, 3};
    const uint16_t stripIndices[4] = {0, 1, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangleIndices, 3, 0, kMeshTopologyTriangles, false, 2));
    ASSERT_TRUE(mesh->SetIndices(quadIndices, 4, 1, kMeshTopologyQuads, false, 5));
    ASSERT_TRUE(mesh->SetIndices(stripIndices, 4, 2, kMeshTopologyTriangleStrip, false, 9));
    mesh->UploadToGpu();

    GLTestImage triangleImage(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    FillTriangle(triangleImage, triangle[0], triangle[1], triangle[2], kTriangleColor);
    GLTestImage quadImage(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    FillTriangle(quadImage, quad[0], quad[1], quad[2], kQuadColor);
    FillTriangle(quadImage, quad[0], quad[2], quad[3], kQuadColor);
    GLTestImage stripImage(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    FillTriangle(stripImage, strip[0], strip[1], strip[2], kStripColor);
    FillTriangle(stripImage, strip[1], strip[3], strip[2], kStripColor);

    struct Case
    {
        uint32_t subMesh;
        const GLTestImage* expected;
        const char* name;
    };
    for (const Case& c : {Case{0, &triangleImage, "triangles"}, Case{1, &quadImage, "quads"}, Case{2, &stripImage, "strip"}})
    {
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        ASSERT_TRUE(DrawSubMesh(*mesh, c.subMesh)) << c.name;
        EXPECT_TRUE(Matches(*c.expected, c.name)) << c.name;
    }
}

// 32-bit indices past 65535 reach a vertex the 16-bit form could not name; an edit uploaded
// again (as a renderer does for a dirty mesh before it draws) shows the new positions.
TEST_F(MeshGLTest, ThirtyTwoBitIndicesAndEditsReachTheDevice)
{
    if (!m_Device->GetGLApi().GetGLCapabilities().has32BitIndexBuffer)
        GTEST_SKIP() << "no 32-bit index buffers at this level";
    constexpr uint32_t kFar = 70000;
    std::vector<Corner> corners(kFar + 3, Corner{4.0f, 4.0f});
    std::vector<ColorRGBA32> colors(kFar + 3, ColorRGBA32(255, 255, 255, 255));
    const Corner triangle[3] = {{-0.75f, -0.625f}, {0.6875f, -0.5f}, {-0.125f, 0.8125f}};
    for (uint32_t i = 0; i < 3; ++i)
    {
        corners[kFar + i] = triangle[i];
        colors[kFar + i] = ToColor32(kTriangleColor);
    }
    test::MeshPointer mesh = MakeMesh(corners, colors);
    mesh->SetIndexFormat(kMeshIndexFormat32);
    const uint32_t indices[3] = {kFar, kFar + 1, kFar + 2};
    ASSERT_TRUE(mesh->SetIndices(indices, 3, 0, kMeshTopologyTriangles, false, 0));
    mesh->UploadToGpu();

    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    FillTriangle(expected, triangle[0], triangle[1], triangle[2], kTriangleColor);
    ASSERT_TRUE(DrawSubMesh(*mesh, 0));
    EXPECT_TRUE(Matches(expected, "far"));

    // Move the triangle: the next upload must replace what the device holds.
    const Corner moved[3] = {{0.0625f, 0.0625f}, {0.9375f, 0.125f}, {0.5f, 0.875f}};
    for (uint32_t i = 0; i < 3; ++i)
        corners[kFar + i] = moved[i];
    std::vector<Vector3f> positions;
    for (const Corner& c : corners)
        positions.emplace_back(c.x, c.y, 0.0f);
    mesh->SetVertices(positions.data(), uint32_t(positions.size()));
    mesh->UploadToGpu();
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    ASSERT_TRUE(DrawSubMesh(*mesh, 0));
    GLTestImage movedImage(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    FillTriangle(movedImage, moved[0], moved[1], moved[2], kTriangleColor);
    EXPECT_TRUE(Matches(movedImage, "moved"));
}

// Position and colour in two streams of their own: each attribute must read its stream with
// that stream's stride and offset. Then a buffer replacing stream 0 (as deformed vertices do)
// moves the drawn quad while the colours still come from the mesh's second stream.
TEST_F(MeshGLTest, TwoStreamsAndAReplacedStreamZeroDrawFromTheirOwnBuffers)
{
    const Corner quad[4] = {{-0.75f, -0.75f}, {0.25f, -0.75f}, {0.25f, 0.125f}, {-0.75f, 0.125f}};
    std::vector<Corner> corners(quad, quad + 4);
    std::vector<ColorRGBA32> colors(4, ToColor32(kQuadColor));
    test::MeshPointer mesh = test::MakeMesh();
    const StreamLayout twoStreams = {{kShaderChannelMaskVertex | kShaderChannelMaskNormal, kShaderChannelMaskColor, 0, 0}};
    mesh->ResizeVertices(4, kShaderChannelMaskVertex | kShaderChannelMaskNormal | kShaderChannelMaskColor, 0, DefaultChannelFormats,
                         twoStreams);
    std::vector<Vector3f> positions;
    for (const Corner& c : corners)
        positions.emplace_back(c.x, c.y, 0.0f);
    mesh->SetVertices(positions.data(), 4);
    const std::vector<Vector3f> normals(4, Vector3f(0.0f, 0.0f, 1.0f));
    mesh->SetNormals(normals.data(), 4);
    mesh->SetColors32(colors.data(), 4);
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, false, 0));
    mesh->UploadToGpu();
    ASSERT_NE(mesh->GetMeshBuffers()->GetVertexStream(1).buffer, nullptr) << "the colour has a stream of its own";
    ASSERT_EQ(mesh->GetMeshBuffers()->GetVertexStream(0).stride, 24) << "position and normal";

    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    FillTriangle(expected, quad[0], quad[1], quad[2], kQuadColor);
    FillTriangle(expected, quad[0], quad[2], quad[3], kQuadColor);
    ASSERT_TRUE(DrawSubMesh(*mesh, 0));
    EXPECT_TRUE(Matches(expected, "two-streams"));

    // The replacement keeps the mesh's stream-0 layout: position then normal, 24 bytes a vertex.
    const float shift = 0.5f;
    std::vector<float> deformed;
    for (const Corner& c : quad)
        deformed.insert(deformed.end(), {c.x + shift, c.y + shift, 0.0f, 0.0f, 0.0f, 1.0f});
    GfxBufferDesc desc;
    desc.size = deformed.size() * sizeof(float);
    desc.target = int32_t(kBufferTargetVertex);
    desc.usage = kBufferModeStatic;
    desc.stride = 24;
    GfxBuffer* replacement = m_Device->CreateBuffer(desc, deformed.data());
    ASSERT_NE(replacement, nullptr);
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    ASSERT_TRUE(DrawSubMesh(*mesh, 0, replacement));
    GLTestImage moved(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    const Corner shifted[4] = {{quad[0].x + shift, quad[0].y + shift}, {quad[1].x + shift, quad[1].y + shift},
                               {quad[2].x + shift, quad[2].y + shift}, {quad[3].x + shift, quad[3].y + shift}};
    FillTriangle(moved, shifted[0], shifted[1], shifted[2], kQuadColor);
    FillTriangle(moved, shifted[0], shifted[2], shifted[3], kQuadColor);
    EXPECT_TRUE(Matches(moved, "replaced-stream-0"));
    m_Device->DeleteBuffer(replacement);
}

// A second mesh's streams (a renderer's additional vertex streams) bound behind the mesh's own,
// carrying a channel the mesh lacks. Positions only the second mesh has cannot come from the
// device's default values: left out of the declaration, every vertex would read the attribute's
// constant and the quad would vanish. Colours only the second mesh has must be read from it,
// not from the default white.
TEST_F(MeshGLTest, ASecondMeshsStreamFeedsTheChannelsTheFirstLacks)
{
    const Corner quad[4] = {{-0.625f, -0.75f}, {0.5f, -0.6875f}, {0.4375f, 0.625f}, {-0.75f, 0.5f}};
    std::vector<Vector3f> positions;
    for (const Corner& c : quad)
        positions.emplace_back(c.x, c.y, 0.0f);
    const std::vector<ColorRGBA32> colors(4, ToColor32(kQuadColor));
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    struct Case
    {
        const char* name;
        uint32_t firstChannels;
        uint32_t secondChannels;
    };
    const Case cases[] = {
        {"positions-in-the-second", kShaderChannelMaskColor, kShaderChannelMaskVertex},
        {"colours-in-the-second", kShaderChannelMaskVertex, kShaderChannelMaskColor},
    };
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize, kBackground);
    FillTriangle(expected, quad[0], quad[1], quad[2], kQuadColor);
    FillTriangle(expected, quad[0], quad[2], quad[3], kQuadColor);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::MeshPointer meshes[2] = {test::MakeMesh(), test::MakeMesh()};
        const uint32_t channels[2] = {c.firstChannels, c.secondChannels};
        for (int i = 0; i < 2; ++i)
        {
            meshes[i]->ResizeVertices(4, channels[i]);
            if (channels[i] == kShaderChannelMaskVertex)
                meshes[i]->SetVertices(positions.data(), 4);
            else
                meshes[i]->SetColors32(colors.data(), 4);
            ASSERT_EQ(meshes[i]->GetAvailableChannels(), channels[i]);
        }
        ASSERT_TRUE(meshes[0]->SetIndices(indices, 6, 0, kMeshTopologyTriangles, false, 0));
        meshes[0]->UploadToGpu();
        meshes[1]->UploadToGpu();
        ASSERT_NE(meshes[1]->GetMeshBuffers()->GetVertexStream(0).buffer, nullptr);
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
        ASSERT_TRUE(DrawSubMesh(*meshes[0], 0, nullptr, meshes[1].get()));
        EXPECT_TRUE(Matches(expected, c.name));
    }
}
// A stored triangle whose indices name vertices it does not have loses its indices at load, and
// with them its vertex range: the device has no index buffer for it then, and a kept range would
// be drawn unindexed, its three vertices as a triangle. Nothing may be drawn.
TEST_F(MeshGLTest, AStoredMeshWhoseIndicesWereDroppedDrawsNothing)
{
    const Corner triangle[3] = {{-0.75f, -0.625f}, {0.6875f, -0.5f}, {-0.125f, 0.8125f}};
    test::MeshPointer written = MakeMesh({triangle[0], triangle[1], triangle[2]}, std::vector<ColorRGBA32>(3, ToColor32(kTriangleColor)));
    const uint16_t indices[3] = {0, 1, 2};
    ASSERT_TRUE(written->SetIndices(indices, 3, 0, kMeshTopologyTriangles, false, 0));
    dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*written);
    // The index block: its byte count, then the three indices; each becomes 0xFF00 + i.
    const uint8_t block[10] = {6, 0, 0, 0, 0, 0, 1, 0, 2, 0};
    uint8_t* found = std::search(bytes.begin(), bytes.end(), block, block + sizeof(block));
    ASSERT_NE(found, bytes.end());
    for (uint16_t i = 0; i < 3; ++i)
    {
        const uint16_t index = uint16_t(0xFF00 + i);
        std::memcpy(found + 4 + 2 * i, &index, 2);
    }
    test::MeshPointer read = test::MakeMesh();
    {
        test::LogCapture capture;
        test::ReadObjectBytes(bytes, *read);
        ASSERT_TRUE(capture.Contains("its indices are dropped"));
    }
    ASSERT_EQ(read->GetVertexCount(), 3u);
    read->UploadToGpu();
    m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    DrawSubMesh(*read, 0);
    EXPECT_TRUE(Matches(GLTestImage(kDeviceTargetSize, kDeviceTargetSize, kBackground), "dropped"));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
