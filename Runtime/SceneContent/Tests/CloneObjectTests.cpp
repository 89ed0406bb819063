/*
 * Checks that cloning an object, or a game object with everything below it, gives equal but
 * separate objects whose inner references point at the copies. Three small classes are registered
 * during static initialization; the fixtures build trees of them with MakeNode and AddProbe, and
 * Awaken then builds the transform storage and wakes the tree, so nodes and probes must be in
 * place before it runs. The tests clone, walk source and copy in the same pre-order and compare
 * them pairwise. Awakes and children-changed messages go to static logs shared by the probes,
 * which SetUp clears. Cleanup works from instance IDs collected while the test runs, game objects
 * first and assets last.
 */
#include "Runtime/SceneContent/GameObjects/CloneObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix3x3.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/TransformStorageChecks.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Tools/TestSupport/ExpectedLogRecords.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix::test
{
// A behaviour with values, a text, references and an array of any length, so that its state
// crosses stream blocks; it records its awakes and the children-changed message.
class CloneProbe : public Behaviour
{
public:
    explicit CloneProbe(MemoryLabel label) : Behaviour(label), m_Payload(label), m_Targets(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Base state goes first, then the fields in a fixed order. onWillDestroy is not passed, so
        // it is not part of the transferred state.
        Behaviour::Transfer(transfer);
        transfer.Transfer(m_Value, "m_Value");
        transfer.Transfer(m_Weight, "m_Weight");
        transfer.Transfer(m_Note, "m_Note");
        transfer.Transfer(m_Target, "m_Target");
        transfer.Transfer(m_Targets, "m_Targets");
        transfer.Transfer(m_Payload, "m_Payload");
    }

    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override
    {
        // The base class wakes first, so the line logged below describes a behaviour whose own
        // awake has finished.
        Behaviour::AwakeFromLoad(awakeMode);
        // A game object awakened before its components has its active state computed.
        const bool gameObjectAwake =
            m_GameObject != nullptr && m_GameObject->GetActiveInHierarchyCache() != GameObject::kActiveCacheUnknown;
        // For a probe noted "arm" woken with mode 4 after its game object, this gives "arm Awake 4
        // after its game object". The suffix is what lets a test see the order of awakening.
        Log().push_back(std::string(m_Note.c_str()) + " Awake " + std::to_string(awakeMode) +
                        (gameObjectAwake ? " after its game object" : ""));
    }
    // Joining and leaving need no work here: the tests read IsAddedToManager and expect nothing
    // from the hooks themselves.
    void AddToManager() override {}
    void RemoveFromManager() override {}
    void WillDestroyComponent() override
    {
        // The callback is copied before the call, so it may replace or clear onWillDestroy while
        // it runs without destroying the function being executed.
        if (auto callback = onWillDestroy)
            callback(*this);
    }

    // One log for the whole class, so the entries of several probes keep their order relative to
    // each other. It outlives a test and has to be cleared between them.
    static std::vector<std::string>& Log()
    {
        static std::vector<std::string> log;
        return log;
    }

    int32_t m_Value = 0;
    float m_Weight = 0.0f;
    String m_Note;
    PPtr<Object> m_Target;
    dynamic_array<int32_t> m_Payload;
    dynamic_array<PPtr<Object>> m_Targets;
    // Lets a test run code in the middle of a destruction, while the probe and its game object can
    // still be reached.
    std::function<void(CloneProbe&)> onWillDestroy;
};
MORIX_IMPLEMENT_OBJECT_TRANSFER(CloneProbe);

// An object without game object: a name, a number and a reference.
class CloneAsset : public NamedObject
{
public:
    explicit CloneAsset(MemoryLabel label) : NamedObject(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.Transfer(m_Number, "m_Number");
        transfer.Transfer(m_Other, "m_Other");
    }

    // Starts at zero, so a copy that shows another number must have received it from its source.
    int32_t m_Number = 0;
    PPtr<Object> m_Other;
};
MORIX_IMPLEMENT_OBJECT_TRANSFER(CloneAsset);

// A component whose factory refuses while s_Refuse is set.
class RefusingComponent : public Component
{
public:
    explicit RefusingComponent(MemoryLabel label) : Component(label) {}

    static inline TypeRecord s_TypeRecord;
    static const TypeRecord* GetStaticTypeRecord() { return &s_TypeRecord; }
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }

    // Answers null to stand for a class that cannot be produced. The flag is read at each call, so
    // a test can first produce its sources and then switch refusal on.
    static Object* Produce(MemoryLabel label, CreationMode creationMode)
    {
        return s_Refuse ? nullptr : ProduceObjectOfClass<RefusingComponent>(label, creationMode);
    }
    // Static state that survives a test; the fixture resets it both before and after each one.
    static inline bool s_Refuse = false;
};

namespace MORIX_TEST_LOCAL
{
// Holds the notes of the probes that received the children-changed message, in the order of
// arrival.
std::vector<std::string>& ChildrenChangedLog()
{
    static std::vector<std::string> log;
    return log;
}

// The cast to CloneProbe holds because the handler is registered for the CloneProbe type record.
// The note identifies the receiver, so a test can tell which parent was told.
void HandleChildrenChanged(Object* object, int, const MessageData&)
{
    ChildrenChangedLog().push_back(static_cast<CloneProbe*>(object)->m_Note.c_str());
}

// Handed to the registry as the class initializer of CloneProbe, which ties the message handler to
// the registration of the type.
void InitializeCloneProbe()
{
    GetMessageHandlerTable().RegisterHandler(CloneProbe::GetStaticTypeRecord(), kOnTransformChildrenChanged, &HandleChildrenChanged,
                                             kOnTransformChildrenChanged.parameterType);
}

void RegisterCloneTestClasses()
{
    TypeRegistrationDesc probe = MakeClassDesc(&CloneProbe::s_TypeRecord, &Behaviour::s_TypeRecord, "CloneProbe", 773301,
                                               &ProduceObjectOfClass<CloneProbe>, sizeof(CloneProbe), false);
    probe.initializeClass = &InitializeCloneProbe;
    GetTypeRegistry().RegisterType(probe);
    // Each class has its own number, 773301 to 773303, and its own factory; for RefusingComponent
    // that factory is the one that can answer null.
    GetTypeRegistry().RegisterType(MakeClassDesc(&CloneAsset::s_TypeRecord, &NamedObject::s_TypeRecord, "CloneAsset", 773302,
                                                 &ProduceObjectOfClass<CloneAsset>, sizeof(CloneAsset), false));
    GetTypeRegistry().RegisterType(MakeClassDesc(&RefusingComponent::s_TypeRecord, &Component::s_TypeRecord, "RefusingComponent", 773303,
                                                 &RefusingComponent::Produce, sizeof(RefusingComponent), false));
}

// Constructed during static initialization, which hands over the registration function without any
// test having to call it.
TestClassRegistration s_CloneTestClassesRegistration(&RegisterCloneTestClasses);

// The result is cast without a null check, so a RefusingComponent must be produced while s_Refuse
// is still false.
template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
}

