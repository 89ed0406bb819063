#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/BaseObject/ObjectStoreHooks.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/ScriptComponentQueries.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Tests/Fixtures/DestroyTestObjects.h"
#include "Runtime/SceneContent/Tests/Fixtures/RequirementTestClasses.h"
#include "Runtime/SceneContent/Tests/Fixtures/TransformStorageChecks.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
const char kDestroyedTwice[] = "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char kComponentDuringActivation[] = "Cannot destroy Component while GameObject is being activated or deactivated.";
const char kGameObjectDuringActivation[] = "Cannot destroy GameObject while it is being activated or deactivated.";
const char kParentDuringActivation[] = "Cannot destroy GameObject while it's parent is being activated or deactivated.";

class DestroyObjectTest : public testing::Test
{
protected:
    void SetUp() override { test::EventLog().clear(); }
    void TearDown() override
    {
        GameObject::SetWillDestroyCallback(nullptr);
        SetScriptComponentQueryHooks(nullptr);
        tree.DeleteRemaining();
        test::EventLog().clear();
    }

    // Installs the process-wide will-destroy hook, which logs "hook <name>".
    static void InstallRecordingHook()
    {
        GameObject::SetWillDestroyCallback(
            [](GameObject& gameObject) { test::EventLog().push_back(std::string("hook ") + gameObject.GetName()); });
    }

    std::vector<std::string> ErrorsWithIDs(const test::LogCapture& capture) const
    {
        std::vector<std::string> errors;
        for (const test::CapturedRecord& record : capture.Records())
            errors.push_back(record.message + " @" + std::to_string(record.instanceID));
        return errors;
    }

    test::DestroyTree tree;
};

std::string At(const char* message, const Object& object) { return std::string(message) + " @" + std::to_string(object.GetInstanceID()); }
std::string AtNone(const char* message) { return std::string(message) + " @0"; }

TEST_F(DestroyObjectTest, AllHooksOfTheHierarchyRunBeforeAnyDeletionAndDeletionGoesDeepestFirst)
{
    GameObject* root = tree.Node("Root");
    tree.Probe(*root, "r1");
    tree.Probe(*root, "r2");
    GameObject* a = tree.Node("A", root);
    tree.Probe(*a, "a1");
    GameObject* a1 = tree.Node("A1", a);
    tree.Probe(*a1, "x");
    GameObject* b = tree.Node("B", root);
    tree.Probe(*b, "b1");
    for (GameObject* node : {root, a, a1, b})
        tree.WatchNode(*node);
    InstallRecordingHook();

    DestroyObjectImmediate(root);

    const std::vector<std::string> expected{
        // Deactivation with reason 2: children before their parent's own components.
        "x Deactivate 2", "a1 Deactivate 2", "b1 Deactivate 2", "r1 Deactivate 2", "r2 Deactivate 2",
        // The will-destroy pass, top-down: the process-wide hook, then the components' hooks.
        "hook Root", "r1 WillDestroy", "r2 WillDestroy", "hook A", "a1 WillDestroy", "hook A1", "x WillDestroy", "hook B", "b1 WillDestroy",
        // Deletion: deepest subtrees first, components in list order, then the game object.
        "A1.transform deleted", "x Delete", "A1 deleted", "A.transform deleted", "a1 Delete", "A deleted", "B.transform deleted",
        "b1 Delete", "B deleted", "Root.transform deleted", "r1 Delete", "r2 Delete", "Root deleted"};
    EXPECT_EQ(test::EventLog(), expected);
    for (GameObject* node : {root, a, a1, b})
        EXPECT_FALSE(tree.Alive(node));
}

