// The terrain data's users and their notifications, its life-cycle steps, and its tree database:
// validation, trees put on the surface the heightmap's NumPy model gives, removal, one-tree
// changes, and the prototype records built from prefabs made in the test (mesh trees, LOD-group
// trees, the warnings that end a build, prefab scale and its upgrade, placement matrices against
// NumPy).
#include "Modules/Terrain/TreeDatabase.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Threads/MainThread.h"
#include "Foundation/Threads/Mutex.h"
#include "Foundation/Threads/Thread.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Messages/MessageId.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Assets/LoadObjectsOperation.h"
#include "Runtime/Assets/PreloadQueue.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderRuntimeTestSupport.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/LOD/LODGroup.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/Terrain/TerrainData.h"
#include "Player/PlayerEngine.h"
#include "Player/PlayerLayer.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PythonReference.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TestClassRegistration.h"
#include "Tools/TestSupport/TestXRDevice.h"

namespace morix
{
extern MessageId kOnTerrainChangedMessage;

namespace MORIX_TEST_LOCAL
{
const std::string kHeightmapModel = std::string(MORIX_TERRAIN_FIXTURES) + "/heightmap_reference.py";

// Who heard "OnTerrainChanged" natively, in order; a recorder named "Leaver" leaves the users of
// the data it is told of while hearing it.
std::vector<std::string> gHeard;
TerrainData* gLeaveFrom = nullptr;
// In the quit scenario's child process every message heard is printed.
bool gPrintHeard = false;

class TerrainMessageRecorder final : public Component
{
public:
    explicit TerrainMessageRecorder(MemoryLabel label) : Component(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    static void Hear(Object* object, int, const MessageData& data)
    {
        GameObject& owner = static_cast<TerrainMessageRecorder*>(object)->GetGameObject();
        gHeard.push_back(std::string(owner.GetName()) + " " + std::to_string(data.value));
        if (gPrintHeard)
        {
            std::printf("heard %s %d\n", owner.GetName(), int(data.value));
            std::fflush(stdout);
        }
        if (gLeaveFrom != nullptr && std::string(owner.GetName()) == "Leaver")
            gLeaveFrom->RemoveUser(&owner);
    }
};

void InitializeTerrainMessageRecorder()
{
    GetMessageHandlerTable().RegisterHandler(&TerrainMessageRecorder::s_TypeRecord, kOnTerrainChangedMessage, &TerrainMessageRecorder::Hear,
                                             &pseudo_types::kInt);
}

void RegisterTerrainTestClasses()
{
    TypeRegistrationDesc recorder =
        test::MakeClassDesc(&TerrainMessageRecorder::s_TypeRecord, &Component::s_TypeRecord, "TerrainMessageRecorder", 1560433,
                            &ProduceObjectOfClass<TerrainMessageRecorder>, sizeof(TerrainMessageRecorder), false);
    recorder.initializeClass = &InitializeTerrainMessageRecorder;
    GetTypeRegistry().RegisterType(recorder);
}
test::TestClassRegistration s_TerrainTestClasses(&RegisterTerrainTestClasses);

class TreeDatabaseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The scripting manager in its slot, so that messages with a parameter reach scripts.
        SetGameManagerByIndex(kManagerSlotMonoManager, &test::BootManager());
        test::TakeScriptLog();
    }
    void TearDown() override
    {
        for (size_t k = objects.size(); k-- > 0;)
            if (Object* object = FindInInstanceIDMap(objects[k], true))
                DestroyObjectImmediate(object);
        objects.clear();
    }

    TerrainData* MakeTerrainData()
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        objects.push_back(data->GetInstanceID());
        data->GetHeightmap().SetResolution(33);
        return data;
    }

    // A game object that logs every "OnTerrainChanged" as "<name> <flags>".
    GameObject* MakeUser(const char* name)
    {
        GameObject* user = test::MakeHierarchyNode(name, nullptr);
        objects.push_back(user->GetInstanceID());
        test::AddScriptComponent(scripts, user, test::ScriptClass("TerrainChangeLogScript"));
        return user;
    }

    GameObject* MakeNode(const char* name, GameObject* parent = nullptr)
    {
        GameObject* node = test::MakeHierarchyNode(name, parent);
        if (parent == nullptr)
            objects.push_back(node->GetInstanceID());
        return node;
    }