// An absolute tolerance, meant for the small positions, scales and unit quaternions used in these
// tests.
constexpr float kTolerance = 1e-4f;

void ExpectVectorNear(const Vector3f& expected, const Vector3f& actual, const std::string& what)
{
    EXPECT_NEAR(expected.x, actual.x, kTolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, kTolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, kTolerance) << what;
}

// Rotations q and -q are the same rotation.
void ExpectRotationNear(const Quaternionf& expected, const Quaternionf& actual, const std::string& what)
{
    // For unit quaternions the dot product is the cosine of half the angle between the rotations.
    // With q = (0, 0, 0, 1) and -q the dot is -1, and its absolute value 1 passes. A tolerance of
    // 1e-4 allows an angle of about 0.028 radians.
    const float dot = expected.x * actual.x + expected.y * actual.y + expected.z * actual.z + expected.w * actual.w;
    EXPECT_NEAR(1.0f, std::fabs(dot), kTolerance) << what;
}

// The angle is in radians. The axis may have any length except zero, since it is normalized by
// division.
Quaternionf AxisAngle(float x, float y, float z, float angle)
{
    const float length = std::sqrt(x * x + y * y + z * z);
    // Folds the normalization into the sine. Axis (1, 1, 0) with angle 0.3 has length 1.4142, so s
    // is 0.14944 / 1.4142 = 0.1057 and the result is (0.1057, 0.1057, 0, 0.9888), of length 1.
    const float s = std::sin(angle * 0.5f) / length;
    return Quaternionf(x * s, y * s, z * s, std::cos(angle * 0.5f));
}

// The root must have a transform. The order fixes the indices the tests use: for the enemy tree 0
// is Enemy, 1 Arm, 2 Hand and 3 Leg, because Arm's subtree comes before Arm's sibling.
std::vector<GameObject*> GameObjectsInPreOrder(GameObject& root)
{
    std::vector<GameObject*> gameObjects;
    for (Transform* transform : PreOrder(*root.QueryTransform()))
        gameObjects.push_back(transform->GetGameObjectPtr());
    return gameObjects;
}

class CloneObjectTest : public testing::Test
{
protected:
    // The logs and the refusal flag are static, so without this a test would see what an earlier
    // one left behind.
    void SetUp() override
    {
        CloneProbe::Log().clear();
        ChildrenChangedLog().clear();
        RefusingComponent::s_Refuse = false;
    }

    void TearDown() override
    {
        RefusingComponent::s_Refuse = false;
        // Clones first: some of them live under the sources.
        for (size_t i = m_Owned.size(); i-- > 0;)
        {
            // IDs are kept instead of pointers because the object may be gone by now, destroyed by
            // the test itself or together with a tree handled in an earlier pass; the lookup then
            // finds nothing.
            if (Object* object = FindInInstanceIDMap(m_Owned[i], false))
            {
                // A cloned component is owned through its own ID, but what has to go is the game
                // object that carries it.
                if (object->IsDerivedFrom(Component::GetStaticTypeRecord()) &&
                    static_cast<Component*>(object)->GetGameObjectPtr() != nullptr)
                    object = static_cast<Component*>(object)->GetGameObjectPtr();
                if (object->IsDerivedFrom(GameObject::GetStaticTypeRecord()))
                {
                    Transform* transform = static_cast<GameObject*>(object)->QueryTransform();
                    // Climbs to the top of the tree so that one call destroys all of it, even when
                    // the recorded object has been placed under another one.
                    if (transform != nullptr && transform->GetRoot() != nullptr)
                        object = transform->GetRoot()->GetGameObjectPtr();
                }
                DestroyObjectImmediate(object);
            }
        }
    }

    // A game object with a transform, the last child of the parent; awakened by Awaken.
    GameObject* MakeNode(const char* name, GameObject* parent = nullptr, bool active = true)
    {
        GameObject* gameObject = Produce<GameObject>();
        gameObject->Reset();
        gameObject->SetName(name);
        gameObject->SetIsActiveInternal(active);
        Transform* transform = Produce<Transform>();
        // The transform is appended first and so takes component index 0; a probe added next is
        // found at index 1.
        gameObject->AppendComponentPair(transform);
        if (parent != nullptr)
        {
            Transform* parentTransform = parent->QueryTransform();
            // The link is made by hand in both directions, child to parent here and parent to
            // child on the next line. The tree walk and the storage rebuild in Awaken come after
            // that.
            transform->SetParentInternal(parentTransform);
            parentTransform->GetChildrenInternal().push_back(transform);
        }
        else
            m_Owned.push_back(gameObject->GetInstanceID());
        return gameObject;
    }

    // Call this before Awaken, which queues the components present at that moment.
    CloneProbe* AddProbe(GameObject& gameObject, const char* note, int32_t value)
    {
        CloneProbe* probe = Produce<CloneProbe>();
        probe->m_Note = String(note);
        probe->m_Value = value;
        // Half of a small integer is exact in a float, 3 giving 1.5, so copies can be compared
        // without a tolerance.
        probe->m_Weight = static_cast<float>(value) * 0.5f;
        gameObject.AppendComponentPair(probe);
        return probe;
    }

    // Assets have no game object that could take them along when a tree is destroyed, so their IDs
    // go to a list of their own.
    CloneAsset* MakeAsset(const char* name, int32_t number)
    {
        CloneAsset* asset = Produce<CloneAsset>();
        asset->SetName(name);
        asset->m_Number = number;
        m_Assets.push_back(asset->GetInstanceID());
        return asset;
    }

