// The Transform component's reads and writes on real transforms: what each write marks and
// queues, world writes through scaled and rotated parents, the hasChanged flag and the
// serialized copies of a transform without storage.
#include "Runtime/SceneContent/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Tests/Fixtures/TransformStorageChecks.h"
#include "Runtime/SceneContent/Transform/RectTransform.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/SceneContent/Transform/TransformMessages.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Absolute tolerance, applied alike to matrix entries, coordinates and quaternion dot products, so
// what it allows depends on the quantity being compared.
constexpr float kTolerance = 1e-4f;

glm::vec3 ToGlm(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }
// The two quaternion types order their constructor arguments differently: glm takes w first here,
// Quaternionf takes it last. Swapping them would still compile and give a different rotation.
glm::quat ToGlm(const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }
// The angle is in degrees and the axis need not be unit length, since it is normalised here. A
// zero axis has no direction and would give NaN components.
Quaternionf AxisAngle(float x, float y, float z, float degrees)
{
    const glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(glm::vec3(x, y, z)));
    return Quaternionf(q.x, q.y, q.z, q.w);
}

void ExpectVectorNear(const Vector3f& actual, const glm::vec3& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// A quaternion and its negation describe the same rotation, so the absolute value of the dot
// product is compared with 1. The dot is the cosine of half the angle between the rotations. With
// the default tolerance a dot of 0.9999 just passes, which is a half angle of about 0.014 radians,
// or roughly 1.6 degrees between the two.
void ExpectSameRotation(const Quaternionf& actual, const glm::quat& expected, float tolerance = kTolerance)
{
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    EXPECT_NEAR(std::fabs(dot), 1.0f, tolerance) << actual.x << " " << actual.y << " " << actual.z << " " << actual.w;
}

// Transforms without game objects, linked by hand and built into one hierarchy per tree.
class TransformTreeTest : public testing::Test
{
protected:
    // Make needs the parent to exist before it can link a child, so a parent comes earlier in the
    // vector than its children and walking it backwards reaches the children first.
    ~TransformTreeTest() override
    {
        // Children before their parents: the root takes the storage with it.
        for (size_t i = transforms.size(); i > 0; --i)
            Object::Delete(transforms[i - 1]);
    }

    // Fills the serialized copies directly instead of calling the setters, because a setter would
    // build the storage at once. The new transform therefore has no hierarchy until
    // EnsureHierarchy or a first write, and a test can look at it in that state.
    Transform& Make(Transform* parent, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        Object* object =
            ProduceObject(Transform::GetStaticTypeRecord(), Transform::GetStaticTypeRecord(), 0, kMemTransform, CreationMode::kRegister);
        Transform* transform = static_cast<Transform*>(object);
        // Reset comes before the serialized writes so that no default it sets can replace the
        // values passed in.
        transform->Reset();
        test::SerializedPosition(*transform) = position;
        test::SerializedRotation(*transform) = rotation;
        test::SerializedScale(*transform) = scale;
        if (parent != nullptr)
        {
            // Both directions are linked by hand: the parent pointer is what GlmLocalToWorld
            // climbs, and the position in the parent's list fixes the child order.
            transform->SetParentInternal(parent);
            parent->GetChildrenInternal().push_back(transform);
        }
        transforms.push_back(transform);
        return *transform;
    }

    // Root, child and grandchild with rotations and non-uniform scales, plus a second child.
    void MakeChain()
    {
        // Rotations below non-uniform scales shear the grandchild's world matrix, so it can't be
        // written as one position, rotation and scale. A mistake in the order of multiplication
        // shows up here, where uniform scales would hide it.
        root = &Make(nullptr, Vector3f(1.0f, -2.0f, 0.5f), AxisAngle(0.0f, 1.0f, 0.2f, 35.0f), Vector3f(2.0f, 0.5f, 1.5f));
        child = &Make(root, Vector3f(0.0f, 3.0f, -1.0f), AxisAngle(1.0f, 0.0f, 0.0f, -60.0f), Vector3f(1.0f, 2.0f, 3.0f));
        grandchild = &Make(child, Vector3f(2.0f, 0.0f, 1.0f), AxisAngle(0.3f, 0.3f, 1.0f, 110.0f), Vector3f(0.5f, 0.25f, 4.0f));
        sibling = &Make(root, Vector3f(-4.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
        // One call on the root builds storage for the whole linked tree, so all links must be in
        // place first. ASSERT_NE returns from MakeChain alone, and the calling test carries on
        // after a failure here.
        root->EnsureHierarchy();
        ASSERT_NE(root->GetHierarchy(), nullptr);
    }

    // The reference result, worked out with glm from local values only. It climbs from the
    // transform to the root and puts each ancestor's translation * rotation * scale on the left.
    // With a parent scaled by 2 and a child at (1, 2, 3), the child's origin ends up at (2, 4, 6).
    glm::mat4 GlmLocalToWorld(const Transform& transform)
    {
        glm::mat4 matrix(1.0f);
        for (const Transform* t = &transform; t != nullptr; t = t->GetParent())
            matrix = glm::translate(glm::mat4(1.0f), ToGlm(t->GetLocalPosition())) * glm::mat4_cast(ToGlm(t->GetLocalRotation())) *
                     glm::scale(glm::mat4(1.0f), ToGlm(t->GetLocalScale())) * matrix;
        return matrix;
    }

    std::vector<Transform*> transforms;
    Transform* root = nullptr;
    Transform* child = nullptr;
    Transform* grandchild = nullptr;
    Transform* sibling = nullptr;
};

TEST_F(TransformTreeTest, WorldReadsMatchTheProductOfLocalMatrices)
{
    MakeChain();
    for (Transform* transform : {root, child, grandchild, sibling})
    {
        const glm::mat4 expected = GlmLocalToWorld(*transform);
        const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
        const Matrix4x4f worldToLocal = transform->GetWorldToLocalMatrix();
        const glm::mat4 inverse = glm::inverse(expected);
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row)
            {
                // glm indexes a matrix by column and then row, while Get takes the row first,
                // hence the swapped indices.
                EXPECT_NEAR(localToWorld.Get(row, column), expected[column][row], kTolerance);
                EXPECT_NEAR(worldToLocal.Get(row, column), inverse[column][row], kTolerance);
            }
        ExpectVectorNear(transform->GetPosition(), glm::vec3(expected[3]));
        const Vector3f point(0.5f, -1.0f, 2.0f);
        // A point carries w = 1 and so picks up the translation; the vector check below uses w =
        // 0, which leaves rotation and scale only.
        ExpectVectorNear(transform->TransformPoint(point), glm::vec3(expected * glm::vec4(ToGlm(point), 1.0f)));
        ExpectVectorNear(transform->InverseTransformPoint(transform->TransformPoint(point)), ToGlm(point));
        ExpectVectorNear(transform->TransformVector(point), glm::vec3(expected * glm::vec4(ToGlm(point), 0.0f)));

        // The no-scale matrices carry the world rotation and position only, and invert each other.
        const Matrix4x4f noScale = transform->GetLocalToWorldMatrixNoScale();
        const Matrix4x4f noScaleInverse = transform->GetWorldToLocalMatrixNoScale();
        const Matrix4x4f product = noScale * noScaleInverse;
        // In a flat array of 16 the diagonal sits at 0, 5, 10 and 15, the multiples of 5, so this
        // compares the product with the identity matrix.
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(product[i], i % 5 == 0 ? 1.0f : 0.0f, kTolerance) << i;
        ExpectVectorNear(noScale.GetPosition(), glm::vec3(expected[3]));
        // The bottom row is compared exactly, without a tolerance: it has to be the plain 0 and 1
        // of an affine matrix, free of rounding.
        EXPECT_EQ(noScale.Get(3, 0), 0.0f);
        EXPECT_EQ(noScale.Get(3, 3), 1.0f);
    }
    // The storage holds exactly the four transforms of the chain, with no spare elements, and the
    // grandchild's handle leads to the same hierarchy as the root's.
    EXPECT_EQ(root->GetHierarchyCount(), 4u);
    EXPECT_EQ(root->GetHierarchyCapacity(), 4u);
    EXPECT_EQ(grandchild->GetHierarchyHandle().hierarchy, root->GetHierarchy());
}

TEST_F(TransformTreeTest, WorldSettersPlaceTheTransformThroughItsParents)
{
    MakeChain();
    const Vector3f target(7.0f, -3.0f, 2.5f);
    // The setter has to take the world target back through two rotated, non-uniformly scaled
    // parents to find the local position to store; the read then goes forward through them again.
    grandchild->SetPosition(target);
    ExpectVectorNear(grandchild->GetPosition(), ToGlm(target));
    const Quaternionf rotation = AxisAngle(-1.0f, 2.0f, 0.5f, 80.0f);
    grandchild->SetRotation(rotation);
    ExpectSameRotation(grandchild->GetRotation(), ToGlm(rotation));
    // Turning the transform about its own origin must leave the world position set before it
    // alone.
    ExpectVectorNear(grandchild->GetPosition(), ToGlm(target));

    const Vector3f otherTarget(-1.0f, 0.0f, 9.0f);
    const Quaternionf otherRotation = AxisAngle(0.0f, 0.0f, 1.0f, -30.0f);
    // Moving the child carries the grandchild along, so the grandchild's earlier target no longer
    // holds from here on and isn't checked again.
    child->SetPositionAndRotation(otherTarget, otherRotation);
    Vector3f position;
    Quaternionf worldRotation;
    child->GetPositionAndRotation(position, worldRotation);
    ExpectVectorNear(position, ToGlm(otherTarget));
    ExpectSameRotation(worldRotation, ToGlm(otherRotation));

    // A root takes a world position as its local position, unchanged.
    const Vector3f rootTarget(0.1f, 0.2f, 0.3f);
    root->SetPosition(rootTarget);
    // Exact equality is intended: 0.1, 0.2 and 0.3 have no exact binary form, so a detour through
    // matrix arithmetic could alter the last bits.
    EXPECT_EQ(root->GetLocalPosition(), rootTarget);

    // The offset form puts the transform's local point P onto T.
    const Vector3f localPoint(1.0f, 1.0f, 0.0f);
    const Vector3f onto(5.0f, 5.0f, 5.0f);
    // The local point goes through the grandchild's own scale and rotation and both parents'
    // before it lands on the target, and the comparison allows ten times the usual tolerance.
    grandchild->SetPositionWithLocalOffset(onto, localPoint);
    ExpectVectorNear(grandchild->TransformPoint(localPoint), ToGlm(onto), 1e-3f);
}

TEST_F(TransformTreeTest, WorldScaleAndRotationAbout)
{
    Transform& parent = Make(nullptr, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(0.5f, 0.5f, 0.5f));
    Transform& scaled = Make(&parent, Vector3f(0.0f, 0.0f, 0.0f), AxisAngle(0.0f, 1.0f, 0.0f, 20.0f), Vector3f(2.0f, 3.0f, 4.0f));
    parent.EnsureHierarchy();
    // The parent's uniform 0.5 times (2, 3, 4) gives (1, 1.5, 2). A uniform parent scale causes no
    // shear under the child's rotation, so the lossy scale is accurate here.
    ExpectVectorNear(scaled.GetWorldScaleLossy(), glm::vec3(1.0f, 1.5f, 2.0f));
    EXPECT_EQ(scaled.GetScaleKind(), kScaleKindNonUniform);

    // An axis of squared length 1e-6 is below the threshold: nothing turns.
    const Quaternionf before = scaled.GetLocalRotation();
    scaled.RotateAroundLocal(Vector3f(0.001f, 0.0f, 0.0f), 1.0f);
    EXPECT_EQ(scaled.GetLocalRotation(), before);
    // The axis has length 5, so it must be normalised inside for the angle to come out right.
    // Turning 25 degrees about the same axis as the starting 20 gives 45. The angle argument is in
    // radians.
    scaled.RotateAroundLocal(Vector3f(0.0f, 5.0f, 0.0f), glm::radians(25.0f));
    ExpectSameRotation(scaled.GetLocalRotation(), ToGlm(AxisAngle(0.0f, 1.0f, 0.0f, 45.0f)));
    // This axis is a world axis, so the new turn is multiplied on the left of the existing 45
    // degrees about y. The parent has no rotation, which makes world and local rotation equal
    // here.
    scaled.RotateAround(Vector3f(1.0f, 0.0f, 0.0f), glm::radians(90.0f));
    ExpectSameRotation(scaled.GetRotation(),
                       glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0)) * ToGlm(AxisAngle(0.0f, 1.0f, 0.0f, 45.0f)));

    // Reading back has to use the order that was written. All three angles lie well inside 90
    // degrees either way, so whichever axis comes in the middle the rotation stays clear of gimbal
    // lock and the same triple returns.
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        scaled.SetLocalEulerAngles(Vector3f(10.0f, -20.0f, 30.0f), static_cast<RotationOrder>(order));
        ExpectVectorNear(scaled.GetLocalEulerAngles(static_cast<RotationOrder>(order)), glm::vec3(10.0f, -20.0f, 30.0f), 2e-3f);
    }
}

