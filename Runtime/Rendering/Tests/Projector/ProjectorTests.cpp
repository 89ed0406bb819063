// The Projector: its stored form, the clip-plane clamps, the registry's sort keys and order,
// the matrices it hands the shaders, the renderer nodes its node lists and how its node draws
// them again.
#include "Runtime/Rendering/Projector/Projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/PageAllocator.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/Fixtures/CameraTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/LoopTestNodes.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/SpyGfxDevice.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Checks projectors from their stored bytes to their repeated draws, comparing them with
// hand-written bytes, tables of cases and matrices built with glm. This fixture makes projectors
// and materials inside a camera test world, and ProjectorNodeTest adds a camera, shaders and a
// queue of renderer nodes to it. A node test first adds renderers, then appends the projector's
// node behind them and reads the chosen node indices from that node's custom data. The current
// camera is shared state in the manager, so it is cleared before the world is torn down.
class ProjectorTest : public test::CameraTestWorld
{
protected:
    void TearDown() override
    {
        Manager().SetCurrentCamera(nullptr);
        test::CameraTestWorld::TearDown();
    }

    Projector& MakeProjector(const char* name = "Projector")
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "Projector", nullptr);
        m_Projectors.push_back(gameObject);
        return *gameObject->QueryComponent<Projector>();
    }
    // Empties the list after destroying its objects, so a second call does nothing. That matters
    // because the registry test calls it itself and the destructor calls it again.
    void DestroyProjectors()
    {
        for (GameObject* gameObject : m_Projectors)
            DestroyObjectImmediate(gameObject);
        m_Projectors.clear();
    }
    // Sets nothing but the render queue, from which the registry takes its sort key. The test that
    // draws gives its material a shader itself.
    Material* MakeMaterial(int32_t queue)
    {
        Material* material = m_Managers.Make<Material>();
        material->SetCustomRenderQueue(queue);
        return material;
    }

    test::MadeManagers m_Managers;
    std::vector<GameObject*> m_Projectors;

public:
    // A destructor's body runs before the members are destroyed, so the projectors go while
    // m_Managers, which made their materials, is still there.
    ~ProjectorTest() override { DestroyProjectors(); }
};

TEST_F(ProjectorTest, TheBinaryFormStoresTheMaterialBeforeTheIgnoredLayers)
{
    Projector& projector = MakeProjector();
    projector.SetNearClipPlane(0.5f);
    projector.SetFarClipPlane(40.0f);
    projector.SetFieldOfView(30.0f);
    projector.SetAspectRatio(2.0f);
    projector.SetOrthographic(true);
    projector.SetOrthographicSize(3.0f);
    projector.SetIgnoreLayers(0x12u);
    for (const bool bigEndian : {false, true})
    {
        test::HandWrittenBytes expected(bigEndian);
        // The stored order is a flag byte, four floats, the orthographic flag, its size, the
        // material reference and the mask. Each one-byte flag is followed by Align, so the float
        // after it starts at an aligned offset. The reference is 0, 0 because no material was set.
        expected.UInt8(1).Align().Float(0.5f).Float(40.0f).Float(30.0f).Float(2.0f).UInt8(1).Align().Float(3.0f).Reference(0, 0).UInt32(0x12u);
        // Writing is checked in little-endian form only. The big-endian bytes are just read,
        // through the swapping reader.
        if (!bigEndian)
        {
            const dynamic_array<uint8_t> written = test::WriteObjectBytes(projector, kTransferOptionNoComponentLinks);
            EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
        }
        // A new projector receives the bytes, so the values set on the first one cannot satisfy
        // the checks below.
        Projector& read = MakeProjector("Read");
        const uint64_t consumed = bigEndian
                                      ? test::ReadObjectBytes<SwappedBinaryReadTransfer>(expected.ToArray(), read, kTransferOptionNoComponentLinks)
                                      : test::ReadObjectBytes(expected.ToArray(), read, kTransferOptionNoComponentLinks);
        // Consuming exactly the written size shows that no field was skipped and nothing was read
        // past the end.
        EXPECT_EQ(consumed, expected.Size()) << bigEndian;
        EXPECT_EQ(read.GetNearClipPlane(), 0.5f) << bigEndian;
        EXPECT_EQ(read.GetFarClipPlane(), 40.0f) << bigEndian;
        EXPECT_EQ(read.GetFieldOfView(), 30.0f) << bigEndian;
        EXPECT_EQ(read.GetAspectRatio(), 2.0f) << bigEndian;
        EXPECT_TRUE(read.GetOrthographic()) << bigEndian;
        EXPECT_EQ(read.GetOrthographicSize(), 3.0f) << bigEndian;
        EXPECT_EQ(read.GetIgnoreLayers(), 0x12u) << bigEndian;
    }
}

