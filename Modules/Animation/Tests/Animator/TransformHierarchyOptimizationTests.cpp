// An animated character's hierarchy flattened and rebuilt, end to end: the character is written
// as a scene file and loaded back, its generic avatar built by the avatar builder, and the two
// operations run by a C# script on the booted runtime. World matrices are compared with NumPy
// products of the loaded local poses (Tests/Fixtures/HierarchyWorldReference.py).
#include "Modules/Animation/Animator/TransformHierarchyOptimization.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Serialization/HeapBlobAllocator.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Tests/Fixtures/LoadedGameObjectFile.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"
#include "Modules/Animation/Animator/Animator.h"
#include "Modules/Animation/Assets/Avatar.h"
#include "Modules/Animation/Assets/AvatarBuilder/AvatarBuilder.h"
#include "Modules/Animation/BindingTables/AvatarRootSearch.h"
#include "Modules/Animation/BindingTables/AvatarTransformBindings.h"
#include "Modules/Animation/Bindings/AnimationModuleBindings.h"
#include "Modules/Animation/Human/AvatarRecords.h"
#include "Modules/Animation/Tests/Fixtures/HumanoidHierarchy.h"
#include "Modules/Animation/Tests/Fixtures/ValueSets.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
uint32_t Hash(const char* path) { return ComputeCrc32(path, std::strlen(path)); }

struct Entry
{
    std::string name;
    InstanceID id;
    InstanceID parent;
    bool operator==(const Entry&) const = default;
};

// The character: skeleton nodes, and beside them (not in the avatar) a hat with a renderer, a
// ring below the hand, and two skinned renderers on the root. The arm mirrors through a
// negative scale, and the cape's root bone is the hand below it.
struct NodeSpec
{
    const char* name;
    int32_t parent;
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    bool skeleton;
};

const NodeSpec kCharacter[] = {
    {"Character", -1, {1.0f, 0.0f, 2.0f}, test::AxisAngle(0, 1, 0, 20), {1, 1, 1}, true},
    {"Hips", 0, {0.0f, 1.0f, 0.0f}, test::AxisAngle(1, 0, 0, 10), {1.2f, 1.2f, 1.2f}, true},
    {"Spine", 1, {0.0f, 0.3f, 0.0f}, test::AxisAngle(0, 0, 1, 15), {1, 1, 1}, true},
    {"Head", 2, {0.0f, 0.4f, 0.05f}, test::AxisAngle(0, 1, 0, -25), {1, 1, 1}, true},
    {"Hat", 3, {0.0f, 0.2f, 0.0f}, test::AxisAngle(1, 0, 0, 5), {1, 1, 1}, false},
    {"Jaw", 3, {0.0f, -0.05f, 0.1f}, Quaternionf(), {1, 1, 1}, true},
    {"ArmL", 2, {0.2f, 0.25f, 0.0f}, test::AxisAngle(0, 0, 1, 40), {-1, 1, 1}, true},
    {"HandL", 6, {0.3f, 0.0f, 0.0f}, test::AxisAngle(0, 1, 0, 30), {1, 1, 1}, true},
    {"Tip", 7, {0.1f, 0.0f, 0.0f}, Quaternionf(), {1, 1, 1}, true},
    {"Ring", 7, {0.05f, 0.0f, 0.01f}, Quaternionf(), {1, 1, 1}, false},
    {"LegL", 1, {-0.1f, -0.1f, 0.0f}, test::AxisAngle(1, 0, 0, -20), {1, 1, 1}, true},
    {"Tip", 10, {0.0f, -0.5f, 0.0f}, test::AxisAngle(1, 0, 0, 12), {1, 1, 1}, true},
    {"Body", 0, {0.0f, 0.0f, 0.0f}, Quaternionf(), {1, 1, 1}, false},
    {"Cape", 0, {0.0f, 1.2f, -0.1f}, Quaternionf(), {1, 1, 1}, false},
};
constexpr int32_t kNodes = int32_t(std::size(kCharacter));
const char* const kSkeletonPaths[] = {"",
                                      "Hips",
                                      "Hips/Spine",
                                      "Hips/Spine/Head",
                                      "Hips/Spine/Head/Jaw",
                                      "Hips/Spine/ArmL",
                                      "Hips/Spine/ArmL/HandL",
                                      "Hips/Spine/ArmL/HandL/Tip",
                                      "Hips/LegL",
                                      "Hips/LegL/Tip"};

