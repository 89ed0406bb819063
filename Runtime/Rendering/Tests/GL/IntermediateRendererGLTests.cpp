// One-frame mesh draws on the OpenGL device (llvmpipe, 64 x 64 back buffer): two orthographic
// cameras side by side (each 32 x 64 pixels, half height 1, so half width 0.5), a quad drawn
// for the left camera only and one drawn for every camera. The expected coverage is the quads'
// corners through each camera's projection worked out here: a world point (x, y) lands at pixel
// ((x + 0.5) * 32 + left edge, (y + 1) * 32). The renderers' lives are followed through the
// pools' live count: a camera's list empties once that camera has rendered, the global list at
// the end of the frame, every camera list in batch mode and a destroyed camera's with it. Also:
// layers and sub-meshes out of range, a destroyed mesh, the own copy of a property block, and a
// canvas renderer's batches over the canvas's shared buffers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GfxBackends/opengles/Buffers/BufferGLES.h"
#include "Runtime/GraphicsAssets/Compute/ComputeBuffer.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/MeshRenderers/IntermediateRenderer.h"
#include "Runtime/Rendering/Renderers/CameraScopedSceneCache.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kBackground{0, 0, 0, 255};
const GLTestColor kCameraOnly{230, 30, 40, 255};
const GLTestColor kEveryCamera{20, 210, 90, 255};
constexpr float kHalf = 0.25f;

Vector4f VectorOf(const ShaderPropertyStore& store, int32_t name)
{
    const int32_t index = store.FindEntry(name, kShaderPropertyVector);
    return index >= 0 ? store.GetVectorAt(index) : Vector4f(-1.0f, -1.0f, -1.0f, -1.0f);
}

ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

Matrix4x4f At(float x, float y)
{
    Matrix4x4f m;
    m.SetTranslate(Vector3f(x, y, 0.0f));
    return m;
}

class IntermediateRendererGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorProgram(Level());
        pass.culling = 0;
        Shader& shader = MakeShader("Test/Unlit", {pass});
        m_CameraOnly = &MakeMaterial(shader, Normalized(kCameraOnly));
        m_EveryCamera = &MakeMaterial(shader, Normalized(kEveryCamera));
        m_Quad = &MakePolygonMesh({{-kHalf, -kHalf, 0.0f}, {kHalf, -kHalf, 0.0f}, {kHalf, kHalf, 0.0f}, {-kHalf, kHalf, 0.0f}});
    }
    void TearDown() override
    {
        ClearLists();
        GLSceneTest::TearDown();
    }
    static void ClearLists()
    {
        if (RenderableScene* scene = GetRenderableScenePtr())
            scene->ClearIntermediateNodes();
        if (CameraScopedSceneCache* cache = GetCameraScopedSceneCache())
            cache->ClearAll();
    }

    Camera& MakeHalfCamera(float left, float depth)
    {
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kBackground));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        camera.SetNormalizedViewportRect(Rectf(left, 0.0f, 0.5f, 1.0f));
        camera.SetDepth(depth);
        return camera;
    }

    // The material of a pass that moves instance i by 0.6 i - 0.6 to the right, seen by an
    // orthographic camera of half height 1 from z = -5; the lists emptied.
    Material& MakeInstanceRowScene()
    {
        test::ScenePassDesc pass;
        pass.program = test::KitUnlitColorInstanceRowProgram(Level());
        pass.culling = 0;
        Material& material = MakeMaterial(MakeShader("Test/Shifted", {pass}), Normalized(kCameraOnly));
        Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kBackground));
        camera.SetOrthographic(true);
        camera.SetOrthographicSize(1.0f);
        ClearLists();
        return material;
    }

    MeshIntermediateRenderer* Draw(Material& material, float x, float y, InstanceID cameraID, uint32_t layer = 0)
    {
        return CreateMeshIntermediateRenderer(At(x, y), m_Quad, material.GetInstanceID(), layer, kShadowCastingOff, false, 0, ~uint64_t(0),
                                              cameraID);
    }

    // A quad of half size kHalf at (x, y) in the camera whose viewport starts at pixel left.
    static void Cover(GLTestImage& image, int left, float x, float y, const GLTestColor& color)
    {
        const int x0 = left + int((x - kHalf + 0.5f) * 32.0f), x1 = left + int((x + kHalf + 0.5f) * 32.0f);
        const int y0 = int((y - kHalf + 1.0f) * 32.0f), y1 = int((y + kHalf + 1.0f) * 32.0f);
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                image.Set(px, py, color);
    }

    Material* m_CameraOnly = nullptr;
    Material* m_EveryCamera = nullptr;
    Mesh* m_Quad = nullptr;
};