TEST_F(DestroyObjectTest, EachObjectIsTornDownWithItsEventsFirstThenCleanupThenTheDestructor)
{
    GameObject* root = tree.Node("Root");
    test::DestroyProbe* probe = tree.Probe(*root, "p");
    tree.WatchDeletion(*probe, "p");
    bool sawIDInCleanup = true;
    InstanceID idDuringCleanup = 0;
    probe->onCleanup = [&](test::DestroyProbe& self) {
        sawIDInCleanup = !self.idRemovedAtCleanup;
        idDuringCleanup = self.GetInstanceID();
    };
    const InstanceID probeID = probe->GetInstanceID();

    DestroyObjectImmediate(root);

    // The event callback ran while the ID was still registered ("deleted" without a note), the
    // clean-up after it left the map but while the object still carried it, the destructor
    // once it was 0.
    EXPECT_EQ(test::EventLog(), (std::vector<std::string>{"p Deactivate 2", "p WillDestroy", "p deleted", "p Delete"}));
    EXPECT_FALSE(sawIDInCleanup);
    EXPECT_EQ(idDuringCleanup, probeID);
    EXPECT_EQ(test::DestroyProbe::s_InstanceIDSeenByLastDestructor, 0);
    EXPECT_EQ(FindInInstanceIDMap(probeID, false), nullptr);
}