TEST_F(TransformTreeTest, LocalRotationsAreStoredNormalised)
{
    Transform& transform = Make(nullptr, Vector3f(0.0f, 0.0f, 0.0f), AxisAngle(1.0f, 0.0f, 0.0f, 10.0f), Vector3f(1.0f, 1.0f, 1.0f));
    transform.EnsureHierarchy();
    // A quaternion of length 2 along w normalises to (0, 0, 0, 1), the identity, and is compared
    // exactly.
    transform.SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
    EXPECT_EQ(transform.GetLocalRotation(), Quaternionf::identity());
    // A real rotation is stored first so that the zero write below has something to replace;
    // otherwise the check would also pass if that write were ignored. A zero quaternion can't be
    // normalised and is stored as the identity.
    transform.SetLocalRotation(AxisAngle(1.0f, 0.0f, 0.0f, 10.0f));
    transform.SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.0f, 0.0f));
    EXPECT_EQ(transform.GetLocalRotation(), Quaternionf::identity());
}

TEST_F(TransformTreeTest, WritesBuildTheStorageAndTheSerializedCopiesFollowOnlyWhenAsked)
{
    Transform& parent = Make(nullptr, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity(), Vector3f(2.0f, 2.0f, 2.0f));
    Transform& transform = Make(&parent, Vector3f(1.0f, 1.0f, 1.0f), Quaternionf::identity(), Vector3f(1.0f, 1.0f, 1.0f));
    // Without storage the serialized copies are the values.
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(transform.GetHasChanged());

    // The first write on a child builds the storage for the whole tree, so the parent gets the
    // same hierarchy without being touched itself. The world position is then the parent's scale
    // of 2 times (1, 2, 3).
    transform.SetLocalPosition(Vector3f(1.0f, 2.0f, 3.0f));
    ASSERT_NE(transform.GetHierarchy(), nullptr);
    EXPECT_EQ(parent.GetHierarchy(), transform.GetHierarchy());
    EXPECT_EQ(transform.GetLocalPosition(), Vector3f(1.0f, 2.0f, 3.0f));
    ExpectVectorNear(transform.GetPosition(), glm::vec3(2.0f, 4.0f, 6.0f));
    // The write went to the storage only. The serialized copy keeps its old (1, 1, 1) until
    // CopyHierarchyTRSToSerialized is called, so code that reads the serialized fields must call
    // that first.
    EXPECT_EQ(test::SerializedPosition(transform), Vector3f(1.0f, 1.0f, 1.0f));
    transform.CopyHierarchyTRSToSerialized();
    EXPECT_EQ(test::SerializedPosition(transform), Vector3f(1.0f, 2.0f, 3.0f));

    test::SerializedScale(transform) = Vector3f(-1.0f, 1.0f, 1.0f);
    transform.CopySerializedTRSToHierarchy();
    EXPECT_EQ(transform.GetLocalScale(), Vector3f(-1.0f, 1.0f, 1.0f));
    // The scale (-1, 1, 1) counts as non-uniform because its components differ, even though their
    // magnitudes match. One negative component is an odd number of them, which sets the second
    // flag as well.
    EXPECT_EQ(transform.GetHierarchy()->scaleKinds[transform.GetElementIndex()], kScaleKindNonUniform | kScaleKindOddNegative);
}