    Mesh* MakeMesh(const AABB& bounds)
    {
        auto* mesh = static_cast<Mesh*>(
            ProduceObject(Mesh::GetStaticTypeRecord(), Mesh::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        objects.push_back(mesh->GetInstanceID());
        mesh->SetBounds(bounds);
        return mesh;
    }

    Material* MakeMaterial()
    {
        Material* material = Material::CreateWithShader(nullptr, kHideFlagNone);
        objects.push_back(material->GetInstanceID());
        return material;
    }

    // A mesh tree: a mesh filter with the mesh and a mesh renderer with the materials.
    GameObject* MakeMeshTree(const char* name, Mesh* mesh, const std::vector<InstanceID>& materials)
    {
        GameObject* prefab = MakeNode(name);
        auto* filter = static_cast<MeshFilter*>(AddComponentByName(*prefab, "MeshFilter"));
        filter->SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
        auto* renderer = static_cast<Renderer*>(AddComponentByName(*prefab, "MeshRenderer"));
        renderer->SetMaterialCount(int32_t(materials.size()));
        for (size_t k = 0; k < materials.size(); ++k)
            renderer->SetMaterialID(int32_t(k), materials[k]);
        return prefab;
    }

    test::ScopedManagerSlot slot;
    test::TestObjects scripts;
    std::vector<InstanceID> objects;
};

TreeInstance Tree(float x, float y, float z, int32_t index)
{
    TreeInstance tree;
    tree.position = Vector3f(x, y, z);
    tree.index = index;
    return tree;
}

// Users: each once, ascending; a null game object is ID 0; removing an absent one changes
// nothing; they are told in ascending ID order, not in order of addition; one that no longer
// resolves is skipped and kept; a game object without a Terrain still hears the message.
TEST_F(TreeDatabaseTest, UsersAreToldInAscendingOrder)
{
    TerrainData* data = MakeTerrainData();
    // Made in this order, so that addition order and ID order differ whichever way IDs run.
    GameObject* a = MakeUser("A");
    GameObject* b = MakeUser("B");
    GameObject* c = MakeUser("C");
    GameObject* gone = MakeUser("D");
    data->AddUser(b);
    data->AddUser(a);
    data->AddUser(c);
    data->AddUser(a);
    data->AddUser(gone);
    data->RemoveUser(static_cast<GameObject*>(nullptr));
    ASSERT_EQ(data->GetUsers().size(), 4u);
    EXPECT_TRUE(std::is_sorted(data->GetUsers().begin(), data->GetUsers().end()));
    EXPECT_TRUE(data->HasUser(a));
    EXPECT_FALSE(data->HasUser(nullptr));
    // The names in ascending ID order, the gone one left out.
    std::vector<std::pair<InstanceID, std::string>> alive = {
        {a->GetInstanceID(), "A"}, {b->GetInstanceID(), "B"}, {c->GetInstanceID(), "C"}};
    std::sort(alive.begin(), alive.end());
    const auto expected = [&](const char* flags) {
        std::string text;
        for (const auto& user : alive)
            text += (text.empty() ? "" : " ") + user.second + " " + flags;
        return text;
    };
    ASSERT_NE(expected("1"), "B 1 A 1 C 1") << "addition order would pass";
    const InstanceID goneID = gone->GetInstanceID();
    DestroyObjectImmediate(gone);
    data->NotifyUsers(kTerrainChangedHeightmap);
    EXPECT_EQ(test::TakeScriptLog(), expected("1"));
    ASSERT_EQ(data->GetUsers().size(), 4u) << "the gone user's ID stays";
    EXPECT_TRUE(std::find(data->GetUsers().begin(), data->GetUsers().end(), goneID) != data->GetUsers().end());
    data->SetPatchBoundsMultiplier(Vector3f(1, 1, 1));
    data->SetPatchBoundsMultiplier(Vector3f(1, 1, 1));
    EXPECT_EQ(test::TakeScriptLog(), expected("1") + " " + expected("1"));
    data->NotifyUsersTreeChanged(0);
    EXPECT_EQ(test::TakeScriptLog(), expected("2"));
    data->RemoveUser(a);
    data->RemoveUser(a);
    EXPECT_FALSE(data->HasUser(a));
    EXPECT_EQ(data->GetUsers().size(), 3u);
}

// A user whose handler removes it from the list during the walk: the walk goes on over its copy,
// every other user is told, and the next notification no longer reaches the one that left.
TEST_F(TreeDatabaseTest, AHandlerMayLeaveDuringTheWalk)
{
    TerrainData* data = MakeTerrainData();
    std::vector<GameObject*> users;
    for (const char* name : {"First", "Leaver", "Last"})
    {
        GameObject* user = MakeNode(name);
        ASSERT_NE(AddComponent(*user, TerrainMessageRecorder::GetStaticTypeRecord()), nullptr);
        data->AddUser(user);
        users.push_back(user);
    }
    gHeard.clear();
    gLeaveFrom = data;
    data->NotifyUsers(kTerrainChangedDetails);
    gLeaveFrom = nullptr;
    EXPECT_EQ(gHeard.size(), 3u);
    EXPECT_FALSE(data->HasUser(users[1]));
    gHeard.clear();
    data->NotifyUsers(kTerrainChangedHeightmap);
    ASSERT_EQ(gHeard.size(), 2u);
    for (const std::string& heard : gHeard)
        EXPECT_EQ(heard.find("Leaver"), std::string::npos);
    EXPECT_NE(std::find(gHeard.begin(), gHeard.end(), "First 1"), gHeard.end());
}

// The player's start and shutdown with two terrain data assets and their users alive (held as
// prefabs are, so they outlive the scene's objects): the quit sweep deletes the assets first,
// telling no user, and nothing leaks.
MORIX_CHILD_SCENARIO(TerrainQuitSweep)
{
    InitializePlayerLayer(argc, argv);
    engine::InitializeEngine();
    gPrintHeard = true;
    for (int k = 0; k < 2; ++k)
    {
        auto* data = static_cast<TerrainData*>(ProduceObject(TerrainData::GetStaticTypeRecord(), TerrainData::GetStaticTypeRecord(), 0,
                                                             kMemBaseObject, CreationMode::kRegister));
        data->GetHeightmap().SetResolution(65);
        GameObject* user = CreateGameObject("User", "Transform", nullptr);
        if (data == nullptr || user == nullptr || AddComponent(*user, TerrainMessageRecorder::GetStaticTypeRecord()) == nullptr)
            return 3;
        // Held as an asset's (a prefab's) is: it outlives the scene's objects at shutdown, so a
        // notification from the asset's clean-up would reach it.
        user->SetPersistent(true);
        data->AddUser(user);
        TreePrototype prototype;
        data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    }
    std::printf("terrain ready\n");
    std::fflush(stdout);
    engine::ShutdownEngine();
    std::printf("engine down\n");
    std::fflush(stdout);
    CleanupPlayerLayer();
    return 0;
}

TEST(TerrainQuit, TheQuitSweepTellsNoUserAndLeaksNothing)
{
    const test::ChildResult run =
        test::RunChild("TerrainQuitSweep", test::BuiltDataFolder(), {"-nographics"},
                       {{"ASAN_OPTIONS", "abort_on_error=1:detect_leaks=1:allocator_may_return_null=1:detect_stack_use_after_return=0"}});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    // The hook hears the notifications before the shutdown (the tree prototypes' 8).
    const size_t ready = run.output.find("terrain ready");
    ASSERT_NE(ready, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("heard User 8"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("heard", ready), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("engine down", ready), std::string::npos) << run.output;
}

// The life-cycle steps: the awake tells every user 8 twice (the prototypes' rebuild and the data
// itself) and builds the physics field; the check validates the trees; destruction tells 256
// first; the quit sweep deletes every terrain data and tells no one.
TEST_F(TreeDatabaseTest, LifeCycleStepsTellTheUsers)
{
    TerrainData* data = MakeTerrainData();
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    data->GetTreeDatabase().GetInstances().push_back(Tree(-1.0f, 0.5f, 0.5f, 3));
    test::LogCapture capture;
    data->CheckConsistency();
    EXPECT_TRUE(data->GetTreeDatabase().GetInstances().empty());
    EXPECT_TRUE(capture.Contains("Tree removed: invalid prototype 3"));
    data->AwakeFromLoad(kAwakeModeDefault);
    EXPECT_EQ(test::TakeScriptLog(), "U 8 U 8");
    DestroyObjectImmediate(data);
    EXPECT_EQ(test::TakeScriptLog(), "U 256");

    TerrainData* swept = MakeTerrainData();
    TerrainData* other = MakeTerrainData();
    swept->AddUser(user);
    other->AddUser(user);
    const InstanceID sweptID = swept->GetInstanceID(), otherID = other->GetInstanceID();
    TerrainData::SweepOnQuit();
    EXPECT_EQ(FindInInstanceIDMap(sweptID, true), nullptr);
    EXPECT_EQ(FindInInstanceIDMap(otherID, true), nullptr);
    EXPECT_EQ(test::TakeScriptLog(), "");
}

// Validation clamps positions into the unit cube and removes instances of a bad index, order
// kept, with one error per index, ascending; shrinking the prototypes from 3 to 1 logs 1 then 2.
TEST_F(TreeDatabaseTest, ValidationClampsAndRemoves)
{
    TerrainData* data = MakeTerrainData();
    TreeDatabase& trees = data->GetTreeDatabase();
    const TreePrototype three[3] = {};
    trees.SetTreePrototypes(three, 3);
    trees.GetInstances().push_back(Tree(-0.5f, 2.0f, 0.3f, 0));
    trees.GetInstances().push_back(Tree(0.1f, 0.1f, 0.1f, 2));
    trees.GetInstances().push_back(Tree(0.2f, 0.2f, 0.2f, 1));
    trees.GetInstances().push_back(Tree(0.3f, 0.3f, 0.3f, 2));
    trees.GetInstances().push_back(Tree(0.4f, 0.4f, 0.4f, -4));
    trees.GetInstances().push_back(Tree(0.5f, NAN, 0.5f, 0));
    test::LogCapture capture;
    trees.SetTreePrototypes(three, 1);
    const std::vector<std::string> removed = {"Tree removed: invalid prototype -4", "Tree removed: invalid prototype 1",
                                              "Tree removed: invalid prototype 2"};
    std::vector<std::string> logged;
    for (const test::CapturedRecord& record : capture.Records())
        if (record.message.rfind("Tree removed", 0) == 0)
        {
            logged.push_back(record.message);
            EXPECT_EQ(record.instanceID, data->GetInstanceID());
        }
    EXPECT_EQ(logged, removed);
    ASSERT_EQ(trees.GetInstances().size(), 2u);
    EXPECT_EQ(trees.GetInstances()[0].position.x, 0.0f);
    EXPECT_EQ(trees.GetInstances()[0].position.y, 1.0f);
    EXPECT_EQ(trees.GetInstances()[0].position.z, 0.3f);
    EXPECT_EQ(trees.GetInstances()[1].position.y, 0.0f) << "NaN goes to 0";
}

// Added trees sit on the surface the NumPy model gives (the y passed is ignored); an index equal
// to the prototype count is refused with its error and no notification.
TEST_F(TreeDatabaseTest, AddedTreesSitOnTheSurface)
{
    TerrainData* data = MakeTerrainData();
    Heightmap& map = data->GetHeightmap();
    map.SetSize(Vector3f(64, 40, 96));
    std::mt19937 random(433);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<float> values(33 * 33);
    for (float& v : values)
        v = unit(random);
    map.SetHeights(0, 0, 33, 33, values.data());
    TreeDatabase& trees = data->GetTreeDatabase();
    const TreePrototype two[2] = {};
    trees.SetTreePrototypes(two, 2);
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    test::TakeScriptLog();
    {
        test::LogCapture capture;
        EXPECT_FALSE(trees.AddTree(Tree(0.5f, 0.5f, 0.5f, 2)));
        EXPECT_TRUE(capture.Contains("Cannot add tree instance: invalid prototype index 2"));
        EXPECT_EQ(capture.Records().at(0).instanceID, 0);
    }
    EXPECT_EQ(test::TakeScriptLog(), "");
    EXPECT_TRUE(trees.GetInstances().empty());

    std::ostringstream input;
    input.precision(9);
    input << "map 0 1 " << map.GetScale().x << " " << map.GetScale().y << " " << map.GetScale().z << " 1 1 1 -1 -1 -1 -1\n";
    for (int16_t s : map.GetHeights())
        input << s << " ";
    input << "\nquery 0 points 500\n";
    for (int k = 0; k < 500; ++k)
    {
        const TreeInstance tree = Tree(unit(random), 5.0f, unit(random), k % 2);
        ASSERT_TRUE(trees.AddTree(tree));
        input << tree.position.x << " " << tree.position.z << "\n";
    }
    input << "normals 0 samples 0 patches 0 end\n";
    EXPECT_EQ(test::TakeScriptLog().size(), std::string("U 2 ").size() * 500 - 1);
    std::istringstream answer(test::RunPythonFixture(kHeightmapModel, {}, input.str()));
    std::vector<float> model;
    float value = 0.0f;
    while (answer >> value)
        model.push_back(value);
    ASSERT_GE(model.size(), 500u);
    const size_t first = model.size() - 500;
    for (size_t k = 0; k < 500; ++k)
        ASSERT_NEAR(trees.GetInstances()[k].position.y, model[first + k] / 40.0f, 2e-6f) << k;
}

// Removal: radius 0 takes only trees exactly at the point, a prototype index spares the others,
// a tree at exactly the radius goes; nothing removed, nothing told. One tree replaced tells 2
// once; a whole new list is validated and told once.
TEST_F(TreeDatabaseTest, RemovingAndReplacingTrees)
{
    TerrainData* data = MakeTerrainData();
    TreeDatabase& trees = data->GetTreeDatabase();
    const TreePrototype two[2] = {};
    trees.SetTreePrototypes(two, 2);
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    const TreeInstance placed[] = {Tree(0.5f, 0, 0.5f, 0), Tree(0.5f, 0, 0.5f, 1), Tree(0.75f, 0, 0.5f, 0), Tree(0.5f, 0, 0.25f, 1),
                                   Tree(0.9f, 0, 0.9f, 0)};
    trees.GetInstances().assign(placed, placed + 5);
    trees.UpdateTreeInstances();
    EXPECT_EQ(test::TakeScriptLog(), "U 2");
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.1f, 0.1f), -1, 0.05f), 0);
    EXPECT_EQ(test::TakeScriptLog(), "");
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.5f), 1, 0.0f), 1);
    EXPECT_EQ(test::TakeScriptLog(), "U 2");
    ASSERT_EQ(trees.GetInstances().size(), 4u);
    EXPECT_EQ(trees.GetInstances()[0].index, 0);
    // (0.75, 0.5) and (0.5, 0.25) lie 0.25 away: exactly at the radius, both go.
    EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.5f), -1, 0.25f), 3);
    ASSERT_EQ(trees.GetInstances().size(), 1u);
    EXPECT_EQ(trees.GetInstances()[0].position.x, 0.9f);
    test::TakeScriptLog();
    TreeInstance changed = trees.GetInstances()[0];
    changed.heightScale = 3.0f;
    changed.temporaryDistance = 7.0f;
    trees.SetTreeInstance(0, changed);
    EXPECT_EQ(test::TakeScriptLog(), "U 2");
    EXPECT_EQ(trees.GetInstances()[0].heightScale, 3.0f);
    EXPECT_EQ(trees.GetInstances()[0].temporaryDistance, 7.0f);
}

