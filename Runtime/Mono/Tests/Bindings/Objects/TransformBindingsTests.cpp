// MorixEngine.Transform from C# scripts (TransformScripts.cs) on game objects made here: the
// values scripts read and write are the native transform's, parenting keeps the pose it is
// asked to, a dead `this` throws before any work, a refused re-parenting ends DetachChildren,
// and the edge cases of lookups, sibling order, LookAt and the hierarchy capacity.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rotations.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/Behaviour.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Floats = std::vector<float>;

// A behaviour that detaches its game object's children when it is disabled, the way a script
// would from OnDisable.
class DetachOnDisable : public Behaviour
{
public:
    explicit DetachOnDisable(MemoryLabel label) : Behaviour(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
    // Lets the test make sure that the behaviour was enabled before it relies on the disabling.
    void AddToManager() override { added = true; }
    // Runs while the game object is being deactivated, which is when the hierarchy refuses
    // changes. The counter goes up only after the script call has returned, so a count of 1 also
    // shows that DetachChildren came to an end.
    void RemoveFromManager() override
    {
        void* arguments[] = {GetOrCreateManagedObject(GetGameObject().QueryTransform())};
        test::CallTestMethod("TransformScripts", "DetachChildren", arguments);
        ++disabled;
    }
    bool added = false;
    int disabled = 0;
};
TypeRecord DetachOnDisable::s_TypeRecord;

void RegisterDetachOnDisable()
{
    // AddComponent takes the type record, so the class has to be registered, with Behaviour as its
    // base, before a test adds one.
    GetTypeRegistry().RegisterType(test::MakeClassDesc(&DetachOnDisable::s_TypeRecord, &Behaviour::s_TypeRecord, "DetachOnDisable", 938001,
                                                       &ProduceObjectOfClass<DetachOnDisable>, sizeof(DetachOnDisable), false));
}
// A static object hands the function over during static initialisation, before any test runs.
test::TestClassRegistration s_DetachOnDisable(&RegisterDetachOnDisable);

Floats Of(const Vector3f& v) { return {v.x, v.y, v.z}; }
Floats Of(const Quaternionf& q) { return {q.x, q.y, q.z, q.w}; }
// All 16 elements in storage order. A script's array compares equal only if it lists the matrix in
// that same order.
Floats Of(const Matrix4x4f& m) { return Floats(m.m_Data, m.m_Data + 16); }
// Puts the parts one after another. Together with the Of overloads it builds the flat array that a
// script returns, so the order of the parts has to follow the script's.
Floats Join(std::initializer_list<Floats> parts)
{
    Floats joined;
    for (const Floats& part : parts)
        joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

class TransformBindingsTest : public testing::Test
{
protected:
    // The body of the destructor runs before the members are destroyed, so the objects go while
    // the scripting manager still exists.
    ~TransformBindingsTest() override
    {
        // Looked up by ID, never read: a parent destroyed first takes its children along.
        for (const auto& [gameObject, id] : m_Made)
            if (gameObject != nullptr && FindInInstanceIDMap(id, false) == gameObject)
                DestroyObjectImmediate(gameObject);
    }

    // Makes a game object and returns its transform. A parent is set with the local pose kept. The
    // object is recorded for cleanup, so a test may destroy it early or leave it.
    Transform* Make(const char* name, Transform* parent = nullptr)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", static_cast<const char*>(nullptr));
        // The ID is taken while the object is alive. At cleanup the pointer may dangle, so it is
        // only compared with what the map holds for this ID.
        m_Made.emplace_back(gameObject, gameObject->GetInstanceID());
        Transform* transform = gameObject->QueryTransform();
        if (parent != nullptr)
        {
            EXPECT_TRUE(transform->SetParent(parent, kSetParentKeepLocalPose));
        }
        return transform;
    }

    static MonoObject* M(Transform* transform) { return GetOrCreateManagedObject(transform); }

    static MonoObject* Call(const char* method, std::initializer_list<void*> arguments)
    {
        // The elements of an initializer list are const, while the invoke array is not, so they
        // are copied.
        std::vector<void*> list(arguments);
        return test::CallTestMethod("TransformScripts", method, list.data(), static_cast<int>(list.size()));
    }

    // Null stays null, so a script that returns no transform compares equal to a null pointer.
    static Transform* NativeOf(MonoObject* managed)
    {
        return managed != nullptr ? static_cast<Transform*>(GetManagedObjectNativePointer(managed)) : nullptr;
    }

    static std::string CallForString(const char* method, std::initializer_list<void*> arguments)
    {
        return test::ToStdString(reinterpret_cast<MonoString*>(Call(method, arguments)));
    }

    test::ScopedScriptingManager m_Scripting;
    std::vector<std::pair<GameObject*, InstanceID>> m_Made;
};

TEST_F(TransformBindingsTest, ScriptsReadAndWriteTheNativeValues)
{
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    // The parent is moved, turned and unevenly scaled, so that the child's world values differ
    // from its local ones. A call that read the wrong space would show up in the comparisons
    // below.
    parent->SetLocalPositionRotationScale(Vector3f(1, 2, 3), Normalize(Quaternionf(0.1f, 0.7f, -0.2f, 0.6f)), Vector3f(2, 2, 1));

    Vector3f position(0.5f, -1, 4);
    Quaternionf rotation = Normalize(Quaternionf(-0.3f, 0.1f, 0.8f, 0.2f));
    Vector3f scale(1, 3, 0.5f);
    Call("SetLocal", {M(child), &position, &rotation, &scale});
    EXPECT_EQ(child->GetLocalPosition(), position);
    EXPECT_LT(std::fabs(Dot(child->GetLocalRotation(), rotation)) - 1.0f, 1e-6f);
    EXPECT_EQ(child->GetLocalScale(), scale);

    const Floats pose = test::ElementsOf<float>(Call("Pose", {M(child)}));
    // The comparison is exact, with no tolerance, because a script is meant to get the very values
    // the native getters return. The nine parts are 3+3+4+4+3+3+3+16+16 = 55 floats, in the order
    // of the script's array.
    EXPECT_EQ(pose, Join({Of(child->GetPosition()), Of(child->GetLocalPosition()), Of(child->GetRotation()), Of(child->GetLocalRotation()),
                          Of(child->GetLocalScale()), Of(child->GetWorldScaleLossy()), Of(child->GetLocalEulerAngles(kOrderZXY)),
                          Of(child->GetLocalToWorldMatrix()), Of(child->GetWorldToLocalMatrix())}));

    Vector3f v(0.25f, -2, 1.5f);
    // Six vectors, 18 floats: point, direction and vector, each followed by its inverse.
    EXPECT_EQ(test::ElementsOf<float>(Call("Conversions", {M(child), &v})),
              Join({Of(child->TransformPoint(v)), Of(child->InverseTransformPoint(v)), Of(child->TransformDirection(v)),
                    Of(child->InverseTransformDirection(v)), Of(child->TransformVector(v)), Of(child->InverseTransformVector(v))}));

    // World writes, the combined one, Euler angles in degrees (order z, x, y).
    Vector3f world(-3, 5, 7);
    Quaternionf worldRotation = Normalize(Quaternionf(0.5f, 0.5f, 0.1f, 0.7f));
    Call("SetWorld", {M(child), &world, &worldRotation});
    // World values are converted through the parent on the way in and out, so rounding is allowed
    // here, unlike for the local writes above.
    EXPECT_LT(Magnitude(child->GetPosition() - world), 1e-5f);
    // A quaternion and its negative are the same rotation, so the size of the dot product is
    // compared with 1, not the four components.
    EXPECT_LT(1.0f - std::fabs(Dot(child->GetRotation(), worldRotation)), 1e-5f);
    world = Vector3f(1, 1, 1);
    Call("SetPositionAndRotation", {M(child), &world, &worldRotation});
    EXPECT_LT(Magnitude(child->GetPosition() - world), 1e-5f);
    Vector3f degrees(30, 45, 60);
    Call("SetLocalEulerAngles", {M(child), &degrees});
    // The angles are in degrees on the script side and in radians for EulerToQuaternion, hence the
    // factor.
    EXPECT_LT(1.0f - std::fabs(Dot(child->GetLocalRotation(), EulerToQuaternion(degrees * kDeg2Rad, kOrderZXY))), 1e-6f);

    // The turns take radians, except the point form, which takes degrees.
    Transform* turning = Make("Turning");
    Vector3f axis(0, 1, 0);
    float radians = kPI / 2;
    Call("RotateAroundLocal", {M(turning), &axis, &radians});
    EXPECT_LT(1.0f - std::fabs(Dot(turning->GetLocalRotation(), AxisAngleToQuaternion(axis, kPI / 2))), 1e-6f);
    Vector3f point(1, 0, 0);
    float ninety = 90;
    Call("RotateAroundPoint", {M(turning), &point, &axis, &ninety});
    // The transform is at the origin, which is (-1, 0, 0) from the point. A quarter turn about y
    // takes that offset to (0, 0, 1), and adding the point gives (1, 0, 1).
    EXPECT_LT(Magnitude(turning->GetPosition() - Vector3f(1, 0, 1)), 1e-5f);
    // Turning about a point also turns the transform itself: the 90 degrees from before and these
    // 90 make half a turn.
    EXPECT_LT(1.0f - std::fabs(Dot(turning->GetLocalRotation(), AxisAngleToQuaternion(axis, kPI))), 1e-5f);
}

TEST_F(TransformBindingsTest, ParentingKeepsTheAskedPose)
{
    Transform* first = Make("First");
    Transform* second = Make("Second");
    Transform* child = Make("Child", first);
    first->SetPosition(Vector3f(10, 0, 0));
    second->SetPosition(Vector3f(0, 20, 0));
    // The world position is now 10 + 1 = 11 on x, the value the first re-parenting has to keep.
    child->SetLocalPosition(Vector3f(1, 0, 0));

    bool stays = true;
    Call("SetParent", {M(child), M(second), &stays});
    EXPECT_EQ(child->GetParent(), second);
    // Under a parent at (0, 20, 0), staying at (11, 0, 0) needs the local position (11, -20, 0).
    // The next call keeps exactly that local value.
    EXPECT_LT(Magnitude(child->GetPosition() - Vector3f(11, 0, 0)), 1e-5f) << "the world position stays";
    stays = false;
    Call("SetParent", {M(child), M(first), &stays});
    EXPECT_EQ(child->GetParent(), first);
    EXPECT_LT(Magnitude(child->GetLocalPosition() - Vector3f(11, -20, 0)), 1e-5f) << "the local position stays";
    Call("SetParentProperty", {M(child), M(second)});
    // The local (11, -20, 0) under the parent at (10, 0, 0) was the world position (21, -20, 0),
    // and the property keeps it while changing the parent.
    EXPECT_LT(Magnitude(child->GetPosition() - Vector3f(21, -20, 0)), 1e-5f) << "the property keeps the world pose";
    EXPECT_EQ(NativeOf(Call("Parent", {M(child)})), second);
    EXPECT_EQ(NativeOf(Call("Root", {M(child)})), second);
    EXPECT_EQ(NativeOf(Call("Root", {M(second)})), second) << "a root is its own root";
    EXPECT_EQ(Call("Parent", {M(second)}), nullptr);

    // A destroyed parent counts as none: the transform becomes a root.
    Transform* doomed = Make("Doomed");
    // The wrapper is fetched while the transform lives, because the native pointer cannot be used
    // to get one afterwards.
    MonoObject* doomedWrapper = M(doomed);
    DestroyObjectImmediate(doomed->GetGameObjectPtr());
    Call("SetParentProperty", {M(child), doomedWrapper});
    // The child was under `second` before this call, so having no parent is the effect of the dead
    // one.
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_EQ(Call("Parent", {M(child)}), nullptr);
}

TEST_F(TransformBindingsTest, ChildrenSiblingsAndLookups)
{
    Transform* root = Make("Root");
    Transform* a = Make("A", root);
    Transform* b = Make("B", root);
    Transform* c = Make("C", b);

    std::vector<MonoObject*> children;
    MonoObject* array = Call("Children", {M(root)});
    for (size_t i = 0; i < 2; ++i)
        children.push_back(ManagedArrayObjectElement(reinterpret_cast<MonoArray*>(array), static_cast<int32_t>(i)));
    EXPECT_EQ(NativeOf(children[0]), a);
    EXPECT_EQ(NativeOf(children[1]), b);
    // The 4 takes in Root, A, B and C although the question is put to B, since the hierarchy count
    // covers the whole tree. The capacity and the changed flag are read from the native side
    // because this test does not fix their values.
    EXPECT_EQ(test::ElementsOf<int32_t>(Call("Counts", {M(b)})),
              (std::vector<int32_t>{1, 1, 1, 4, static_cast<int32_t>(root->GetHierarchyCapacity()), b->GetHasChanged() ? 1 : 0}));

    // Out of range both ways; the last child is there.
    int32_t index = -1;
    EXPECT_EQ(CallForString("GetChild", {M(root), &index}), "MorixEngine.MorixException|Transform child out of bounds");
    // There are two children, so 2 is the first index past the end.
    index = 2;
    EXPECT_EQ(CallForString("GetChild", {M(root), &index}), "MorixEngine.MorixException|Transform child out of bounds");
    index = 1;
    EXPECT_EQ(CallForString("GetChild", {M(root), &index}), "returned");

    // An empty or null path names the transform itself.
    EXPECT_EQ(NativeOf(Call("Find", {M(root), NewManagedString("")})), root);
    EXPECT_EQ(NativeOf(Call("Find", {M(root), nullptr})), root);
    EXPECT_EQ(NativeOf(Call("Find", {M(root), NewManagedString("B/C")})), c);
    // A name is only looked for among the direct children. C lies under B and needs the path
    // "B/C".
    EXPECT_EQ(Call("Find", {M(root), NewManagedString("C")}), nullptr);

    // The order starts as A, B. The three calls on B turn it into B, A, then A, B, then B, A
    // again.
    Call("SetAsFirstSibling", {M(b)});
    EXPECT_EQ(root->GetChild(0), b);
    Call("SetAsLastSibling", {M(b)});
    EXPECT_EQ(root->GetChild(1), b);
    index = 0;
    Call("SetSiblingIndex", {M(b), &index});
    EXPECT_EQ(root->GetChild(0), b);
    Call("SetAsLastSibling", {M(c)});
    EXPECT_EQ(c->GetSiblingIndex(), 0) << "the only child stays where it is";
    EXPECT_EQ(b->GetChildCount(), 1u);

    // The relation covers every level: C is under B, which is under Root. A null argument throws
    // instead of answering False.
    EXPECT_EQ(CallForString("IsChildOf", {M(c), M(root)}), "True");
    EXPECT_EQ(CallForString("IsChildOf", {M(c), M(c)}), "True") << "a transform is its own child";
    EXPECT_EQ(CallForString("IsChildOf", {M(root), M(c)}), "False");
    EXPECT_EQ(CallForString("IsChildOf", {M(c), nullptr}), "System.NullReferenceException|");
}

TEST_F(TransformBindingsTest, DeadTransformThrowsBeforeAnyWork)
{
    Transform* other = Make("Other");
    Transform* doomed = Make("Doomed");
    Transform* parent = Make("Parent");
    Transform* child = Make("Child", parent);
    // Both wrappers have to exist before the destruction below; the dead one is what the script is
    // then given as `this`.
    MonoObject* wrapper = M(doomed);
    MonoObject* parentWrapper = M(parent);
    DestroyObjectImmediate(doomed->GetGameObjectPtr());
    // `other` gets a living parent first, so that losing it can be seen at the end.
    other->SetParent(child, kSetParentKeepLocalPose);
    const std::string nullReference = "System.NullReferenceException|";
    // Nine calls throw with an empty message and a tenth returns. That last one passes the dead
    // transform as the new parent of `other`, which counts as having no parent.
    const std::string expected = nullReference + "; " + nullReference + "; " + nullReference + "; " + nullReference + "; " + nullReference +
                                 "; " + nullReference + "; " + nullReference + "; " + nullReference + "; " + nullReference + "; returned";
    EXPECT_EQ(CallForString("CallsOnDeadTransform", {wrapper, M(other)}), expected);
    EXPECT_EQ(other->GetParent(), nullptr) << "a dead parent made the other transform a root";
    EXPECT_EQ(NativeOf(parentWrapper), parent);
}

// A refused re-parenting leaves its child first; the call stops there instead of asking again
// for ever, and the remaining children stay.
TEST_F(TransformBindingsTest, DetachChildrenStopsAtARefusal)
{
    Transform* free = Make("Free");
    Transform* a = Make("A", free);
    Transform* b = Make("B", free);
    free->SetPosition(Vector3f(0, 5, 0));
    a->SetLocalPosition(Vector3f(1, 0, 0));
    Call("DetachChildren", {M(free)});
    EXPECT_EQ(free->GetChildCount(), 0u);
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(b->GetParent(), nullptr);
    // The parent at (0, 5, 0) plus the local (1, 0, 0) is the world position the child keeps as a
    // root.
    EXPECT_LT(Magnitude(a->GetPosition() - Vector3f(1, 5, 0)), 1e-5f) << "the world pose stays";

    Transform* parent = Make("Deactivated");
    Transform* first = Make("First", parent);
    Transform* second = Make("Second", parent);
    auto* behaviour = static_cast<DetachOnDisable*>(AddComponent(*parent->GetGameObjectPtr(), &DetachOnDisable::s_TypeRecord));
    ASSERT_NE(behaviour, nullptr);
    ASSERT_TRUE(behaviour->added);
    test::LogCapture log;
    // Deactivation disables the behaviour, which calls DetachChildren from the script in the
    // middle of it.
    parent->GetGameObjectPtr()->SetActive(false);
    EXPECT_EQ(behaviour->disabled, 1);
    EXPECT_EQ(parent->GetChildCount(), 2u);
    EXPECT_EQ(first->GetParent(), parent);
    EXPECT_EQ(second->GetParent(), parent);
    // There are two children but exactly one message, so the second child was not tried after the
    // first was refused.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Cannot change GameObject hierarchy while activating or deactivating the parent."});
}

TEST_F(TransformBindingsTest, LookAtFallsBackAndIgnoresItsOwnPosition)
{
    Transform* looking = Make("Looking");
    looking->SetPosition(Vector3f(2, 3, 4));
    const Quaternionf start = Normalize(Quaternionf(0.2f, -0.4f, 0.1f, 0.9f));
    looking->SetRotation(start);
    // Read back instead of using `start`, since the comparison below is exact and storing the
    // rotation may round it.
    const Quaternionf before = looking->GetRotation();

    Vector3f target(2, 3, 4);
    Vector3f up(0, 1, 0);
    Call("LookAt", {M(looking), &target, &up});
    // The direction to the target has length zero and gives no rotation to look along, so the old
    // one stays, bit for bit.
    EXPECT_EQ(Of(looking->GetRotation()), Of(before)) << "its own position changes nothing";

    target = Vector3f(2, 10, 4);
    Call("LookAt", {M(looking), &target, &up});
    // The target is (0, 7, 0) away, parallel to `up`, so no sideways axis follows from the two.
    // The expected result is the direct turn from z onto y.
    const Quaternionf fromTo = MatrixToQuaternion(FromToRotation(Vector3f::zAxis, Vector3f::yAxis));
    EXPECT_LT(1.0f - std::fabs(Dot(looking->GetRotation(), fromTo)), 1e-6f) << "straight up: z turned onto y";

    target = Vector3f(5, 3, 4);
    Call("LookAt", {M(looking), &target, &up});
    Quaternionf look;
    // The target is (3, 0, 0) away, at a right angle to `up`, which is the ordinary case. `look`
    // is only meaningful if this succeeds, hence the assertion.
    ASSERT_TRUE(LookRotationToQuaternion(Vector3f(3, 0, 0), up, look));
    EXPECT_LT(1.0f - std::fabs(Dot(looking->GetRotation(), look)), 1e-6f);
}

TEST_F(TransformBindingsTest, HierarchyCapacityNeverBelowTheCount)
{
    Transform* root = Make("Root");
    // Each new transform goes under the one before it, which makes a chain of five, and `previous`
    // ends up as the deepest.
    Transform* previous = root;
    for (const char* name : {"1", "2", "3", "4"})
        previous = Make(name, previous);
    ASSERT_EQ(root->GetHierarchyCount(), 5u);
    int32_t capacity = 0;
    {
        test::LogCapture log;
        // The call goes to the deepest transform, yet it is the root's capacity that changes: the
        // whole hierarchy shares one. The requested 0 is raised to the 5 transforms it has to
        // hold.
        Call("SetHierarchyCapacity", {M(previous), &capacity});
        // The record is read by index below, so the test stops here if there is none.
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "Changing desired transform hierarchy capacity (0) to the current transform count (5)");
        EXPECT_EQ(log.Records()[0].type, kLogTypeWarning);
    }
    EXPECT_EQ(root->GetHierarchyCapacity(), 5u);
    capacity = 64;
    Call("SetHierarchyCapacity", {M(root), &capacity});
    EXPECT_EQ(root->GetHierarchyCapacity(), 64u);
    // Element 4 of Counts is the capacity, and the deepest transform reports the same 64 that was
    // set through the root.
    EXPECT_EQ(test::ElementsOf<int32_t>(Call("Counts", {M(previous)}))[4], 64);