TEST_F(TransformTreeTest, NewTransformReportsChangedUntilTheFlagIsCleared)
{
    // The hasChanged flag is itself a system of the change dispatch, with its own index and mask
    // bit. It is among the unqueued systems.
    ASSERT_GE(Transform::GetHasChangedSystem(), 0);
    EXPECT_NE(GetTransformChangeDispatch().GetUnqueuedSystems() & Transform::GetHasChangedMask(), 0u);
    MakeChain();
    EXPECT_TRUE(grandchild->GetHasChanged());
    grandchild->SetHasChanged(false);
    child->SetHasChanged(false);
    EXPECT_FALSE(grandchild->GetHasChanged());
    // An unchanged write leaves the flag clear; a change to an ancestor sets it again.
    grandchild->SetLocalPosition(grandchild->GetLocalPosition());
    EXPECT_FALSE(grandchild->GetHasChanged());
    // The write goes to the child, yet the grandchild's flag is set too, because a change marks
    // the whole subtree of the written transform.
    child->SetLocalScale(Vector3f(9.0f, 9.0f, 9.0f));
    EXPECT_TRUE(grandchild->GetHasChanged());
    EXPECT_TRUE(child->GetHasChanged());
}

// Two systems watch every transform: one positions, one rotations and scales.
class TransformWriteMarkingTest : public TransformTreeTest
{
protected:
    void SetUp() override
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        positionSystem = dispatch.RegisterSystem(kTransformChangePosition);
        rotationScaleSystem = dispatch.RegisterSystem(kTransformChangeRotation | kTransformChangeScale);
        ASSERT_GE(positionSystem, 0);
        ASSERT_GE(rotationScaleSystem, 0);
        MakeChain();
        for (Transform* transform : {root, child, grandchild, sibling})
        {
            // Interest is kept per element of the storage, so MakeChain has to have built the
            // hierarchy before this loop.
            transform->SetSystemInterested(positionSystem, true);
            transform->SetSystemInterested(rotationScaleSystem, true);
        }
    }

    void TearDown() override
    {
        // TearDown runs before the fixture's destructor, so both systems are unregistered while
        // the transforms still exist.
        GetTransformChangeDispatch().UnregisterSystem(rotationScaleSystem);
        GetTransformChangeDispatch().UnregisterSystem(positionSystem);
    }

    // Out of the queue with no element bits; the hierarchy's pending systems stay, so a write
    // that queued without reason would put it back.
    void Forget()
    {
        TransformHierarchy* hierarchy = root->GetHierarchy();
        GetTransformChangeDispatch().RemoveHierarchy(*hierarchy);
        // Runs to the capacity rather than the count, so every slot of the storage is cleared.
        for (uint32_t element = 0; element < hierarchy->capacity; ++element)
            hierarchy->elementChanged[element] = 0;
        hierarchy->changedSystems |= Position() | RotationScale();
    }

    // Masked to the two systems of this fixture, because others, such as the one behind
    // hasChanged, may mark the same elements.
    uint64_t Bits(const Transform& transform) const
    {
        return transform.GetHierarchy()->elementChanged[transform.GetElementIndex()] & (Position() | RotationScale());
    }
    // A negative queue index means the hierarchy is not in the dispatch queue.
    bool Queued() const { return root->GetHierarchy()->queueIndex >= 0; }
    uint64_t Position() const { return uint64_t(1) << positionSystem; }
    uint64_t RotationScale() const { return uint64_t(1) << rotationScaleSystem; }

    int32_t positionSystem = -1;
    int32_t rotationScaleSystem = -1;
};

