/*
 * Exercises swapping a game object's transform for one of a derived class, the scene culling mask
 * of nodes below a root, and component lookup by class. The fixture's builder makes the game
 * objects, and a test that needs a scene attaches their transforms to it as roots. Replacement
 * transforms are produced separately: after a successful swap one belongs to its game object,
 * after a refused one the test still has to delete it.
 */
#include "Runtime/SceneContent/GameObjects/GameObject.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// A transform of another class, as a game object gets when its transform changes class.
class ReplacementTransform : public Transform
{
public:
    explicit ReplacementTransform(MemoryLabel label) : Transform(label) {}
    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};

// The base record handed over here is what makes the class count as a Transform, which both the
// swap and the lookup by base class depend on.
void RegisterReplacementTransform()
{
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&ReplacementTransform::s_TypeRecord, &Transform::s_TypeRecord,
                                                       "ReplacementTransform", 771007, &ProduceObjectOfClass<ReplacementTransform>,
                                                       sizeof(ReplacementTransform), false));
}
test::TestClassRegistration s_Registration(&RegisterReplacementTransform);

std::vector<Transform*> ChildrenOf(const Transform& transform)
{
    std::vector<Transform*> children;
    for (uint32_t i = 0; i < transform.GetChildCount(); ++i)
        children.push_back(transform.GetChild(i));
    return children;
}

std::vector<Transform*> RootsOf(const Scene& scene)
{
    std::vector<Transform*> roots;
    for (Transform* root : scene.GetRoots())
        roots.push_back(root);
    return roots;
}

class GameObjectTransformTest : public testing::Test
{
protected:
    // The scene drops its roots and is released while their transforms are still alive; the
    // builder deletes its game objects only after that.
    void TearDown() override
    {
        if (m_Scene != nullptr)
        {
            m_Scene->DetachAllRoots();
            m_Scene->Release();
        }
        m_Builder.DeleteAll();
    }

    // Call this at most once per test: TearDown releases only the scene that m_Scene points to.
    Scene* MakeScene()
    {
        m_Scene = Scene::Create(static_cast<int32_t>(TakeRuntimeInstanceID()));
        return m_Scene;
    }

    test::GameObjectBuilder m_Builder;
    Scene* m_Scene = nullptr;
};

TEST_F(GameObjectTransformTest, ReplaceTransformTakesOverParentChildrenStorageAndPose)
{
    GameObject* parent = m_Builder.MakeNode("parent");
    GameObject* sibling = m_Builder.MakeNode("sibling", parent);
    GameObject* target = m_Builder.MakeNode("target", parent);
    GameObject* first = m_Builder.MakeNode("first", target);
    GameObject* second = m_Builder.MakeNode("second", target);
    Transform* old = target->QueryTransform();
    old->SetLocalPosition(Vector3f(1, 2, 3));
    // Taken before the swap, because the old transform is gone afterwards and only its ID can
    // still be asked about.
    const InstanceID oldID = old->GetInstanceID();

    ReplacementTransform* replacement = test::ProduceForTest<ReplacementTransform>();
    target->ReplaceTransform(*replacement);

    EXPECT_FALSE(Object::IsAvailable(oldID));
    EXPECT_EQ(target->GetComponentPtrAtIndex(0), replacement);
    EXPECT_EQ(target->GetComponentTypeIndexAtIndex(0), static_cast<int32_t>(ReplacementTransform::GetStaticTypeRecord()->typeIndex));
    EXPECT_EQ(target->QueryTransform(), replacement);
    EXPECT_EQ(replacement->GetGameObjectPtr(), target);
    EXPECT_EQ(replacement->GetParent(), parent->QueryTransform());
    // The replacement takes the old transform's place among the parent's children, so the sibling
    // made earlier stays in front of it.
    EXPECT_EQ(ChildrenOf(*parent->QueryTransform()), (std::vector<Transform*>{sibling->QueryTransform(), replacement}));
    EXPECT_EQ(ChildrenOf(*replacement), (std::vector<Transform*>{first->QueryTransform(), second->QueryTransform()}));
    for (GameObject* child : {first, second})
        EXPECT_EQ(child->QueryTransform()->GetParent(), replacement) << child->GetName();
    ASSERT_NE(replacement->GetHierarchy(), nullptr);
    // Parent and child pointers are not enough: the hierarchy's own array must also hold the
    // replacement at the index the replacement reports.
    EXPECT_EQ(replacement->GetHierarchy()->transforms[replacement->GetElementIndex()], replacement);
    EXPECT_EQ(replacement->GetLocalPosition(), Vector3f(1, 2, 3));
}