    // False comes first and then true, so that each write is seen to change the flag whatever its
    // value was before.
    bool changed = false;
    Call("SetHasChanged", {M(root), &changed});
    EXPECT_FALSE(root->GetHasChanged());
    changed = true;
    Call("SetHasChanged", {M(root), &changed});
    EXPECT_TRUE(root->GetHasChanged());
}

TEST(TransformBindings, RegistersEveryCallOnceInOrder)
{
    std::vector<std::string> names;
    for (const char* method : {"INTERNAL_get_position",
                               "INTERNAL_set_position",
                               "INTERNAL_get_localPosition",
                               "INTERNAL_set_localPosition",
                               "INTERNAL_CALL_GetLocalEulerAngles",
                               "INTERNAL_CALL_SetLocalEulerAngles",
                               "INTERNAL_get_rotation",
                               "INTERNAL_set_rotation",
                               "INTERNAL_get_localRotation",
                               "INTERNAL_set_localRotation",
                               "INTERNAL_get_localScale",
                               "INTERNAL_set_localScale",
                               "get_parentInternal",
                               "set_parentInternal",
                               "SetParent",
                               "INTERNAL_get_worldToLocalMatrix",
                               "INTERNAL_get_localToWorldMatrix",
                               "INTERNAL_CALL_SetPositionAndRotation",
                               "INTERNAL_CALL_RotateAroundInternal",
                               "INTERNAL_CALL_LookAt",
                               "INTERNAL_CALL_TransformDirection",
                               "INTERNAL_CALL_InverseTransformDirection",
                               "INTERNAL_CALL_TransformVector",
                               "INTERNAL_CALL_InverseTransformVector",
                               "INTERNAL_CALL_TransformPoint",
                               "INTERNAL_CALL_InverseTransformPoint",
                               "get_root",
                               "get_childCount",
                               "DetachChildren",
                               "SetAsFirstSibling",
                               "SetAsLastSibling",
                               "SetSiblingIndex",
                               "GetSiblingIndex",
                               "Find",
                               "INTERNAL_get_lossyScale",
                               "IsChildOf",
                               "get_hasChanged",
                               "set_hasChanged",
                               "INTERNAL_CALL_RotateAround",
                               "INTERNAL_CALL_RotateAroundLocal",
                               "GetChild",
                               "GetChildCount",
                               "get_hierarchyCapacity",
                               "set_hierarchyCapacity",
                               "get_hierarchyCount"})
        names.push_back(std::string("MorixEngine.Transform::") + method);
    // Guards the table itself: a name dropped from it or added to it is noticed before the order
    // is compared.
    ASSERT_EQ(names.size(), 45u);
    test::ExpectRegisteredOnceInOrder(names);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