// The left camera's draw shows in its half only; the draw without a camera in both halves. The
// camera's list is empty after it rendered, the global list until the end of the frame; the next
// frame draws neither.
TEST_F(IntermediateRendererGLTest, ADrawForOneCameraReachesOnlyThatCameraAndADrawForNoneEvery)
{
    Camera& left = MakeHalfCamera(0.0f, 0.0f);
    MakeHalfCamera(0.5f, 1.0f);
    ClearLists();
    ASSERT_EQ(GetLiveIntermediateRendererCount(), 0u);
    Draw(*m_CameraOnly, 0.0f, -0.5f, left.GetInstanceID());
    Draw(*m_EveryCamera, 0.0f, 0.5f, 0);
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 2u);

    GLTestImage expected(Width(), Height(), kBackground);
    Cover(expected, 0, 0.0f, -0.5f, kCameraOnly);
    Cover(expected, 0, 0.0f, 0.5f, kEveryCamera);
    Cover(expected, 32, 0.0f, 0.5f, kEveryCamera);
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 0));
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 1u) << "the left camera's list is emptied once it rendered";

    // The end of the frame.
    GetRenderableScene().ClearIntermediateNodes();
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 0u);
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(Width(), Height(), kBackground), 0));
}

// Batch mode empties every camera's list; a destroyed camera takes its list along.
TEST_F(IntermediateRendererGLTest, CameraListsEmptyInBatchModeAndGoWithTheirCamera)
{
    Camera& left = MakeHalfCamera(0.0f, 0.0f);
    Camera& right = MakeHalfCamera(0.5f, 1.0f);
    ClearLists();
    Draw(*m_CameraOnly, 0.0f, 0.0f, left.GetInstanceID());
    Draw(*m_CameraOnly, 0.0f, 0.0f, right.GetInstanceID());
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 2u);
    GetCameraScopedSceneCache()->ClearAll();
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 0u);

    Draw(*m_CameraOnly, 0.0f, 0.0f, right.GetInstanceID());
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 1u);
    DestroyObjectImmediate(&right.GetGameObject());
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 0u);
}

// Layers of 32 or more become 0 (a negative layer is a large unsigned one); a mesh draw's sub-mesh
// outside the mesh becomes 0, an indirect draw keeps its own.
TEST_F(IntermediateRendererGLTest, LayersAndSubMeshesOutOfRangeAreMended)
{
    struct LayerCase
    {
        uint32_t layer;
        int32_t expected;
    };
    for (const LayerCase& c : {LayerCase{40, 0}, LayerCase{uint32_t(-1), 0}, LayerCase{31, 31}, LayerCase{5, 5}})
    {
        SCOPED_TRACE(c.layer);
        MeshIntermediateRenderer* renderer = Draw(*m_CameraOnly, 0.0f, 0.0f, 0, c.layer);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->GetLayer(), c.expected);
        EXPECT_EQ(renderer->GetLayerMask(), 1u << uint32_t(c.expected));
        EXPECT_EQ(renderer->GetMaterialCount(), 1);
        EXPECT_EQ(renderer->GetMaterialID(3), m_CameraOnly->GetInstanceID());
    }

    Mesh& twoParts = MakeMesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}}, {0, 1, 2});
    twoParts.SetSubMeshCount(2, false);
    const uint16_t second[3] = {0, 2, 3};
    ASSERT_TRUE(twoParts.SetIndices(second, 3, 1, kMeshTopologyTriangles, true, 0));
    struct SubMeshCase
    {
        int32_t requested;
        int32_t mesh;
    };
    for (const SubMeshCase& c : {SubMeshCase{5, 0}, SubMeshCase{-1, 0}, SubMeshCase{1, 1}, SubMeshCase{2, 0}})
    {
        SCOPED_TRACE(c.requested);
        MeshIntermediateRenderer* mesh = CreateMeshIntermediateRenderer(At(0, 0), &twoParts, m_CameraOnly->GetInstanceID(), 0,
                                                                        kShadowCastingOn, true, c.requested, ~uint64_t(0), 0);
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetSubMeshIndex(), c.mesh);
        EXPECT_EQ(mesh->GetSubMeshForMaterial(0), c.mesh);
        IndirectMeshIntermediateRenderer* indirect =
            CreateIndirectMeshIntermediateRenderer(&twoParts, c.requested, m_CameraOnly, AABB(Vector3f(1, 2, 3), Vector3f(4, 5, 6)),
                                                   nullptr, kShadowCastingOn, true, 0, ~uint64_t(0), 0, 0, 16);
        ASSERT_NE(indirect, nullptr);
        EXPECT_EQ(indirect->GetSubMeshIndex(), c.requested);
        // The world box is the caller's.
        EXPECT_EQ(indirect->GetRenderData().worldAABB.GetCenter(), Vector3f(1, 2, 3));
        EXPECT_EQ(indirect->GetRenderData().worldAABB.GetExtent(), Vector3f(4, 5, 6));
    }
}