// The layout of an old file: the orthographic fields under their first names and a layer
// mask of the 16-layer version.
struct OldProjectorLayout
{
    bool orthographic = true;
    float orthographicSize = 7.0f;
    // The mask is a structure with a version of its own, separate from the projector's. The reader
    // can therefore recognise the old mask by the version stored with it.
    struct OldBits
    {
        uint32_t bits = 0;
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.SetVersion(1);
            transfer.Transfer(bits, "m_Bits");
        }
    } ignoreLayers;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(orthographic, "m_IsOrthoGraphic");
        transfer.Align();
        transfer.Transfer(orthographicSize, "m_OrthoGraphicSize");
        transfer.TransferWithTypeString(ignoreLayers, "m_IgnoreLayers", "BitField");
    }
};

TEST_F(ProjectorTest, AnOldFileLoadsItsRenamedFieldsAndWidensASixteenLayerMask)
{
    // The two rows with bit 5 set gain the upper sixteen layers: 0x21 becomes 0xFFFF0021. The row
    // 0x10 has that bit clear and comes through unchanged.
    const struct
    {
        uint32_t stored;
        uint32_t expected;
    } cases[] = {{0x20u, 0xFFFF0020u}, {0x10u, 0x10u}, {0x21u, 0xFFFF0021u}};
    for (const auto& c : cases)
    {
        OldProjectorLayout old;
        old.ignoreLayers.bits = c.stored;
        // The image holds the old layout's bytes together with a tree describing them, so the
        // fields are matched by their stored names and not by the present layout.
        test::StoredLayoutImage<OldProjectorLayout> image(old, "Projector");
        Projector& read = MakeProjector("Old");
        test::ReadObjectWithStoredTree(image.tree, image.bytes, read);
        EXPECT_TRUE(read.GetOrthographic()) << c.stored;
        EXPECT_EQ(read.GetOrthographicSize(), 7.0f) << c.stored;
        EXPECT_EQ(read.GetIgnoreLayers(), c.expected) << c.stored;
    }
}

