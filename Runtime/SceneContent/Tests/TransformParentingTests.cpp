/*
 * Builds small trees of named game objects and checks what changing a parent or a sibling place
 * does to parent links, child lists, shared storage, scene root lists, world poses and activity. A
 * recorder component and four hierarchy-change callbacks append text to one shared event list,
 * which the tests compare with the exact sequence they expect. The fixture registers its dispatch
 * systems before the first object is made, because each new transform declares its interest in
 * them. Building a tree already produces events, so tests that look at events empty the list just
 * before the step under test. Tests that loop over cases destroy their objects at the end of a
 * round, which lets the next round reuse the names.
 */
#include "Runtime/SceneContent/Transform/Transform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/SceneContent/GameObjects/Component.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Scenes/Scene.h"
#include "Runtime/SceneContent/Scenes/SceneManager.h"
#include "Runtime/SceneContent/Tests/Fixtures/TransformStorageChecks.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Everything the re-parenting code tells anybody, in the order it happened: messages as
// "<message> <game object>", hierarchy notifications as "<kind>: <game objects>".
std::vector<std::string> s_Events;

// Gives "?" for a null transform or one without a game object, so a damaged storage slot shows up
// as a readable mismatch in a name list instead of a crash.
std::string NameOf(const Transform* transform)
{
    const GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    return gameObject != nullptr ? gameObject->GetName() : "?";
}

// A component that records the three messages and can act while its game object deactivates.
class ParentingRecorder : public Component
{
public:
    explicit ParentingRecorder(MemoryLabel label) : Component(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // The base class finishes first, then the hook runs. At that moment the game object's
    // SetActive(false) call is still on the stack, which is the state the refusal test needs.
    void Deactivate(DeactivateOperation reason) override
    {
        Component::Deactivate(reason);
        if (onDeactivate)
            onDeactivate();
    }

    // Empty means nothing extra happens. A test's lambda captures its locals by reference, so the
    // test must reset this before those locals go out of scope.
    std::function<void()> onDeactivate;
};
TypeRecord ParentingRecorder::s_TypeRecord;

// One handler serves the three messages and tells them apart by index. The name written is that of
// the game object that received the message, so a message reaching x1 and its child x1a leaves two
// entries. An index that matches none of the three is written as "unexpected", which makes the
// comparison with the expected list fail.
void RecordMessage(Object* component, int messageIndex, const MessageData&)
{
    const char* message = messageIndex == kOnBeforeTransformParentChanged.messageIndex ? "OnBeforeTransformParentChanged"
                          : messageIndex == kOnTransformParentChanged.messageIndex     ? "OnTransformParentChanged"
                          : messageIndex == kOnTransformChildrenChanged.messageIndex   ? "OnTransformChildrenChanged"
                                                                                       : "unexpected";
    s_Events.push_back(std::string(message) + " " + static_cast<Component*>(component)->GetGameObject().GetName());
}

void InitializeRecorderClass()
{
    // The handler is tied to the recorder's type record, not to one instance, so one registration
    // covers the recorders of all the test objects.
    MessageHandlerTable& table = GetMessageHandlerTable();
    for (const MessageId* message : {&kOnBeforeTransformParentChanged, &kOnTransformParentChanged, &kOnTransformChildrenChanged})
        table.RegisterHandler(&ParentingRecorder::s_TypeRecord, *message, &RecordMessage, nullptr);
}

void RegisterRecorderClass()
{
    TypeRegistrationDesc desc = test::MakeClassDesc(&ParentingRecorder::s_TypeRecord, &Component::s_TypeRecord, "ParentingRecorder", 900301,
                                                    &ProduceObjectOfClass<ParentingRecorder>, sizeof(ParentingRecorder), false);
    // The hook has to be in the descriptor before RegisterType receives it; without it the message
    // handlers would not be set up along with the class.
    desc.initializeClass = &InitializeRecorderClass;
    GetTypeRegistry().RegisterType(desc);
}
// An object at namespace scope, so the registration function is handed over during static
// initialization, before a test asks for a component of this class.
test::TestClassRegistration s_RecorderRegistration(&RegisterRecorderClass);

// The callback signature carries no kind, so the kind is a template argument and each kind gets
// its own function pointer. One call makes one entry however many handles it brings: handles of x1
// and x1a for the parent kind give "ParentChanged: x1 x1a". Any kind other than the first three is
// written as "Destroyed:".
template<uint32_t Kind>
void RecordHierarchyChange(const TransformHierarchyHandle* handles, uint32_t count)
{
    std::string text = Kind == kHierarchyChangeNewHierarchy      ? "NewHierarchy:"
                       : Kind == kHierarchyChangeChildrenChanged ? "ChildrenChanged:"
                       : Kind == kHierarchyChangeParentChanged   ? "ParentChanged:"
                                                                 : "Destroyed:";
    // Names are looked up through the storage the handle points at, so the slot must still hold
    // its transform while the callback runs. The "Destroyed:" expectations depend on that as well.
    for (uint32_t i = 0; i < count; ++i)
        text += " " + NameOf(handles[i].hierarchy->transforms[handles[i].index]);
    s_Events.push_back(text);
}

// Returns the system id, which the fixture needs both to mark elements as interested and to
// unregister later. SetUp treats a negative id as a failed registration.
template<uint32_t Kind>
int32_t RegisterHierarchyRecorder()
{
    return GetTransformHierarchyChangeDispatch().RegisterSystem(static_cast<HierarchyChangeKind>(Kind), &RecordHierarchyChange<Kind>);
}

// "" when the storage of the tree holding the transform matches the tree's links.
std::string CheckTree(Transform& member) { return test::CheckTransformStorage(*member.GetRoot()); }

// The game-object names along the storage's depth-first chain.
std::string ChainNames(Transform& member)
{
    // The chain is read from the storage of the whole tree, so any member can be passed and the
    // result starts at the root, which sits in element 0.
    const TransformHierarchy* hierarchy = member.GetRoot()->GetHierarchy();
    std::string names;
    // Stops a chain that loops. With a capacity of 4 at most five elements are visited, one more
    // than a correct chain can have, so a loop ends in a wrong string and not in a test that
    // hangs.
    uint32_t guard = 0;
    for (int32_t element = 0; element != -1 && guard++ <= hierarchy->capacity; element = hierarchy->nextIndices[element])
        names += (names.empty() ? "" : " ") + NameOf(hierarchy->transforms[element]);
    return names;
}

// Reads the parent's child list, not the storage chain. Tests compare this and ChainNames
// separately because a move has to update both, and either one could be right while the other is
// stale.
std::string ChildNames(const Transform& parent)
{
    std::string names;
    for (uint32_t i = 0; i < parent.GetChildCount(); ++i)
        names += (names.empty() ? "" : " ") + NameOf(parent.GetChild(i));
    return names;
}

glm::vec3 ToGlm(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }
// The glm constructor takes w first, while Quaternionf takes it last. Passing the fields in their
// stored order would give a different rotation without any compile error.
glm::quat ToGlm(const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }
Quaternionf AxisAngle(float degrees, glm::vec3 axis)
{
    // The axis is normalized here, so callers may pass directions such as (1, 1, 0).
    // glm::angleAxis expects a unit axis and an angle in radians.
    const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    return Quaternionf(q.x, q.y, q.z, q.w);
}

// The transform's world matrix computed from its and its ancestors' local values.
glm::mat4 GlmWorldMatrix(const Transform& transform)
{
    glm::mat4 world(1.0f);
    // The walk goes upwards and multiplies from the left, so after the transform and its parent
    // the result is parent local times own local. It uses no cached world values, which makes it
    // an independent check on the engine's answers.
    for (const Transform* current = &transform; current != nullptr; current = current->GetParent())
    {
        // Translation times rotation times scale: a point is scaled first, then rotated, then
        // moved. Another order would give other results as soon as a scale is non-uniform or a
        // position is not zero.
        const glm::mat4 local = glm::translate(glm::mat4(1.0f), ToGlm(current->GetLocalPosition())) *
                                glm::mat4_cast(ToGlm(current->GetLocalRotation())) *
                                glm::scale(glm::mat4(1.0f), ToGlm(current->GetLocalScale()));
        world = local * world;
    }
    return world;
}

// With positive scales the world rotation is the product of the local rotations.
glm::quat GlmWorldRotation(const Transform& transform)
{
    // The identity quaternion: glm takes w first, so the 1 is w. A root therefore gets back
    // exactly its own local rotation.
    glm::quat rotation(1.0f, 0.0f, 0.0f, 0.0f);
    for (const Transform* current = &transform; current != nullptr; current = current->GetParent())
        rotation = ToGlm(current->GetLocalRotation()) * rotation;
    return rotation;
}

// Compares the three components one by one with an absolute tolerance, so a failure names the
// component that is off and the quantity given in what.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance, const char* what)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " component " << i;
}