    // Builds the root's storage and awakens the whole tree as loading would.
    void Awaken(GameObject& root)
    {
        // The storage has to exist before anything wakes; MakeNode has only linked the transforms
        // by pointers.
        root.QueryTransform()->RebuildTransformHierarchy();
        AwakeOrderQueue queue(kMemTempAlloc);
        for (GameObject* gameObject : GameObjectsInPreOrder(root))
        {
            // Game object and components go into one queue, and the queue decides the order of
            // awakening rather than the order of these calls.
            queue.Add(gameObject);
            for (int i = 0; i < gameObject->GetComponentCount(); ++i)
                if (Component* component = gameObject->GetComponentPtrAtIndex(i))
                    queue.Add(component);
        }
        queue.AwakeAll(kAwakeModeLoadedFromFile, false);
        // Drops the awakes of the sources, so that what a test finds in the log later comes from
        // the copies.
        CloneProbe::Log().clear();
    }

    // Passes null through, which leaves a failed clone to the assertion of the calling test. A
    // component may be given as well, since TearDown goes from it to its game object.
    Object* Own(Object* clone)
    {
        if (clone != nullptr)
            m_Owned.push_back(clone->GetInstanceID());
        return clone;
    }

    // Meant for comparing counts before and after a step: other objects of the type may be alive,
    // so a single count says little.
    static size_t CountObjectsOfType(const TypeRecord* type)
    {
        dynamic_array<Object*> found(kMemTempAlloc);
        Object::FindAllOfType(type, found, false);
        return found.size();
    }

    // Runs after TearDown, so assets outlive the game objects that refer to them. Detached
    // components are deleted here too.
    ~CloneObjectTest() override
    {
        for (InstanceID id : m_Assets)
            if (Object* asset = FindInInstanceIDMap(id, false))
                Object::Delete(asset);
    }

    // Holds roots and clones. Children made by MakeNode are left out because they are destroyed
    // with their root.
    std::vector<InstanceID> m_Owned;
    std::vector<InstanceID> m_Assets;
};

// Enemy (probe) > Arm (inactive, probe, refusing slot) > Hand; Enemy > Leg (probe).
struct EnemyTree
{
    // The pointers own nothing; the ID of Enemy in m_Owned is what gets the tree destroyed. The
    // refusing slot of Arm is appended by the test that needs it.
    GameObject* enemy;
    GameObject* arm;
    GameObject* hand;
    GameObject* leg;
    CloneProbe* enemyProbe;
    CloneProbe* armProbe;
    CloneProbe* legProbe;
};

// Adds a tree that mixes the cases a clone must keep apart: active and inactive nodes, an enabled
// and a disabled probe, nested children, and payloads of very different sizes.
class CloneHierarchyTest : public CloneObjectTest
{
protected:
    void SetUp() override
    {
        // The base comes first because it clears the logs and the flag before anything here is
        // produced.
        CloneObjectTest::SetUp();
        tree.enemy = MakeNode("Enemy");
        // Arm is inactive, so Hand below it is inactive in the hierarchy although its own flag is
        // set.
        tree.arm = MakeNode("Arm", tree.enemy, false);
        tree.hand = MakeNode("Hand", tree.arm);
        tree.leg = MakeNode("Leg", tree.enemy);
        tree.enemyProbe = AddProbe(*tree.enemy, "enemy", 1);
        tree.armProbe = AddProbe(*tree.arm, "arm", 2);
        tree.legProbe = AddProbe(*tree.leg, "leg", 3);
        tree.arm->SetLayer(5);
        tree.arm->SetTag(7);
        tree.leg->SetLayer(9);
        // Larger than one 256-byte block, then more than the first table of 256 blocks holds,
        // and a short one after them, which must not see their bytes.
        for (int32_t i = 0; i < 300; ++i)
            tree.enemyProbe->m_Payload.push_back(i * 3);
        // 300 values of 4 bytes are 1200 bytes and span several blocks. 20000 values are 80000
        // bytes, more than the 65536 that 256 blocks of 256 bytes hold.
        for (int32_t i = 0; i < 20000; ++i)
            tree.armProbe->m_Payload.push_back(-i);
        tree.legProbe->m_Payload.push_back(42);
        // Disabled before Awaken, so awakening already sees the flag and keeps this probe out of
        // the update list.
        tree.legProbe->SetEnabled(false);
        Awaken(*tree.enemy);

        // Poses are set after Awaken has built the storage. The nodes get different positions,
        // rotations and scales, so a value copied from the wrong node would show.
        tree.enemy->QueryTransform()->SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
        tree.arm->QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.5f, -1.0f, 0.0f), AxisAngle(0, 0, 1, 0.7f),
                                                                  Vector3f(2.0f, 2.0f, 2.0f));
        tree.hand->QueryTransform()->SetLocalPositionRotationScale(Vector3f(0.0f, 4.0f, 1.0f), AxisAngle(1, 1, 0, 0.3f),
                                                                   Vector3f(1.0f, 3.0f, 0.5f));
        // A negative scale on one axis mirrors the node; the sign has to survive the copy.
        tree.leg->QueryTransform()->SetLocalScale(Vector3f(1.0f, -1.0f, 1.0f));
        // Set on the source so that the zero hide flags expected of the copies prove they were not
        // carried over.
        tree.enemy->SetHideFlags(static_cast<HideFlags>(2));
    }

    EnemyTree tree{};
};