// Prototype records from prefabs: a missing prefab is an error of the data; a prefab without a
// mesh renderer, without materials or with a missing one warns and stays kind 0; a mesh tree
// gets its billboard fields from the unscaled mesh bounds, white colours, halfOverCutoff 1 and
// hidden material copies (the shader warning per slot keeps kind 1); a flat mesh keeps aspect 1;
// an LOD group wins over a mesh filter; a billboard renderer is allowed in the last LOD only.
TEST_F(TreeDatabaseTest, PrototypeRecordsComeFromThePrefabs)
{
    TerrainData* data = MakeTerrainData();
    GameObject* user = MakeUser("U");
    data->AddUser(user);
    Mesh* mesh = MakeMesh(AABB(Vector3f(0.5f, 3.0f, -1.0f), Vector3f(1.0f, 3.0f, 2.0f)));
    Mesh* flat = MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.0f, 1.0f)));
    Material* material = MakeMaterial();
    GameObject* meshTree = MakeMeshTree("Oak", mesh, {material->GetInstanceID(), material->GetInstanceID()});
    GameObject* bare = MakeNode("Bare");
    GameObject* noMaterial = MakeMeshTree("Naked", mesh, {});
    GameObject* lostMaterial = MakeMeshTree("Lost", mesh, {material->GetInstanceID(), 0});
    GameObject* flatTree = MakeMeshTree("Flat", flat, {material->GetInstanceID()});

    // An LOD-group tree: two LODs of mesh renderers, a billboard in the last.
    GameObject* lodTree = MakeMeshTree("Pine", mesh, {material->GetInstanceID()});
    auto* group = static_cast<LODGroup*>(AddComponentByName(*lodTree, "LODGroup"));
    GameObject* near = MakeNode("Near", lodTree);
    auto* nearRenderer = static_cast<Renderer*>(AddComponentByName(*near, "MeshRenderer"));
    nearRenderer->SetMaterialCount(1);
    nearRenderer->SetMaterialID(0, material->GetInstanceID());
    GameObject* far = MakeNode("Far", lodTree);
    Component* billboard = AddComponentByName(*far, "BillboardRenderer");
    ASSERT_NE(billboard, nullptr);
    dynamic_array<LOD> lods(kMemTempAlloc);
    lods.resize(2);
    lods[0].renderers.push_back(LODRenderer{nearRenderer->GetInstanceID()});
    lods[1].renderers.push_back(LODRenderer{nearRenderer->GetInstanceID()});
    lods[1].renderers.push_back(LODRenderer{billboard->GetInstanceID()});
    group->SetLODs(lods);

    // The billboard in the first of two LODs.
    GameObject* badLodTree = MakeNode("Fir");
    auto* badGroup = static_cast<LODGroup*>(AddComponentByName(*badLodTree, "LODGroup"));
    dynamic_array<LOD> badLods(kMemTempAlloc);
    badLods.resize(2);
    badLods[0].renderers.push_back(LODRenderer{billboard->GetInstanceID()});
    badLods[1].renderers.push_back(LODRenderer{nearRenderer->GetInstanceID()});
    badGroup->SetLODs(badLods);

    // A material with "_Cutoff" 0.25 and a "_Color" of its own, beside one with neither.
    Material* cutout = MakeMaterial();
    cutout->SetFloat(FastPropertyName("_Cutoff"), 0.25f);
    cutout->SetColor(FastPropertyName("_Color"), ColorRGBA(0.5f, 0.25f, 1.0f, 0.75f));
    GameObject* cutoutTree = MakeMeshTree("Birch", mesh, {cutout->GetInstanceID(), material->GetInstanceID()});

    TreePrototype prototypes[9];
    GameObject* prefabs[9] = {meshTree, nullptr, bare, noMaterial, lostMaterial, flatTree, lodTree, badLodTree, cutoutTree};
    for (int k = 0; k < 9; ++k)
    {
        prototypes[k].prefab = PPtr<GameObject>(prefabs[k]);
        prototypes[k].bendFactor = 0.25f * float(k);
    }
    test::TakeScriptLog();
    test::LogCapture capture;
    data->GetTreeDatabase().SetTreePrototypes(prototypes, 9);
    EXPECT_EQ(test::TakeScriptLog(), "U 8");
    EXPECT_TRUE(capture.Contains("A tree couldn't be loaded because the prefab is missing."));
    EXPECT_TRUE(capture.Contains("The tree Bare couldn't be instanced because the prefab contains no valid mesh renderer."));
    EXPECT_TRUE(capture.Contains("The tree Naked couldn't be instanced because it has no material."));
    EXPECT_TRUE(capture.Contains("The tree Lost couldn't be instanced because one of the materials is missing."));
    EXPECT_TRUE(capture.Contains("The tree Fir couldn't be instanced because billboard can only appear as the last LOD."));
    int shaderWarnings = 0;
    for (const test::CapturedRecord& record : capture.Records())
        if (record.message ==
            "The tree Oak must use the Nature/Soft Occlusion shader. Otherwise billboarding/lighting will not work correctly.")
        {
            ++shaderWarnings;
            EXPECT_EQ(record.instanceID, meshTree->GetInstanceID());
        }
    EXPECT_EQ(shaderWarnings, 2) << "one per slot";

    const dynamic_array<TreePrototypeData>& records = data->GetTreeDatabase().GetPrototypeData();
    ASSERT_EQ(records.size(), 9u);
    const TreePrototypeKind kinds[9] = {kTreePrototypeMesh,     kTreePrototypeInvalid, kTreePrototypeInvalid,
                                        kTreePrototypeInvalid,  kTreePrototypeInvalid, kTreePrototypeMesh,
                                        kTreePrototypeLODGroup, kTreePrototypeInvalid, kTreePrototypeMesh};
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(records[size_t(k)].kind, kinds[k]) << k;

    const TreePrototypeData& oak = records[0];
    EXPECT_EQ(oak.mesh, mesh->GetInstanceID());
    EXPECT_EQ(oak.bendFactor, 0.0f);
    // Bounds centre (0.5, 3, -1), extent (1, 3, 2): top 6, height 6, width 1.9 x max(|1|, |-3|,
    // |1.5|, |-0.5|) = 5.7.
    EXPECT_FLOAT_EQ(oak.billboardTop, 6.0f);
    EXPECT_FLOAT_EQ(oak.billboardHeight, 6.0f);
    EXPECT_FLOAT_EQ(oak.billboardWidth, 5.7f);
    EXPECT_FLOAT_EQ(oak.billboardAspect, 5.7f / 6.0f);
    ASSERT_EQ(oak.meshMaterials.size(), 2u);
    ASSERT_EQ(oak.billboardMaterials.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(oak.colors[i].r, 1.0f);
        EXPECT_EQ(oak.colors[i].a, 1.0f);
        EXPECT_EQ(oak.halfOverCutoff[i], 1.0f);
        ASSERT_NE(oak.meshMaterials[i], nullptr);
        ASSERT_NE(oak.billboardMaterials[i], nullptr);
        EXPECT_NE(oak.meshMaterials[i], material);
        EXPECT_EQ(int(oak.meshMaterials[i]->GetHideFlags()), 61);
        EXPECT_EQ(int(oak.billboardMaterials[i]->GetHideFlags()), 61);
    }
    const TreePrototypeData& birch = records[8];
    EXPECT_EQ(birch.halfOverCutoff[0], 2.0f);
    EXPECT_EQ(birch.halfOverCutoff[1], 1.0f);
    EXPECT_EQ(birch.colors[0].g, 0.25f);
    EXPECT_EQ(birch.colors[0].a, 0.75f);
    EXPECT_EQ(birch.colors[1].g, 1.0f);
    EXPECT_EQ(birch.bendFactor, 2.0f);
    EXPECT_EQ(records[5].billboardAspect, 1.0f) << "a flat mesh keeps the default aspect";
    EXPECT_TRUE(std::isfinite(records[5].billboardWidth));

    const TreePrototypeData& pine = records[6];
    EXPECT_EQ(pine.lodGroup, group->GetInstanceID());
    EXPECT_EQ(pine.billboardRenderer, billboard->GetInstanceID());
    EXPECT_EQ(pine.billboardWidth, 1.0f);
    EXPECT_EQ(pine.billboardHeight, 1.0f);
    EXPECT_EQ(pine.bendFactor, 0.0f);
    EXPECT_TRUE(pine.meshMaterials.empty());

    // A rebuild destroys the old copies.
    const InstanceID copy = oak.meshMaterials[0]->GetInstanceID();
    data->GetTreeDatabase().RefreshPrototypes();
    EXPECT_EQ(FindInInstanceIDMap(copy, true), nullptr);
    data->GetTreeDatabase().DestroyPrototypeMaterials();
}