void ExpectSameRotation(const glm::quat& actual, const glm::quat& expected, float tolerance, const char* what)
{
    // q and -q are the same rotation.
    EXPECT_NEAR(std::fabs(glm::dot(actual, expected)), 1.0f, tolerance) << what;
}

// Holds the raw pointers to everything a test makes, and the ids and scenes the objects depend on.
// Tests create objects through Make so that DestroyAll finds them. A test that alters links, flags
// or scenes by hand must leave a state that DestroyAll can still walk and delete.
class TransformParentingTest : public testing::Test
{
public:
    void SetUp() override
    {
        // The list is a global shared by the tests in the process, so entries from an earlier test
        // must not leak into this one.
        s_Events.clear();
        // Registered in kind order, so entry order (the order of the calls) is kind order too.
        m_HierarchySystems[0] = RegisterHierarchyRecorder<kHierarchyChangeNewHierarchy>();
        m_HierarchySystems[1] = RegisterHierarchyRecorder<kHierarchyChangeChildrenChanged>();
        m_HierarchySystems[2] = RegisterHierarchyRecorder<kHierarchyChangeParentChanged>();
        m_HierarchySystems[3] = RegisterHierarchyRecorder<kHierarchyChangeDestroyed>();
        // A fatal failure here leaves SetUp, and gtest then skips the test body.
        for (int32_t system : m_HierarchySystems)
            ASSERT_GE(system, 0);
        TransformChangeDispatch& changeDispatch = GetTransformChangeDispatch();
        m_ParentSystem = changeDispatch.RegisterSystem(kTransformChangeParent);
        m_SiblingSystem = changeDispatch.RegisterSystem(kTransformChangeSiblingOrder);
        // These two ids are later used as shift counts into a 64-bit mask, where a negative value
        // would be undefined behaviour, so a failed registration must stop the test here.
        ASSERT_GE(m_ParentSystem, 0);
        ASSERT_GE(m_SiblingSystem, 0);

        // New roots join the active scene; the test's own scene stands in for it.
        m_Scene = MakeScene();
        m_OtherScene = MakeScene();
        // Kept so that TearDown can put it back; the scene manager is global state that outlives
        // the test.
        m_PreviousActiveScene = GetSceneManager().activeScene;
        GetSceneManager().activeScene = m_Scene;
    }

    void TearDown() override
    {
        // Order matters. The objects go first, while the scenes they are listed in and the systems
        // they are marked for still exist. The active scene is switched back before the test
        // scenes are released, so the manager is not left pointing at a released scene.
        DestroyAll();
        GetSceneManager().activeScene = m_PreviousActiveScene;
        m_Scene->Release();
        m_OtherScene->Release();
        for (int32_t& system : m_HierarchySystems)
            GetTransformHierarchyChangeDispatch().UnregisterSystem(system);
        GetTransformChangeDispatch().UnregisterSystem(m_ParentSystem);
        GetTransformChangeDispatch().UnregisterSystem(m_SiblingSystem);
        s_Events.clear();
    }

    static Scene* MakeScene()
    {
        // Each call takes a fresh instance id as the scene's handle, so the two scenes of a test
        // do not share one. The caller receives a reference that it has to release, which TearDown
        // does.
        Scene* scene = Scene::Create(static_cast<int32_t>(TakeRuntimeInstanceID()));
        scene->SetLoadingState(SceneLoadingState::Loaded);
        return scene;
    }

