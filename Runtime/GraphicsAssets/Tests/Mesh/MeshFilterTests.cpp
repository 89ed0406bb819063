/*
 * Checks how a MeshFilter hands its mesh to the renderer on the same game object, and how the
 * filter is stored. The filter reaches the renderer through a table of hooks, so a small test
 * component and a recording table take that role here: the setter hooks append text to one static
 * list and a message handler raises one static counter. Both records outlive a single test, so the
 * fixture clears them and installs the table before each test, and MakeGameObject clears them
 * again after adding components. The last tests compare stored bytes and load data written under
 * an older field name.
 */
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshMessages.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MeshTestSupport.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A renderer as the hooks see it: its mesh and static-batch range, and the filter notices its
// game object received.
class FilterTestRenderer : public Component
{
public:
    explicit FilterTestRenderer(MemoryLabel label) : Component(label) {}
    // The address of this record identifies the class: registration, AddComponent and the
    // findMeshRenderer hook all pass it.
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Zero stands for no mesh. Destroying the filter has to bring the field back to this value.
    InstanceID mesh = 0;
    // Belongs to the current mesh: the setSharedMesh hook resets it when the mesh changes.
    MeshFilterStaticBatchRange range;
};

// A function-local static, so the capture-free hook lambdas and the tests reach the same list.
std::vector<std::string>& RendererCalls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Returned by reference so that the handler can increment it and the fixture can assign zero.
int& FilterNotices()
{
    static int notices = 0;
    return notices;
}

void RegisterFilterTestRenderer()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&FilterTestRenderer::s_TypeRecord, &Component::s_TypeRecord, "FilterTestRenderer", 912467,
                                                    &ProduceObjectOfClass<FilterTestRenderer>, sizeof(FilterTestRenderer), false);
    // The handler is added in the class initialisation callback, not while the type description is
    // being filled in.
    desc.initializeClass = [] {
        GetMessageHandlerTable().RegisterHandler(&FilterTestRenderer::s_TypeRecord, kOnMeshFilterChangedMessage,
                                                 [](Object*, int, const MessageData&) { ++FilterNotices(); }, nullptr);
    };
    GetTypeRegistry().RegisterType(desc);
}
// Constructed during static initialisation, so the type is handed over before a test asks for it.
test::TestClassRegistration s_FilterTestRendererClass(&RegisterFilterTestRenderer);

// The cast is unchecked. It holds because findMeshRenderer looks up components by this class's own
// type record.
FilterTestRenderer& AsRenderer(Component& component) { return static_cast<FilterTestRenderer&>(component); }

// Installed by address, so the table has to outlive the tests that use it; namespace scope gives
// it that lifetime.
const MeshFilterRendererHooks kRecordingHooks = {
    .findMeshRenderer = [](GameObject& gameObject) { return gameObject.FindComponentOfType(&FilterTestRenderer::s_TypeRecord); },
    .getMeshID = [](Component& renderer) { return AsRenderer(renderer).mesh; },
    .setSharedMesh =
        [](Component& renderer, InstanceID mesh) {
            // Recorded before the comparison, so setting an equal mesh twice still leaves two
            // entries.
            RendererCalls().push_back("set " + std::to_string(mesh));
            // Must run before the assignment below, or the two IDs would always match and an old
            // range would survive a mesh change.
            if (AsRenderer(renderer).mesh != mesh)
                AsRenderer(renderer).range = {};
            AsRenderer(renderer).mesh = mesh;
        },
    .getStaticBatchInfo = [](Component& renderer) { return AsRenderer(renderer).range; },
    .setStaticBatchInfo =
        [](Component& renderer, const MeshFilterStaticBatchRange& range) {
            // A range of {2, 3} is recorded as "batch 2 3".
            RendererCalls().push_back("batch " + std::to_string(range.firstSubMesh) + " " + std::to_string(range.subMeshCount));
            AsRenderer(renderer).range = range;
        },
};

class MeshFilterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        RendererCalls().clear();
        FilterNotices() = 0;
        SetMeshFilterRendererHooks(&kRecordingHooks);
    }
    void TearDown() override
    {
        // Game objects go first, while the hooks are installed and the kept meshes still exist,
        // because destroying a filter can call the renderer hooks.
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectImmediate(gameObject);
        for (Object* object : m_Objects)
            Object::Delete(object);
        SetMeshFilterRendererHooks(nullptr);
    }
    GameObject& MakeGameObject(bool withRenderer)
    {
        GameObject* gameObject = CreateGameObject("Filtered", "MeshFilter", static_cast<const char*>(nullptr));
        m_GameObjects.push_back(gameObject);
        if (withRenderer)
            AddComponent(*gameObject, &FilterTestRenderer::s_TypeRecord);
        // Adding a renderer makes the filter push its mesh and notify, so the records are emptied
        // for the test to count from zero.
        RendererCalls().clear();
        FilterNotices() = 0;
        return *gameObject;
    }
    // Dereferences the query result directly, so it must not be used once the filter has been
    // destroyed.
    static MeshFilter& Filter(GameObject& gameObject) { return *gameObject.QueryComponent<MeshFilter>(); }
    static FilterTestRenderer& Renderer(GameObject& gameObject) { return *gameObject.QueryComponent<FilterTestRenderer>(); }
    // Hands the mesh to the fixture, which deletes it in TearDown, and returns the same pointer
    // for use in an expression.
    Mesh* KeepMesh(Mesh* mesh)
    {
        m_Objects.push_back(mesh);
        return mesh;
    }

    std::vector<GameObject*> m_GameObjects;
    // Objects that no game object owns, such as meshes and a filter produced on its own.
    std::vector<Object*> m_Objects;
};

TEST_F(MeshFilterTest, SettingTheSameMeshStillCallsTheRendererAndNotifies)
{
    GameObject& gameObject = MakeGameObject(true);
    Filter(gameObject).SetSharedMesh(4242);
    Filter(gameObject).SetSharedMesh(4242);
    EXPECT_EQ(RendererCalls(), (std::vector<std::string>{"set 4242", "set 4242"}));
    // One notice per call: an equal ID is not taken as a reason to skip the work.
    EXPECT_EQ(FilterNotices(), 2);
    EXPECT_EQ(Filter(gameObject).GetSharedMeshID(), 4242);
    EXPECT_EQ(Renderer(gameObject).mesh, 4242);
}

TEST_F(MeshFilterTest, WithoutRendererOrHooksTheFilterStoresAndOnlyNotifies)
{
    GameObject& bare = MakeGameObject(false);
    Filter(bare).SetSharedMesh(17);
    EXPECT_EQ(Filter(bare).GetSharedMeshID(), 17);
    EXPECT_TRUE(RendererCalls().empty());

    GameObject& unhooked = MakeGameObject(true);
    // TearDown also ends with null hooks and SetUp installs the table again, so nothing has to be
    // restored here.
    SetMeshFilterRendererHooks(nullptr);
    Filter(unhooked).SetSharedMesh(18);
    Filter(unhooked).UpdateRendererMesh();
    EXPECT_EQ(Filter(unhooked).GetSharedMeshID(), 18);
    // The filter stores 18, but without hooks nothing carries it to the renderer, which keeps its
    // initial 0.
    EXPECT_EQ(Renderer(unhooked).mesh, 0);
    EXPECT_TRUE(RendererCalls().empty());
    // The renderer on the second game object hears both changes.
    EXPECT_EQ(FilterNotices(), 2);
}

TEST_F(MeshFilterTest, AddingARendererGivesItTheFiltersMesh)
{
    GameObject& gameObject = MakeGameObject(false);
    Filter(gameObject).SetSharedMesh(99);
    RendererCalls().clear();
    AddComponent(gameObject, &FilterTestRenderer::s_TypeRecord);
    EXPECT_EQ(Renderer(gameObject).mesh, 99);
    EXPECT_EQ(RendererCalls(), (std::vector<std::string>{"set 99"}));
    // Only a lower bound, since adding a component may give more than one notice.
    EXPECT_GE(FilterNotices(), 1);
}

TEST_F(MeshFilterTest, DestroyingTheFilterClearsOnlyARendererThatHasAMesh)
{
    // With 55 the renderer must hear "set 0"; with 0 it already has no mesh and must not be
    // called. Both cases give one notice.
    for (InstanceID mesh : {InstanceID(55), InstanceID(0)})
    {
        GameObject& gameObject = MakeGameObject(true);
        Filter(gameObject).SetSharedMesh(mesh);
        RendererCalls().clear();
        FilterNotices() = 0;
        DestroyObjectImmediate(&Filter(gameObject));
        EXPECT_EQ(Renderer(gameObject).mesh, 0);
        EXPECT_EQ(RendererCalls(), mesh != 0 ? std::vector<std::string>{"set 0"} : std::vector<std::string>{}) << mesh;
        EXPECT_EQ(FilterNotices(), 1) << mesh;
    }
}