// A tree material whose shader names a "BillboardShader" dependency: the billboard copy takes
// that shader with the slot's "_Color", "_HalfOverCutoff" (0.5 / "_Cutoff") and an identity
// "_TerrainEngineBendTree", no shader warning; the mesh copy keeps the tree's shader. A slot whose
// shader names none still warns once and keeps the tree drawable (kind 1).
TEST_F(TreeDatabaseTest, BillboardCopiesTakeTheShadersBillboardShader)
{
    Object* previousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
    auto* mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    const auto makeShader = [&](const char* name, const char* billboardShader) {
        ShaderRuntime* runtime = test::MakeTestRuntime(name, {test::MakeTestSubShader(0, {test::TestPassDesc{}})});
        if (billboardShader != nullptr)
            runtime->AddDependency(String("BillboardShader"), String(billboardShader));
        Shader* shader = test::MakeTestShader(name, runtime);
        objects.push_back(shader->GetInstanceID());
        mapper->AddShaderWithName(String(name), shader->GetInstanceID());
        return shader;
    };
    Shader* billboardShader = makeShader("Test/Tree Billboard", nullptr);
    Shader* treeShader = makeShader("Test/Tree", "Test/Tree Billboard");
    Shader* plainShader = makeShader("Test/Plain Tree", nullptr);

    TerrainData* data = MakeTerrainData();
    Mesh* mesh = MakeMesh(AABB(Vector3f(0.0f, 2.0f, 0.0f), Vector3f(1.0f, 2.0f, 1.0f)));
    Material* withBillboard = MakeMaterial();
    withBillboard->SetShader(treeShader);
    withBillboard->SetFloat(FastPropertyName("_Cutoff"), 0.4f);
    withBillboard->SetColor(FastPropertyName("_Color"), ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    Material* plain = MakeMaterial();
    plain->SetShader(plainShader);
    GameObject* prefab = MakeMeshTree("Elm", mesh, {withBillboard->GetInstanceID(), plain->GetInstanceID()});
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    test::LogCapture capture;
    data->GetTreeDatabase().SetTreePrototypes(&prototype, 1);
    int shaderWarnings = 0;
    for (const test::CapturedRecord& record : capture.Records())
        shaderWarnings += record.message.find("must use the Nature/Soft Occlusion shader") != std::string::npos;
    EXPECT_EQ(shaderWarnings, 1) << "only the slot without a billboard shader";

    const TreePrototypeData& elm = data->GetTreeDatabase().GetPrototypeData()[0];
    EXPECT_EQ(elm.kind, kTreePrototypeMesh);
    ASSERT_EQ(elm.billboardMaterials.size(), 2u);
    Material* billboard = elm.billboardMaterials[0];
    ASSERT_NE(billboard, nullptr);
    EXPECT_EQ(billboard->GetShader(), billboardShader);
    EXPECT_EQ(int(billboard->GetHideFlags()), 61);
    const ColorRGBA color = billboard->GetColor(FastPropertyName("_Color"));
    EXPECT_EQ(color.r, 0.25f);
    EXPECT_EQ(color.b, 0.75f);
    EXPECT_FLOAT_EQ(billboard->GetFloat(FastPropertyName("_HalfOverCutoff")), 0.5f / 0.4f);
    const Matrix4x4f bend = billboard->GetMatrix(FastPropertyName("_TerrainEngineBendTree"));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(bend.Get(row, column), row == column ? 1.0f : 0.0f) << row << " " << column;
    EXPECT_EQ(elm.meshMaterials[0]->GetShader(), treeShader) << "the mesh copy keeps the tree's shader";
    EXPECT_EQ(elm.billboardMaterials[1]->GetShader(), plainShader) << "no billboard shader: the copy stays as it was";
    data->GetTreeDatabase().DestroyPrototypeMaterials();
    SetGameManagerByIndex(kManagerSlotScriptMapper, previousMapper);
    Object::Delete(mapper);
}

// With an active XR device the mesh copies face the camera's position; without one, or with one
// that is not active, they do not; the billboard copies never do.
TEST_F(TreeDatabaseTest, MeshCopiesFaceTheCameraUnderXR)
{
    TerrainData* data = MakeTerrainData();
    Mesh* mesh = MakeMesh(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f)));
    GameObject* prefab = MakeMeshTree("Palm", mesh, {MakeMaterial()->GetInstanceID()});
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    const String keyword("BILLBOARD_FACE_CAMERA_POS");
    TreeDatabase& trees = data->GetTreeDatabase();
    test::LogCapture quiet;
    trees.SetTreePrototypes(&prototype, 1);
    EXPECT_FALSE(trees.GetPrototypeData()[0].meshMaterials[0]->IsKeywordEnabled(keyword)) << "no XR device";
    {
        test::TestXRDevice device;
        device.active = false;
        trees.RefreshPrototypes();
        EXPECT_FALSE(trees.GetPrototypeData()[0].meshMaterials[0]->IsKeywordEnabled(keyword)) << "an inactive device";
        device.active = true;
        trees.RefreshPrototypes();
        EXPECT_TRUE(trees.GetPrototypeData()[0].meshMaterials[0]->IsKeywordEnabled(keyword));
        EXPECT_FALSE(trees.GetPrototypeData()[0].billboardMaterials[0]->IsKeywordEnabled(keyword));
    }
    trees.DestroyPrototypeMaterials();
}