TEST_F(DestroyObjectTest, AComponentAloneIsDeactivatedWithReasonOneOnlyWhileActiveThenHookedRemovedAndDeleted)
{
    struct Case
    {
        bool active;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {true, {"p Deactivate 1", "p WillDestroy", "q Message OnDidRemoveComponent p", "p Delete"}},
        {false, {"p WillDestroy", "q Message OnDidRemoveComponent p", "p Delete"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.active ? "active" : "inactive");
        test::EventLog().clear();
        GameObject* gameObject = tree.Node("Holder");
        gameObject->SetIsActiveInternal(c.active);
        test::DestroyProbe* p = tree.Probe(*gameObject, "p");
        test::DestroyProbe* q = tree.Probe(*gameObject, "q");

        DestroyObjectImmediate(p);

        EXPECT_EQ(test::EventLog(), c.expected);
        EXPECT_FALSE(tree.Alive(p));
        ASSERT_EQ(gameObject->GetComponentCount(), 2);
        EXPECT_EQ(gameObject->GetComponentPtrAtIndex(1), q);
        EXPECT_TRUE(tree.Alive(gameObject));
    }
}

TEST_F(DestroyObjectTest, ADetachedComponentGetsItsHookAndIsDeleted)
{
    test::DestroyProbe* probe = tree.Make<test::DestroyProbe>();
    probe->label = "loose";
    DestroyObjectImmediate(probe);
    EXPECT_EQ(test::EventLog(), (std::vector<std::string>{"loose WillDestroy", "loose Delete"}));
    EXPECT_FALSE(tree.Alive(probe));
}

TEST_F(DestroyObjectTest, RefusalsLogTheirTextWithTheStatedInstanceIDAndChangeNothing)
{
    test::ExpectedLogRecords expected({"Destroying components immediately is not permitted during physics trigger/contact, animation event "
                                       "callbacks or OnValidate. You must use Destroy instead.",
                                       "Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                                       "event callbacks or OnValidate. You must use Destroy instead."});
    GameObject* root = tree.Node("Root");
    test::DestroyProbe* p = tree.Probe(*root, "p");
    test::LogCapture capture;

    const ObjectCallbackRestrictions previous = SetObjectCallbackRestrictions(kObjectCallbackRestrictDestroyImmediate);
    DestroyObjectImmediate(p);
    DestroyObjectImmediate(root);
    SetObjectCallbackRestrictions(previous);

    EXPECT_EQ(ErrorsWithIDs(capture),
              (std::vector<std::string>{At("Destroying components immediately is not permitted during physics trigger/contact, animation "
                                           "event callbacks or OnValidate. You must use Destroy instead.",
                                           *p),
                                        At("Destroying GameObjects immediately is not permitted during physics trigger/contact, animation "
                                           "event callbacks or OnValidate. You must use Destroy instead.",
                                           *root)}));
    EXPECT_TRUE(tree.Alive(p));
    EXPECT_TRUE(tree.Alive(root));
    EXPECT_TRUE(test::EventLog().empty());
}

TEST_F(DestroyObjectTest, TransformsAreNeverDestroyedOnTheirOwn)
{
    test::ExpectedLogRecords expectedRecords(
        {"Can't destroy Transform component of 'Plain'. If you want to destroy the game object, please call 'Destroy' on the game object "
         "instead. Destroying the Transform component is not allowed.",
         "Can't destroy DerivedTestTransform component of 'Derived'. If you want to destroy the game object, please call 'Destroy' on the "
         "game object instead. Destroying the DerivedTestTransform component is not allowed.",
         "Can't destroy Transform component of 'Plain'. If you want to destroy the game object, please call 'Destroy' on the game object "
         "instead. Destroying the transform component is not allowed."});
    GameObject* plain = tree.Node("Plain");
    GameObject* derived = tree.Node("Derived", nullptr, false);
    test::DerivedTestTransform* derivedTransform = tree.Make<test::DerivedTestTransform>();
    derived->AppendComponentPair(derivedTransform);
    const std::string tail = " component is not allowed.";
    struct Case
    {
        Component* transform;
        bool skipRemovalCheck;
        std::string expected;
    };
    const Case cases[] = {
        {plain->QueryTransform(), true,
         "Can't destroy Transform component of 'Plain'. If you want to destroy the game object, please call 'Destroy' on the game object "
         "instead. Destroying the Transform" +
             tail},
        {derivedTransform, true,
         "Can't destroy DerivedTestTransform component of 'Derived'. If you want to destroy the game object, please call 'Destroy' on the "
         "game object instead. Destroying the DerivedTestTransform" +
             tail},
        {derivedTransform, false,
         "Can't destroy DerivedTestTransform component of 'Derived'. If you want to destroy the game object, please call 'Destroy' on the "
         "game object instead. Destroying the DerivedTestTransform" +
             tail},
    };
    for (const Case& c : cases)
    {
        test::LogCapture capture;
        DestroyObjectImmediate(c.transform, c.skipRemovalCheck);
        EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{c.expected + " @" + std::to_string(c.transform->GetInstanceID())}));
        EXPECT_TRUE(tree.Alive(c.transform));
    }

    // Without skipping, the removal rule names an exact Transform first.
    test::LogCapture capture;
    DestroyObjectImmediate(plain->QueryTransform());
    EXPECT_EQ(
        ErrorsWithIDs(capture),
        (std::vector<std::string>{At("Can't destroy Transform component of 'Plain'. If you want to destroy the game object, please call "
                                     "'Destroy' on the game object instead. Destroying the transform component is not allowed.",
                                     *plain->QueryTransform())}));
    EXPECT_EQ(plain->GetComponentCount(), 1);
}

TEST_F(DestroyObjectTest, AComponentOthersDependOnIsKeptUnlessTheRemovalCheckIsSkipped)
{
    test::ExpectedLogRecords expected({"Can't remove Rigidbody2D because ZezuzOriro2D depends on it"});
    GameObject* holder = tree.Node("Holder");
    test::Rigidbody2DProbe* body = tree.Make<test::Rigidbody2DProbe>();
    holder->AppendComponentPair(body);
    test::ZezuzOriro2DProbe* joint = tree.Make<test::ZezuzOriro2DProbe>();
    holder->AppendComponentPair(joint);
    test::LogCapture capture;

    DestroyObjectImmediate(body);
    EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{At("Can't remove Rigidbody2D because ZezuzOriro2D depends on it", *body)}));
    EXPECT_TRUE(tree.Alive(body));

    DestroyObjectImmediate(body, true);
    EXPECT_FALSE(tree.Alive(body));
    ASSERT_EQ(holder->GetComponentCount(), 2);
    EXPECT_EQ(holder->GetComponentPtrAtIndex(1), joint);
}

TEST_F(DestroyObjectTest, AComponentIsKeptWhileItsGameObjectIsBeingDeactivated)
{
    test::ExpectedLogRecords expected({"Cannot destroy Component while GameObject is being activated or deactivated."});
    GameObject* holder = tree.Node("Holder");
    test::DestroyProbe* p = tree.Probe(*holder, "p");
    test::DestroyProbe* q = tree.Probe(*holder, "q");
    p->onDeactivateWithReason = [q](test::DestroyProbe&, DeactivateOperation) { DestroyObjectImmediate(q); };
    test::LogCapture capture;

    holder->SetActive(false);

    EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{At(kComponentDuringActivation, *holder)}));
    EXPECT_TRUE(tree.Alive(q));
    EXPECT_EQ(holder->GetComponentCount(), 3);
}