    // An active game object with a transform (under parent when given, local pose kept) and a
    // recorder; its elements watch every hierarchy-change kind, Parent and SiblingOrder.
    Transform& Make(const char* name, Transform* parent = nullptr)
    {
        Object* object = ProduceObject(&GameObject::s_TypeRecord, &GameObject::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister);
        GameObject* gameObject = static_cast<GameObject*>(object);
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, &Transform::s_TypeRecord));
        ParentingRecorder* recorder = static_cast<ParentingRecorder*>(AddComponentUnchecked(*gameObject, &ParentingRecorder::s_TypeRecord));
        EXPECT_NE(transform, nullptr);
        EXPECT_NE(recorder, nullptr);
        gameObject->SetActive(true);
        // The storage must exist before the next lines use GetHierarchy and GetElementIndex to
        // mark this element as interested.
        transform->EnsureHierarchy();
        // Interest is set per element and per system. It is declared before the element joins a
        // parent, so the marks have to travel with it when the join copies it into another
        // storage.
        for (int32_t system : m_HierarchySystems)
            TransformHierarchyChangeDispatch::SetSystemInterested(*transform->GetHierarchy(), transform->GetElementIndex(), system, true);
        transform->SetSystemInterested(m_ParentSystem, true);
        transform->SetSystemInterested(m_SiblingSystem, true);
        m_Objects.push_back(Made{gameObject, transform, recorder});
        // Joining is done last and through SetParent itself. The storage sizes that tests assert,
        // such as 4 slots after the first join, come from this route: one transform with its own
        // storage at a time, joining an existing tree.
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform->SetParent(parent, kSetParentKeepLocalPose));
        }
        return *transform;
    }

    // Searches by address. When nothing matches, the failure is recorded and the first recorder is
    // returned, because a reference has to refer to something; this needs at least one object in
    // the list.
    ParentingRecorder& RecorderOf(const Transform& transform)
    {
        for (const Made& made : m_Objects)
            if (made.transform == &transform)
                return *made.recorder;
        ADD_FAILURE() << "no recorder for " << NameOf(&transform);
        return *m_Objects.front().recorder;
    }

    // The tree used by several tests:
    // root: a (a1, a2 (a2x)), b (b1), c (c1, c2 (c2x))
    Transform& MakeLettersTree()
    {
        // Children are made in sibling order, which gives 11 transforms and the chain "root a a1
        // a2 a2x b b1 c c1 c2 c2x". The references stay valid while more are made, since m_Objects
        // holds pointers and its growth does not move the transforms.
        Transform& root = Make("root");
        Transform& a = Make("a", &root);
        Make("a1", &a);
        Transform& a2 = Make("a2", &a);
        Make("a2x", &a2);
        Transform& b = Make("b", &root);
        Make("b1", &b);
        Transform& c = Make("c", &root);
        Make("c1", &c);
        Transform& c2 = Make("c2", &c);
        Make("c2x", &c2);
        return root;
    }

    // Compares whole names, so "a" does not find "a1". The first match wins, hence names must be
    // unique among the live objects; loops call DestroyAll before making the same names again.
    Transform& Find(const char* name)
    {
        for (const Made& made : m_Objects)
            if (NameOf(made.transform) == name)
                return *made.transform;
        ADD_FAILURE() << "no transform " << name;
        return *m_Objects.front().transform;
    }

    // Each element has one 64-bit mask in which the system id is the bit number: for id 3 the
    // tested value is 8. The element is looked up at the time of the call, so the answer follows a
    // transform that has moved to another storage.
    bool HasChangedBit(const Transform& transform, int32_t system) const
    {
        return (transform.GetHierarchy()->elementChanged[transform.GetElementIndex()] & (uint64_t(1) << system)) != 0;
    }

    // Resets the whole tree of the given member, free slots included, since the loop runs over the
    // capacity and not over the chain. Only the bits of the fixture's two systems are cleared;
    // those of other systems stay as they are.
    void ClearChangedBits(Transform& transform)
    {
        TransformHierarchy* hierarchy = transform.GetRoot()->GetHierarchy();
        for (uint32_t i = 0; i < hierarchy->capacity; ++i)
            hierarchy->elementChanged[i] &= ~((uint64_t(1) << m_ParentSystem) | (uint64_t(1) << m_SiblingSystem));
    }

    // Deepest first, so that no transform outlives a parent it still points at; the
    // children are taken out of their parents' lists and the roots take the storage along.
    void DestroyAll()
    {
        std::vector<Made> order = m_Objects;
        // The sort is complete before the first link is cut, because Depth reads the parent links
        // of the live objects. Being stable, it keeps creation order among objects of equal depth.
        std::stable_sort(order.begin(), order.end(), [](const Made& x, const Made& y) { return Depth(x.transform) > Depth(y.transform); });
        for (const Made& made : order)
        {
            made.gameObject->SetPersistent(false);
            made.transform->SetPersistent(false);
            // This mode leaves the storage alone, so the tree's other elements remain usable until
            // the root is deleted.
            made.transform->RemoveFromParent(kRemoveFromParentChildrenOnly);
            // Both components are detached before they are deleted and the game object goes last,
            // so it does not hold on to a deleted component.
            made.recorder->DetachFromGameObject();
            Object::Delete(made.recorder);
            made.transform->DetachFromGameObject();
            Object::Delete(made.transform);
            Object::Delete(made.gameObject);
        }
        m_Objects.clear();
    }

    // A root has depth 0; in the letters tree a2x has depth 3. The walk ends only at a null
    // parent, so parent links must be free of loops by the time DestroyAll runs.
    static uint32_t Depth(const Transform* transform)
    {
        uint32_t depth = 0;
        for (const Transform* current = transform->GetParent(); current != nullptr; current = current->GetParent())
            ++depth;
        return depth;
    }

    // Plain pointers without a destructor of their own: dropping an entry from the list deletes
    // nothing, which is why DestroyAll goes through the entries before it clears them.
    struct Made
    {
        GameObject* gameObject;
        Transform* transform;
        ParentingRecorder* recorder;
    };
    std::vector<Made> m_Objects;
    // The value -1 stands for "not registered", matching the negative result that SetUp checks
    // for.
    int32_t m_HierarchySystems[4] = {-1, -1, -1, -1};
    int32_t m_ParentSystem = -1;
    int32_t m_SiblingSystem = -1;
    Scene* m_Scene = nullptr;
    Scene* m_OtherScene = nullptr;
    Scene* m_PreviousActiveScene = nullptr;
};

// Two ways of naming the parent that is already there, plus a root that is told to have none. The
// calls must return true, unlike a refusal, but without even the message that normally precedes a
// change.
TEST_F(TransformParentingTest, SettingTheCurrentParentAgainSucceedsAndTellsNobody)
{
    Transform& root = Make("root");
    Transform& child = Make("child", &root);
    Transform& loose = Make("loose");
    // Attaching the child in Make has already produced events, which would otherwise hide whether
    // the calls below are silent.
    s_Events.clear();
    test::LogCapture log;
    EXPECT_TRUE(child.SetParent(&root, kSetParentKeepLocalPose));
    EXPECT_TRUE(child.SetParent(&root, kSetParentKeepWorldPose));
    EXPECT_TRUE(loose.SetParent(nullptr, kSetParentKeepWorldPose));
    EXPECT_TRUE(s_Events.empty());
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(ChildNames(root), "child");
}

TEST_F(TransformParentingTest, AParentBelowItselfIsRefusedSilentlyAndChangesNothing)
{
    Transform& root = MakeLettersTree();
    // Pairs of mover and new parent: itself, a child, a grandchild, the root under its deepest
    // descendant, and a lower branch under its own child. A refusal leaves the tree as it was, so
    // one tree serves all the pairs.
    const char* const refusals[][2] = {{"a", "a"}, {"a", "a1"}, {"a", "a2x"}, {"root", "c2x"}, {"c", "c2"}};
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE(std::string(refusal[0]) + " under " + refusal[1]);
        // Taken anew for each pair, so a pair that did change the tree is reported once and does
        // not make the later ones fail as well.
        const std::string chain = ChainNames(root);
        s_Events.clear();
        test::LogCapture log;
        Transform& mover = Find(refusal[0]);
        Transform* const parentBefore = mover.GetParent();
        EXPECT_FALSE(mover.SetParent(&Find(refusal[1]), kSetParentKeepWorldPose));
        EXPECT_EQ(mover.GetParent(), parentBefore);
        EXPECT_TRUE(s_Events.empty());
        EXPECT_TRUE(log.Records().empty());
        EXPECT_EQ(ChainNames(root), chain);
        EXPECT_EQ(CheckTree(root), "");
    }
}

