#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/SceneContent/Transform/Transform.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// world
//   a           (first of two children named a, no children)
//   a           (second a)
//     b
//   hidden      (inactive)
//     inner
//   ..x
//   ""          (a child without a name)
//     leaf
class TransformLookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        world = Node("world");
        a1 = Node("a", world);
        a2 = Node("a", world);
        b = Node("b", a2);
        hidden = Node("hidden", world, false);
        inner = Node("inner", hidden);
        dots = Node("..x", world);
        unnamed = Node("", world);
        leaf = Node("leaf", unnamed);
    }

    void TearDown() override { builder.DeleteAll(); }

    Transform* Node(const char* name, Transform* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = builder.MakeNode(name, parent != nullptr ? parent->GetGameObjectPtr() : nullptr, active);
        return gameObject->QueryTransform();
    }

    // Puts the game object into the active lists as its awakening would.
    static void List(Transform* transform) { transform->GetGameObjectPtr()->UpdateActiveListMembership(); }

public:
    // Public, so that tables of cases can name the nodes as members.
    test::GameObjectBuilder builder;
    Transform* world = nullptr;
    Transform* a1 = nullptr;
    Transform* a2 = nullptr;
    Transform* b = nullptr;
    Transform* hidden = nullptr;
    Transform* inner = nullptr;
    Transform* dots = nullptr;
    Transform* unnamed = nullptr;
    Transform* leaf = nullptr;
};

std::string PathOf(const Transform* transform, const Transform* stop)
{
    const String path = CalculateTransformPath(transform, stop);
    return std::string(path.c_str(), path.length());
}

TEST_F(TransformLookupTest, FindByPathFollowsNamesParentsAndActivity)
{
    struct Case
    {
        Transform* TransformLookupTest::*start;
        const char* path;
        bool activeOnly;
        Transform* TransformLookupTest::*expected;
    };
    using T = TransformLookupTest;
    const Case cases[] = {
        {&T::world, "", true, &T::world},
        {&T::world, "a", true, &T::a1},
        // The first a has no b: the search goes on with the next child named a.
        {&T::world, "a/b", true, &T::b},
        {&T::world, "a/", true, &T::a1},
        {&T::world, "a/b/", true, &T::b},
        {&T::world, "a/c", true, nullptr},
        {&T::world, "A", false, nullptr},
        {&T::world, "hidden", true, nullptr},
        {&T::world, "hidden", false, &T::hidden},
        // Activity is tested on the first level only.
        {&T::world, "hidden/inner", false, &T::inner},
        {&T::world, "hidden/inner", true, nullptr},
        {&T::inner, "..", true, &T::hidden},
        {&T::world, "..", false, nullptr},
        {&T::world, "../a", false, nullptr},
        {&T::b, "..", false, &T::a2},
        {&T::b, "../..", false, &T::world},
        {&T::b, "../../a", false, &T::a1},
        {&T::b, "../../a/b", false, &T::b},
        // ".." followed by other characters is an ordinary name.
        {&T::world, "..x", false, &T::dots},
        {&T::world, "/leaf", false, nullptr},
        {&T::world, "missing", false, nullptr},
    };
    for (const Case& entry : cases)
    {
        Transform* start = this->*entry.start;
        Transform* expected = entry.expected != nullptr ? this->*entry.expected : nullptr;
        EXPECT_EQ(start->FindByPath(entry.path, entry.activeOnly), expected) << entry.path << " activeOnly " << entry.activeOnly;
        if (!entry.activeOnly)
        {
            EXPECT_EQ(start->FindByPathAnyActivity(entry.path), expected) << entry.path;
        }
    }
    EXPECT_EQ(world->FindByPath(nullptr, false), nullptr);
}

TEST_F(TransformLookupTest, FindByPathGivesUpBeyondTwoThousandNestedLevels)
{
    // A chain of 2001 game objects named n below world.
    Transform* deepest = world;
    std::vector<Transform*> chain;
    for (int i = 0; i < 2001; ++i)
    {
        deepest = Node("n", deepest);
        chain.push_back(deepest);
    }
    std::string path = "n";
    for (int i = 1; i < 2000; ++i)
        path += "/n";
    // 2000 components take 2000 levels; one more is past the limit.
    EXPECT_EQ(world->FindByPath(path.c_str(), false), chain[1999]);
    path += "/n";
    EXPECT_EQ(world->FindByPath(path.c_str(), false), nullptr);
    // Parent steps nest as well.
    std::string up;
    for (int i = 0; i < 2000; ++i)
        up += "../";
    up += "n";
    EXPECT_EQ(chain[1999]->FindByPath(up.c_str(), false), nullptr);
    // The limit ends the walk, not the process: the next lookup starts afresh.
    EXPECT_EQ(world->FindByPath("a/b", false), b);
}