TEST_F(ProjectorTest, TheConsistencyCheckKeepsThePlanesApartAndTheShapeAwayFromZero)
{
    // The far plane has to stay at least 0.01 from the near one, on the side where it already
    // lies: with near at 5, 5.004 moves to 5.01 and 4.995 to 4.99, while 4.98 is far enough and
    // stays. Equal planes push the far one forward, so -3 and -3 give -2.99. Without the
    // orthographic flag the near plane is also raised to at least 0.01, which turns 0 and 0.005
    // into 0.01 and 0.02.
    const struct
    {
        bool orthographic;
        float nearIn, farIn, fovIn, aspectIn, sizeIn;
        float nearOut, farOut, fovOut, aspectOut, sizeOut;
    } cases[] = {
        {true, 5.0f, 5.004f, 60, 1, 10, 5.0f, 5.01f, 60, 1, 10},
        {true, 5.0f, 4.995f, 60, 1, 10, 5.0f, 4.99f, 60, 1, 10},
        {true, -3.0f, -3.0f, 60, 1, 10, -3.0f, -2.99f, 60, 1, 10},
        {true, 5.0f, 4.98f, 60, 1, 10, 5.0f, 4.98f, 60, 1, 10},
        {false, 0.0f, 0.005f, 60, 1, 10, 0.01f, 0.02f, 60, 1, 10},
        {false, -1.0f, 50.0f, 60, 1, 10, 0.01f, 50.0f, 60, 1, 10},
        {false, 1.0f, 1.0f, 0.0f, -1e-9f, 5e-9f, 1.0f, 1.01f, 1e-8f, -1e-8f, 1e-8f},
        {true, 1.0f, 9.0f, -2e-9f, 0.0f, -1e-8f, 1.0f, 9.0f, -1e-8f, 1e-8f, -1e-8f},
    };
    for (const auto& c : cases)
    {
        Projector& projector = MakeProjector();
        projector.SetOrthographic(c.orthographic);
        projector.SetNearClipPlane(c.nearIn);
        projector.SetFarClipPlane(c.farIn);
        projector.SetFieldOfView(c.fovIn);
        projector.SetAspectRatio(c.aspectIn);
        projector.SetOrthographicSize(c.sizeIn);
        // The field of view, aspect and size are kept at least 1e-8 away from zero without losing
        // their sign: -1e-9 becomes -1e-8 and 5e-9 becomes 1e-8. Zero counts as positive, and
        // -1e-8 itself is left alone.
        projector.CheckConsistency();
        EXPECT_FLOAT_EQ(projector.GetNearClipPlane(), c.nearOut) << c.nearIn << " " << c.farIn;
        EXPECT_FLOAT_EQ(projector.GetFarClipPlane(), c.farOut) << c.nearIn << " " << c.farIn;
        // The last three are compared exactly, since each expected value is either the input or
        // plus or minus 1e-8. The far plane can be a rounded sum such as 5 + 0.01, hence the
        // tolerant comparison above.
        EXPECT_EQ(projector.GetFieldOfView(), c.fovOut) << c.fovIn;
        EXPECT_EQ(projector.GetAspectRatio(), c.aspectOut) << c.aspectIn;
        EXPECT_EQ(projector.GetOrthographicSize(), c.sizeOut) << c.sizeIn;
    }
}

TEST_F(ProjectorTest, TheRegistrySortsByMaterialQueueWithGeometryAfterTheOpaques)
{
    // Queue 2000 is the one that moves, to 2501; its neighbours 1999 and 2001 keep their own
    // numbers. It thereby ties with a material that really uses 2501 and with a projector that has
    // no material.
    const struct
    {
        int32_t queue;
        int32_t key;
    } keys[] = {{2000, 2501}, {1999, 1999}, {2001, 2001}, {3000, 3000}, {2501, 2501}};
    for (const auto& c : keys)
        EXPECT_EQ(GetProjectorSortKey(MakeMaterial(c.queue)), c.key) << c.queue;
    EXPECT_EQ(GetProjectorSortKey(nullptr), 2501);

    Projector& late = MakeProjector("Late");
    late.SetMaterial(MakeMaterial(3000));
    Projector& first = MakeProjector("First");
    first.SetMaterial(MakeMaterial(2000));
    Projector& second = MakeProjector("Second");
    second.SetMaterial(MakeMaterial(2000));
    Projector& bare = MakeProjector("Bare");
    for (Projector* projector : {&late, &first, &second, &bare})
        projector->AddToManager();
    first.AddToManager(); // added again: moves behind the equal keys, never listed twice

    std::vector<std::pair<int32_t, Projector*>> order;
    for (const ProjectorMapEntry& entry : Manager().GetProjectors())
        order.emplace_back(entry.renderQueue, entry.projector);
    // Late was added first but sorts last, because its key is 3000. The other three share key 2501
    // and keep the order of adding, first, second, bare, until adding first again moves it behind
    // bare.
    const std::vector<std::pair<int32_t, Projector*>> expected{{2501, &second}, {2501, &bare}, {2501, &first}, {3000, &late}};
    EXPECT_EQ(order, expected);

    // Disabling a projector takes it out of the registry at once, leaving three of the four.
    // Destroying the objects then removes the rest.
    second.SetEnabled(false);
    ASSERT_EQ(Manager().GetProjectors().size(), 3u);
    DestroyProjectors();
    EXPECT_TRUE(Manager().GetProjectors().empty());
}

glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 out;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            out[c][r] = m.Get(r, c);
    return out;
}

// Get takes the row first, while glm is indexed by column first, hence the swapped indices. Each
// element may differ by 1e-4, since the two sides round differently.
void ExpectNear(const Matrix4x4f& actual, const glm::mat4& expected, const char* what)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(actual.Get(r, c), expected[c][r], 1e-4f) << what << " row " << r << " column " << c;
}

TEST_F(ProjectorTest, TheMatricesMapTheFrustumToTextureSpaceAndDepthAlongTheAxis)
{
    for (const bool orthographic : {false, true})
    {
        Projector& projector = MakeProjector();
        projector.SetOrthographic(orthographic);
        projector.SetNearClipPlane(0.5f);
        projector.SetFarClipPlane(20.0f);
        projector.SetFieldOfView(50.0f);
        projector.SetAspectRatio(1.5f);
        // This is half the height of the orthographic box. With an aspect of 1.5 the half width is
        // 4 * 1.5 = 6, which gives the bounds of 6 and 4 passed to glm::ortho below.
        projector.SetOrthographicSize(4.0f);
        Transform& transform = *projector.GetGameObject().QueryTransform();
        transform.SetPosition(Vector3f(1.0f, 6.0f, -2.0f));
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(1.0f, 0.0f, 0.0f), 1.1f));
        transform.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f)); // the projector ignores scale

        ProjectorRenderData data;
        projector.ComputeRenderData(nullptr, data);

        const glm::mat4 rotation = glm::mat4_cast(glm::angleAxis(1.1f, glm::vec3(1, 0, 0)));
        // Built from position and rotation only. If the projector let the scale of 3 through, the
        // matrices compared below would no longer agree.
        const glm::mat4 view = glm::inverse(glm::translate(glm::mat4(1.0f), glm::vec3(1, 6, -2)) * rotation);
        // glm's projections look along -z: the flip of z turns the projector's +z into that.
        const glm::mat4 projection = orthographic ? glm::ortho(-6.0f, 6.0f, -4.0f, 4.0f, 0.5f, 20.0f)
                                                  : glm::perspective(glm::radians(50.0f), 1.5f, 0.5f, 20.0f);
        const glm::mat4 flip = glm::scale(glm::mat4(1.0f), glm::vec3(1, 1, -1));
        // Copies depth into x: row 0 gets 0 in column 0 and 1 in column 2, so the x of the result
        // is the z of the input. The other rows stay those of the identity.
        glm::mat4 zIntoX(1.0f);
        zIntoX[0][0] = 0.0f;
        zIntoX[2][0] = 1.0f;
        const glm::mat4 frustum = projection * flip * view;
        ExpectNear(data.frustumMatrix, frustum, "frustum");
        Matrix4x4f frustumMatrix;
        projector.GetFrustumMatrix(frustumMatrix);
        ExpectNear(frustumMatrix, frustum, "frustum getter");
        // Turns the frustum's range of -1 to 1 into texture coordinates from 0 to 1. X and y are
        // halved before the projection, and 0.5 is added after it. The added part is multiplied by
        // w, so the later divide makes it exactly 0.5: the left edge gives -0.5 + 0.5 = 0 and the
        // right edge 0.5 + 0.5 = 1.
        ExpectNear(data.projectorMatrix,
                   glm::translate(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 0.0f)) * projection * flip *
                       glm::scale(glm::mat4(1.0f), glm::vec3(0.5f, 0.5f, 1.0f)) * view,
                   "projector");
        ExpectNear(data.distanceMatrix, zIntoX * glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / 20.0f)) * view, "distance");
        // The near distance is subtracted before scaling by 1 / (20 - 0.5), so x runs from 0 at
        // the near plane to 1 at the far one. The distance matrix above skips the subtraction and
        // measures from the projector itself.
        ExpectNear(data.clipMatrix,
                   zIntoX * glm::scale(glm::mat4(1.0f), glm::vec3(1.0f / 19.5f)) * glm::translate(glm::mat4(1.0f), glm::vec3(-0.5f)) * view,
                   "clip");

        // A point on the axis 10 units out lies at the texture's centre, at depth 10/20, and
        // 9.5/19.5 of the way from the near plane to the far one.
        const glm::vec4 onAxis = glm::inverse(view) * glm::vec4(0, 0, 10, 1);
        const Vector3f point(onAxis.x, onAxis.y, onAxis.z);
        Vector3f uv;
        ASSERT_TRUE(data.projectorMatrix.PerspectiveMultiplyPoint3(point, uv));
        EXPECT_NEAR(uv.x, 0.5f, 1e-4f);
        EXPECT_NEAR(uv.y, 0.5f, 1e-4f);
        // The two depth matrices are affine, so a plain multiply is enough. The projector matrix
        // needs the divide by w in its perspective form.
        EXPECT_NEAR(data.distanceMatrix.MultiplyPoint3(point).x, 0.5f, 1e-4f);
        EXPECT_NEAR(data.clipMatrix.MultiplyPoint3(point).x, 9.5f / 19.5f, 1e-4f);
    }
}