struct WriteCase
{
    // Shown by SCOPED_TRACE, so a failure inside the loop tells which row it belongs to.
    const char* name;
    std::function<void(Transform&)> write;
    bool position;      // marks the position system
    bool rotationScale; // marks the rotation-and-scale system
    bool queues;
    bool repeatable; // writing the same value again is a no-op
};

TEST_F(TransformWriteMarkingTest, EachWriteMarksItsKindsAndQueuesOnlyWhenSomethingChanged)
{
    const Vector3f position(3.0f, 1.0f, -2.0f);
    const Quaternionf rotation = AxisAngle(1.0f, 1.0f, 0.0f, 33.0f);
    const Vector3f scale(1.5f, 0.5f, 2.0f);
    // The rows run in order on the same child and nothing resets its values between them, so each
    // row must write something that differs from what earlier rows left. Rotation and scale writes
    // mark the position system as well, since they move the descendants. Excluding the position
    // system from a position write leaves no mark at all, while naming the rotation-and-scale
    // system marks it although only the position changed.
    const std::vector<WriteCase> cases = {
        {"SetLocalPosition", [&](Transform& t) { t.SetLocalPosition(position); }, true, false, true, true},
        {"SetLocalRotation", [&](Transform& t) { t.SetLocalRotation(rotation); }, true, true, true, true},
        {"SetLocalScale", [&](Transform& t) { t.SetLocalScale(scale); }, true, true, true, true},
        {"SetLocalPositionRotationScale (position only)",
         [&](Transform& t) {
             // Moves from (3, 1, -2), left by the first row, to (4, 1, -2) and hands back the
             // current rotation and scale. The marks must follow what really differs, not which
             // setter was called. The next row doubles the scale to (3, 1, 4) and so marks both
             // systems.
             t.SetLocalPositionRotationScale(position + Vector3f(1.0f, 0.0f, 0.0f), t.GetLocalRotation(), t.GetLocalScale());
         },
         true, false, true, true},
        {"SetLocalPositionRotationScale (scale)",
         [&](Transform& t) { t.SetLocalPositionRotationScale(t.GetLocalPosition(), t.GetLocalRotation(), scale * 2.0f); }, true, true, true,
         true},
        {"SetPosition", [&](Transform& t) { t.SetPosition(Vector3f(10.0f, 20.0f, 30.0f)); }, true, false, true, true},
        {"SetRotation", [&](Transform& t) { t.SetRotation(AxisAngle(0.0f, 0.0f, 1.0f, 70.0f)); }, true, true, true, true},
        {"SetPositionAndRotation",
         [&](Transform& t) { t.SetPositionAndRotation(Vector3f(1.0f, 2.0f, 3.0f), AxisAngle(0.0f, 1.0f, 0.0f, 12.0f)); }, true, true, true,
         true},
        {"SetLocalEulerAngles", [&](Transform& t) { t.SetLocalEulerAngles(Vector3f(5.0f, 6.0f, 7.0f), kOrderZXY); }, true, true, true,
         true},
        {"RotateAroundLocal", [&](Transform& t) { t.RotateAroundLocal(Vector3f(0.0f, 1.0f, 0.0f), 0.5f); }, true, true, true, false},
        {"RotateAround", [&](Transform& t) { t.RotateAround(Vector3f(0.0f, 0.0f, 1.0f), -0.5f); }, true, true, true, false},
        {"SetPositionWithoutQueue", [&](Transform& t) { t.SetPositionWithoutQueue(Vector3f(-5.0f, 0.0f, 0.0f)); }, true, false, false,
         false},
        {"SetRotationWithoutQueue", [&](Transform& t) { t.SetRotationWithoutQueue(AxisAngle(1.0f, 0.0f, 0.0f, 5.0f)); }, true, true, false,
         false},
        {"SetLocalPositionExcludingSystems",
         [&](Transform& t) { t.SetLocalPositionExcludingSystems(Vector3f(8.0f, 8.0f, 8.0f), Position()); }, false, false, false, true},
        {"SetLocalPositionForSystem", [&](Transform& t) { t.SetLocalPositionForSystem(Vector3f(6.0f, 6.0f, 6.0f), RotationScale()); }, true,
         true, false, true},
        {"SetLocalRotationForSystem", [&](Transform& t) { t.SetLocalRotationForSystem(AxisAngle(0.0f, 1.0f, 0.0f, 90.0f), 0); }, true, true,
         false, true},
        {"SetLocalScaleForSystem", [&](Transform& t) { t.SetLocalScaleForSystem(Vector3f(3.0f, 3.0f, 3.0f), 0); }, true, true, false, true},
    };
    for (const WriteCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Forget();
        c.write(*child);
        const uint64_t expected = (c.position ? Position() : 0) | (c.rotationScale ? RotationScale() : 0);
        // The subtree of the written transform is marked, nothing outside it.
        EXPECT_EQ(Bits(*child), expected);
        EXPECT_EQ(Bits(*grandchild), expected);
        EXPECT_EQ(Bits(*root), 0u);
        EXPECT_EQ(Bits(*sibling), 0u);
        EXPECT_EQ(Queued(), c.queues);
        // The RotateAround forms turn further on each call, so a second call is a real change. The
        // two WithoutQueue rows are also run once only.
        if (!c.repeatable)
            continue;
        // The same write again, from a clean state: it must find its value already stored and
        // neither mark an element nor queue the hierarchy. For the world setters this means the
        // local value computed from the same input has to come out equal.
        Forget();
        c.write(*child);
        EXPECT_EQ(Bits(*child), 0u) << "unchanged write";
        EXPECT_EQ(Bits(*grandchild), 0u) << "unchanged write";
        EXPECT_FALSE(Queued()) << "unchanged write";
    }
    // The caller of the writers that do not queue queues once afterwards.
    Forget();
    // The last position in the table was (6, 6, 6), so writing zero is a real change, and the
    // empty queue afterwards is not due to an unchanged value.
    child->SetLocalPositionForSystem(Vector3f(0.0f, 0.0f, 0.0f), 0);
    EXPECT_FALSE(Queued());
    child->QueueChangeDispatch();
    EXPECT_TRUE(Queued());
}