// The mesh destroyed after the draw was made: the renderer stays in its list, forgets the mesh
// and draws nothing.
TEST_F(IntermediateRendererGLTest, ADestroyedMeshLeavesARendererThatDrawsNothing)
{
    MakeHalfCamera(0.0f, 0.0f);
    MakeHalfCamera(0.5f, 1.0f);
    ClearLists();
    // Not kept by the fixture: the test destroys it.
    Mesh& doomed = *static_cast<Mesh*>(ProduceObject(&Mesh::s_TypeRecord, &Mesh::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    const Vector3f corners[4] = {{-kHalf, -kHalf, 0.0f}, {kHalf, -kHalf, 0.0f}, {kHalf, kHalf, 0.0f}, {-kHalf, kHalf, 0.0f}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    doomed.ResizeVertices(4, kShaderChannelMaskVertex);
    doomed.SetVertices(corners, 4);
    doomed.SetSubMeshCount(1, false);
    ASSERT_TRUE(doomed.SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    MeshIntermediateRenderer* renderer =
        CreateMeshIntermediateRenderer(At(0, 0), &doomed, m_CameraOnly->GetInstanceID(), 0, kShadowCastingOff, false, 0, ~uint64_t(0), 0);
    ASSERT_NE(renderer, nullptr);
    DestroyObjectImmediate(&doomed);
    EXPECT_EQ(renderer->GetMesh(), nullptr);
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(Width(), Height(), kBackground), 0));
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 1u);
}

// A block of the same hash is not copied again; an own copy shared with a node is cloned first.
TEST_F(IntermediateRendererGLTest, AnOwnPropertyCopyIsMadeOnceAndClonedWhenShared)
{
    ClearLists();
    MeshIntermediateRenderer* renderer = Draw(*m_CameraOnly, 0.0f, 0.0f, 0);
    ASSERT_NE(renderer, nullptr);
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
    const int32_t name = ShaderPropertyNameToID("_Color");
    block->SetVector(name, Vector4f(0.25f, 0.5f, 0.75f, 1.0f), kShaderPropertyFlagsNone);
    block->ComputeHash();
    renderer->CopyPropertyBlock(*block);
    ShaderPropertyStore* own = renderer->GetOwnProperties();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(renderer->GetRenderData().propertyBlock, own);
    EXPECT_EQ(own->GetRefCount(), 2) << "the copy and the renderer's block";

    // A change to the copy that the hash does not show survives a block of equal hash.
    own->SetVector(name, Vector4f(9.0f, 9.0f, 9.0f, 9.0f), kShaderPropertyFlagsNone);
    renderer->CopyPropertyBlock(*block);
    EXPECT_EQ(renderer->GetOwnProperties(), own);
    EXPECT_EQ(VectorOf(*own, name), Vector4f(9.0f, 9.0f, 9.0f, 9.0f));

    // Another block while a node holds the copy: a private copy takes it, the node's stays.
    own->Retain();
    block->SetVector(name, Vector4f(0.5f, 0.5f, 0.5f, 0.5f), kShaderPropertyFlagsNone);
    block->ComputeHash();
    renderer->CopyPropertyBlock(*block);
    EXPECT_NE(renderer->GetOwnProperties(), own);
    EXPECT_EQ(VectorOf(*renderer->GetOwnProperties(), name), Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(renderer->GetRenderData().propertyBlock, renderer->GetOwnProperties());
    EXPECT_EQ(VectorOf(*own, name), Vector4f(9.0f, 9.0f, 9.0f, 9.0f));
    EXPECT_EQ(own->GetRefCount(), 1);
    own->Release();
    block->Release();
}
// A canvas renderer of two batches over one shared pair of buffers (two quads, six indices
// each), each batch with its own "_Color": the left quad in one colour, the right in the other,
// drawn by both cameras (no camera given). Without clipping the material loses
// "MORIX_UI_CLIP_RECT"; the renderer holds one reference on the shared data until its list is
// emptied; a canvas whose data go away leaves the renderer with no batches and no node.
TEST_F(IntermediateRendererGLTest, ACanvasRendererDrawsEachBatchWithItsOwnValues)
{
    Camera& left = MakeHalfCamera(0.0f, 0.0f);
    MakeHalfCamera(0.5f, 1.0f);
    ClearLists();
    (void)left;
    // Quad k spans x in [-0.5 + 0.5 k, -0.5 + 0.5 k + 0.25], y in [-0.25, 0.25].
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    for (int quad = 0; quad < 2; ++quad)
    {
        const float x0 = -0.375f + 0.5f * float(quad), x1 = x0 + 0.25f;
        const float corners[4][2] = {{x0, -0.25f}, {x1, -0.25f}, {x1, 0.25f}, {x0, 0.25f}};
        for (const auto& c : corners)
            vertices.insert(vertices.end(), {c[0], c[1], 0.0f, 1.0f});
        const uint16_t base = uint16_t(4 * quad);
        indices.insert(indices.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)});
    }
    GfxBufferDesc desc;
    desc.size = vertices.size() * sizeof(float);
    desc.target = int32_t(kBufferTargetVertex);
    desc.usage = kBufferModeStatic;
    desc.stride = 16;
    GfxBuffer* vertexBuffer = m_Device->CreateBuffer(desc, vertices.data());
    desc.size = indices.size() * sizeof(uint16_t);
    desc.target = int32_t(kBufferTargetIndex);
    desc.stride = 2;
    GfxBuffer* indexBuffer = m_Device->CreateBuffer(desc, indices.data());
    ASSERT_NE(vertexBuffer, nullptr);
    ASSERT_NE(indexBuffer, nullptr);
    CanvasBatchData* data = CreateCanvasBatchData(kMemRenderer, vertexBuffer, indexBuffer);
    VertexDeclarationKey key;
    key.words[0] = 4u << 24; // channel 0: stream 0, offset 0, float, 4 components
    VertexDeclaration* declaration = m_Device->GetVertexDeclaration(key);

    m_CameraOnly->EnableKeyword(String("MORIX_UI_CLIP_RECT"));
    CanvasRendererList canvas;
    CanvasBatchIntermediateRenderer* renderer = CreateCanvasBatchIntermediateRenderer(
        &canvas, data, declaration, 16, At(0.0f, 0.0f), 7, AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.1f)),
        m_CameraOnly->GetInstanceID(), 0, kShadowCastingOff, false, 0, false);
    ASSERT_NE(renderer, nullptr);
    EXPECT_EQ(renderer->GetSceneCullingMask(), 0x8000000000000000ull);
    EXPECT_EQ(data->refCount, 2);
    const GLTestColor colors[2] = {kCameraOnly, kEveryCamera};
    std::vector<ShaderPropertyStore*> values;
    for (int quad = 0; quad < 2; ++quad)
    {
        ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemTempAlloc);
        const ColorRGBA c = Normalized(colors[quad]);
        store->SetVector(ShaderPropertyNameToID("_Color"), Vector4f(c.r, c.g, c.b, c.a), kShaderPropertyFlagsNone);
        DrawBuffersRange range;
        range.firstIndexByte = uint32_t(quad * 6 * sizeof(uint16_t));
        range.indexCount = 6;
        range.vertexCount = 8;
        renderer->AddBatch(range, store);
        values.push_back(store);
    }
    EXPECT_EQ(values[0]->GetRefCount(), 2);

    GLTestImage expected(Width(), Height(), kBackground);
    for (int camera = 0; camera < 2; ++camera)
        for (int quad = 0; quad < 2; ++quad)
        {
            const float x0 = -0.375f + 0.5f * float(quad);
            for (int py = int((-0.25f + 1.0f) * 32.0f); py < int((0.25f + 1.0f) * 32.0f); ++py)
                for (int px = int((x0 + 0.5f) * 32.0f); px < int((x0 + 0.25f + 0.5f) * 32.0f); ++px)
                    expected.Set(32 * camera + px, py, colors[quad]);
        }
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 0));
    EXPECT_FALSE(m_CameraOnly->IsKeywordEnabled(String("MORIX_UI_CLIP_RECT")));

    // The canvas's data go away: the renderer keeps its place but draws nothing.
    canvas.NotifyBatchDataDestroyed();
    EXPECT_EQ(renderer->GetBatchCount(), 0u);
    EXPECT_EQ(renderer->GetBatchData(), nullptr);
    EXPECT_EQ(data->refCount, 1);
    EXPECT_EQ(values[0]->GetRefCount(), 1);
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(Width(), Height(), kBackground), 0));
    ClearLists();
    EXPECT_EQ(GetLiveIntermediateRendererCount(), 0u);
    for (ShaderPropertyStore* store : values)
        store->Release();
    ReleaseCanvasBatchData(data);
}