// A camera and a queue of renderer nodes in front of a projector at the origin looking
// along +z.
class ProjectorNodeTest : public ProjectorTest
{
protected:
    void SetUp() override
    {
        ProjectorTest::SetUp();
        m_Camera = &MakeCamera("Camera");
        Manager().SetCurrentCamera(m_Camera);
        // The two shaders differ in their sub-shader tags: m_Ignoring carries IGNOREPROJECTOR and
        // m_Shader has none. A renderer's entry that uses m_Skipped should therefore be left out
        // when a projector draws.
        m_Shader = scene.MakeShader({test::LoopTestScene::MakeSubShader({nullptr})});
        m_Ignoring = scene.MakeShader({test::LoopTestScene::MakeSubShader({nullptr}, {{"IGNOREPROJECTOR", "true"}})});
        m_Plain = scene.MakeMaterial(m_Shader, 1);
        m_Skipped = scene.MakeMaterial(m_Ignoring, 2);
        m_Material = MakeMaterial(3000);
    }

    RenderNode& AddRenderer(const Vector3f& centre, int32_t layer, std::initializer_list<SharedMaterialData*> materials)
    {
        RenderNode& node = scene.AddNode(materials, centre);
        node.layer = layer;
        // The renderer count is raised to the end of the queue, so the node just added is among
        // those a projector looks through.
        scene.queue->SetRendererNodeCount(scene.queue->GetNodeCount());
        return node;
    }

    // Does what the render loop would do: grows the queue by one blank node, offers its index to
    // the projector and counts the node if it was filled in. On refusal the queue shrinks to its
    // former size, so a failed attempt leaves no blank node behind.
    bool AddNode(Projector& projector)
    {
        RenderNodeQueue& queue = *scene.queue;
        const int32_t index = queue.GetNodeCount();
        queue.GetNodes().resize_initialized(static_cast<size_t>(index + 1), RenderNode());
        PageAllocationCursor cursor;
        PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
        const bool added = Projector::AddRenderNode(3000, index, projector, queue, cursor);
        if (added)
            queue.SetProjectorNodeCount(queue.GetProjectorNodeCount() + 1);
        else
            queue.GetNodes().resize_initialized(static_cast<size_t>(index), RenderNode());
        return added;
    }

    // The node indices chosen by the projector, copied out of its render data. A node without
    // custom data gives an empty list.
    std::vector<uint32_t> Listed(int32_t nodeIndex)
    {
        const auto* data = static_cast<const ProjectorRenderData*>(scene.queue->GetNode(nodeIndex).customData);
        return data != nullptr ? std::vector<uint32_t>(data->nodeIndices, data->nodeIndices + data->nodeCount) : std::vector<uint32_t>{};
    }