// Compares every game object, component and transform of the copy with its source; world
// values too when the top copy stands where the top source does.
void ExpectFieldByFieldCopy(GameObject& source, GameObject& clone, const std::string& topName, bool sameWorldPlace)
{
    // Both lists use the same pre-order, so equal indices name the same place in the two trees.
    // The assertions here end this helper and not the test that called it.
    const std::vector<GameObject*> sources = GameObjectsInPreOrder(source);
    const std::vector<GameObject*> clones = GameObjectsInPreOrder(clone);
    ASSERT_EQ(sources.size(), clones.size());
    for (size_t i = 0; i < sources.size(); ++i)
    {
        GameObject& from = *sources[i];
        GameObject& to = *clones[i];
        const std::string what = std::string("game object ") + from.GetName();
        EXPECT_NE(&from, &to) << what;
        // Copies are given negative instance IDs.
        EXPECT_LT(to.GetInstanceID(), 0) << what;
        // The top copy alone takes the new name; the nodes below keep the names of their sources.
        EXPECT_STREQ(i == 0 ? topName.c_str() : from.GetName(), to.GetName()) << what;
        EXPECT_EQ(from.GetLayer(), to.GetLayer()) << what;
        EXPECT_EQ(from.GetTag(), to.GetTag()) << what;
        EXPECT_EQ(from.IsActive(), to.IsActive()) << what;
        EXPECT_EQ(from.IsActiveInHierarchy(), to.IsActiveInHierarchy()) << what;
        EXPECT_EQ(from.IsInActiveList(), to.IsInActiveList()) << what;
        EXPECT_EQ(0u, to.GetHideFlags()) << what;

        ASSERT_EQ(from.GetComponentCount(), to.GetComponentCount()) << what;
        for (int c = 0; c < from.GetComponentCount(); ++c)
        {
            // Every slot of the source must hold a component, since it is dereferenced below. A
            // tree with empty slots cannot be compared this way.
            Component* a = from.GetComponentPtrAtIndex(c);
            Component* b = to.GetComponentPtrAtIndex(c);
            ASSERT_NE(nullptr, b) << what << " component " << c;
            EXPECT_NE(a, b);
            EXPECT_EQ(a->GetTypeRecord(), b->GetTypeRecord()) << what << " component " << c;
            EXPECT_EQ(from.GetComponentTypeIndexAtIndex(c), to.GetComponentTypeIndexAtIndex(c));
            EXPECT_EQ(&to, b->GetGameObjectPtr()) << what << " component " << c;
            EXPECT_LT(b->GetInstanceID(), 0);
            EXPECT_EQ(0u, b->GetHideFlags());
            // Other component types have no fields known here; transforms are compared after this
            // loop.
            if (a->GetTypeRecord() != CloneProbe::GetStaticTypeRecord())
                continue;
            CloneProbe& pa = *static_cast<CloneProbe*>(a);
            CloneProbe& pb = *static_cast<CloneProbe*>(b);
            EXPECT_EQ(pa.m_Value, pb.m_Value) << what;
            // Compared exactly, as a copy involves no arithmetic. The references are left out on
            // purpose: those that point into the tree must differ from the source.
            EXPECT_EQ(pa.m_Weight, pb.m_Weight) << what;
            EXPECT_STREQ(pa.m_Note.c_str(), pb.m_Note.c_str()) << what;
            EXPECT_EQ(pa.GetEnabled(), pb.GetEnabled()) << what;
            EXPECT_EQ(pa.IsAddedToManager(), pb.IsAddedToManager()) << what;
            // The sizes are asserted first because std::equal reads as many elements from the copy
            // as the source has.
            ASSERT_EQ(pa.m_Payload.size(), pb.m_Payload.size()) << what;
            EXPECT_TRUE(std::equal(pa.m_Payload.begin(), pa.m_Payload.end(), pb.m_Payload.begin())) << what;
        }

        Transform& ta = *from.QueryTransform();
        Transform& tb = *to.QueryTransform();
        ExpectVectorNear(ta.GetLocalPosition(), tb.GetLocalPosition(), what + " local position");
        ExpectRotationNear(ta.GetLocalRotation(), tb.GetLocalRotation(), what + " local rotation");
        ExpectVectorNear(ta.GetLocalScale(), tb.GetLocalScale(), what + " local scale");
        EXPECT_EQ(ta.GetChildCount(), tb.GetChildCount()) << what;
        // Under different ancestors the same local values give other world values, so these checks
        // apply only when both tops stand in the same place.
        if (sameWorldPlace)
        {
            ExpectVectorNear(ta.GetPosition(), tb.GetPosition(), what + " world position");
            ExpectRotationNear(ta.GetRotation(), tb.GetRotation(), what + " world rotation");
            ExpectVectorNear(ta.GetWorldScaleLossy(), tb.GetWorldScaleLossy(), what + " world scale");
        }
    }
}

TEST_F(CloneHierarchyTest, GameObjectCloneCopiesTheWholeSubtreeFieldByFieldIntoItsOwnStorage)
{
    // Change interest is filtered for copies: a structural system watching the source is not
    // carried over, and every copy starts with its hasChanged bit set.
    constexpr int32_t kWatchingSystem = 5;
    Transform& sourceRoot = *tree.enemy->QueryTransform();
    // The interest is set on the source before cloning, otherwise its absence on the copy would
    // prove nothing.
    TransformHierarchyChangeDispatch::SetSystemInterested(*sourceRoot.GetHierarchy(), sourceRoot.GetElementIndex(), kWatchingSystem, true);
    for (Transform* transform : PreOrder(sourceRoot))
        transform->SetHasChanged(false);

    // The source bits were cleared just before, so a set hasChanged bit on a copy cannot have been
    // copied from the source.
    GameObject* clone = static_cast<GameObject*>(Own(CloneObject(*tree.enemy)));
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(GameObject::GetStaticTypeRecord(), clone->GetTypeRecord());
    Transform* root = clone->QueryTransform();
    EXPECT_EQ(nullptr, root->GetParent());
    EXPECT_NE(tree.enemy->QueryTransform()->GetHierarchy(), root->GetHierarchy());
    EXPECT_EQ("", CheckTransformStorage(*root));
    EXPECT_EQ(4u, root->GetHierarchyCount());
    // The source is untouched by the copy.
    EXPECT_EQ("", CheckTransformStorage(*tree.enemy->QueryTransform()));
    EXPECT_STREQ("Enemy", tree.enemy->GetName());
    ExpectFieldByFieldCopy(*tree.enemy, *clone, "Enemy(Clone)", true);
    // Asked for both sides: the copy must not have the interest, and the source must not have lost
    // it.
    EXPECT_FALSE(TransformHierarchyChangeDispatch::IsSystemInterested(*root->GetHierarchy(), root->GetElementIndex(), kWatchingSystem));
    EXPECT_TRUE(
        TransformHierarchyChangeDispatch::IsSystemInterested(*sourceRoot.GetHierarchy(), sourceRoot.GetElementIndex(), kWatchingSystem));
    for (Transform* transform : PreOrder(*root))
    {
        EXPECT_TRUE(transform->GetHasChanged());
        // Masks out the bits that a copy may have; whatever remains would be interest taken over
        // from the source.
        EXPECT_EQ(0u,
                  root->GetHierarchy()->elementInterest[transform->GetElementIndex()] & ~Transform::GetHasChangedAndRectTransformMask());
    }
}