class HierarchyOptimizationTest : public test::LoadedGameObjectTest
{
protected:
    void SetUp() override
    {
        test::LoadedGameObjectTest::SetUp();
        RegisterAnimationModuleBindings();
        std::ostringstream poses;
        {
            test::TransformTree tree;
            for (const NodeSpec& node : kCharacter)
            {
                tree.Add(node.name, node.parent, node.position, node.rotation, node.scale);
                poses << node.name << ' ' << node.parent << ' ' << node.position.x << ' ' << node.position.y << ' ' << node.position.z
                      << ' ' << node.rotation.x << ' ' << node.rotation.y << ' ' << node.rotation.z << ' ' << node.rotation.w << ' '
                      << node.scale.x << ' ' << node.scale.y << ' ' << node.scale.z << '\n';
            }
            AssetFileWriter writer;
            for (const test::TreeNode& node : tree.nodes)
            {
                writer.AddObject(*node.gameObject);
                writer.AddObject(*node.gameObject->QueryTransform());
            }
            const std::vector<InstanceID> loaded = Load(WriteFile(writer, "character.morix"), 2 * kNodes, test::LoadKind::kScene);
            for (int32_t i = 0; i < kNodes; ++i)
                nodes.push_back(Find<GameObject>(loaded[size_t(2 * i)])->QueryTransform());
        }
        std::istringstream worlds(test::RunReference(MORIX_HIERARCHY_WORLD_REFERENCE_SCRIPT, "world", poses.str()));
        for (int32_t i = 0; i < kNodes; ++i)
        {
            std::string name;
            worlds >> name;
            ASSERT_EQ(name, kCharacter[i].name);
            Matrix4x4f& world = reference.emplace_back();
            for (int r = 0; r < 4; ++r)
                for (int c = 0; c < 4; ++c)
                    worlds >> world.Get(r, c);
        }

        GameObject& character = Character();
        animator = static_cast<Animator*>(AddComponentByName(character, "Animator"));
        ASSERT_NE(animator, nullptr);
        ASSERT_NE(AddComponentByName(Node("Hat").GetGameObject(), "MeshRenderer"), nullptr);
        avatar = test::ProduceForTest<Avatar>();
        HumanDescription description;
        for (const NodeSpec& node : kCharacter)
            if (node.skeleton)
                description.skeletonBones.push_back(SkeletonBone{String(node.name), String(), node.position, node.rotation, node.scale});
        ASSERT_STREQ(AvatarBuilder::BuildAvatar(*avatar, character, description, {kAvatarTypeGeneric, true}).c_str(), "");
        ASSERT_EQ(avatar->GetAsset()->m_AvatarSkeleton->m_Count, std::size(kSkeletonPaths));
        animator->SetAvatar(avatar);

        // The body skins the whole skeleton from the hips; the cape names a bone the avatar has
        // not (and keeps what it has when rebuilt).
        body = AddSkin(Node("Body"), "Hips", {"Hips", "Hips/Spine", "Hips/Spine/Head", "Hips/Spine/ArmL", "Hips/Spine/ArmL/HandL"});
        body->SetRootBone(&Node("Hips"));
        body->SetBones(Bones({&Node("Hips"), &Node("Spine"), &Node("Head"), &Node("ArmL"), &Node("HandL")}));
        cape = AddSkin(Node("Cape"), "Hips/Spine", {"Hips/Spine", "Hips/Spine/Cape"});
        // Its root bone is below the arm's mirroring scale.
        cape->SetRootBone(&Node("HandL"));
    }

    void TearDown() override
    {
        if (animator != nullptr)
            animator->SetAvatar(nullptr);
        if (Transform* root = nodes.empty() ? nullptr : static_cast<Transform*>(GetInstanceIDMap()->Find(characterID)))
            DestroyObjectImmediate(&root->GetGameObject());
        for (Mesh* mesh : meshes)
            Object::Delete(mesh);
        if (avatar != nullptr)
            Object::Delete(avatar);
        test::LoadedGameObjectTest::TearDown();
    }

    SkinnedMeshRenderer* AddSkin(Transform& transform, const char* rootBone, std::initializer_list<const char*> bones)
    {
        auto* skin = static_cast<SkinnedMeshRenderer*>(AddComponentByName(transform.GetGameObject(), "SkinnedMeshRenderer"));
        Mesh* mesh = meshes.emplace_back(test::ProduceForTest<Mesh>());
        mesh->SetRootBoneNameHash(Hash(rootBone));
        std::vector<uint32_t> hashes;
        for (const char* bone : bones)
            hashes.push_back(Hash(bone));
        mesh->SetBoneNameHashes(hashes.data(), uint32_t(hashes.size()));
        skin->SetMesh(mesh);
        return skin;
    }