// A mesh kind without its mesh adds no node: -1 and nothing in the queue's pages.
TEST_F(IntermediateRendererGLTest, AMeshKindWithoutAMeshAddsNoNode)
{
    const Matrix4x4f one = At(0, 0);
    IndirectMeshIntermediateRenderer* indirect = CreateIndirectMeshIntermediateRenderer(
        nullptr, 0, m_CameraOnly, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), nullptr, kShadowCastingOff, false, 0, ~uint64_t(0), 0, 0, 0);
    InstancedMeshIntermediateRenderer* instanced =
        CreateInstancedMeshIntermediateRenderer(nullptr, 0, m_CameraOnly, kShadowCastingOff, false, 0, ~uint64_t(0), 0, &one, 1, nullptr);
    ASSERT_NE(indirect, nullptr);
    ASSERT_NE(instanced, nullptr);
    for (IntermediateRenderer* renderer : {static_cast<IntermediateRenderer*>(indirect), static_cast<IntermediateRenderer*>(instanced)})
    {
        RenderNodeQueue queue(kMemTempAlloc);
        queue.GetNodes().resize_uninitialized(1);
        PageAllocationCursor cursor;
        PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
        RenderNodeFillArgs args;
        args.renderer = renderer;
        args.cursor = &cursor;
        EXPECT_EQ(renderer->FillRenderNode(queue, args), -1);
        EXPECT_EQ(cursor.usedBytes, 0u);
        // The node was never written: nothing to clean up.
        queue.GetNodes().clear();
    }
}