TEST_F(CloneHierarchyTest, CloneUnderADescendantOfItsSourceGrowsTheSharedStorageAndCopiesTheTreeAsItWas)
{
    Transform* hand = tree.hand->QueryTransform();
    const uint32_t capacityBefore = hand->GetHierarchyCapacity();
    // Not passed to Own: the copy lives below Hand and is destroyed with Enemy, whose ID is
    // already recorded. The false argument keeps the local values, as checked at the end.
    GameObject* clone = static_cast<GameObject*>(CloneObjectWithParent(*tree.enemy, *hand, false));
    ASSERT_NE(nullptr, clone);
    Transform* copy = clone->QueryTransform();
    EXPECT_EQ(hand, copy->GetParent());
    EXPECT_EQ(tree.enemy->QueryTransform()->GetHierarchy(), copy->GetHierarchy());
    // Four transforms joined four: the storage doubled the eight it needed.
    EXPECT_EQ(4u, capacityBefore);
    EXPECT_EQ(16u, hand->GetHierarchyCapacity());
    EXPECT_EQ("", CheckTransformStorage(*tree.enemy->QueryTransform()));
    // Four sources and four copies now share one storage.
    EXPECT_EQ(8u, tree.enemy->QueryTransform()->GetHierarchyCount());
    // The copy of Hand has no children: the copy was made of the tree before it joined it.
    ASSERT_EQ(2u, copy->GetChildCount());
    Transform* armCopy = copy->GetChild(0);
    ASSERT_EQ(1u, armCopy->GetChildCount());
    EXPECT_EQ(0u, armCopy->GetChild(0)->GetChildCount());
    ExpectVectorNear(tree.enemy->QueryTransform()->GetLocalPosition(), copy->GetLocalPosition(), "local position");
}

TEST_F(CloneObjectTest, CloneWithParentNotifiesTheParentEvenForAnObjectWithoutTransform)
{
    GameObject* parent = MakeNode("Parent");
    AddProbe(*parent, "parent", 9);
    Awaken(*parent);
    CloneAsset* asset = MakeAsset("Rock", 3);
    // The asset has no transform to attach, so the parent gains no child, yet its probe still gets
    // the message.
    Object* clone = CloneObjectWithParent(*asset, *parent->QueryTransform(), true);
    ASSERT_NE(nullptr, clone);
    // The copy has no game object either, so it is deleted along with the assets.
    m_Assets.push_back(clone->GetInstanceID());
    EXPECT_STREQ("Rock(Clone)", clone->GetName());
    EXPECT_EQ(0u, parent->QueryTransform()->GetChildCount());
    EXPECT_EQ(std::vector<std::string>{"parent"}, ChildrenChangedLog());
}

TEST_F(CloneHierarchyTest, ReferencesInsideTheCopiedTreeNameTheCopiesAndOthersAreKept)
{
    CloneAsset* outsideAsset = MakeAsset("Material", 5);
    GameObject* outsider = MakeNode("Outsider");
    Awaken(*outsider);
    // The targets lie in both directions of the tree walk: Hand comes after Enemy, while the probe
    // of Arm comes before Leg. Remapping therefore cannot depend on the target having been copied
    // first.
    tree.enemyProbe->m_Target = PPtr<Object>(tree.hand);
    tree.legProbe->m_Target = PPtr<Object>(tree.armProbe);
    tree.armProbe->m_Target = PPtr<Object>(outsideAsset);
    // The array covers four cases by index: 0 a transform of an ancestor inside the tree, 1 an
    // object outside it, 2 the probe itself and 3 a null reference.
    tree.armProbe->m_Targets.push_back(PPtr<Object>(tree.enemy->QueryTransform()));
    tree.armProbe->m_Targets.push_back(PPtr<Object>(outsider));
    tree.armProbe->m_Targets.push_back(PPtr<Object>(tree.armProbe));
    tree.armProbe->m_Targets.push_back(PPtr<Object>());

    GameObject* clone = static_cast<GameObject*>(Own(CloneObject(*tree.enemy)));
    ASSERT_NE(nullptr, clone);
    const std::vector<GameObject*> copies = GameObjectsInPreOrder(*clone);
    ASSERT_EQ(4u, copies.size());
    GameObject* armCopy = copies[1];
    GameObject* handCopy = copies[2];
    // Index 1 is the probe, since the transform holds index 0 on each node.
    CloneProbe* enemyProbeCopy = static_cast<CloneProbe*>(clone->GetComponentPtrAtIndex(1));
    CloneProbe* armProbeCopy = static_cast<CloneProbe*>(armCopy->GetComponentPtrAtIndex(1));
    CloneProbe* legProbeCopy = static_cast<CloneProbe*>(copies[3]->GetComponentPtrAtIndex(1));

    EXPECT_EQ(handCopy->GetInstanceID(), enemyProbeCopy->m_Target.GetInstanceID());
    EXPECT_EQ(armProbeCopy->GetInstanceID(), legProbeCopy->m_Target.GetInstanceID());
    EXPECT_EQ(outsideAsset->GetInstanceID(), armProbeCopy->m_Target.GetInstanceID());
    ASSERT_EQ(4u, armProbeCopy->m_Targets.size());
    EXPECT_EQ(clone->QueryTransform()->GetInstanceID(), armProbeCopy->m_Targets[0].GetInstanceID());
    EXPECT_EQ(outsider->GetInstanceID(), armProbeCopy->m_Targets[1].GetInstanceID());
    EXPECT_EQ(armProbeCopy->GetInstanceID(), armProbeCopy->m_Targets[2].GetInstanceID());
    // A null reference stays null and is not mapped to any copy.
    EXPECT_EQ(0, armProbeCopy->m_Targets[3].GetInstanceID());
    // The sources keep their own references.
    EXPECT_EQ(tree.hand->GetInstanceID(), tree.enemyProbe->m_Target.GetInstanceID());
    EXPECT_EQ(tree.armProbe->GetInstanceID(), tree.armProbe->m_Targets[2].GetInstanceID());
}