TEST_F(DestroyObjectTest, ASiblingDestroyedFromDeactivateDuringDestructionIsRefusedThenDeletedWithTheHierarchy)
{
    test::ExpectedLogRecords expected({"Cannot destroy Component while GameObject is being activated or deactivated."});
    GameObject* root = tree.Node("Root");
    test::DestroyProbe* p = tree.Probe(*root, "p");
    test::DestroyProbe* q = tree.Probe(*root, "q");
    p->onDeactivateWithReason = [q](test::DestroyProbe&, DeactivateOperation) { DestroyObjectImmediate(q); };
    const std::string expectedError = At(kComponentDuringActivation, *root);
    test::LogCapture capture;

    DestroyObjectImmediate(root);

    EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{expectedError}));
    EXPECT_EQ(test::EntriesEndingWith("Delete"), (std::vector<std::string>{"p Delete", "q Delete"}));
    EXPECT_FALSE(tree.Alive(root));
}

TEST_F(DestroyObjectTest, AGameObjectOrAChildOfAParentBeingActivatedIsKept)
{
    test::ExpectedLogRecords expected({"Cannot destroy GameObject while it is being activated or deactivated.",
                                       "Cannot destroy GameObject while it's parent is being activated or deactivated."});
    // parent -> c1 -> g1 (probe g), parent -> c2 (probe s). Deactivating the parent walks c1's
    // subtree first; g's Deactivate then destroys its own game object and the sibling c2.
    GameObject* parent = tree.Node("Parent");
    GameObject* c1 = tree.Node("C1", parent);
    GameObject* g1 = tree.Node("G1", c1);
    GameObject* c2 = tree.Node("C2", parent);
    test::DestroyProbe* g = tree.Probe(*g1, "g");
    tree.Probe(*c2, "s");
    g->onDeactivateWithReason = [g1, c2](test::DestroyProbe&, DeactivateOperation) {
        DestroyObjectImmediate(g1);
        DestroyObjectImmediate(c2);
    };
    test::LogCapture capture;

    parent->SetActive(false);

    EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{At(kGameObjectDuringActivation, *g1), At(kParentDuringActivation, *c2)}));
    EXPECT_TRUE(tree.Alive(g1));
    EXPECT_TRUE(tree.Alive(c2));
    EXPECT_TRUE(test::EntriesEndingWith("Delete").empty());
}

TEST_F(DestroyObjectTest, DestroyingAGameObjectAgainFromAHookIsRefusedWithoutInstanceID)
{
    test::ExpectedLogRecords expected(
        {"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."});
    GameObject* root = tree.Node("Root");
    GameObject* child = tree.Node("Child", root);
    test::DestroyProbe* r = tree.Probe(*root, "r");
    test::DestroyProbe* c = tree.Probe(*child, "c");
    r->onWillDestroy = [root](test::DestroyProbe&) { DestroyObjectImmediate(root); };
    // A component of a game object being destroyed is refused the same way.
    c->onWillDestroy = [r](test::DestroyProbe&) { DestroyObjectImmediate(r); };
    test::LogCapture capture;

    DestroyObjectImmediate(root);

    EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{AtNone(kDestroyedTwice), AtNone(kDestroyedTwice)}));
    EXPECT_EQ(test::EntriesEndingWith("Delete"), (std::vector<std::string>{"c Delete", "r Delete"}));
    EXPECT_FALSE(tree.Alive(root));
    EXPECT_FALSE(tree.Alive(child));
}