// The draw data of either mesh kind's node is the last thing its fill takes from the queue's
// pages, 64 bytes of them; a page without room for them leaves them to a new page of 32,768
// bytes, never past the old page's end.
TEST_F(IntermediateRendererGLTest, AMeshKindsNodeTakesSixtyFourBytesAndANewPageWhenTheCurrentLacksRoom)
{
    ClearLists();
    const Matrix4x4f one = At(0, 0);
    ComputeBuffer arguments(5, 4, kComputeBufferIndirectArguments);
    IndirectMeshIntermediateRenderer* indirect =
        CreateIndirectMeshIntermediateRenderer(m_Quad, 0, m_CameraOnly, AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), nullptr, kShadowCastingOff,
                                               false, 0, ~uint64_t(0), 0, arguments.GetBufferId(), 0);
    InstancedMeshIntermediateRenderer* instanced =
        CreateInstancedMeshIntermediateRenderer(m_Quad, 0, m_CameraOnly, kShadowCastingOff, false, 0, ~uint64_t(0), 0, &one, 1, nullptr);
    ASSERT_NE(indirect, nullptr);
    ASSERT_NE(instanced, nullptr);
    for (IntermediateRenderer* renderer : {static_cast<IntermediateRenderer*>(indirect), static_cast<IntermediateRenderer*>(instanced)})
    {
        SCOPED_TRACE(renderer == indirect ? "indirect" : "instanced");
        RenderNodeQueue queue(kMemTempAlloc);
        queue.GetNodes().resize_uninitialized(3);
        PageAllocationCursor cursor;
        PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
        RenderNodeFillArgs args;
        args.renderer = renderer;
        args.cursor = &cursor;
        auto takesTheLastSixtyFourBytes = [&](int32_t index) {
            const char* data = static_cast<const char*>(queue.GetNode(index).customData);
            return data != nullptr && data >= cursor.page && data + 64 == cursor.page + cursor.usedBytes;
        };
        for (int32_t i = 0; i < 2; ++i)
        {
            args.nodeIndex = i;
            ASSERT_EQ(renderer->FillRenderNode(queue, args), i);
            EXPECT_TRUE(takesTheLastSixtyFourBytes(i)) << "node " << i;
        }
        const char* firstPage = cursor.page;
        cursor.usedBytes = cursor.pageSize - 48;
        args.nodeIndex = 2;
        ASSERT_EQ(renderer->FillRenderNode(queue, args), 2);
        EXPECT_NE(cursor.page, firstPage);
        EXPECT_EQ(cursor.pageSize, 32768u);
        EXPECT_TRUE(takesTheLastSixtyFourBytes(2));
        queue.Clear();
    }
    ClearLists();
}

