// Instanced drawing on the OpenGL device (llvmpipe): runs of quad mesh nodes, each with its own
// world matrix and its own colour from a property block, go through the mesh nodes' batch
// callback with an instancing state built from the program's own layout, in as few draws as
// the instance limit allows; and one quad drawn once per matrix of an instance store in chunks.
// The expected images come from the quads' corners transformed on the CPU and filled by the
// fixture's edge-function rasteriser; every corner lies on a pixel edge and every colour is k/255,
// so the images must agree exactly (tolerance 0).
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/GfxBackends/opengles/Tests/GLDeviceTestFixture.h"
#include "Runtime/GfxDevice/Frames/DeferredReleaseQueues.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/MeshVertexFormatManager.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Instancing/InstancedDraws.h"
#include "Runtime/Rendering/Instancing/InstancingBatchState.h"
#include "Runtime/Rendering/Instancing/InstancingCapabilities.h"
#include "Runtime/Rendering/MeshRenderers/MeshNodeDrawing.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;
using test::kDeviceTargetSize;

struct MeshDeleter
{
    void operator()(Mesh* mesh) const
    {
        if (mesh != nullptr)
            Object::Delete(mesh);
    }
};
using MeshPointer = std::unique_ptr<Mesh, MeshDeleter>;

// The unit quad (0,0)-(1,1) as two triangles.
MeshPointer MakeQuad()
{
    MeshPointer mesh(static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister)));
    const Vector3f positions[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 1, 0), Vector3f(0, 1, 0)};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    mesh->ResizeVertices(4, kShaderChannelMaskVertex);
    mesh->SetVertices(positions, 4);
    mesh->SetSubMeshCount(1, false);
    EXPECT_TRUE(mesh->SetIndices(indices, 6, 0, kMeshTopologyTriangles, false, 0));
    mesh->UploadToGpu();
    return mesh;
}

// A quad of size pixels with its lower-left corner at pixel (x, y) of the target.
Matrix4x4f PixelQuadMatrix(int x, int y, int size)
{
    const float pixel = 2.0f / float(kDeviceTargetSize);
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = pixel * float(size);
    m.Get(1, 1) = pixel * float(size);
    m.Get(0, 3) = -1.0f + pixel * float(x);
    m.Get(1, 3) = -1.0f + pixel * float(y);
    return m;
}

GLTestColor InstanceColor(int i) { return GLTestColor{uint8_t(30 + 17 * (i % 13)), uint8_t(250 - 9 * i % 240), uint8_t(60 + 40 * (i % 5)), 255}; }
ColorRGBA AsFloat(GLTestColor c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// The CPU reference: the quad's corners through its matrix to window coordinates, two triangles.
void RasteriseQuad(GLTestImage& image, const Matrix4x4f& m, GLTestColor color)
{
    float wx[4], wy[4];
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int c = 0; c < 4; ++c)
    {
        const float ndcX = m.Get(0, 0) * corners[c][0] + m.Get(0, 1) * corners[c][1] + m.Get(0, 3);
        const float ndcY = m.Get(1, 0) * corners[c][0] + m.Get(1, 1) * corners[c][1] + m.Get(1, 3);
        wx[c] = test::WindowX(ndcX);
        wy[c] = test::WindowX(ndcY);
    }
    test::RasteriseTriangle(image, {wx[0], wx[1], wx[2]}, {wy[0], wy[1], wy[2]}, color);
    test::RasteriseTriangle(image, {wx[0], wx[2], wx[3]}, {wy[0], wy[2], wy[3]}, color);
}