// The class, system and bit set through SetRectTransformSystems are static and outlive the test,
// so the last call has to put them back. The checks here are EXPECT ones, which continue after a
// failure, so that call is still reached.
TEST_F(TransformWriteMarkingTest, RectTransformInterestFollowsTheClass)
{
    // With Transform standing in for the RectTransform range every transform counts as one.
    Transform::SetRectTransformSystems(Transform::GetStaticTypeRecord(), positionSystem, 30);
    EXPECT_EQ(Transform::GetHasChangedAndRectTransformMask(), Transform::GetHasChangedMask() | Position());
    EXPECT_EQ(Transform::GetRectTransformHierarchyMask(), 1u << 30);
    // SetUp made every transform interested in this system. Interest and hierarchy bit are cleared
    // first, so that what is seen afterwards can come only from UpdateRectTransformInterest.
    child->SetSystemInterested(positionSystem, false);
    TransformHierarchy& hierarchy = *child->GetHierarchy();
    hierarchy.hierarchyInterest[child->GetElementIndex()] = 0;
    child->UpdateRectTransformInterest();
    EXPECT_TRUE(GetTransformChangeDispatch().IsSystemInterested(hierarchy, child->GetElementIndex(), positionSystem));
    EXPECT_EQ(hierarchy.hierarchyInterest[child->GetElementIndex()], 1u << 30);

    // Without the class in range the interest goes again; an agreeing interest is left alone.
    Transform::SetRectTransformSystems(&GameObject::s_TypeRecord, positionSystem, 30);
    child->UpdateRectTransformInterest();
    EXPECT_FALSE(GetTransformChangeDispatch().IsSystemInterested(hierarchy, child->GetElementIndex(), positionSystem));
    EXPECT_EQ(hierarchy.hierarchyInterest[child->GetElementIndex()], 0u);
    // The change system's interest is already off, as it should be for a class out of range, so
    // the update stops there. The bit set by hand survives, which shows that the hierarchy
    // interest is rewritten only when the change interest has to flip.
    hierarchy.hierarchyInterest[child->GetElementIndex()] = 1u << 30;
    child->UpdateRectTransformInterest();
    EXPECT_EQ(hierarchy.hierarchyInterest[child->GetElementIndex()], 1u << 30);
    hierarchy.hierarchyInterest[child->GetElementIndex()] = 0;
    // A system index of -1 stands for none and must give an empty mask, not a shift by a negative
    // count.
    Transform::SetRectTransformSystems(nullptr, -1, -1);
    EXPECT_EQ(Transform::GetRectTransformHierarchyMask(), 0u);
    // The RectTransform class's own systems again, for the tests after this one.
    Transform::SetRectTransformSystems(RectTransform::GetStaticTypeRecord(), RectTransform::GetChangeSystem(),
                                       RectTransform::GetHierarchySystem());
}