    static dynamic_array<PPtr<Transform>> Bones(std::initializer_list<Transform*> transforms)
    {
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        for (Transform* transform : transforms)
            bones.push_back(PPtr<Transform>(transform));
        return bones;
    }

    // The loaded transform of that name (the first); only valid while it lives.
    Transform& Node(const char* name)
    {
        for (int32_t i = 0; i < kNodes; ++i)
            if (std::strcmp(kCharacter[i].name, name) == 0)
                return *nodes[size_t(i)];
        ADD_FAILURE() << name;
        return *nodes[0];
    }
    const Matrix4x4f& Reference(const char* name)
    {
        for (int32_t i = 0; i < kNodes; ++i)
            if (std::strcmp(kCharacter[i].name, name) == 0)
                return reference[size_t(i)];
        return reference[0];
    }
    GameObject& Character()
    {
        characterID = nodes[0]->GetInstanceID();
        return nodes[0]->GetGameObject();
    }

    // Every transform below the character, pre-order.
    std::vector<Entry> Snapshot()
    {
        dynamic_array<Transform*> all(kMemTempAlloc);
        CollectHierarchy(*nodes[0], all);
        std::vector<Entry> entries;
        for (Transform* transform : all)
            entries.push_back({transform->GetName(), transform->GetInstanceID(),
                               transform->GetParent() != nullptr ? transform->GetParent()->GetInstanceID() : 0});
        return entries;
    }

    std::string RunScript(const char* method, GameObject* target)
    {
        MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(test::BootManager().GetAssemblyImage(test::kAnimationTestScriptsSlot),
                                                                   "Morix.AnimationTests", "HierarchyScripts");
        MonoMethod* call = klass != nullptr ? g_ScriptingRuntime.mono_class_get_method_from_name(klass, method, 1) : nullptr;
        if (call == nullptr)
            return "no method";
        void* arguments[] = {target != nullptr ? GetOrCreateManagedObject(target) : nullptr};
        MonoObject* exception = nullptr;
        MonoObject* text = g_ScriptingRuntime.mono_runtime_invoke(call, nullptr, arguments, &exception);
        return exception != nullptr ? "exception" : test::ToStdString(reinterpret_cast<MonoString*>(text));
    }

    static void ExpectMatrix(const Matrix4x4f& actual, const Matrix4x4f& expected, const std::string& what)
    {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(actual.Get(r, c), expected.Get(r, c), 2e-5f) << what << " (" << r << ", " << c << ")";
    }

    test::ScopedScriptingManager scripting;
    std::vector<Transform*> nodes;
    std::vector<Matrix4x4f> reference;
    std::vector<Mesh*> meshes;
    InstanceID characterID = 0;
    Animator* animator = nullptr;
    Avatar* avatar = nullptr;
    SkinnedMeshRenderer* body = nullptr;
    SkinnedMeshRenderer* cape = nullptr;
};

TEST_F(HierarchyOptimizationTest, ScriptsFlattenTheCharacterToWhatCarriesComponentsOrIsExposed)
{
    GameObject& character = Character();
    std::map<std::string, InstanceID> before;
    for (const Entry& entry : Snapshot())
        before[entry.name] = entry.id;
    ASSERT_EQ(RunScript("Optimize", &character), "done");

    // Left: the root, its two renderers, the hat (a renderer) with the head above it, and the
    // hand exposed by the last name of its path; the ring below the hand is in no skeleton but
    // carries nothing, so it goes with the other bones.
    const InstanceID root = nodes[0]->GetInstanceID();
    const std::vector<Entry> expected = {
        {"Character", root, 0},         {"Body", before["Body"], root},         {"Cape", before["Cape"], root},
        {"Head", before["Head"], root}, {"Hat", before["Hat"], before["Head"]}, {"HandL", before["HandL"], root},
    };
    EXPECT_EQ(Snapshot(), expected);
    EXPECT_FALSE(animator->GetHasTransformHierarchy());
    for (const char* name : {"Head", "Hat", "HandL"})
        ExpectMatrix(Node(name).GetLocalToWorldMatrix(), Reference(name), name);
    // The renderers stand where their root bones stood, and skin from the animator now.
    ExpectMatrix(Node("Body").GetLocalToWorldMatrix(), Reference("Hips"), "Body");
    ExpectMatrix(Node("Cape").GetLocalToWorldMatrix(), Reference("HandL"), "Cape");
    for (SkinnedMeshRenderer* skin : {body, cape})
    {
        EXPECT_EQ(skin->GetRootBoneID(), 0);
        EXPECT_TRUE(skin->GetBones().empty());
    }

    // The Animator binds again in its new state: the exposed head and hand stand for their nodes.
    animator->EnsureInitialized();
    const AvatarTransformBindings* exposed = animator->GetAvatarBindingSet().skeletonBindings;
    ASSERT_NE(exposed, nullptr);
    std::map<std::string, int32_t> exposedNodes;
    for (uint64_t i = 0; i < exposed->exposedCount; ++i)
        exposedNodes[exposed->exposed[i].transform->GetName()] = exposed->exposed[i].nodeIndex;
    EXPECT_EQ(exposedNodes["Head"], 3);
    EXPECT_EQ(exposedNodes["HandL"], 6);

    // Optimised already: a second call changes nothing.
    const Matrix4x4f head = Node("Head").GetLocalToWorldMatrix();
    ASSERT_EQ(RunScript("Optimize", &character), "done");
    EXPECT_EQ(Snapshot(), expected);
    ExpectMatrix(Node("Head").GetLocalToWorldMatrix(), head, "Head again");
}