TEST_F(TransformParentingTest, ANewParentWhoseParentLinksLoopIsRefusedWithAnError)
{
    test::ExpectedLogRecords expected({"The new parent's parent links form a loop; the parent was not changed."});
    // Links as broken loaded data could leave them: p and q name each other as parent.
    Transform& p = Make("p");
    Transform& q = Make("q");
    Transform& mover = Make("mover");
    // Sets the parent link alone; the child lists stay empty, as the child count of 0 below
    // confirms. Climbing from p now goes to q and back to p without reaching a root, so the search
    // for the mover among the ancestors cannot end by itself.
    p.SetParentInternal(&q);
    q.SetParentInternal(&p);
    s_Events.clear();
    test::LogCapture log;
    EXPECT_FALSE(mover.SetParent(&p, kSetParentKeepLocalPose));
    EXPECT_EQ(mover.GetParent(), nullptr);
    EXPECT_EQ(p.GetChildCount(), 0u);
    EXPECT_TRUE(s_Events.empty());
    EXPECT_EQ(log.Records().size(), 1u);
    // The links must be cut before the test ends. TearDown sorts by Depth, and with p and q still
    // naming each other that walk would not finish.
    p.SetParentInternal(nullptr);
    q.SetParentInternal(nullptr);
}

TEST_F(TransformParentingTest, GameObjectsBeingDestroyedCannotMoveOrReceiveChildren)
{
    Transform& root = Make("root");
    Transform& doomedChild = Make("doomedChild", &root);
    Transform& doomedParent = Make("doomedParent");
    Transform& loose = Make("loose");
    // Marks the game object as being destroyed while leaving it in place, so its transform can
    // still be queried here and deleted by the fixture afterwards.
    doomedChild.GetGameObject().WillDestroyGameObject();
    doomedParent.GetGameObject().WillDestroyGameObject();
    s_Events.clear();
    test::LogCapture log;
    // Three directions are tried: a marked child may not become a root, nor go to another parent,
    // and a marked parent may not receive a child. Unlike the refusal during deactivation, these
    // leave no log record.
    EXPECT_FALSE(doomedChild.SetParent(nullptr, kSetParentKeepLocalPose));
    EXPECT_FALSE(doomedChild.SetParent(&loose, kSetParentKeepLocalPose));
    EXPECT_FALSE(loose.SetParent(&doomedParent, kSetParentKeepWorldPose));
    EXPECT_EQ(doomedChild.GetParent(), &root);
    EXPECT_EQ(loose.GetParent(), nullptr);
    EXPECT_TRUE(s_Events.empty());
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(TransformParentingTest, ChangesAroundAGameObjectThatIsDeactivatingAreRefusedWithOneError)
{
    test::ExpectedLogRecords expected({"Cannot change GameObject hierarchy while activating or deactivating the parent."});
    struct Case
    {
        const char* name;
        // Run while the game object "busy" deactivates its components.
        std::function<bool(TransformParentingTest&)> attempt;
    };
    const std::vector<Case> cases = {
        {"new parent deactivating",
         [](TransformParentingTest& t) { return t.Find("loose").SetParent(&t.Find("busy"), kSetParentKeepLocalPose); }},
        {"old parent deactivating",
         [](TransformParentingTest& t) { return t.Find("busyChild").SetParent(nullptr, kSetParentKeepLocalPose); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Transform& busy = Make("busy");
        Transform& busyChild = Make("busyChild", &busy);
        Transform& loose = Make("loose");
        // The starting values are the opposite of what is expected. If the hook did not run, both
        // checks below would fail instead of passing by accident.
        bool attempted = false;
        bool result = true;
        RecorderOf(busy).onDeactivate = [&]() {
            attempted = true;
            result = c.attempt(*this);
        };
        s_Events.clear();
        test::LogCapture log;
        // The hook runs inside this call, so its results can be checked straight afterwards.
        busy.GetGameObject().SetActive(false);
        // The lambda refers to locals of this loop round, so it is removed before they go away.
        RecorderOf(busy).onDeactivate = nullptr;
        EXPECT_TRUE(attempted);
        EXPECT_FALSE(result);
        const std::vector<test::CapturedRecord> records = log.Records();
        // Fatal on purpose, since the next lines index the first record.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].message, "Cannot change GameObject hierarchy while activating or deactivating the parent.");
        EXPECT_EQ(records[0].type, kLogTypeError);
        EXPECT_EQ(busyChild.GetParent(), &busy);
        EXPECT_EQ(loose.GetParent(), nullptr);
        EXPECT_EQ(ChildNames(busy), "busyChild");
        DestroyAll();
    }
}

TEST_F(TransformParentingTest, MovesInsideOneTreeRelinkTheChainAndKeepTheStorage)
{
    struct Case
    {
        const char* mover;
        const char* parent;
        const char* chain;
        // The expected notifications, joined with "|". A ChildrenChanged entry names the parent
        // concerned and then its ancestors up to the root. Moving a2 from a to b1 therefore gives
        // "a root" for the old parent and "b1 b root" for the new one.
        const char* events;
    };
    const Case cases[] = {
        // Up from the grandparent's last branch: the insertion point is taken after the
        // removal from the old parent, so the run lands after c1, not inside itself.
        {"c2", "root", "root a a1 a2 a2x b b1 c c1 c2 c2x", "ParentChanged: c2 c2x|ChildrenChanged: c root|ChildrenChanged: root"},
        {"a2", "b1", "root a a1 b b1 a2 a2x c c1 c2 c2x", "ParentChanged: a2 a2x|ChildrenChanged: a root|ChildrenChanged: b1 b root"},
        {"a", "c2x", "root b b1 c c1 c2 c2x a a1 a2 a2x",
         "ParentChanged: a a1 a2 a2x|ChildrenChanged: root|ChildrenChanged: c2x c2 c root"},
        {"b1", "a", "root a a1 a2 a2x b1 b c c1 c2 c2x", "ParentChanged: b1|ChildrenChanged: b root|ChildrenChanged: a root"},
        {"c1", "a2x", "root a a1 a2 a2x c1 b b1 c c2 c2x", "ParentChanged: c1|ChildrenChanged: c root|ChildrenChanged: a2x a2 a root"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mover) + " under " + c.parent);
        Transform& root = MakeLettersTree();
        ASSERT_EQ(CheckTree(root), "");
        // Both the pointer and the capacity are kept, because a move inside one tree needs no
        // extra slots and must only relink the existing elements.
        TransformHierarchy* const hierarchy = root.GetHierarchy();
        const uint32_t capacity = hierarchy->capacity;
        Transform& mover = Find(c.mover);
        s_Events.clear();
        ASSERT_TRUE(mover.SetParent(&Find(c.parent), kSetParentKeepLocalPose));
        EXPECT_EQ(mover.GetParent(), &Find(c.parent));
        // A mover is appended, so it must be the last child of its new parent whatever place it
        // had before.
        EXPECT_EQ(NameOf(Find(c.parent).GetChild(Find(c.parent).GetChildCount() - 1)), c.mover);
        EXPECT_EQ(CheckTree(root), "");
        EXPECT_EQ(ChainNames(root), c.chain);
        EXPECT_EQ(root.GetHierarchy(), hierarchy);
        EXPECT_EQ(hierarchy->capacity, capacity);
        const std::string chain = c.chain;
        // The last name in the chain is the root's last descendant. For a under c2x the chain ends
        // in "a2x", so the cached index must have moved from c2x to a2x.
        EXPECT_EQ(root.GetLastDescendantIndex(), Find(chain.substr(chain.rfind(' ') + 1).c_str()).GetElementIndex());

        // Hierarchy notifications, without the messages.
        std::string events;
        for (const std::string& event : s_Events)
            if (event.find(':') != std::string::npos)
                events += (events.empty() ? "" : "|") + event;
        EXPECT_EQ(events, c.events);
        DestroyAll();
    }
}

TEST_F(TransformParentingTest, ARootJoiningAParentMovesItsTreeIntoTheParentsGrownStorage)
{
    Transform& x = Make("x");
    Transform& x1 = Make("x1", &x);
    Make("x2", &x);
    Transform& y = Make("y");
    Make("y1", &y);
    // Each join doubled what was needed: 1 + 1 into 1 slot gave 4 slots.
    ASSERT_EQ(x.GetHierarchyCapacity(), 4u);
    ASSERT_EQ(y.GetHierarchyCapacity(), 4u);
    s_Events.clear();

    ASSERT_TRUE(y.SetParent(&x1, kSetParentKeepLocalPose));
    EXPECT_EQ(CheckTree(x), "");
    // The joining tree is placed behind the whole run of its new parent x1 and before x1's next
    // sibling x2, which keeps the chain depth-first.
    EXPECT_EQ(ChainNames(x), "x x1 y y1 x2");
    // 2 joining 3 do not fit in 4: the parent's storage was replaced by one of 2 x (2 + 3).
    EXPECT_EQ(x.GetHierarchyCapacity(), 10u);
    EXPECT_EQ(y.GetHierarchy(), x.GetHierarchy());
    // Replacing the parent's storage moves both groups, so each gets a NewHierarchy entry, the old
    // residents first. The "before" messages come ahead of any storage change and the other
    // messages after all the notifications. y had no parent to lose it, so only x1 and its
    // ancestor x are told about changed children.
    const std::vector<std::string> expected = {
        "OnBeforeTransformParentChanged y",
        "OnBeforeTransformParentChanged y1",
        "NewHierarchy: x x1 x2",
        "NewHierarchy: y y1",
        "ParentChanged: y y1",
        "ChildrenChanged: x1 x",
        "OnTransformParentChanged y",
        "OnTransformParentChanged y1",
        "OnTransformChildrenChanged x1",
    };
    EXPECT_EQ(s_Events, expected);

    // A second join that fits keeps the storage.
    TransformHierarchy* const grown = x.GetHierarchy();
    // Five of the ten slots are in use, so z as the sixth element needs no new block.
    Transform& z = Make("z");
    ASSERT_TRUE(z.SetParent(&y, kSetParentKeepLocalPose));
    EXPECT_EQ(x.GetHierarchy(), grown);
    EXPECT_EQ(ChainNames(x), "x x1 y y1 z x2");
    EXPECT_EQ(CheckTree(x), "");
}

TEST_F(TransformParentingTest, MovesAcrossTreesCopyTheSubtreeOnceAndFreeItsOldElements)
{
    Transform& x = Make("x");
    Transform& x1 = Make("x1", &x);
    Make("x1a", &x1);
    Make("x2", &x);
    Transform& y = Make("y");
    Transform& y1 = Make("y1", &y);
    TransformHierarchy* const oldHierarchy = x.GetHierarchy();
    const uint32_t oldCapacity = x.GetHierarchyCapacity();
    // Two used of four: the two joining fit without a new block.
    ASSERT_EQ(y.GetHierarchyCapacity(), 4u);
    TransformHierarchy* const targetHierarchy = y.GetHierarchy();
    s_Events.clear();

    ASSERT_TRUE(x1.SetParent(&y1, kSetParentKeepLocalPose));
    EXPECT_EQ(CheckTree(x), "");
    EXPECT_EQ(CheckTree(y), "");
    EXPECT_EQ(ChainNames(x), "x x2");
    EXPECT_EQ(ChainNames(y), "y y1 x1 x1a");
    // The old storage keeps its capacity with the two elements on its free chain.
    EXPECT_EQ(x.GetHierarchy(), oldHierarchy);
    EXPECT_EQ(x.GetHierarchyCapacity(), oldCapacity);
    EXPECT_EQ(x.GetHierarchyCount(), 2u);
    EXPECT_EQ(y.GetHierarchy(), targetHierarchy);
    EXPECT_EQ(y.GetHierarchyCapacity(), 4u);
    // Two residents plus two arrivals fill the four slots exactly, so the free chain must be
    // empty.
    EXPECT_EQ(y.GetHierarchy()->firstFree, -1);
    // The target storage is kept, so only the two arrivals get a NewHierarchy entry; y and y1 stay
    // where they were. The old parent hears of its changed children before the new one, in the
    // notifications and in the messages alike.
    const std::vector<std::string> expected = {
        "OnBeforeTransformParentChanged x1",
        "OnBeforeTransformParentChanged x1a",
        "NewHierarchy: x1 x1a",
        "ParentChanged: x1 x1a",
        "ChildrenChanged: x",
        "ChildrenChanged: y1 y",
        "OnTransformParentChanged x1",
        "OnTransformParentChanged x1a",
        "OnTransformChildrenChanged x",
        "OnTransformChildrenChanged y1",
    };
    EXPECT_EQ(s_Events, expected);
}

TEST_F(TransformParentingTest, AChildBecomingARootGetsStorageOfExactlyItsSubtree)
{
    Transform& x = Make("x");
    Transform& x1 = Make("x1", &x);
    Make("x1a", &x1);
    Make("x2", &x);
    TransformHierarchy* const oldHierarchy = x.GetHierarchy();
    s_Events.clear();

    ASSERT_TRUE(x1.SetParent(nullptr, kSetParentKeepLocalPose));
    EXPECT_EQ(x1.GetParent(), nullptr);
    EXPECT_EQ(ChildNames(x), "x2");
    EXPECT_EQ(CheckTree(x), "");
    EXPECT_EQ(CheckTree(x1), "");
    // A new root must own element 0, since walks over the storage start there. Its block has 2
    // slots for x1 and x1a and nothing on the free chain, unlike a join, which reserves double.
    EXPECT_EQ(x1.GetElementIndex(), 0);
    EXPECT_EQ(x1.GetHierarchyCapacity(), 2u);
    EXPECT_EQ(x1.GetHierarchy()->firstFree, -1);
    EXPECT_EQ(x.GetHierarchy(), oldHierarchy);
    EXPECT_EQ(x.GetHierarchyCapacity(), 4u);
    EXPECT_EQ(x.GetHierarchyCount(), 2u);
    const std::vector<std::string> expected = {
        "OnBeforeTransformParentChanged x1",
        "OnBeforeTransformParentChanged x1a",
        "NewHierarchy: x1 x1a",
        "ParentChanged: x1 x1a",
        "ChildrenChanged: x",
        "OnTransformParentChanged x1",
        "OnTransformParentChanged x1a",
        "OnTransformChildrenChanged x",
    };
    EXPECT_EQ(s_Events, expected);

    // The freed elements are reused by the next child.
    Transform& back = Make("back", &x);
    EXPECT_EQ(x.GetHierarchyCapacity(), 4u);
    EXPECT_EQ(CheckTree(back), "");
}

TEST_F(TransformParentingTest, EveryMoveMarksTheMovedSubtreeForParentInterestAndQueuesIt)
{
    Transform& x = Make("x");
    Transform& x1 = Make("x1", &x);
    Transform& x1a = Make("x1a", &x1);
    Transform& x2 = Make("x2", &x);
    Transform& y = Make("y");
    // Building the trees has already set change bits, so both are cleared before the first move is
    // judged.
    for (Transform* tree : {&x, &y})
        ClearChangedBits(*tree);

    ASSERT_TRUE(x1.SetParent(&x2, kSetParentKeepLocalPose));
    EXPECT_TRUE(HasChangedBit(x1, m_ParentSystem));
    EXPECT_TRUE(HasChangedBit(x1a, m_ParentSystem));
    EXPECT_FALSE(HasChangedBit(x, m_ParentSystem));
    EXPECT_FALSE(HasChangedBit(x2, m_ParentSystem));
    // Joining another parent is reported as a parent change alone, even though it puts the mover
    // at the end of a child list.
    EXPECT_FALSE(HasChangedBit(x1, m_SiblingSystem));
    // The value -1 means that the storage is in no dispatch queue.
    EXPECT_NE(x.GetHierarchy()->queueIndex, -1);

    ClearChangedBits(x);
    // The polled flag is separate from the per-system bits and has to be reset by itself, because
    // the first move has set it too.
    for (Transform* transform : {&x, &x1, &x1a, &x2, &y})
        transform->SetHasChanged(false);
    // This time the subtree goes to another storage, so the bits are looked up there. The new
    // parent y and the old parent x must remain unmarked.
    ASSERT_TRUE(x2.SetParent(&y, kSetParentKeepLocalPose));
    EXPECT_TRUE(HasChangedBit(x2, m_ParentSystem));
    EXPECT_TRUE(HasChangedBit(x1, m_ParentSystem));
    EXPECT_TRUE(HasChangedBit(x1a, m_ParentSystem));
    EXPECT_FALSE(HasChangedBit(y, m_ParentSystem));
    EXPECT_NE(y.GetHierarchy()->queueIndex, -1);
    // The move counts as a position, rotation and scale change for the polled flag too.
    EXPECT_TRUE(x2.GetHasChanged());
    EXPECT_TRUE(x1a.GetHasChanged());
    EXPECT_FALSE(y.GetHasChanged());
    EXPECT_FALSE(x.GetHasChanged());
}

struct PoseSetup
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
};

TEST_F(TransformParentingTest, KeepingTheWorldPoseStoresTheDiagonalOfTheWorldScale)
{
    // A rotated, non-uniformly scaled pivot whose child is rotated again: the child's world
    // rotation-and-scale is sheared, so only the diagonal of its scale survives a move.
    const PoseSetup pivotPose{Vector3f(1.0f, 2.0f, 3.0f), AxisAngle(30.0f, glm::vec3(1, 1, 0)), Vector3f(2.0f, 0.5f, 1.5f)};
    const PoseSetup moverPose{Vector3f(0.5f, -1.0f, 2.0f), AxisAngle(50.0f, glm::vec3(0, 0, 1)), Vector3f(1.0f, 2.0f, 1.0f)};
    const PoseSetup targetPose{Vector3f(-3.0f, 0.0f, 1.0f), AxisAngle(70.0f, glm::vec3(0, 1, 1)), Vector3f(0.7f, 1.3f, 2.0f)};
    const PoseSetup freePose{Vector3f(4.0f, -2.0f, 0.5f), AxisAngle(-40.0f, glm::vec3(1, 0, 2)), Vector3f(1.0f, 2.0f, 3.0f)};

    struct Case
    {
        const char* mover;
        const char* newParent; // "" for none
    };
    // Covers a child becoming a root, a child changing trees, a root gaining a parent, and a root
    // placed under a parent whose own world matrix is sheared.
    const Case cases[] = {{"mover", ""}, {"mover", "target"}, {"free", "target"}, {"free", "mover"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mover) + " under '" + c.newParent + "'");
        Transform& pivot = Make("pivot");
        pivot.SetLocalPositionRotationScale(pivotPose.position, pivotPose.rotation, pivotPose.scale);
        Transform& mover = Make("mover", &pivot);
        mover.SetLocalPositionRotationScale(moverPose.position, moverPose.rotation, moverPose.scale);
        Transform& target = Make("target");
        target.SetLocalPositionRotationScale(targetPose.position, targetPose.rotation, targetPose.scale);
        Transform& free = Make("free");
        free.SetLocalPositionRotationScale(freePose.position, freePose.rotation, freePose.scale);

        Transform& moving = Find(c.mover);
        Transform* const newParent = std::string(c.newParent).empty() ? nullptr : &Find(c.newParent);
        // Both values are computed from the local poses and must be taken before the move, which
        // rewrites those poses.
        const glm::mat4 worldBefore = GlmWorldMatrix(moving);
        const glm::quat rotationBefore = GlmWorldRotation(moving);
        // The engine's world scale matrix: R(world rotation)^T times rotation-and-scale.
        const glm::mat3 worldScale = glm::transpose(glm::mat3_cast(rotationBefore)) * glm::mat3(worldBefore);

        ASSERT_TRUE(moving.SetParent(newParent, kSetParentKeepWorldPose));
        ASSERT_EQ(moving.GetParent(), newParent);
        EXPECT_EQ(CheckTree(moving), "");

        const glm::mat4 worldAfter = GlmWorldMatrix(moving);
        // Column 3 of a glm matrix is the translation. It is checked once through the new local
        // values and once more through the engine's own world position below, so a stale engine
        // result would show.
        ExpectNear(glm::vec3(worldAfter[3]), glm::vec3(worldBefore[3]), 2e-4f, "world position");
        ExpectSameRotation(GlmWorldRotation(moving), rotationBefore, 1e-5f, "world rotation");
        ExpectNear(ToGlm(moving.GetPosition()), glm::vec3(worldBefore[3]), 2e-4f, "engine world position");
        ExpectSameRotation(ToGlm(moving.GetRotation()), rotationBefore, 1e-5f, "engine world rotation");

        // Local scale: diag(R(local)^T * (parent's rotation-and-scale)^-1 * R(world) * world scale).
        const glm::mat3 parentRS = newParent != nullptr ? glm::mat3(GlmWorldMatrix(*newParent)) : glm::mat3(1.0f);
        // Expresses the kept world matrix in the frame of the new parent. Without a parent the
        // local rotation equals the world rotation and the parent matrix is the identity, so the
        // expression shrinks to worldScale. Only the diagonal is compared, because a scale vector
        // has no room for the rest.
        const glm::mat3 kept = glm::transpose(glm::mat3_cast(ToGlm(moving.GetLocalRotation()))) * glm::inverse(parentRS) *
                               glm::mat3_cast(rotationBefore) * worldScale;
        ExpectNear(ToGlm(moving.GetLocalScale()), glm::vec3(kept[0][0], kept[1][1], kept[2][2]), 2e-4f, "local scale");
        DestroyAll();
    }
}