TEST_F(MeshFilterTest, InstantiatedMeshIsMadeOnceAndKeepsTheStaticBatchRange)
{
    Mesh* shared = KeepMesh(test::MakeMesh().release());
    shared->SetName("Shared");
    const std::vector<Vector3f> positions = test::GridPositions(3);
    shared->SetVertices(positions.data(), 3);
    GameObject& gameObject = MakeGameObject(true);
    Filter(gameObject).SetSharedMesh(shared->GetInstanceID());
    // Set after SetSharedMesh, whose hook would have reset the range on the change of mesh.
    Renderer(gameObject).range = {2, 3};
    RendererCalls().clear();
    FilterNotices() = 0;

    Mesh* instance = Filter(gameObject).GetInstantiatedMesh();
    ASSERT_NE(instance, nullptr);
    // The new mesh needs an owner too. Placed after the null check, so the fixture is not given a
    // null pointer.
    KeepMesh(instance);
    EXPECT_NE(instance, shared);
    EXPECT_STREQ(instance->GetName(), "Shared Instance");
    EXPECT_EQ(instance->GetVertexCount(), 3u);
    EXPECT_EQ(Filter(gameObject).GetSharedMeshID(), instance->GetInstanceID());
    EXPECT_EQ(Renderer(gameObject).mesh, instance->GetInstanceID());
    EXPECT_EQ(Renderer(gameObject).range.firstSubMesh, 2u);
    EXPECT_EQ(Renderer(gameObject).range.subMeshCount, 3u);
    // The order matters: "set" clears the range in the hook, then "batch 2 3" puts back the values
    // read beforehand.
    EXPECT_EQ(RendererCalls(), (std::vector<std::string>{"set " + std::to_string(instance->GetInstanceID()), "batch 2 3"}));
    EXPECT_EQ(FilterNotices(), 1);

    // The filter already holds its own instance, so a second call returns it without another hook
    // call or notice.
    EXPECT_EQ(Filter(gameObject).GetInstantiatedMesh(), instance);
    EXPECT_EQ(RendererCalls().size(), 2u);
    EXPECT_EQ(FilterNotices(), 1);
}

// The stored filter: the component's game object reference, then the mesh reference, each an
// instance ID and an 8-byte zero field when references are not file-local.
TEST_F(MeshFilterTest, StoredFormIsTheGameObjectThenTheMeshReference)
{
    GameObject& gameObject = MakeGameObject(false);
    Filter(gameObject).SetSharedMesh(0x1234);
    test::HandWrittenBytes expected;
    // Two references of 4 + 8 bytes each, 24 bytes in all.
    expected.Int32(gameObject.GetInstanceID()).Int64(0).Int32(0x1234).Int64(0);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(Filter(gameObject));
    const dynamic_array<uint8_t> expectedBytes = expected.ToArray();
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), std::vector<uint8_t>(expectedBytes.begin(), expectedBytes.end()));

    TypeTree tree;
    test::BuildObjectTypeTree(Filter(gameObject), tree);
    const TypeTreeCursor mesh = tree.Root().FindByPath("m_Mesh");
    ASSERT_TRUE(mesh.IsValid());
    EXPECT_STREQ(mesh.TypeName(), "PPtr<Mesh>");
    EXPECT_EQ(tree.Root().Node().version, 1);
}

// An older layout that named the field "m_LodMesh".
struct OldMeshFilterLayout
{
    PPtr<Mesh> lodMesh;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // This string, not the member's name, becomes the field name in the stored tree.
        transfer.Transfer(lodMesh, "m_LodMesh");
    }
};

TEST_F(MeshFilterTest, OldFieldNameLoadsIntoTheMeshReference)
{
    OldMeshFilterLayout old;
    old.lodMesh.SetInstanceID(777);
    // Stored under the class name "MeshFilter", so the tree describes a filter whose mesh field
    // has the old name.
    test::StoredLayoutImage<OldMeshFilterLayout> image(old, "MeshFilter");
    MeshFilter* filter = static_cast<MeshFilter*>(ProduceObject(&MeshFilter::s_TypeRecord, &MeshFilter::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    // The filter sits on no game object, so the fixture has to delete it itself.
    m_Objects.push_back(filter);
    test::ReadObjectWithStoredTree(image.tree, image.bytes, *filter);
    EXPECT_EQ(filter->GetSharedMeshID(), 777);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