// A prefab scaled (2, 2, 2): with ignorePrefabScale the record keeps (1, 1, 1) and the upgrade is
// asked for; after clearing it and a refresh the scale is (2, 2, 2) and the bounds double.
TEST_F(TreeDatabaseTest, PrefabScaleAndItsUpgrade)
{
    TerrainData* data = MakeTerrainData();
    Mesh* mesh = MakeMesh(AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f)));
    GameObject* prefab = MakeMeshTree("Big", mesh, {MakeMaterial()->GetInstanceID()});
    prefab->QueryTransform()->SetLocalScale(Vector3f(2, 2, 2));
    TreeDatabase& trees = data->GetTreeDatabase();
    TreePrototype prototype;
    prototype.prefab = PPtr<GameObject>(prefab);
    EXPECT_FALSE(trees.NeedUpgradeScaledTreePrototypes());
    trees.SetIgnorePrefabScale(true);
    trees.SetTreePrototypes(&prototype, 1);
    EXPECT_TRUE(trees.NeedUpgradeScaledTreePrototypes());
    EXPECT_EQ(trees.GetPrototypeData()[0].prefabScale.x, 1.0f);
    EXPECT_FLOAT_EQ(trees.GetPrototypeData()[0].localBounds.GetExtent().y, 1.0f);
    trees.SetIgnorePrefabScale(false);
    EXPECT_EQ(trees.GetPrototypeData()[0].prefabScale.x, 1.0f) << "kept until the next refresh";
    trees.RefreshPrototypes();
    EXPECT_FLOAT_EQ(trees.GetPrototypeData()[0].prefabScale.y, 2.0f);
    EXPECT_FLOAT_EQ(trees.GetPrototypeData()[0].localBounds.GetExtent().y, 2.0f);
    EXPECT_FLOAT_EQ(trees.GetPrototypeData()[0].localBounds.GetCenter().y, 2.0f);
    // Billboard fields stay those of the unscaled mesh.
    EXPECT_FLOAT_EQ(trees.GetPrototypeData()[0].billboardHeight, 2.0f);
    prefab->QueryTransform()->SetLocalScale(Vector3f(1.000001f, 1, 1));
    trees.SetIgnorePrefabScale(true);
    EXPECT_FALSE(trees.NeedUpgradeScaledTreePrototypes()) << "within 1e-5";
    test::LogCapture capture;
    trees.RemoveTreePrototype(0);
    EXPECT_TRUE(capture.Contains("only implemented in editor"));
    EXPECT_EQ(trees.GetTreePrototypes().size(), 1u);
    trees.DestroyPrototypeMaterials();
}