// A component that records the game objects that received "OnTransformParentChanged".
class ParentChangeListener : public Component
{
public:
    explicit ParentChangeListener(MemoryLabel label) : Component(label) {}
    static TypeRecord s_TypeRecord;
    const TypeRecord* GetTypeRecord() const override { return &s_TypeRecord; }
};
TypeRecord ParentChangeListener::s_TypeRecord;
// Shared by the message handler and the test, as the handler captures nothing and can't reach a
// fixture. The names stay in the order of delivery.
std::vector<std::string> s_Received;

void RegisterListenerClass()
{
    TypeRegistrationDesc desc =
        test::MakeClassDesc(&ParentChangeListener::s_TypeRecord, &Component::s_TypeRecord, "ParentChangeListener", 900402,
                            &ProduceObjectOfClass<ParentChangeListener>, sizeof(ParentChangeListener), false);
    desc.initializeClass = [] {
        GetMessageHandlerTable().RegisterHandler(
            &ParentChangeListener::s_TypeRecord, kOnTransformParentChanged,
            [](Object* component, int, const MessageData&) {
                // The game object's name is recorded rather than the component, so a test can
                // compare the whole delivery order with a list of strings.
                s_Received.push_back(static_cast<Component*>(component)->GetGameObject().GetName());
            },
            nullptr);
    };
    GetTypeRegistry().RegisterType(desc);
}
// Defined after the type record and the list of names: statics in one source file are constructed
// in the order of their definitions, so both are ready before this registration object.
test::TestClassRegistration s_ListenerRegistration(&RegisterListenerClass);