TEST_F(HierarchyOptimizationTest, ScriptsRebuildOneTransformPerNodeAtTheDefaultPose)
{
    GameObject& character = Character();
    const InstanceID hips = Node("Hips").GetInstanceID();
    ASSERT_EQ(RunScript("Optimize", &character), "done");
    const InstanceID head = Node("Head").GetInstanceID();
    const InstanceID hand = Node("HandL").GetInstanceID();
    const InstanceID bodyTransform = Node("Body").GetInstanceID();
    // A loose "Tip" below the root: the first node of that name takes it, the second gets a new one.
    GameObject* tip = CreateGameObject("Tip", "Transform", nullptr);
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(tip->QueryTransform()->SetParent(nodes[0], kSetParentKeepWorldPose));
    const InstanceID looseTip = tip->QueryTransform()->GetInstanceID();
    cape->SetBones(Bones({&Node("Body")}));

    ASSERT_EQ(RunScript("Deoptimize", &character), "done");
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    std::map<std::string, int> names;
    for (const Entry& entry : Snapshot())
        ++names[entry.name];
    const std::map<std::string, int> expectedNames = {{"Character", 1}, {"Body", 1}, {"Cape", 1}, {"Hat", 1},   {"Hips", 1}, {"Spine", 1},
                                                      {"Head", 1},      {"Jaw", 1},  {"ArmL", 1}, {"HandL", 1}, {"Tip", 2},  {"LegL", 1}};
    EXPECT_EQ(names, expectedNames);
    std::map<std::string, Transform*> byPath;
    for (const char* path : kSkeletonPaths)
    {
        Transform* transform = nodes[0]->FindByPathAnyActivity(path);
        ASSERT_NE(transform, nullptr) << path;
        byPath[path] = transform;
    }
    EXPECT_EQ(byPath["Hips/Spine/Head"]->GetInstanceID(), head);
    EXPECT_EQ(byPath["Hips/Spine/ArmL/HandL"]->GetInstanceID(), hand);
    EXPECT_EQ(byPath["Hips/Spine/ArmL/HandL/Tip"]->GetInstanceID(), looseTip);
    EXPECT_NE(byPath["Hips/LegL/Tip"]->GetInstanceID(), looseTip);
    EXPECT_NE(byPath["Hips"]->GetInstanceID(), hips);
    // Every node back at its default pose: its world matrix is the one it had, and so is the hat's.
    const char* const nodeNames[] = {"Character", "Hips", "Spine", "Head", "Jaw", "ArmL", "HandL", "Tip", "LegL", "Tip"};
    const int32_t nodeIndex[] = {0, 1, 2, 3, 5, 6, 7, 8, 10, 11};
    for (size_t i = 0; i < std::size(kSkeletonPaths); ++i)
        ExpectMatrix(byPath[kSkeletonPaths[i]]->GetLocalToWorldMatrix(), reference[size_t(nodeIndex[i])], nodeNames[i]);
    ExpectMatrix(byPath["Hips/Spine/Head"]->FindByPathAnyActivity("Hat")->GetLocalToWorldMatrix(), Reference("Hat"), "Hat");

    // The body's bones are all nodes: its root bone and bone list point at the rebuilt ones. The
    // cape names a bone that is no node: its list stays, its root bone is rebuilt.
    EXPECT_EQ(body->GetRootBoneID(), byPath["Hips"]->GetInstanceID());
    std::vector<InstanceID> bones;
    for (const PPtr<Transform>& bone : body->GetBones())
        bones.push_back(bone.GetInstanceID());
    const std::vector<InstanceID> expectedBones = {byPath["Hips"]->GetInstanceID(), byPath["Hips/Spine"]->GetInstanceID(), head,
                                                   byPath["Hips/Spine/ArmL"]->GetInstanceID(), hand};
    EXPECT_EQ(bones, expectedBones);
    EXPECT_EQ(cape->GetRootBoneID(), byPath["Hips/Spine"]->GetInstanceID());
    ASSERT_EQ(cape->GetBones().size(), 1u);
    EXPECT_EQ(cape->GetBones()[0].GetInstanceID(), bodyTransform);

    // Rebuilt already: a second call changes nothing.
    const std::vector<Entry> rebuilt = Snapshot();
    ASSERT_EQ(RunScript("Deoptimize", &character), "done");
    EXPECT_EQ(Snapshot(), rebuilt);
}