    test::LoopTestScene scene;
    Camera* m_Camera = nullptr;
    Shader* m_Shader = nullptr;
    Shader* m_Ignoring = nullptr;
    SharedMaterialData* m_Plain = nullptr;
    SharedMaterialData* m_Skipped = nullptr;
    Material* m_Material = nullptr;
};

TEST_F(ProjectorNodeTest, TheNodeListsRenderersInTheFrustumOutsideTheIgnoredLayers)
{
    AddRenderer(Vector3f(0, 0, 10), 0, {m_Plain});   // 0: inside
    AddRenderer(Vector3f(0, 0, -10), 0, {m_Plain});  // 1: behind
    AddRenderer(Vector3f(40, 0, 10), 0, {m_Plain});  // 2: beside
    AddRenderer(Vector3f(1, 1, 30), 4, {m_Plain});   // 3: inside, on an ignored layer
    AddRenderer(Vector3f(0, 0, 99.8f), 36, {m_Plain}); // 4: at the far plane, layer 36 is layer 4 (ignored)
    AddRenderer(Vector3f(-2, 1, 50), 5, {m_Plain});  // 5: inside
    Projector& projector = MakeProjector();
    projector.SetMaterial(m_Material);
    projector.SetIgnoreLayers(1u << 4);

    ASSERT_TRUE(AddNode(projector));
    // The renderers take indices 0 to 5, so the projector's node is number 6. Layers count modulo
    // 32, so 36 - 32 = 4 and the ignored bit 4 drops node 4 as well as node 3. Nodes 1 and 2 lie
    // outside the frustum, which leaves 0 and 5.
    const RenderNode& node = scene.queue->GetNode(6);
    // In a projector's node this field holds the 3000 that was passed to AddRenderNode, not a game
    // object's layer.
    EXPECT_EQ(node.layer, 3000);
    EXPECT_EQ(node.builderWord, 1);
    // The node has no material list of its own; the material and its shared data travel in the
    // render data.
    EXPECT_EQ(node.materials, nullptr);
    EXPECT_EQ(node.cleanupCallback, &Projector::CleanupRenderNode);
    EXPECT_EQ(Listed(6), (std::vector<uint32_t>{0, 5}));
    const auto* data = static_cast<const ProjectorRenderData*>(node.customData);
    EXPECT_EQ(data->material, m_Material);
    EXPECT_EQ(data->materialData, m_Material->GetSharedData());

    projector.SetIgnoreLayers(0xFFFFFFFFu);
    EXPECT_FALSE(AddNode(projector)) << "every layer ignored";
}

TEST_F(ProjectorNodeTest, NoNodeWithoutMaterialCameraLayerOrScene)
{
    AddRenderer(Vector3f(0, 0, 10), 0, {m_Plain});
    Projector& projector = MakeProjector();
    EXPECT_FALSE(AddNode(projector)) << "no material";
    projector.SetMaterial(m_Material);
    ASSERT_TRUE(AddNode(projector));

    // This is the projector's own layer, tested against the camera's culling mask. It has nothing
    // to do with the layers the projector ignores.
    projector.GetGameObject().SetLayer(7);
    m_Camera->SetCullingMask(~(1u << 7));
    EXPECT_FALSE(AddNode(projector)) << "a layer the camera does not render";
    // Each condition is undone before the next is tried, so that every refusal has a single cause.
    m_Camera->SetCullingMask(~0u);

    Manager().SetCurrentCamera(nullptr);
    EXPECT_FALSE(AddNode(projector)) << "no current camera";
    Manager().SetCurrentCamera(m_Camera);

    AddRenderer(Vector3f(0, 0, 10), 0, {m_Plain});
    // A success at this point shows that the camera and mask were properly restored, so the last
    // refusal can be put down to the replacement shader.
    EXPECT_TRUE(AddNode(projector));
    m_Camera->SetReplacementShader(m_Shader, "");
    EXPECT_FALSE(AddNode(projector)) << "a replacement-shader camera";
}