TEST_F(CloneHierarchyTest, ComponentOrTransformCloneCopiesItsGameObjectsSubtreeAndAnswersTheCopyOfIt)
{
    struct Case
    {
        const char* name;
        Component* source;
    };
    const Case cases[] = {
        {"behaviour", tree.armProbe},
        {"transform", tree.arm->QueryTransform()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Counted anew in each pass, because the clone from the previous pass lives until
        // TearDown.
        const size_t gameObjectsBefore = CountObjectsOfType(GameObject::GetStaticTypeRecord());
        Object* clone = Own(CloneObject(*c.source));
        ASSERT_NE(nullptr, clone);
        EXPECT_EQ(c.source->GetTypeRecord(), clone->GetTypeRecord());
        Component* copy = static_cast<Component*>(clone);
        GameObject* gameObjectCopy = copy->GetGameObjectPtr();
        ASSERT_NE(nullptr, gameObjectCopy);
        EXPECT_NE(tree.arm, gameObjectCopy);
        // The answer must be the component in the same slot of the copy, not merely one of the
        // same type.
        EXPECT_EQ(tree.arm->GetComponentIndex(c.source), gameObjectCopy->GetComponentIndex(copy));
        // Arm and Hand are copied, their ancestor Enemy is not.
        EXPECT_EQ(gameObjectsBefore + 2, CountObjectsOfType(GameObject::GetStaticTypeRecord()));
        // Without Enemy above it the copy is a root. Arm is inactive by itself, so the active
        // states still match those of the source.
        EXPECT_EQ(nullptr, gameObjectCopy->QueryTransform()->GetParent());
        EXPECT_EQ("", CheckTransformStorage(*gameObjectCopy->QueryTransform()));
        // The copy of Arm is a root now, so only its local values match.
        ExpectFieldByFieldCopy(*tree.arm, *gameObjectCopy, "Arm(Clone)", false);
    }
}

TEST_F(CloneHierarchyTest, CloneSuffixGoesOnTheTopCopyOnlyAndAccumulates)
{
    GameObject* first = static_cast<GameObject*>(Own(CloneObject(*tree.enemy)));
    ASSERT_NE(nullptr, first);
    // Cloning a clone appends the suffix again, with no check for one already there.
    GameObject* second = static_cast<GameObject*>(Own(CloneObject(*first)));
    ASSERT_NE(nullptr, second);
    std::vector<std::string> names;
    for (GameObject* gameObject : GameObjectsInPreOrder(*second))
        names.push_back(gameObject->GetName());
    EXPECT_EQ((std::vector<std::string>{"Enemy(Clone)(Clone)", "Arm", "Hand", "Leg"}), names);
    EXPECT_STREQ("Enemy(Clone)", first->GetName());
}

TEST_F(CloneHierarchyTest, CopiesAwakeOnceWithModeFourGameObjectsBeforeTheirComponents)
{
    GameObject* clone = static_cast<GameObject*>(Own(CloneObject(*tree.enemy)));
    ASSERT_NE(nullptr, clone);
    // Behaviours of one bucket wake in the ascending order of their sources' instance IDs.
    std::vector<CloneProbe*> sources{tree.enemyProbe, tree.armProbe, tree.legProbe};
    // The expected order is computed from the IDs, so the test does not assume that the probes
    // were given ascending ones.
    std::sort(sources.begin(), sources.end(), [](CloneProbe* a, CloneProbe* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    std::vector<std::string> expected;
    for (CloneProbe* probe : sources)
        expected.push_back(std::string(probe->m_Note.c_str()) + " Awake 4 after its game object");
    // Comparing the whole log also proves that each probe woke once: a second awake would add an
    // entry.
    EXPECT_EQ(expected, CloneProbe::Log());
    // Awakening brought the update-list membership up to date from the copied flags: the
    // enabled behaviour of an active game object joined, the one under the inactive Arm and
    // the disabled one did not.
    const std::vector<GameObject*> copies = GameObjectsInPreOrder(*clone);
    EXPECT_TRUE(static_cast<CloneProbe*>(copies[0]->GetComponentPtrAtIndex(1))->IsAddedToManager());
    EXPECT_FALSE(static_cast<CloneProbe*>(copies[1]->GetComponentPtrAtIndex(1))->IsAddedToManager());
    EXPECT_FALSE(static_cast<CloneProbe*>(copies[3]->GetComponentPtrAtIndex(1))->IsAddedToManager());
    EXPECT_TRUE(copies[0]->IsInActiveList());
    // Hand is active itself but stands under the inactive Arm, which keeps it off the active list.
    EXPECT_FALSE(copies[2]->IsInActiveList());
}

TEST_F(CloneHierarchyTest, InstantiateWithoutAwakeLeavesCopiesAsleepUntilAwakeClonedObjects)
{
    // The list is filled by the instantiation and must be kept, as the later awakening works from
    // it.
    CloneIDList clones(kMemTempAlloc);
    Object* clone = Own(InstantiateWithoutAwake(*tree.enemy, nullptr, Vector3f(4.0f, 5.0f, 6.0f), AxisAngle(0, 1, 0, 1.0f), clones));
    ASSERT_NE(nullptr, clone);
    EXPECT_TRUE(CloneProbe::Log().empty());
    // One pair per game object and component, sorted by source ID.
    EXPECT_EQ(11u, clones.size());
    // The eleven pairs are 4 game objects, 4 transforms and 3 probes. Strictly ascending IDs also
    // rule out a source listed twice.
    for (size_t i = 1; i < clones.size(); ++i)
        EXPECT_LT(clones[i - 1].sourceID, clones[i].sourceID);
    EXPECT_STREQ("Enemy(Clone)", clone->GetName());
    // This second step wakes the copies; each of the three probes then logs one entry.
    AwakeClonedObjects(clone, clones);
    EXPECT_EQ(3u, CloneProbe::Log().size());
}

TEST_F(CloneObjectTest, ObjectWithoutGameObjectIsCopiedAloneWithItsReferenceToItselfRemapped)
{
    CloneAsset* other = MakeAsset("Other", 1);
    CloneAsset* asset = MakeAsset("Rock", 17);
    asset->m_Other = PPtr<Object>(asset);
    // A reference from outside to the source: it must go on naming the source after the clone, in
    // contrast to the reference the asset has to itself.
    other->m_Other = PPtr<Object>(asset);
    asset->SetHideFlags(static_cast<HideFlags>(1));

    Object* clone = CloneObject(*asset);
    ASSERT_NE(nullptr, clone);
    m_Assets.push_back(clone->GetInstanceID());
    ASSERT_EQ(CloneAsset::GetStaticTypeRecord(), clone->GetTypeRecord());
    CloneAsset& copy = *static_cast<CloneAsset*>(clone);
    EXPECT_STREQ("Rock(Clone)", copy.GetName());
    EXPECT_STREQ("Rock", asset->GetName());
    EXPECT_EQ(17, copy.m_Number);
    EXPECT_EQ(copy.GetInstanceID(), copy.m_Other.GetInstanceID());
    EXPECT_EQ(asset->GetInstanceID(), other->m_Other.GetInstanceID());
    // The source was given a hide flag above, and the copy must start without it.
    EXPECT_EQ(0u, copy.GetHideFlags());
    EXPECT_LT(copy.GetInstanceID(), 0);
}

TEST_F(CloneHierarchyTest, CloneWithParentKeepsTheWorldPoseOrTheLocalValuesAndNotifiesTheParent)
{
    GameObject* holder = MakeNode("Holder");
    GameObject* parent = MakeNode("Parent", holder);
    // The parent already has a child with a child of its own, so the copy has to be placed behind
    // a subtree and not just behind one element.
    GameObject* sibling = MakeNode("Sibling", parent);
    MakeNode("SiblingChild", sibling);
    AddProbe(*parent, "parent", 9);
    Awaken(*holder);
    holder->QueryTransform()->SetLocalRotation(AxisAngle(0, 1, 0, 0.4f));
    parent->QueryTransform()->SetLocalPositionRotationScale(Vector3f(-3.0f, 1.0f, 2.0f), AxisAngle(1, 0, 0, 1.1f),
                                                            Vector3f(2.0f, 2.0f, 2.0f));
    Transform* parentTransform = parent->QueryTransform();

    // Static because a lambda without captures cannot reach a local variable of automatic storage.
    // Being static, it must be cleared by hand.
    static std::vector<uint32_t> s_Notified;
    s_Notified.clear();
    TransformHierarchyChangeDispatch& dispatch = GetTransformHierarchyChangeDispatch();
    int32_t system = dispatch.RegisterSystem(kHierarchyChangeChildrenChanged, [](const TransformHierarchyHandle* handles, uint32_t count) {
        for (uint32_t i = 0; i < count; ++i)
            s_Notified.push_back(handles[i].index);
    });
    ASSERT_GE(system, 0);

    for (bool worldPositionStays : {true, false})
    {
        SCOPED_TRACE(worldPositionStays ? "world position stays" : "local values kept");
        ChildrenChangedLog().clear();
        s_Notified.clear();
        // Hierarchy and index are read afresh in each pass, so nothing relies on what they were
        // before the previous copy joined.
        TransformHierarchyChangeDispatch::SetSystemInterested(*parentTransform->GetHierarchy(), parentTransform->GetElementIndex(), system,
                                                              true);
        // Read in each pass, since the copy from the first one stays: the count is 1 at first and
        // 2 in the second pass.
        const uint32_t childrenBefore = parentTransform->GetChildCount();

        // Arm has world scale 2 and the parent has world scale 2. Keeping the world pose therefore
        // needs a local scale of 1, while keeping the local values leaves it at 2 and gives a
        // world scale of 4.
        GameObject* clone = static_cast<GameObject*>(CloneObjectWithParent(*tree.arm, *parentTransform, worldPositionStays));
        ASSERT_NE(nullptr, clone);
        Transform* copy = clone->QueryTransform();
        EXPECT_EQ(parentTransform, copy->GetParent());
        ASSERT_EQ(childrenBefore + 1, parentTransform->GetChildCount());
        // The copy becomes the last child, so the existing children keep their indices.
        EXPECT_EQ(copy, parentTransform->GetChild(childrenBefore));
        EXPECT_EQ(parentTransform->GetHierarchy(), copy->GetHierarchy());
        EXPECT_EQ("", CheckTransformStorage(*holder->QueryTransform()));
        EXPECT_STREQ("Arm(Clone)", clone->GetName());
        ASSERT_EQ(1u, copy->GetChildCount());
        EXPECT_STREQ("Hand", copy->GetChild(0)->GetGameObjectPtr()->GetName());

        Transform& source = *tree.arm->QueryTransform();
        if (worldPositionStays)
        {
            ExpectVectorNear(source.GetPosition(), copy->GetPosition(), "world position");
            ExpectRotationNear(source.GetRotation(), copy->GetRotation(), "world rotation");
            ExpectVectorNear(source.GetWorldScaleLossy(), copy->GetWorldScaleLossy(), "world scale");
            // The child follows only if the top copy has the right pose, since its own local
            // values are copied unchanged.
            ExpectVectorNear(source.GetChild(0)->GetPosition(), copy->GetChild(0)->GetPosition(), "child world position");
        }
        else
        {
            ExpectVectorNear(source.GetLocalPosition(), copy->GetLocalPosition(), "local position");
            ExpectRotationNear(source.GetLocalRotation(), copy->GetLocalRotation(), "local rotation");
            ExpectVectorNear(source.GetLocalScale(), copy->GetLocalScale(), "local scale");
        }
        // One message for the whole copy, although two transforms joined the storage.
        EXPECT_EQ(std::vector<std::string>{"parent"}, ChildrenChangedLog());
        // The dispatch names the parent by its element index, and it too reports the change once.
        EXPECT_EQ(std::vector<uint32_t>{static_cast<uint32_t>(parentTransform->GetElementIndex())}, s_Notified);
    }
    // Removes the callback, so hierarchy changes in later tests do not reach it.
    dispatch.UnregisterSystem(system);
}

TEST_F(CloneHierarchyTest, InstantiatePlacesTheCopyAtTheGivenWorldPoseWithOrWithoutParent)
{
    GameObject* parent = MakeNode("Parent");
    AddProbe(*parent, "parent", 9);
    Awaken(*parent);
    parent->QueryTransform()->SetLocalPositionRotationScale(Vector3f(10.0f, 0.0f, 0.0f), AxisAngle(0, 0, 1, 0.5f),
                                                            Vector3f(3.0f, 3.0f, 3.0f));
    const Vector3f position(1.0f, -2.0f, 7.0f);
    const Quaternionf rotation = AxisAngle(1, 2, 3, 0.9f);

    // The given pose replaces the root's own: Enemy stands at (1, 2, 3), the copy at (1, -2, 7).
    GameObject* free = static_cast<GameObject*>(Own(InstantiateObject(*tree.enemy, position, rotation)));
    ASSERT_NE(nullptr, free);
    EXPECT_EQ(nullptr, free->QueryTransform()->GetParent());
    ExpectVectorNear(position, free->QueryTransform()->GetPosition(), "free position");
    ExpectRotationNear(rotation, free->QueryTransform()->GetRotation(), "free rotation");
    EXPECT_STREQ("Enemy(Clone)", free->GetName());
    // Checked before the second clone, as that one has a parent and does send the message.
    EXPECT_TRUE(ChildrenChangedLog().empty());

    // The position is given in world space, so the parent's transform has to be undone. The parent
    // turns about z and scales by 3, hence the world z of 7 becomes a local z of 7 / 3, about
    // 2.33.
    GameObject* placed = static_cast<GameObject*>(InstantiateObjectWithParent(*tree.leg, *parent->QueryTransform(), position, rotation));
    ASSERT_NE(nullptr, placed);
    EXPECT_EQ(parent->QueryTransform(), placed->QueryTransform()->GetParent());
    ExpectVectorNear(position, placed->QueryTransform()->GetPosition(), "placed position");
    ExpectRotationNear(rotation, placed->QueryTransform()->GetRotation(), "placed rotation");
    EXPECT_EQ("", CheckTransformStorage(*parent->QueryTransform()));
    EXPECT_EQ(std::vector<std::string>{"parent"}, ChildrenChangedLog());
}

TEST_F(CloneHierarchyTest, InstantiateUnderAParentBeingDestroyedLogsAndMakesTheCopyWithoutParent)
{
    test::ExpectedLogRecords expected(
        {"Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent."});
    GameObject* parent = MakeNode("Doomed");
    CloneProbe* parentProbe = AddProbe(*parent, "doomed", 9);
    Awaken(*parent);
    // Saved now because the parent must not be touched after its destruction, while the log record
    // is checked afterwards.
    const InstanceID parentID = parent->GetInstanceID();
    Object* clone = nullptr;
    LogCapture capture;
    // Capturing by reference works because the callback runs inside DestroyObjectImmediate below,
    // while these locals are alive. The copy is owned at once, as it ends up outside the parent's
    // tree.
    parentProbe->onWillDestroy = [&](CloneProbe& probe) {
        clone = Own(InstantiateObjectWithParent(*tree.leg, *probe.GetGameObject().QueryTransform(), Vector3f(1.0f, 1.0f, 1.0f),
                                                Quaternionf(0, 0, 0, 1)));
    };
    // The ID of the parent remains in m_Owned; TearDown looks it up, finds nothing and moves on.
    DestroyObjectImmediate(parent);

    ASSERT_NE(nullptr, clone);
    GameObject* copy = static_cast<GameObject*>(clone);
    EXPECT_EQ(nullptr, copy->QueryTransform()->GetParent());
    ExpectVectorNear(Vector3f(1.0f, 1.0f, 1.0f), copy->QueryTransform()->GetPosition(), "position");
    // The parent has a probe that would log the message, so an empty log shows it was not
    // notified.
    EXPECT_TRUE(ChildrenChangedLog().empty());
    bool logged = false;
    for (const CapturedRecord& record : capture.Records())
    {
        if (record.message ==
            "Cannot instantiate objects with a parent which is being destroyed. New object will be created without a parent.")
        {
            logged = true;
            // The record names the parent as its object, which leads a reader of the log to the
            // one being destroyed.
            EXPECT_EQ(parentID, record.instanceID);
            EXPECT_EQ(kLogTypeError, record.type);
        }
    }
    EXPECT_TRUE(logged);
}

TEST_F(CloneHierarchyTest, AComponentClassThatCannotBeProducedLeavesAnEmptyEntryOrAbandonsTheClone)
{
    test::ExpectedLogRecords expected({"Could not create an object of class RefusingComponent while cloning"});
    // Both components are produced before refusal is switched on, as the factory would otherwise
    // answer null here as well.
    RefusingComponent* refusing = Produce<RefusingComponent>();
    // Arm already has a transform and a probe, so this component takes index 2.
    tree.arm->AppendComponentPair(refusing);
    RefusingComponent* detached = Produce<RefusingComponent>();
    // Without a game object no tree takes it along, so it is deleted with the assets.
    m_Assets.push_back(detached->GetInstanceID());
    RefusingComponent::s_Refuse = true;

    {
        LogCapture capture;
        GameObject* clone = static_cast<GameObject*>(Own(CloneObject(*tree.enemy)));
        ASSERT_NE(nullptr, clone);
        GameObject* armCopy = GameObjectsInPreOrder(*clone)[1];
        // The slot is kept although it is empty, so the components keep the indices they have in
        // the source.
        ASSERT_EQ(3, armCopy->GetComponentCount());
        EXPECT_EQ(nullptr, armCopy->GetComponentPtrAtIndex(2));
        EXPECT_EQ(ComponentPair::kMissingTypeIndex, armCopy->GetComponentTypeIndexAtIndex(2));
        EXPECT_NE(nullptr, armCopy->GetComponentPtrAtIndex(1));
        EXPECT_TRUE(capture.Contains("RefusingComponent"));
        // The failure stays local: the probes on all three nodes still wake.
        EXPECT_EQ(3u, CloneProbe::Log().size());
    }

    struct Case
    {
        const char* name;
        Object* source;
    };
    // Here the object to be answered is the one that cannot be produced, so there is nothing to
    // return. The first case sits on Arm and would bring a subtree with it; the second stands
    // alone.
    const Case abandoned[] = {{"the cloned component itself", refusing}, {"a detached component", detached}};
    for (const Case& c : abandoned)
    {
        SCOPED_TRACE(c.name);
        CloneProbe::Log().clear();
        // The clone made above is still alive, so the counts are compared with those taken here
        // and not with fixed numbers.
        const size_t gameObjectsBefore = CountObjectsOfType(GameObject::GetStaticTypeRecord());
        const size_t componentsBefore = CountObjectsOfType(Component::GetStaticTypeRecord());
        // A new capture for each case, so a message from the previous one cannot satisfy the
        // check.
        LogCapture capture;
        EXPECT_EQ(nullptr, CloneObject(*c.source));
        EXPECT_TRUE(capture.Contains("RefusingComponent"));
        // Copies made before the failure must be gone again; for the first case these could
        // include the copies of Arm and Hand.
        EXPECT_EQ(gameObjectsBefore, CountObjectsOfType(GameObject::GetStaticTypeRecord()));
        EXPECT_EQ(componentsBefore, CountObjectsOfType(Component::GetStaticTypeRecord()));
        // An abandoned clone must not wake any probe, not even one that was produced before the
        // failure.
        EXPECT_TRUE(CloneProbe::Log().empty());
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix::test