TEST_F(TransformLookupTest, AbsolutePathsStartAtListedGameObjects)
{
    Transform* other = Node("other");
    Transform* sameUntagged = Node("same");
    Transform* sameTagged = Node("same");
    Node("x", sameTagged);
    Transform* childX = Node("x", sameUntagged);
    sameTagged->GetGameObjectPtr()->SetTag(5);
    for (Transform* transform : {world, a1, a2, b, other, sameUntagged, sameTagged, childX})
        List(transform);

    struct Case
    {
        const char* path;
        Transform* expected;
    };
    const Case cases[] = {
        {"/world", world},
        {"world", world},
        {"/world/a/b", b},
        {"world/a/b", b},
        // A leading "/" asks for a root: b is listed but has a parent.
        {"/b", nullptr},
        {"b", b},
        // The tagged list is searched first.
        {"/same", sameTagged},
        {"/same/x", sameTagged->GetChild(0)},
        {"/world/hidden", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {"/nothing", nullptr},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(FindTransformByAbsolutePath(entry.path), entry.expected) << entry.path;
    EXPECT_EQ(FindTransformByAbsolutePath(nullptr), nullptr);

    // A relative path meeting a "/" after its separator searches from the roots.
    EXPECT_EQ(a1->FindByPath("/other", false), other);
    EXPECT_EQ(b->FindByPath("..//world/a/b", false), b);
}

TEST_F(TransformLookupTest, CalculateTransformPathWritesTheNamesBelowTheStop)
{
    struct Case
    {
        const Transform* transform;
        const Transform* stop;
        const char* expected;
    };
    const Case cases[] = {
        {b, world, "a/b"},
        {b, nullptr, "world/a/b"},
        {b, a2, "b"},
        {b, b, ""},
        // A stop that is not an ancestor leaves the whole path.
        {b, a1, "world/a/b"},
        // An empty name adds nothing, its separator stays.
        {leaf, nullptr, "world//leaf"},
        {unnamed, world, ""},
        {world, nullptr, "world"},
        {nullptr, nullptr, ""},
    };
    for (const Case& entry : cases)
        EXPECT_EQ(PathOf(entry.transform, entry.stop), entry.expected);
    EXPECT_GE(CalculateTransformPath(b, nullptr).capacity(), 512u);

    // Deeper than the first 32 entries of the collection.
    Transform* deepest = world;
    std::string expected = "world";
    for (int i = 0; i < 40; ++i)
    {
        deepest = Node(("d" + std::to_string(i)).c_str(), deepest);
        expected += "/d" + std::to_string(i);
    }
    EXPECT_EQ(PathOf(deepest, nullptr), expected);
}

TEST(Transform, AppendPathComponentSeparatesOnlyAfterAName)
{
    struct Case
    {
        const char* path;
        const char* name;
        const char* expected;
    };
    const Case cases[] = {{"", "a", "a"}, {"a", "b", "a/b"}, {"a/b", "c", "a/b/c"}, {"a", "", "a/"}, {"", "", ""}};
    for (const Case& entry : cases)
    {
        String path(entry.path);
        AppendPathComponent(path, entry.name);
        EXPECT_STREQ(path.c_str(), entry.expected) << entry.path << " + " << entry.name;
    }
}

TEST_F(TransformLookupTest, DepthAncestryAndSceneFollowTheParents)
{
    EXPECT_EQ(world->GetDepth(), 0u);
    EXPECT_EQ(b->GetDepth(), 2u);
    EXPECT_TRUE(b->IsChildOf(*b));
    EXPECT_TRUE(b->IsChildOf(*a2));
    EXPECT_TRUE(b->IsChildOf(*world));
    EXPECT_FALSE(b->IsChildOf(*a1));
    EXPECT_FALSE(world->IsChildOf(*b));

    EXPECT_EQ(b->GetScene(), nullptr);
    Scene* scene = Scene::Create(-910);
    scene->AddRootTransform(*world);
    EXPECT_EQ(world->GetScene(), scene);
    EXPECT_EQ(b->GetScene(), scene);
    Scene::RemoveRootTransform(*world);
    EXPECT_EQ(b->GetScene(), nullptr);
    scene->Release();

    // A parent loop ends the walks instead of hanging them.
    Transform* loopA = Node("loopA");
    Transform* loopB = Node("loopB", loopA);
    loopA->SetParentInternal(loopB);
    EXPECT_TRUE(loopA->IsChildOf(*loopB));
    EXPECT_FALSE(loopA->IsChildOf(*world));
    EXPECT_GE(loopA->GetDepth(), 1u);
    EXPECT_EQ(loopA->GetScene(), nullptr);
    EXPECT_FALSE(PathOf(loopA, nullptr).empty());
    loopA->SetParentInternal(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