TEST_F(TransformParentingTest, WithoutKeepingTheWorldPoseTheLocalValuesStay)
{
    Transform& pivot = Make("pivot");
    pivot.SetLocalPositionRotationScale(Vector3f(1.0f, 2.0f, 3.0f), AxisAngle(30.0f, glm::vec3(1, 1, 0)), Vector3f(2.0f, 0.5f, 1.5f));
    Transform& mover = Make("mover");
    mover.SetLocalPositionRotationScale(Vector3f(0.5f, -1.0f, 2.0f), AxisAngle(50.0f, glm::vec3(0, 0, 1)), Vector3f(1.0f, 2.0f, 1.0f));
    // As stored (the rotation normalised by the write).
    const Vector3f position = mover.GetLocalPosition();
    const Quaternionf rotation = mover.GetLocalRotation();
    const Vector3f scale = mover.GetLocalScale();

    ASSERT_TRUE(mover.SetParent(&pivot, kSetParentKeepLocalPose));
    // Compared for exact equality, not within a tolerance: keeping the local pose must copy the
    // values and not recompute them.
    EXPECT_EQ(mover.GetLocalPosition(), position);
    EXPECT_EQ(mover.GetLocalRotation(), rotation);
    EXPECT_EQ(mover.GetLocalScale(), scale);
    const glm::mat4 world = GlmWorldMatrix(mover);
    ExpectNear(ToGlm(mover.GetPosition()), glm::vec3(world[3]), 2e-4f, "world position under the pivot");

    ASSERT_TRUE(mover.SetParent(nullptr, kSetParentKeepLocalPose));
    EXPECT_EQ(mover.GetLocalPosition(), position);
    // For a root the local position is the world position, so the two must agree exactly again
    // once the pivot is gone.
    EXPECT_EQ(mover.GetPosition(), position);
    EXPECT_EQ(mover.GetLocalScale(), scale);
}