TEST_F(DestroyObjectTest, AComponentDestroyingItselfFromItsCallbacksIsDeletedOnce)
{
    test::ExpectedLogRecords expectedRecords(
        {"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."});
    struct Case
    {
        const char* name;
        bool fromDeactivate;
        bool attached;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"from Deactivate", true, true, {"p Deactivate 1", "p WillDestroy", "p Delete"}},
        {"from the hook", false, true, {"p Deactivate 1", "p WillDestroy", "p Delete"}},
        {"detached, from the hook", false, false, {"p WillDestroy", "p Delete"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::EventLog().clear();
        GameObject* holder = tree.Node("Holder");
        test::DestroyProbe* p = c.attached ? tree.Probe(*holder, "p") : tree.Make<test::DestroyProbe>();
        p->label = "p";
        auto again = [](test::DestroyProbe& self) { DestroyObjectImmediate(&self); };
        if (c.fromDeactivate)
            p->onDeactivateWithReason = [again](test::DestroyProbe& self, int) { again(self); };
        else
            p->onWillDestroy = again;
        test::LogCapture capture;

        DestroyObjectImmediate(p);

        EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{AtNone(kDestroyedTwice)}));
        EXPECT_EQ(test::EventLog(), c.expected);
        EXPECT_FALSE(tree.Alive(p));
        EXPECT_EQ(holder->GetComponentCount(), 1);
    }
}

TEST_F(DestroyObjectTest, ACallbackDestroyingTheWholeGameObjectEndsTheComponentsOwnDestruction)
{
    GameObject* holder = tree.Node("Holder");
    test::DestroyProbe* p = tree.Probe(*holder, "p");
    tree.Probe(*holder, "q");
    p->onDeactivateWithReason = [holder](test::DestroyProbe&, DeactivateOperation reason) {
        if (reason == kDeactivateComponentDestroyed)
            DestroyObjectImmediate(holder);
    };
    test::LogCapture capture;

    DestroyObjectImmediate(p);

    EXPECT_TRUE(capture.Records().empty());
    EXPECT_EQ(test::EntriesEndingWith("Delete"), (std::vector<std::string>{"p Delete", "q Delete"}));
    EXPECT_FALSE(tree.Alive(holder));
}