// With every page of the queue taken, the one-frame kinds write no node, and each build (the
// direct one and the jobbed one over the global list) says so once for all of them.
TEST_F(IntermediateRendererGLTest, AFillRefusedItsPageWritesNoNodeAndLogsOncePerBuild)
{
    ClearLists();
    const Matrix4x4f one = At(0, 0);
    Draw(*m_CameraOnly, 0.0f, 0.0f, 0);
    Draw(*m_EveryCamera, 0.1f, 0.0f, 0);
    ASSERT_NE(CreateInstancedMeshIntermediateRenderer(m_Quad, 0, m_CameraOnly, kShadowCastingOff, false, 0, ~uint64_t(0), 0, &one, 1, nullptr),
              nullptr);
    CameraScopedNodeList& list = GetRenderableScene().GetIntermediateNodes();
    ASSERT_EQ(list.size(), 3u);
    std::vector<RendererCore*> renderers;
    std::vector<int32_t> indices;
    for (size_t i = 0; i < list.size(); ++i)
    {
        renderers.push_back(list.GetNodes()[i].renderer);
        indices.push_back(static_cast<int32_t>(i));
    }
    auto skippedReports = [](const test::LogCapture& log) {
        int reports = 0;
        for (const std::string& message : log.Messages())
            reports += message.find("Render node building skipped 3 renderers") != std::string::npos ? 1 : 0;
        return reports;
    };

    RenderNodeQueue direct(kMemTempAlloc);
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(direct.GetNodeAllocator().RequestPage(64), nullptr);
    {
        test::LogCapture log;
        direct.AddRenderers(renderers.data(), static_cast<int32_t>(renderers.size()));
        EXPECT_EQ(direct.GetNodeCount(), 0);
        EXPECT_EQ(skippedReports(log), 1);
    }

    RenderNodeQueue jobbed(kMemTempAlloc);
    for (uint32_t i = 0; i < PageAllocator::kMaxPages; ++i)
        ASSERT_NE(jobbed.GetNodeAllocator().RequestPage(64), nullptr);
    RenderNodeSceneData scene[kRenderNodeVisibleListCount] = {};
    RenderNodeVisibleList lists[kRenderNodeVisibleListCount] = {};
    scene[0] = RenderNodeSceneData{list.GetBounds().data(), list.GetNodes().data(), static_cast<int32_t>(list.size())};
    lists[0] = RenderNodeVisibleList{indices.data(), static_cast<int32_t>(indices.size()), 0};
    {
        test::LogCapture log;
        EndBuildRenderNodeQueue(BeginBuildRenderNodeQueue(jobbed, scene, lists, nullptr, kRenderNodeQueueNone, nullptr));
        EXPECT_EQ(jobbed.GetNodeCount(), 0);
        EXPECT_EQ(skippedReports(log), 1);
    }
    // The renderers themselves are untouched: the next build with room draws them.
    RenderNodeQueue roomy(kMemTempAlloc);
    roomy.AddRenderers(renderers.data(), static_cast<int32_t>(renderers.size()));
    EXPECT_EQ(roomy.GetNodeCount(), 3);
}