// Placement matrices of a mesh tree and an LOD-group tree with rotation 1.0 against NumPy: only
// the LOD-group tree's instance matrix turns; billboards never do.
TEST(TreePrototypeMatrices, OnlyLODGroupTreesTurn)
{
    TreePrototypeData mesh, lod;
    mesh.kind = kTreePrototypeMesh;
    lod.kind = kTreePrototypeLODGroup;
    mesh.prefabScale = lod.prefabScale = Vector3f(2.0f, 3.0f, 0.5f);
    TreeInstance tree;
    tree.widthScale = 1.5f;
    tree.heightScale = 0.75f;
    tree.rotation = 1.0f;
    const Vector3f at(10.0f, 2.0f, -4.0f);
    const Matrix4x4f got[3] = {mesh.GetInstanceMatrix(at, tree), lod.GetInstanceMatrix(at, tree), lod.GetBillboardMatrix(at, tree)};
    const std::string program = R"(
import numpy as np
def trs(t, angle, s):
    c, si = np.cos(angle / 2), np.sin(angle / 2)
    x, y, z, w = 0.0, si, 0.0, c
    r = np.array([[1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
                  [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
                  [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)]])
    m = np.eye(4)
    m[:3, :3] = r @ np.diag(s)
    m[:3, 3] = t
    return m
s = [2.0 * 1.5, 3.0 * 0.75, 0.5 * 1.5]
for m in (trs([10, 2, -4], 0.0, s), trs([10, 2, -4], 1.0, s), trs([10, 2, -4], 0.0, s)):
    print(" ".join("%.9g" % v for v in m.flatten()))
)";
    std::istringstream answer(test::RunPythonReference(program, ""));
    for (int m = 0; m < 3; ++m)
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
            {
                float want = 0.0f;
                ASSERT_TRUE(answer >> want);
                EXPECT_NEAR(got[m].Get(row, column), want, 1e-5f) << m << " " << row << " " << column;
            }
}
// The life cycle on a real load: a terrain asset written to a file is loaded through the object
// store by the loading queue's thread. Every step reports to a recorder, and a user (joined as
// the main-thread awake starts) logs what it hears, all in one list: the loading thread builds
// the base map; the main thread awakes the splat database (which finds the map built but
// unregistered), rebuilds the tree prototypes (users told 8), tells the users 8 itself and
// awakes the heightmap. The check (which scene loads run) goes heightmap, trees, details;
// destruction tells 256 before the base maps and then the tree material copies go.
struct LifeCycleRecord
{
    Mutex mutex;
    std::vector<std::string>* heard = nullptr;
    GameObject* joining = nullptr;
};