TEST_F(DestroyObjectTest, HooksThatDestroyTheRootOrAnAncestorOfTheRunningDestructionDeleteEverythingOnce)
{
    test::ExpectedLogRecords expected(
        {"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."});
    struct Case
    {
        const char* name;
        bool fromProcessHook;
        std::vector<std::string> errors;
    };
    const Case cases[] = {
        // The process-wide hook runs before the game object is marked: the nested call
        // destroys it, and the outer one finds it gone.
        {"the process-wide hook destroys the root", true, {}},
        // The ancestor would take the hierarchy into a second destruction.
        {"a hook destroys the parent of the root", false, {AtNone(kDestroyedTwice)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        test::EventLog().clear();
        GameObject* top = tree.Node("Top");
        tree.Probe(*top, "t");
        GameObject* doomed = tree.Node("Doomed", top);
        test::DestroyProbe* d = tree.Probe(*doomed, "d");
        GameObject* leaf = tree.Node("Leaf", doomed);
        tree.Probe(*leaf, "l");
        top->QueryTransform()->RebuildTransformHierarchy();
        static GameObject* s_Target;
        s_Target = doomed;
        if (c.fromProcessHook)
        {
            GameObject::SetWillDestroyCallback([](GameObject& gameObject) {
                if (&gameObject == s_Target)
                {
                    s_Target = nullptr;
                    DestroyObjectImmediate(&gameObject);
                }
            });
        }
        else
            d->onWillDestroy = [top](test::DestroyProbe&) { DestroyObjectImmediate(top); };
        test::LogCapture capture;

        DestroyObjectImmediate(doomed);

        EXPECT_EQ(ErrorsWithIDs(capture), c.errors);
        EXPECT_EQ(test::EntriesEndingWith("Delete"), (std::vector<std::string>{"l Delete", "d Delete"}));
        EXPECT_FALSE(tree.Alive(doomed));
        EXPECT_FALSE(tree.Alive(leaf));
        ASSERT_TRUE(tree.Alive(top));
        EXPECT_EQ(top->QueryTransform()->GetChildCount(), 0u);
        EXPECT_EQ(test::CheckTransformStorage(*top->QueryTransform()), "");
        GameObject::SetWillDestroyCallback(nullptr);
        DestroyObjectImmediate(top);
        EXPECT_FALSE(tree.Alive(top));
    }
}

TEST_F(DestroyObjectTest, AScriptComponentWhoseDestructionStartedIsRefused)
{
    test::ExpectedLogRecords expected(
        {"Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy."});
    GameObject* holder = tree.Node("Holder");
    test::DestroyProbe* script = tree.Probe(*holder, "script");
    script->actsAsScript = true;
    test::DestroyProbe* native = tree.Probe(*holder, "native");
    static const ScriptComponentQueryHooks kStarted = {.hasScriptDestroyStarted = [](const Component&) { return true; }};
    static const ScriptComponentQueryHooks kNotStarted = {.hasScriptDestroyStarted = [](const Component&) { return false; }};
    SetScriptComponentQueryHooks(&kStarted);
    test::LogCapture capture;

    DestroyObjectImmediate(script);
    // The query is asked for script components only.
    DestroyObjectImmediate(native);

    EXPECT_EQ(ErrorsWithIDs(capture), (std::vector<std::string>{AtNone(kDestroyedTwice)}));
    EXPECT_TRUE(tree.Alive(script));
    EXPECT_FALSE(tree.Alive(native));

    SetScriptComponentQueryHooks(&kNotStarted);
    DestroyObjectImmediate(script);
    EXPECT_FALSE(tree.Alive(script));
}

TEST_F(DestroyObjectTest, TheDetachedRootLeavesItsParentKeepingTheOtherChildrenInOrderAndTheStorageSound)
{
    GameObject* top = tree.Node("Top");
    GameObject* first = tree.Node("First", top);
    GameObject* doomed = tree.Node("Doomed", top);
    GameObject* last = tree.Node("Last", top);
    Transform* topTransform = top->QueryTransform();
    Transform* doomedTransform = doomed->QueryTransform();
    // Clean-up code below reads the pose of a transform deleted later: it comes from the
    // transform's own copy, never from a slot the parent's storage gave back. A component
    // deleted after its game object's transform no longer finds that transform.
    GameObject* below = tree.Node("Below", doomed);
    test::DestroyProbe* belowReader = tree.Probe(*below, "belowReader");
    Vector3f poseSeenAtCleanup;
    bool storageSeenAtCleanup = true;
    belowReader->onCleanup = [&](test::DestroyProbe&) {
        poseSeenAtCleanup = doomedTransform->GetLocalPosition();
        storageSeenAtCleanup = doomedTransform->GetHierarchy() != nullptr;
    };
    test::DestroyProbe* lateReader = tree.Probe(*doomed, "lateReader");
    bool transformSeenByLateReader = true;
    lateReader->onCleanup = [&](test::DestroyProbe& self) { transformSeenByLateReader = self.GetGameObject().QueryTransform() != nullptr; };
    topTransform->RebuildTransformHierarchy();
    doomedTransform->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));

    DestroyObjectImmediate(doomed);

    ASSERT_EQ(topTransform->GetChildCount(), 2u);
    EXPECT_EQ(topTransform->GetChild(0), first->QueryTransform());
    EXPECT_EQ(topTransform->GetChild(1), last->QueryTransform());
    EXPECT_EQ(test::CheckTransformStorage(*topTransform), "");
    EXPECT_EQ(topTransform->GetHierarchyCount(), 3u);
    EXPECT_EQ(poseSeenAtCleanup, Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_FALSE(storageSeenAtCleanup);
    EXPECT_FALSE(transformSeenByLateReader);
    EXPECT_FALSE(tree.Alive(doomed));
}

TEST_F(DestroyObjectTest, DestroyingARootGameObjectUnlinksItsTransformFromTheScenesRoots)
{
    Scene* scene = Scene::Create(-7702);
    GameObject* kept = tree.Node("Kept");
    GameObject* doomed = tree.Node("Doomed");
    tree.Node("Child", doomed);
    scene->AddRootTransform(*kept->QueryTransform());
    scene->AddRootTransform(*doomed->QueryTransform());
    ASSERT_EQ(scene->GetRootCount(), 2u);

    DestroyObjectImmediate(doomed);

    ASSERT_EQ(scene->GetRootCount(), 1u);
    EXPECT_EQ(scene->GetRoots().front(), kept->QueryTransform());
    tree.DeleteRemaining();
    scene->Release();
}

TEST_F(DestroyObjectTest, AGameObjectWhoseActivationRunsIsLeftAloneAsARootWhenAnAncestorIsDestroyed)
{
    test::ExpectedLogRecords expected(
        {"GameObject is already being activated or deactivated.", "Cannot destroy GameObject while it is being activated or deactivated."});
    // Switching Switched off runs its activation; its component then destroys Switched's
    // parent. Switched survives as a root keeping its world pose.
    GameObject* top = tree.Node("Top");
    GameObject* middle = tree.Node("Middle", top);
    GameObject* switched = tree.Node("Switched", middle);
    GameObject* below = tree.Node("Below", switched);
    test::DestroyProbe* s = tree.Probe(*switched, "s");
    tree.Probe(*middle, "m");
    top->QueryTransform()->RebuildTransformHierarchy();
    middle->QueryTransform()->SetLocalPosition(Vector3f(0.0f, 5.0f, 0.0f));
    s->onDeactivateWithReason = [middle](test::DestroyProbe&, DeactivateOperation) { DestroyObjectImmediate(middle); };
    test::LogCapture capture;

    switched->SetActive(false);

    EXPECT_TRUE(capture.Contains(kGameObjectDuringActivation));
    EXPECT_FALSE(tree.Alive(middle));
    ASSERT_TRUE(tree.Alive(switched));
    Transform* switchedTransform = switched->QueryTransform();
    EXPECT_EQ(switchedTransform->GetParent(), nullptr);
    EXPECT_EQ(switchedTransform->GetPosition(), Vector3f(0.0f, 5.0f, 0.0f));
    EXPECT_EQ(test::CheckTransformStorage(*switchedTransform), "");
    EXPECT_EQ(test::CheckTransformStorage(*top->QueryTransform()), "");
    EXPECT_EQ(top->QueryTransform()->GetChildCount(), 0u);
    EXPECT_TRUE(tree.Alive(below));
    EXPECT_EQ(test::EntriesEndingWith("Delete"), (std::vector<std::string>{"m Delete"}));
}

TEST_F(DestroyObjectTest, SixHundredObjectsAreDeletedInBatchesOf256_256And88)
{
    // A root with 299 children: 300 game objects and 300 transforms, all persistent, so the
    // store is told about each object as it enters the batch.
    static std::vector<char>* s_Trace;
    std::vector<char> trace;
    s_Trace = &trace;
    ObjectStoreHooks hooks;
    hooks.makeObjectUnpersistent = [](InstanceID instanceID, UnpersistMode mode) {
        s_Trace->push_back(mode == 1 ? 'U' : '?');
        if (Object* object = FindInInstanceIDMap(instanceID, false))
            object->SetPersistent(false);
    };
    const ObjectStoreHooks* previousHooks = GetObjectStoreHooks();
    SetObjectStoreHooks(&hooks);

    GameObject* root = tree.Node("Root");
    std::vector<GameObject*> nodes{root};
    for (int i = 0; i < 299; ++i)
        nodes.push_back(tree.Node("Child", root));
    for (GameObject* node : nodes)
    {
        node->SetPersistent(true);
        node->QueryTransform()->SetPersistent(true);
        Object::AddEventCallback(
            node, [](void*, Object*, ObjectEventKind) { s_Trace->push_back('D'); }, nullptr);
        Object::AddEventCallback(
            node->QueryTransform(), [](void*, Object*, ObjectEventKind) { s_Trace->push_back('D'); }, nullptr);
    }

    DestroyObjectImmediate(root);
    SetObjectStoreHooks(previousHooks);

    std::vector<std::pair<char, int>> runs;
    for (char step : trace)
    {
        if (runs.empty() || runs.back().first != step)
            runs.push_back({step, 0});
        ++runs.back().second;
    }
    // Each object is made unpersistent as it is added; the addition that finds the batch full
    // deletes the 256 before it first.
    EXPECT_EQ(runs, (std::vector<std::pair<char, int>>{{'U', 257}, {'D', 256}, {'U', 256}, {'D', 256}, {'U', 87}, {'D', 88}}));
    for (GameObject* node : nodes)
        EXPECT_FALSE(tree.Alive(node));
}

TEST_F(DestroyObjectTest, ATenThousandDeepChainIsDestroyedWithoutRecursion)
{
    constexpr int kDepth = 10000;
    std::vector<GameObject*> chain{tree.Node("n")};
    for (int i = 1; i < kDepth; ++i)
        chain.push_back(tree.Node("n", chain.back()));
    tree.Probe(*chain.back(), "leaf");
    chain.back()->QueryTransform()->AwakeFromLoad(kAwakeModeLoadedFromFile);
    ASSERT_EQ(chain.front()->QueryTransform()->GetHierarchyCount(), static_cast<uint32_t>(kDepth));

    DestroyObjectImmediate(chain.front());

    EXPECT_EQ(test::EventLog(), (std::vector<std::string>{"leaf Deactivate 2", "leaf WillDestroy", "leaf Delete"}));
    for (GameObject* node : chain)
        EXPECT_FALSE(tree.Alive(node));
}

TEST_F(DestroyObjectTest, AnObjectThatIsNeitherGameObjectNorComponentIsDeletedAtOnce)
{
    test::DestroyTestAsset* asset = tree.Make<test::DestroyTestAsset>();
    tree.WatchDeletion(*asset, "asset");
    DestroyObjectImmediate(asset);
    DestroyObjectImmediate(nullptr);
    EXPECT_EQ(test::EventLog(), (std::vector<std::string>{"asset deleted"}));
    EXPECT_FALSE(tree.Alive(asset));
}

TEST_F(DestroyObjectTest, IsDestroyAllowedRefusesObjectsWithHideFlag64)
{
    test::ExpectedLogRecords expected({"Destroying object \"Guarded\" is not allowed at this time."});
    GameObject* guarded = tree.Node("Guarded");
    GameObject* plain = tree.Node("Plain");
    guarded->SetHideFlags(kHideFlagNotAllowedToDestroy | static_cast<HideFlags>(1));
    plain->SetHideFlags(kHideFlagsBuiltinResource);
    test::LogCapture capture;

    EXPECT_FALSE(IsDestroyAllowed(guarded));
    EXPECT_TRUE(IsDestroyAllowed(plain));
    EXPECT_TRUE(IsDestroyAllowed(nullptr));

    EXPECT_EQ(ErrorsWithIDs(capture),
              (std::vector<std::string>{At("Destroying object \"Guarded\" is not allowed at this time.", *guarded)}));
}

TEST(ObjectDeletionBatch, SizesItsFirstRunFromTheRequestAndSkipsObjectsDeletedMeanwhile)
{
    struct Case
    {
        size_t requested;
        size_t capacity;
    };
    for (const Case& c : {Case{0, 1}, Case{3, 3}, Case{256, 256}, Case{1000, 256}})
        EXPECT_EQ(ObjectDeletionBatch(c.requested).GetCapacity(), c.capacity);

    // The first object's clean-up deletes the second, which the flush then skips.
    test::EventLog().clear();
    test::DestroyProbe* first = test::ProduceForTest<test::DestroyProbe>();
    test::DestroyProbe* second = test::ProduceForTest<test::DestroyProbe>();
    first->label = "first";
    second->label = "second";
    first->onCleanup = [second](test::DestroyProbe&) { Object::Delete(second); };
    {
        ObjectDeletionBatch batch(2);
        batch.Add(first);
        batch.Add(second);
        batch.Add(nullptr);
        EXPECT_EQ(batch.GetCount(), 2u);
    }
    EXPECT_EQ(test::EventLog(), (std::vector<std::string>{"first Delete", "second Delete"}));
    test::EventLog().clear();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