TEST_F(TransformParentingTest, SiblingIndicesMoveTheSubtreeAndClampOutOfRangeIndices)
{
    struct Case
    {
        const char* mover;
        int32_t index;
        const char* children;
        // Written without the leading "top", which is added in the comparison below.
        const char* chain;
        bool notifies;
    };
    const Case cases[] = {
        {"s1", 0, "s1 s0 s2 s3", "p s1 s1a s0 s2 s3", true},
        {"s1", 3, "s0 s2 s3 s1", "p s0 s2 s3 s1 s1a", true},
        {"s1", -1, "s0 s2 s3 s1", "p s0 s2 s3 s1 s1a", true},
        {"s1", 2147483647, "s0 s2 s3 s1", "p s0 s2 s3 s1 s1a", true},
        {"s2", 1, "s0 s2 s1 s3", "p s0 s2 s1 s1a s3", true},
        {"s3", 0, "s3 s0 s1 s2", "p s3 s0 s1 s1a s2", true},
        // Its own index: nothing happens and nothing is sent.
        {"s1", 1, "s0 s1 s2 s3", "p s0 s1 s1a s2 s3", false},
        // Past the end is clamped, not recognised as the current place: re-inserted, sent.
        {"s3", 7, "s0 s1 s2 s3", "p s0 s1 s1a s2 s3", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.mover) + " to " + std::to_string(c.index));
        Transform& top = Make("top");
        // The parent sits below another transform, so the notification has to list an ancestor as
        // well ("p top"), while the message goes to p alone.
        Transform& p = Make("p", &top);
        Make("s0", &p);
        Transform& s1 = Make("s1", &p);
        Make("s2", &p);
        Make("s3", &p);
        // Made after its parent's siblings, yet it must appear right behind s1 in the chain. It
        // shows that a sibling move carries the mover's whole run along and not just one element.
        Make("s1a", &s1);
        ASSERT_EQ(ChainNames(top), "top p s0 s1 s1a s2 s3");
        ClearChangedBits(top);
        Transform& mover = Find(c.mover);
        s_Events.clear();

        mover.SetSiblingIndex(c.index, true);
        EXPECT_EQ(ChildNames(p), c.children);
        EXPECT_EQ(ChainNames(top), std::string("top ") + c.chain);
        EXPECT_EQ(CheckTree(top), "");
        const std::string children = c.children;
        const auto moverStart = children.begin() + static_cast<std::ptrdiff_t>(children.find(c.mover));
        // The index is the number of spaces in front of the mover's name: in "s0 s2 s3 s1" three
        // spaces precede s1, so the expected index is 3.
        EXPECT_EQ(mover.GetSiblingIndex(), static_cast<int32_t>(std::count(children.begin(), moverStart, ' ')));
        const std::vector<std::string> expected =
            c.notifies ? std::vector<std::string>{"ChildrenChanged: p top", "OnTransformChildrenChanged p"} : std::vector<std::string>{};
        EXPECT_EQ(s_Events, expected);
        EXPECT_EQ(HasChangedBit(mover, m_SiblingSystem), c.notifies);
        EXPECT_FALSE(HasChangedBit(p, m_SiblingSystem));
        // Only s1 has a child in this tree. The child's place among its own siblings does not
        // change, but it is marked together with the mover.
        if (std::string(c.mover) == "s1")
        {
            EXPECT_EQ(HasChangedBit(Find("s1a"), m_SiblingSystem), c.notifies);
        }
        DestroyAll();
    }
}