class InstancingGLTest : public test::GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        ForgetRegistryDeclarations();
        // As when the player's capabilities become final, before any program is made: reflection
        // keeps the instancing structures only where the flag says instancing works.
        InitInstancingCapabilities();
        m_Program = MakeProgram(test::KitInstancedColorProgram(Level()), m_Params, &m_ChannelMask);
        ASSERT_NE(m_Program, nullptr);
        m_Stream = test::MakeValueStream(m_Params, {});
        m_Device->SetBackBufferSize(kDeviceTargetSize, kDeviceTargetSize);
        m_Device->SetViewport(RectInt(0, 0, kDeviceTargetSize, kDeviceTargetSize));
        GfxRasterState raster;
        raster.cullMode = kGfxCullOff;
        m_Device->SetRasterState(m_Device->CreateRasterState(raster));
        Matrix4x4f identity;
        identity.SetIdentity();
        m_Device->SetProjectionMatrix(identity);
        m_Device->SetViewMatrix(identity);
        m_Quad = MakeQuad();
    }
    void TearDown() override
    {
        for (RenderNode& node : m_Queue.GetNodes())
            node.renderData.propertyBlock = nullptr;
        m_Queue.GetNodes().clear();
        for (MeshDrawSource& source : m_Sources)
            source.Release();
        m_Sources.clear();
        m_Blocks.clear();
        m_Quad.reset();
        SetInstancingCapabilities({});
        ForgetRegistryDeclarations();
        GLDeviceTest::TearDown();
    }
    static void ForgetRegistryDeclarations()
    {
        if (MeshVertexFormatManager* manager = GetMeshVertexFormatManager())
            manager->ClearDeclarations();
        ProcessDeferredReleases();
        ProcessDeferredReleases();
    }

    // The device's instancing flags with instancing buffers of at most maxBufferSize bytes, and
    // the state of the program's own layout.
    void SetUpState(uint32_t maxBufferSize)
    {
        const GraphicsCapabilities& caps = Api().GetCapabilities();
        InstancingCapabilities instancing =
            ComputeInstancingCapabilities((caps.shaderCaps & kShaderRequireInstancing) != 0, caps.maxConstantBufferSize, m_Device->GetRenderer());
        ASSERT_TRUE(instancing.supported);
        ASSERT_TRUE(instancing.resizeBuffers);
        instancing.maxBufferSize = std::min(instancing.maxBufferSize, maxBufferSize);
        SetInstancingCapabilities(instancing);
        const GpuProgramParameters* layouts[1] = {&m_Params};
        m_State.SetupFromPrograms(layouts, 1);
        m_State.materialProperties = &m_Material;
    }

    uint32_t AddNode(const Matrix4x4f& matrix, GLTestColor color)
    {
        MeshDrawSource& source = m_Sources.emplace_back();
        source.sharedData = m_Quad->AcquireSharedData();
        source.buffers = m_Quad->AcquireMeshBuffers();
        ShaderPropertyStore& block = m_Blocks.emplace_back(kMemTempAlloc);
        block.SetVector(ShaderPropertyNameToID("_Color"), Vector4f(AsFloat(color).r, AsFloat(color).g, AsFloat(color).b, AsFloat(color).a),
                        kShaderPropertyFlagsNone);
        block.ComputeHash();
        RenderNode node;
        node.renderData.worldMatrix = matrix;
        node.renderData.flags[0] = kRendererMesh;
        node.renderData.propertyBlock = &block;
        node.propertyBlockSummary[1] = int32_t(block.GetLayoutHash());
        node.geometryKey = 1;
        node.customData = &source;
        node.drawCallback = &DrawMeshNode;
        m_Queue.GetNodes().push_back(node);
        return uint32_t(m_Queue.GetNodes().size() - 1);
    }

    void Clear()
    {
        Bind(m_Program, m_Params, m_Stream);
        m_Device->Clear(kGfxClearAll, ColorRGBA(0, 0, 0, 0), 1.0f, 0);
    }

    testing::AssertionResult Matches(const GLTestImage& actual, const GLTestImage& expected, const std::string& what)
    {
        return test::ImagesMatch(actual, expected, 0,
                                 std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + what + "-" +
                                     Level().name);
    }

    GpuProgramParameters m_Params;
    GpuProgramGLSL* m_Program = nullptr;
    int32_t m_ChannelMask = 0;
    std::vector<uint8_t> m_Stream;
    MeshPointer m_Quad;
    RenderNodeQueue m_Queue{kMemTempAlloc};
    std::deque<MeshDrawSource> m_Sources;
    std::deque<ShaderPropertyStore> m_Blocks;
    ShaderPropertyStore m_Material{kMemTempAlloc};
    InstancingBatchState m_State;
};

TEST_F(InstancingGLTest, ProgramLayoutGivesAResizableStateOfMatrixAndColour)
{
    SetUpState(65536);
    EXPECT_TRUE(m_State.resizeBuffers);
    ASSERT_EQ(m_State.properties.size(), 2u);
    EXPECT_EQ(m_State.properties[0].Kind(), kInstancedObjectToWorld);
    EXPECT_EQ(m_State.properties[1].offset, 64);
    EXPECT_EQ(m_State.properties[1].stride, 80);
    EXPECT_EQ(m_State.maxInstances, (65536 - 64) / 80);
}