// A table without the leg's path leaves the leg's node nameless and its toe's parent path naming
// nothing: the toe goes under the avatar root rather than to the top of the scene.
TEST_F(HierarchyOptimizationTest, ANodeWhoseParentPathNamesNothingGoesUnderTheAvatarRoot)
{
    GameObject& character = Character();
    ASSERT_EQ(RunScript("Optimize", &character), "done");
    AvatarTOS& tos = avatar->GetTOS();
    const uint32_t leg = Hash("Hips/LegL");
    for (size_t i = 0; i < tos.size(); ++i)
        if (tos[i].first == leg)
        {
            tos.erase(tos.begin() + i);
            break;
        }
    ASSERT_EQ(GetTransformPathFromTOS(tos, leg), "");
    ASSERT_EQ(RunScript("Deoptimize", &character), "done");
    int toes = 0;
    for (uint32_t i = 0; i < nodes[0]->GetChildCount(); ++i)
    {
        Transform* child = nodes[0]->GetChild(i);
        if (std::strcmp(child->GetName(), "Tip") != 0)
            continue;
        ++toes;
        // Placed by its own default pose, now relative to the root.
        const Vector3f position = child->GetLocalPosition();
        EXPECT_NEAR(position.y, -0.5f, 1e-5f);
    }
    EXPECT_EQ(toes, 1);
    EXPECT_NE(nodes[0]->FindByPathAnyActivity("Hips/Spine/ArmL/HandL/Tip"), nullptr);
}

// Each missing precondition leaves everything as it is and says nothing.
TEST_F(HierarchyOptimizationTest, EachMissingPreconditionChangesNothingAndSaysNothing)
{
    GameObject& character = Character();
    Avatar* empty = test::ProduceForTest<Avatar>();
    Avatar* noSkeleton = test::ProduceForTest<Avatar>();
    {
        HeapBlobAllocator allocator(kMemTempAlloc);
        AvatarConstant* constant = AvatarConstantCreate(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), allocator);
        ASSERT_NE(constant, nullptr);
        noSkeleton->SetAsset(*constant, avatar->GetTOS());
        AvatarConstantDestroy(constant, allocator);
        ASSERT_TRUE(noSkeleton->IsValid());
    }
    struct Case
    {
        const char* what;
        GameObject* target;
        Avatar* avatar;
        const char* script;
    };
    const Case cases[] = {
        {"no animator", &Node("Body").GetGameObject(), avatar, "Optimize"},
        {"no animator", &Node("Body").GetGameObject(), avatar, "Deoptimize"},
        {"no avatar", &character, nullptr, "Optimize"},
        {"an avatar without its constant", &character, empty, "Optimize"},
        {"an avatar without a skeleton", &character, noSkeleton, "Optimize"},
        {"not optimised", &character, avatar, "Deoptimize"},
    };
    const std::vector<Entry> start = Snapshot();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.what) + " " + c.script);
        animator->SetAvatar(c.avatar);
        test::LogCapture log;
        ASSERT_EQ(RunScript(c.script, c.target), "done");
        EXPECT_EQ(Snapshot(), start);
        EXPECT_TRUE(animator->GetHasTransformHierarchy());
        EXPECT_EQ(body->GetRootBoneID(), Node("Hips").GetInstanceID());
        EXPECT_EQ(body->GetBones().size(), 5u);
        EXPECT_TRUE(log.Messages().empty());
    }
    animator->SetAvatar(avatar);
    // A script passing no game object gets the null-reference exception.
    EXPECT_EQ(RunScript("Optimize", nullptr), "System.NullReferenceException|");
    EXPECT_EQ(RunScript("Deoptimize", nullptr), "System.NullReferenceException|");
    EXPECT_EQ(Snapshot(), start);
    Object::Delete(empty);
    Object::Delete(noSkeleton);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