void RecordLifeCycleStep(void* userData, TerrainData& data, TerrainLifeCycleStep step)
{
    LifeCycleRecord& record = *static_cast<LifeCycleRecord*>(userData);
    MutexLock lock(record.mutex);
    record.heard->push_back(std::string(GetTerrainLifeCycleStepName(step)) + (CurrentThreadIsMainThread() ? "" : " (loading thread)"));
    if (step == TerrainLifeCycleStep::kSplatAwake)
    {
        if (data.GetSplatDatabase().HasUnregisteredBaseMap())
            record.heard->push_back("base map built, not registered");
        data.AddUser(record.joining);
    }
}

TEST_F(TreeDatabaseTest, ARealLoadRunsTheLifeCycleStepsInOrder)
{
    const bool madeStore = GetObjectStorePtr() == nullptr;
    if (madeStore)
        CreateObjectStore();
    test::TempFolder folder;
    const std::string path = folder.Join("terrain.assets");
    {
        TerrainData* written = MakeTerrainData();
        written->SetName("Ground");
        // One tree of a prototype the data lacks: the check removes it.
        written->GetTreeDatabase().GetInstances().push_back(Tree(0.5f, 0.0f, 0.5f, 0));
        AssetFileWriter writer;
        ASSERT_EQ(writer.AddObject(*written), 1);
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        DestroyObjectImmediate(written);
    }
    GameObject* user = test::MakeHierarchyNode("U", nullptr);
    objects.push_back(user->GetInstanceID());
    ASSERT_NE(AddComponent(*user, TerrainMessageRecorder::GetStaticTypeRecord()), nullptr);
    gHeard.clear();
    LifeCycleRecord record;
    record.heard = &gHeard;
    record.joining = user;
    SetTerrainLifeCycleObserver(&RecordLifeCycleStep, &record);
    const InstanceID id = GetObjectStore().InstanceIDForFileObject(String(path.c_str()), 1);
    test::LogCapture log;
    {
        PreloadQueue queue;
        // The thread starts on an empty operation of its own, so that the terrain's is not
        // integrated by the pass that starts it.
        LoadObjectsOperation* start = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
        queue.AddOperation(start);
        for (int frame = 0; frame < 5000 && !start->IsDone(); ++frame)
        {
            queue.Update();
            Thread::SleepSeconds(0.001);
        }
        ASSERT_TRUE(start->IsDone());
        start->Release();
        LoadObjectsOperation* load = MORIX_NEW(LoadObjectsOperation, kMemDefault, kMemDefault);
        load->GetInstanceIDs().push_back(id);
        queue.AddOperation(load);
        for (int frame = 0; frame < 5000 && !load->IsDone(); ++frame)
        {
            queue.Update();
            Thread::SleepSeconds(0.001);
        }
        const bool done = load->IsDone();
        load->Release();
        queue.StopThread();
        ASSERT_TRUE(done);
    }
    auto* data = static_cast<TerrainData*>(FindInInstanceIDMap(id, false));
    ASSERT_NE(data, nullptr);
    objects.push_back(id);
    EXPECT_STREQ(data->GetName(), "Ground");
    EXPECT_NE(data->GetSplatDatabase().GetBasemap(), nullptr) << "registered by the awake";
    {
        MutexLock lock(record.mutex);
        const std::vector<std::string> expected = {"splat awake on loading thread (loading thread)",
                                                   "splat awake",
                                                   "base map built, not registered",
                                                   "tree prototypes refreshed",
                                                   "U 8",
                                                   "users told 8",
                                                   "U 8",
                                                   "heightmap awake"};
        EXPECT_EQ(gHeard, expected);
        gHeard.clear();
    }
    // The check (a scene load's, not this one's): heightmap, trees, details; the bad tree goes.
    ASSERT_EQ(data->GetTreeDatabase().GetInstances().size(), 1u);
    data->CheckConsistency();
    EXPECT_EQ(gHeard, (std::vector<std::string>{"heightmap check", "trees validated", "detail check"}));
    EXPECT_TRUE(data->GetTreeDatabase().GetInstances().empty());
    EXPECT_TRUE(log.Contains("Tree removed: invalid prototype 0"));
    gHeard.clear();
    DestroyObjectImmediate(data);
    SetTerrainLifeCycleObserver(nullptr, nullptr);
    const std::vector<std::string> destroyed = {"users told 256", "U 256", "splat base maps destroyed", "tree materials destroyed"};
    EXPECT_EQ(gHeard, destroyed);
    gHeard.clear();
    if (madeStore)
        DestroyObjectStore();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