// Twelve instances fit into a buffer of 1024 bytes ((1024 - 64) / 80): one draw for 11 and 12
// quads, two for 13; and 8 + 3 nodes of two meshes share one upload, the second draw starting at
// base instance 8.
TEST_F(InstancingGLTest, RunsOfQuadNodesDrawInAsFewDrawsAsTheLimitAllows)
{
    SetUpState(1024);
    ASSERT_EQ(m_State.maxInstances, 12);
    struct Case
    {
        int quads;
        int secondMeshFrom;
        int draws;
    };
    for (const Case c : {Case{11, 99, 1}, Case{12, 99, 1}, Case{13, 99, 2}, Case{11, 8, 2}})
    {
        SCOPED_TRACE(testing::Message() << c.quads << " quads, second mesh from " << c.secondMeshFrom);
        m_Queue.GetNodes().clear();
        std::vector<BatchEntry> entries;
        GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
        for (int i = 0; i < c.quads; ++i)
        {
            const int size = 6 + (i % 3) * 2;
            const Matrix4x4f matrix = PixelQuadMatrix(2 + 15 * (i % 4), 3 + 15 * (i / 4), size);
            RasteriseQuad(expected, matrix, InstanceColor(i));
            const uint32_t node = AddNode(matrix, InstanceColor(i));
            // Another geometry key: the run is cut and its nodes need their own prepare.
            if (i >= c.secondMeshFrom)
                m_Queue.GetNode(int32_t(node)).geometryKey = 2;
            entries.push_back({node, 0});
        }
        Clear();
        const int32_t drawsBefore = m_Device->GetFrameStats().drawCalls;
        RenderNodeBatchContext context;
        context.instancing = &m_State;
        DrawMeshNodeBatch(m_Queue, entries.data(), uint32_t(entries.size()), context, uint32_t(m_ChannelMask));
        EXPECT_EQ(m_Device->GetFrameStats().drawCalls - drawsBefore, c.draws);
        EXPECT_TRUE(Matches(ReadBack(), expected, "nodes" + std::to_string(c.quads) + "-" + std::to_string(c.secondMeshFrom)));
    }
}

// 250 matrices with a limit of 100: three draws of 100, 100 and 50 instances, colours from the
// instance store's array.
TEST_F(InstancingGLTest, InstancedMeshDrawsTwoHundredFiftyQuadsInChunks)
{
    SetUpState(64 + 80 * 100);
    ASSERT_EQ(m_State.maxInstances, 100);
    ShaderPropertyStore* instances = ShaderPropertyStore::Create(kMemTempAlloc);
    std::vector<Matrix4x4f> matrices;
    std::vector<Vector4f> colors;
    GLTestImage expected(kDeviceTargetSize, kDeviceTargetSize);
    for (int i = 0; i < 250; ++i)
    {
        const Matrix4x4f matrix = PixelQuadMatrix(4 * (i % 16), 4 * (i / 16), 3);
        matrices.push_back(matrix);
        const ColorRGBA color = AsFloat(InstanceColor(i));
        colors.emplace_back(color.r, color.g, color.b, color.a);
        RasteriseQuad(expected, matrix, InstanceColor(i));
    }
    instances->SetFloatArray(ShaderPropertyNameToID("morix_ObjectToWorldArray"), kShaderPropertyMatrix, matrices.data(), 250);
    instances->SetFloatArray(ShaderPropertyNameToID("_Color"), kShaderPropertyVector, colors.data(), 250);

    const MeshDrawSource& source = m_Sources.emplace_back();
    const_cast<MeshDrawSource&>(source).sharedData = m_Quad->AcquireSharedData();
    const_cast<MeshDrawSource&>(source).buffers = m_Quad->AcquireMeshBuffers();
    MeshDrawStreams streams;
    MeshDrawRange range;
    ASSERT_TRUE(source.PrepareDraw(uint32_t(m_ChannelMask), 0, streams, range, false));
    Clear();
    const int32_t drawsBefore = m_Device->GetFrameStats().drawCalls;
    DrawInstancedMesh(m_State, *instances, streams, range, uint32_t(m_ChannelMask));
    EXPECT_EQ(m_Device->GetFrameStats().drawCalls - drawsBefore, 3);
    EXPECT_TRUE(Matches(ReadBack(), expected, "mesh"));
    instances->Release();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