TEST_F(TransformParentingTest, SiblingMovesWithoutNotificationReorderQuietlyAndRootsStayPut)
{
    Transform& p = Make("p");
    Make("s0", &p);
    Transform& s1 = Make("s1", &p);
    ClearChangedBits(p);
    s_Events.clear();
    // Passing false suppresses the messages, the notifications and the change bit, while the child
    // list and the chain are still updated.
    s1.SetSiblingIndex(0, false);
    EXPECT_EQ(ChildNames(p), "s1 s0");
    EXPECT_EQ(ChainNames(p), "p s1 s0");
    EXPECT_EQ(CheckTree(p), "");
    EXPECT_TRUE(s_Events.empty());
    EXPECT_FALSE(HasChangedBit(s1, m_SiblingSystem));

    // A root has no sibling list under a parent, so the request is ignored and its index stays 0.
    p.SetSiblingIndex(3, true);
    EXPECT_EQ(p.GetSiblingIndex(), 0);
    EXPECT_TRUE(s_Events.empty());
}

TEST_F(TransformParentingTest, RemovingFromTheParentForDestructionFreesTheSubtreeAndNotifies)
{
    Transform& p = Make("p");
    Transform& c = Make("c", &p);
    Make("cc", &c);
    Make("d", &p);
    const uint32_t capacity = p.GetHierarchyCapacity();
    s_Events.clear();

    // This mode releases the elements of c and cc at once: the count drops from 4 to 2 while the
    // capacity stays. The notification about the destroyed elements comes before the one about the
    // changed child list.
    c.RemoveFromParent(kRemoveFromParentHierarchy);
    EXPECT_EQ(ChildNames(p), "d");
    EXPECT_EQ(CheckTree(p), "");
    EXPECT_EQ(ChainNames(p), "p d");
    EXPECT_EQ(p.GetHierarchyCapacity(), capacity);
    EXPECT_EQ(p.GetHierarchyCount(), 2u);
    const std::vector<std::string> expected = {"Destroyed: c cc", "ChildrenChanged: p", "OnTransformChildrenChanged p"};
    EXPECT_EQ(s_Events, expected);

    // Mode 0 only takes the transform out of the child list; the storage stays for the
    // destruction of the whole tree.
    Transform& q = Make("q");
    Transform& e = Make("e", &q);
    const std::string chain = ChainNames(q);
    const uint32_t count = q.GetHierarchyCount();
    s_Events.clear();
    e.RemoveFromParent(kRemoveFromParentChildrenOnly);
    EXPECT_EQ(q.GetChildCount(), 0u);
    EXPECT_EQ(ChainNames(q), chain);
    EXPECT_EQ(q.GetHierarchyCount(), count);
    EXPECT_TRUE(s_Events.empty());

    // A root only reports its own destruction.
    s_Events.clear();
    // The child list of q is already empty, but the storage still holds e, so both names appear in
    // the notification. With no parent there is no ChildrenChanged entry and no message.
    q.RemoveFromParent(kRemoveFromParentHierarchy);
    EXPECT_EQ(s_Events, std::vector<std::string>{"Destroyed: q e"});
}