TEST_F(GameObjectTransformTest, ReplaceTransformKeepsTheRootsPlaceInItsScene)
{
    Scene* scene = MakeScene();
    GameObject* before = m_Builder.MakeNode("before");
    GameObject* target = m_Builder.MakeNode("target");
    GameObject* after = m_Builder.MakeNode("after");
    // The target goes in the middle on purpose. A swap that removed the old root and appended the
    // new one would give before, after, replacement and fail the comparison.
    for (GameObject* root : {before, target, after})
        scene->AddRootTransform(*root->QueryTransform());

    ReplacementTransform* replacement = test::ProduceForTest<ReplacementTransform>();
    target->ReplaceTransform(*replacement);
    EXPECT_EQ(RootsOf(*scene), (std::vector<Transform*>{before->QueryTransform(), replacement, after->QueryTransform()}));
    EXPECT_EQ(replacement->GetScene(), scene);
    EXPECT_EQ(target->GetSceneCullingMask(), scene->GetCullingMask());
}

TEST_F(GameObjectTransformTest, ReplaceTransformRefusesAGameObjectWithoutTransform)
{
    test::ExpectedLogRecords expected({"ReplaceTransform needs a game object with a transform and a transform to put in its place"});
    GameObject* loose = m_Builder.MakeGameObject("loose");
    ReplacementTransform* replacement = test::ProduceForTest<ReplacementTransform>();
    loose->ReplaceTransform(*replacement);
    EXPECT_EQ(loose->GetComponentCount(), 0);
    EXPECT_EQ(replacement->GetGameObjectPtr(), nullptr);
    // The refused transform was attached to nothing, so no game object will delete it.
    Object::Delete(replacement);
}

TEST_F(GameObjectTransformTest, SceneCullingMaskComesFromTheScenesRoot)
{
    Scene* scene = MakeScene();
    GameObject* root = m_Builder.MakeNode("root");
    GameObject* child = m_Builder.MakeNode("child", root);
    // Outside a scene the mask has all 64 bits set.
    EXPECT_EQ(child->GetSceneCullingMask(), ~uint64_t(0));
    scene->AddRootTransform(*root->QueryTransform());
    // The mask is changed after the root has joined, so both nodes must report the scene's current
    // value. The child is not a root itself and gets 0x24 through its parent.
    scene->SetCullingMask(0x24);
    EXPECT_EQ(root->GetSceneCullingMask(), 0x24u);
    EXPECT_EQ(child->GetSceneCullingMask(), 0x24u);
}

TEST_F(GameObjectTransformTest, FindComponentOfTypeTransformFindsADerivedTransform)
{
    GameObject* gameObject = m_Builder.MakeGameObject("owner");
    ReplacementTransform* derived = test::ProduceForTest<ReplacementTransform>();
    gameObject->AppendComponentPair(derived);
    EXPECT_EQ(gameObject->FindComponentOfType(Transform::GetStaticTypeRecord()), derived);
    // The exact lookup compares the component's own class, so a derived transform does not match
    // Transform, while the lookups around it accept any class below the one asked for.
    EXPECT_EQ(gameObject->FindComponentOfExactType(Transform::GetStaticTypeRecord()), nullptr);
    EXPECT_EQ(gameObject->FindComponentOfType(Component::GetStaticTypeRecord()), derived);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