// An indirect draw of the quad whose instance count (3) and index count the arguments buffer
// holds, through a pass that moves instance i by 0.6 i - 0.6 to the right: three quads, each rasterised
// here from its corners through the camera (half height 1 over 64 pixels: a point (x, y) lands
// at ((x + 1) * 32, (y + 1) * 32)). Its node is the indirect kind's; cleaning it up gives back the
// mesh data.
TEST_F(IntermediateRendererGLTest, AnIndirectDrawTakesItsCountsFromTheArgumentsBuffer)
{
    Material& material = MakeInstanceRowScene();

    // Index count, instance count, first index, base vertex, first instance; the draw's counts
    // start 4 bytes in.
    const uint32_t arguments[6] = {99, 6, 3, 0, 0, 0};
    ComputeBuffer buffer(6, 4, kComputeBufferIndirectArguments);
    buffer.SetData(arguments, sizeof(arguments), 0);
    ASSERT_NE(buffer.GetDeviceBuffer(), nullptr);
    IndirectMeshIntermediateRenderer* renderer =
        CreateIndirectMeshIntermediateRenderer(m_Quad, 0, &material, AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 1)), nullptr, kShadowCastingOff,
                                               false, 0, ~uint64_t(0), 0, buffer.GetBufferId(), 4);
    ASSERT_NE(renderer, nullptr);

    GLTestImage expected(Width(), Height(), kBackground);
    RasteriseInstanceRow(expected, kHalf, 3, kCameraOnly);
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 0));

    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodes().resize_uninitialized(1);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    RenderNodeFillArgs args;
    args.renderer = renderer;
    args.cursor = &cursor;
    ASSERT_EQ(renderer->FillRenderNode(queue, args), 0);
    RenderNode& node = queue.GetNode(0);
    EXPECT_EQ(node.nodeFlags, 4);
    EXPECT_EQ(node.drawCallback, &DrawIndirectMeshNode);
    EXPECT_EQ(node.batchDrawCallback, &DrawIndirectMeshNodes);
    EXPECT_EQ(node.cleanupCallback, &ReleaseIndirectMeshNode);
    EXPECT_EQ(node.geometryKey, static_cast<int32_t>(m_Quad->GetMeshID()));
    ReleaseIndirectMeshNode(queue, 0);
    EXPECT_EQ(node.customData, nullptr);
    queue.Clear();
    ClearLists();
}

// A script may release its arguments buffer right after asking for the draw, before any camera
// renders: the node then draws nothing (and reads no freed buffer), and a buffer made afterwards
// is not taken for it. The draw of a live buffer still shows.
TEST_F(IntermediateRendererGLTest, AnIndirectDrawWhoseArgumentsBufferWasReleasedDrawsNothing)
{
    Material& material = MakeInstanceRowScene();

    const uint32_t arguments[5] = {6, 2, 0, 0, 0};
    const AABB bounds(Vector3f(0, 0, 0), Vector3f(2, 2, 1));
    auto* released = new ComputeBuffer(5, 4, kComputeBufferIndirectArguments);
    released->SetData(arguments, sizeof(arguments), 0);
    ASSERT_NE(released->GetDeviceBuffer(), nullptr);
    ASSERT_NE(CreateIndirectMeshIntermediateRenderer(m_Quad, 0, &material, bounds, nullptr, kShadowCastingOff, false, 0, ~uint64_t(0), 0,
                                                     released->GetBufferId(), 0),
              nullptr);
    delete released;
    ComputeBuffer later(5, 4, kComputeBufferIndirectArguments);
    later.SetData(arguments, sizeof(arguments), 0);
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(Width(), Height(), kBackground), 0));

    ASSERT_NE(CreateIndirectMeshIntermediateRenderer(m_Quad, 0, &material, bounds, nullptr, kShadowCastingOff, false, 0, ~uint64_t(0), 0,
                                                     later.GetBufferId(), 0),
              nullptr);
    GLTestImage expected(Width(), Height(), kBackground);
    RasteriseInstanceRow(expected, kHalf, 2, kCameraOnly);
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 0));
    ClearLists();
}