// Node draws as the projector node makes them: (node index, channel mask, sub-mesh).
std::vector<std::tuple<int32_t, uint32_t, int32_t>> s_Draws;
// The draw callback is a plain function pointer and can carry no state, so the calls are collected
// in the file's own list.
void RecordDraw(const RenderNodeQueue&, int32_t nodeIndex, uint32_t channels, int32_t subMesh) { s_Draws.emplace_back(nodeIndex, channels, subMesh); }

TEST_F(ProjectorNodeTest, TheNodeRedrawsEveryEntryButThoseThatIgnoreProjectorsAndRestoresTheMatrices)
{
    test::SpyGfxDevice spy;
    spy.SetExpectOwnerThread(false);
    SetCurrentGfxDevice(&spy);
    // Clears the current device when the test ends, also when a failed ASSERT returns early. It is
    // declared after the spy and so destroyed before it, which keeps the global pointer from
    // outliving the device.
    struct CurrentDeviceReset
    {
        ~CurrentDeviceReset() { SetCurrentGfxDevice(nullptr); }
    } reset;
    GfxDevice* device = &spy;
    RenderNode& twoMaterials = AddRenderer(Vector3f(0, 0, 10), 0, {m_Plain, m_Skipped});
    twoMaterials.drawCallback = &RecordDraw;
    RenderNode& batched = AddRenderer(Vector3f(0, 1, 12), 0, {m_Plain, m_Plain, m_Plain});
    batched.drawCallback = &RecordDraw;
    batched.renderData.staticBatchFirstSubMesh = 5;
    batched.renderData.staticBatchSubMeshCount = 2;
    // A translation here makes the projector matrix for this node differ from the plain one, so
    // the check at the end can tell whether the node's world matrix was applied.
    batched.renderData.worldMatrix.SetTranslate(Vector3f(0, 1, 12));
    Projector& projector = MakeProjector();
    projector.SetMaterial(m_Material);
    m_Material->SetShader(m_Shader);
    ASSERT_TRUE(AddNode(projector));

    // Neither matrix is the identity, so a draw that merely reset them would be noticed.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(3, 4, 5));
    Matrix4x4f world;
    world.SetScale(Vector3f(2, 2, 2));
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
    s_Draws.clear();
    ShaderPassContext context(kMemTempAlloc);
    // Nodes 0 and 1 are the renderers, so index 2 is the projector's node. It draws one entry of
    // node 0 and all three of node 1, four draws in total.
    Projector::DrawRenderNode(*scene.queue, 2, context);

    ASSERT_EQ(s_Draws.size(), 4u);
    EXPECT_EQ(std::get<0>(s_Draws[0]), 0);
    EXPECT_EQ(std::get<2>(s_Draws[0]), 0) << "entry 0 only: entry 1's shader ignores projectors";
    std::vector<int32_t> batchedSubMeshes;
    for (size_t i = 1; i < s_Draws.size(); ++i)
    {
        EXPECT_EQ(std::get<0>(s_Draws[i]), 1);
        batchedSubMeshes.push_back(std::get<2>(s_Draws[i]));
    }
    // The batch has sub-meshes 5 and 6 but three materials. Entry i draws 5 + min(i, 2 - 1), so
    // entries 0, 1 and 2 give 5, 6 and 6: the extra material goes over the last sub-mesh again.
    EXPECT_EQ(batchedSubMeshes, (std::vector<int32_t>{5, 6, 6}));

    const auto* data = static_cast<const ProjectorRenderData*>(scene.queue->GetNode(2).customData);
    // The projector matrix is multiplied by the world matrix of the node being drawn. Node 1 is
    // drawn last, so its product is the one still held in the device's built-in values.
    const Matrix4x4f expectedProjector = data->projectorMatrix * batched.renderData.worldMatrix;
    const Matrix4x4f& lastProjector = device->GetBuiltinParamValues().GetMatrix(kShaderMatProjector);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(lastProjector.m_Data[i], expectedProjector.m_Data[i]) << "the last node's matrix " << i;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_EQ(device->GetViewMatrix().m_Data[i], view.m_Data[i]) << i;
        EXPECT_EQ(device->GetWorldMatrix().m_Data[i], world.m_Data[i]) << i;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