class TransformBroadcastTest : public testing::Test
{
protected:
    // Goes backwards, so children are deleted before their parents. Until its own turn a parent's
    // list still holds pointers to children that are gone, which is why the list is emptied before
    // anything else is done with that transform. Components are detached from their game object
    // before they are deleted, and the game object goes last.
    ~TransformBroadcastTest() override
    {
        for (size_t i = made.size(); i > 0; --i)
        {
            Made& m = made[i - 1];
            m.transform->GetChildrenInternal().clear();
            m.transform->SetParentInternal(nullptr);
            m.listener->DetachFromGameObject();
            Object::Delete(m.listener);
            m.transform->DetachFromGameObject();
            Object::Delete(m.transform);
            Object::Delete(m.gameObject);
        }
        // The list outlives the fixture, so names left in it would turn up in the next test's
        // result.
        s_Received.clear();
    }

    // A game object with a transform and a listener, linked under parent by hand (no
    // re-parenting messages).
    Transform& Make(const char* name, Transform* parent)
    {
        GameObject* gameObject = static_cast<GameObject*>(
            ProduceObject(&GameObject::s_TypeRecord, &GameObject::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        gameObject->Reset();
        gameObject->SetName(name);
        Transform* transform = static_cast<Transform*>(AddComponentUnchecked(*gameObject, &Transform::s_TypeRecord));
        // Each object gets its own listener, so an object missing from the recorded names was not
        // reached by the message.
        Component* listener = static_cast<Component*>(AddComponentUnchecked(*gameObject, &ParentChangeListener::s_TypeRecord));
        if (parent != nullptr)
        {
            transform->SetParentInternal(parent);
            // Appending makes creation order the child order, which the expected delivery lists
            // rely on.
            parent->GetChildrenInternal().push_back(transform);
        }
        made.push_back(Made{gameObject, transform, listener});
        return *transform;
    }

    struct Made
    {
        GameObject* gameObject;
        Transform* transform;
        Component* listener;
    };
    std::vector<Made> made;
};

TEST_F(TransformBroadcastTest, ParentChangedReachesTheSubtreeDepthFirstInChildOrder)
{
    // The tree is deep and branched enough to tell the traversals apart. Starting at "a", depth
    // first gives a, a1, a1x, a1xy, a1z, a2, while breadth first would give a, a1, a2, a1x, a1z,
    // a1xy.
    Transform& root = Make("root", nullptr);
    Transform& a = Make("a", &root);
    Transform& a1 = Make("a1", &a);
    Transform& a1x = Make("a1x", &a1);
    Make("a1xy", &a1x);
    Make("a1z", &a1);
    Make("a2", &a);
    Transform& b = Make("b", &root);
    Make("b1", &b);
    // Sent from "a", so neither its parent nor the branch under "b" may show up in the list.
    a.SendTransformParentChanged();
    EXPECT_EQ(s_Received, (std::vector<std::string>{"a", "a1", "a1x", "a1xy", "a1z", "a2"}));
    s_Received.clear();
    // A leaf reaches only itself; the whole tree from the root in pre-order.
    b.GetChild(0)->SendTransformParentChanged();
    EXPECT_EQ(s_Received, (std::vector<std::string>{"b1"}));
    s_Received.clear();
    root.BroadcastMessage(kOnTransformParentChanged, MessageData{});
    EXPECT_EQ(s_Received, (std::vector<std::string>{"root", "a", "a1", "a1x", "a1xy", "a1z", "a2", "b", "b1"}));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