// The instancing store: the block's four properties, then the matrices, in a store of exactly the
// room they take under "TempJobAlloc", counted once by the renderer and once per node; a node's
// clean-up gives its reference back. No matrices: no store and no node.
TEST_F(IntermediateRendererGLTest, TheInstancingStoreHoldsTheBlockAndTheMatricesInTheRoomReserved)
{
    ShaderPropertyStore* block = ShaderPropertyStore::Create(kMemTempAlloc);
    const int32_t names[4] = {ShaderPropertyNameToID("_A"), ShaderPropertyNameToID("_B"), ShaderPropertyNameToID("_C"),
                              ShaderPropertyNameToID("_D")};
    block->SetFloat(names[0], kShaderPropertyFlagsNone, 1.5f);
    block->SetFloat(names[1], kShaderPropertyFlagsNone, -2.0f);
    block->SetVector(names[2], Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
    const float array[3] = {7, 8, 9};
    block->SetFloatArray(names[3], kShaderPropertyFloat, array, 3);
    std::vector<Matrix4x4f> matrices(256);
    for (size_t i = 0; i < matrices.size(); ++i)
        matrices[i] = At(float(i), -float(i));
    InstancedMeshIntermediateRenderer* renderer = CreateInstancedMeshIntermediateRenderer(
        m_Quad, 0, m_CameraOnly, kShadowCastingOff, false, 0, ~uint64_t(0), 0, matrices.data(), int32_t(matrices.size()), block);
    ASSERT_NE(renderer, nullptr);
    const ShaderPropertyStore* store = renderer->GetInstanceData();
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->GetLabel(), kMemTempJobAlloc);
    EXPECT_EQ(store->GetRefCount(), 1);
    EXPECT_EQ(store->GetEntryCount(), 5);
    EXPECT_EQ(store->GetEntryCapacity(), 5u);
    EXPECT_EQ(store->GetValueCapacity(), block->GetValueByteCount() + 64u * 256u);
    EXPECT_FLOAT_EQ(store->GetFloatAt(store->FindEntry(names[0], kShaderPropertyFloat)), 1.5f);
    EXPECT_FLOAT_EQ(store->GetFloatAt(store->FindEntry(names[1], kShaderPropertyFloat)), -2.0f);
    EXPECT_EQ(VectorOf(*store, names[2]), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(store->GetArrayCountAt(store->FindEntry(names[3], kShaderPropertyFloat)), 3);
    const int32_t world = store->FindEntry(ShaderPropertyNameToID("morix_ObjectToWorldArray"), kShaderPropertyMatrix);
    ASSERT_GE(world, 0);
    EXPECT_EQ(store->GetArrayCountAt(world), 256);
    EXPECT_EQ(std::memcmp(store->GetValueBytes() + store->GetValueOffsetAt(world), matrices.data(), 64u * 256u), 0);
    block->Release();

    RenderNodeQueue queue(kMemTempAlloc);
    queue.GetNodes().resize_uninitialized(1);
    PageAllocationCursor cursor;
    PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
    RenderNodeFillArgs args;
    args.renderer = renderer;
    args.cursor = &cursor;
    ASSERT_EQ(renderer->FillRenderNode(queue, args), 0);
    EXPECT_EQ(store->GetRefCount(), 2);
    EXPECT_EQ(queue.GetNode(0).nodeFlags, 2);
    EXPECT_EQ(queue.GetNode(0).batchDrawCallback, &DrawInstancedMeshNodes);
    EXPECT_EQ(queue.GetNode(0).cleanupCallback, &ReleaseInstancedMeshNode);
    ReleaseInstancedMeshNode(queue, 0);
    EXPECT_EQ(store->GetRefCount(), 1);

    CreateInstancingPropertyStore(*renderer, matrices.data(), 0, nullptr);
    EXPECT_EQ(renderer->GetInstanceData(), nullptr);
    queue.GetNodes().resize_uninitialized(2);
    args.nodeIndex = 1;
    EXPECT_EQ(renderer->FillRenderNode(queue, args), -1) << "no matrices, no node";
    queue.GetNodes().resize_uninitialized(1);
    queue.Clear();
    ClearLists();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