TEST_F(TransformParentingTest, SceneRootListsFollowRootsThatGainOrLoseAParent)
{
    Transform& x = Make("x");
    Transform& x1 = Make("x1", &x);
    Transform& y = Make("y");
    ASSERT_EQ(x.GetScene(), m_Scene);
    // Only a root stores its scene. A child has none of its own, and GetScene reaches the scene
    // through the root, as y shows after its join below.
    ASSERT_EQ(x1.GetSceneInternal(), nullptr);
    EXPECT_TRUE(m_Scene->GetRoots().Contains(y.GetSceneRootNode()));

    // A root joining a parent leaves its scene's root list.
    ASSERT_TRUE(y.SetParent(&x, kSetParentKeepLocalPose));
    EXPECT_FALSE(y.GetSceneRootNode().IsInList());
    EXPECT_EQ(y.GetSceneInternal(), nullptr);
    EXPECT_EQ(y.GetScene(), m_Scene);
    EXPECT_EQ(m_Scene->GetRootCount(), 1u);

    // A child leaving its parent joins its former root's scene (not the active one), last.
    Scene::RemoveRootTransform(x);
    m_OtherScene->AddRootTransform(x);
    // A second root in the other scene makes the check for "last" meaningful: the list becomes x,
    // w, x1.
    Transform& w = Make("w");
    Scene::RemoveRootTransform(w);
    m_OtherScene->AddRootTransform(w);
    ASSERT_TRUE(x1.SetParent(nullptr, kSetParentKeepLocalPose));
    EXPECT_EQ(x1.GetSceneInternal(), m_OtherScene);
    EXPECT_EQ(m_OtherScene->GetRoots().back(), &x1);
    EXPECT_EQ(m_OtherScene->GetRootCount(), 3u);

    // When the former root has no scene the active scene takes it.
    Scene::RemoveRootTransform(x);
    // y leaves x, which has just been taken out of its scene, so there is no former scene to
    // inherit.
    ASSERT_TRUE(y.SetParent(nullptr, kSetParentKeepLocalPose));
    EXPECT_EQ(y.GetSceneInternal(), m_Scene);
    EXPECT_EQ(m_Scene->GetRoots().back(), &y);

    // Persistent transforms join no scene, and without an active scene there is none to join.
    Transform& z = Make("z", &y);
    // z leaves y, whose scene is valid, so the persistent flag alone keeps it out of the root
    // list.
    z.SetPersistent(true);
    ASSERT_TRUE(z.SetParent(nullptr, kSetParentKeepLocalPose));
    EXPECT_FALSE(z.GetSceneRootNode().IsInList());
    EXPECT_EQ(z.GetSceneInternal(), nullptr);
    z.SetPersistent(false);
    // x still has no scene, so once the active scene is cleared too, v has nowhere to go and must
    // stay unlisted. TearDown restores the active scene.
    Transform& v = Make("v", &x);
    GetSceneManager().activeScene = nullptr;
    ASSERT_TRUE(v.SetParent(nullptr, kSetParentKeepLocalPose));
    EXPECT_FALSE(v.GetSceneRootNode().IsInList());
}

TEST_F(TransformParentingTest, AMovedGameObjectTakesItsNewParentsActivity)
{
    Transform& dark = Make("dark");
    // Made inactive before anything joins it, so lamp and bulb are switched off by the move itself
    // and not by a later SetActive call.
    dark.GetGameObject().SetActive(false);
    Transform& lamp = Make("lamp");
    Transform& bulb = Make("bulb", &lamp);
    ASSERT_TRUE(bulb.GetGameObject().IsActiveInHierarchy());

    ASSERT_TRUE(lamp.SetParent(&dark, kSetParentKeepLocalPose));
    EXPECT_FALSE(lamp.GetGameObject().IsActiveInHierarchy());
    EXPECT_FALSE(bulb.GetGameObject().IsActiveInHierarchy());
    // The object's own flag must survive the move; only the state derived from its ancestors
    // changes. Because the flag is still true, leaving the inactive parent brings lamp and bulb
    // back below.
    EXPECT_TRUE(lamp.GetGameObject().IsActive());

    ASSERT_TRUE(lamp.SetParent(nullptr, kSetParentKeepWorldPose));
    EXPECT_TRUE(lamp.GetGameObject().IsActiveInHierarchy());
    EXPECT_TRUE(bulb.GetGameObject().IsActiveInHierarchy());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
