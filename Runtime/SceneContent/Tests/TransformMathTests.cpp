// World-space math of the hierarchy storage, checked against GLM on trees of stand-in nodes.
#include "Runtime/SceneContent/Transform/TransformHierarchy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Runtime/SceneContent/Tests/Fixtures/TestTransformTree.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Tools/TestSupport/PythonReference.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::TestTransformNode;
using test::TestTransformTree;

// Largest absolute difference allowed per component when a check names no other. Checks that go
// through an inverse, a round trip or large coordinates often pass a looser value of their own.
constexpr float kTolerance = 2e-5f;

glm::vec3 ToGlm(const Vector3f& v) { return glm::vec3(v.x, v.y, v.z); }
// The GLM constructor takes w first, while Quaternionf takes it last. Both accept four floats, so
// a swapped order would still compile and silently give another rotation.
glm::quat ToGlm(const Quaternionf& q) { return glm::quat(q.w, q.x, q.y, q.z); }
Quaternionf FromGlm(const glm::quat& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
// The hierarchy's localTRS entries are read through these two helpers. A position or scale drops
// the fourth component, while a rotation keeps all four.
Vector3f AsVector(const Vector4f& v) { return Vector3f(v.x, v.y, v.z); }
Quaternionf AsQuaternionOf(const Vector4f& v) { return Quaternionf(v.x, v.y, v.z, v.w); }

// The product applies scale first, then rotation, then translation to a column vector. Another
// order would let the scale stretch the offset or act along the rotated axes.
glm::mat4 LocalMatrixOf(const TestTransformNode& node)
{
    return glm::translate(glm::mat4(1.0f), ToGlm(node.position)) * glm::mat4_cast(ToGlm(node.rotation)) *
           glm::scale(glm::mat4(1.0f), ToGlm(node.scale));
}

glm::mat4 WorldMatrixOf(const TestTransformNode& node)
{
    glm::mat4 matrix = LocalMatrixOf(node);
    // Each step multiplies on the left because the parent's transform acts after the child's. For
    // node 2 of the fixture this gives L0 * L1 * L2. A root has no ancestor and returns its local
    // matrix.
    for (const TestTransformNode* ancestor = node.parent; ancestor != nullptr; ancestor = ancestor->parent)
        matrix = LocalMatrixOf(*ancestor) * matrix;
    return matrix;
}

// The axis may have any length except zero, because it is normalized here; a zero axis would
// divide by zero and put NaN into the node.
Quaternionf AxisAngle(float x, float y, float z, float degrees)
{
    return FromGlm(glm::angleAxis(glm::radians(degrees), glm::normalize(glm::vec3(x, y, z))));
}

// Compares component by component, so a failure names the axis that is off.
void ExpectVectorNear(const Vector3f& actual, const glm::vec3& expected, float tolerance = kTolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Quaternions q and -q are the same rotation.
void ExpectSameRotation(const Quaternionf& actual, const glm::quat& expected, float tolerance = kTolerance)
{
    // A negative dot product means the two quaternions lie in opposite hemispheres, so the
    // expected one is negated first. For actual (0, 0, 0, -1) and the expected identity, dot is
    // -1, and w is then compared as -1 against -1.
    const float dot = actual.x * expected.x + actual.y * expected.y + actual.z * expected.z + actual.w * expected.w;
    const float sign = dot < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(actual.x, sign * expected.x, tolerance);
    EXPECT_NEAR(actual.y, sign * expected.y, tolerance);
    EXPECT_NEAR(actual.z, sign * expected.z, tolerance);
    EXPECT_NEAR(actual.w, sign * expected.w, tolerance);
}

void ExpectMatrixNear(const Matrix4x4f& actual, const glm::mat4& expected, float tolerance = kTolerance)
{
    // GLM is indexed as [column][row] but Get takes (row, column). Mixing the two would compare
    // against the transpose, which goes unnoticed only for symmetric matrices.
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            EXPECT_NEAR(actual.Get(row, column), expected[column][row], tolerance) << "row " << row << " column " << column;
}

// Root 0 with child 1 (with children 2 and 3) and a second child 4: rotations on every level,
// non-uniform scales on the way down.
class TransformMathTree : public testing::Test
{
protected:
    // Fills in the nodes and then builds the hierarchy from them. Tests use the node fields as the
    // source of expected values, so nodes and storage have to start out equal.
    void SetUp() override
    {
        // Entry i is the parent index of node i, and -1 marks a root.
        tree.AddNodes({-1, 0, 1, 1, 0});
        Set(0, {1.0f, 2.0f, 3.0f}, AxisAngle(0.0f, 1.0f, 0.0f, 30.0f), {2.0f, 2.0f, 2.0f});
        // A non-uniform scale above the rotated nodes 2 and 3 shears their world matrices. These
        // two nodes therefore catch code that treats a world transform as a plain rotation and
        // scale.
        Set(1, {-0.5f, 4.0f, 1.5f}, AxisAngle(1.0f, 0.3f, -0.2f, 50.0f), {1.0f, 3.0f, 0.5f});
        Set(2, {2.0f, -1.0f, 0.25f}, AxisAngle(-0.4f, 1.0f, 0.7f, -75.0f), {0.7f, 1.2f, 2.5f});
        Set(3, {0.0f, 0.0f, 1.0f}, AxisAngle(0.0f, 0.0f, 1.0f, 120.0f), {1.0f, 1.0f, 1.0f});
        Set(4, {3.0f, 0.0f, 0.0f}, Quaternionf::identity(), {0.5f, 0.5f, 0.5f});
        hierarchy = tree.Build(0, 0);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // pointer without checking it again.
        ASSERT_NE(hierarchy, nullptr);
    }

    void Set(size_t index, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        tree.Node(index).position = position;
        tree.Node(index).rotation = rotation;
        tree.Node(index).scale = scale;
    }

    // Translates a node index into the index the hierarchy uses for that node. Calls on the
    // hierarchy and lookups in its arrays take this one, not the node index.
    int32_t Element(size_t index) { return tree.Node(index).element; }

    TestTransformTree tree;
    // Comes from tree.Build and is not deleted by the tests; the marking fixture has the tree
    // destroy its hierarchies.
    TransformHierarchy* hierarchy = nullptr;
};

// The local-to-world matrix of each element by NumPy, from the rules: an element's local matrix
// built from its quaternion (x, y, z, w), scale and translation column by column, then each
// ancestor's local matrix multiplied on the left, from the parent up to the root.
constexpr const char* kLocalToWorldReference = R"(
import sys
import numpy as np
def local(v):
    x, y, z, w, sx, sy, sz, tx, ty, tz = v
    m = np.identity(4)
    m[:3, 0] = sx * np.array([1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y)])
    m[:3, 1] = sy * np.array([2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x)])
    m[:3, 2] = sz * np.array([2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y)])
    m[:3, 3] = [tx, ty, tz]
    return m
lines = [l.split() for l in open(sys.argv[1])]
parents = [int(l[0]) for l in lines]
locals_ = [local([float(v) for v in l[1:]]) for l in lines]
for e in range(len(lines)):
    m = locals_[e]
    p = parents[e]
    while p >= 0:
        m = locals_[p] @ m
        p = parents[p]
    print(" ".join(repr(float(v)) for v in m.T.reshape(16)))
)";

TEST_F(TransformMathTree, LocalToWorldMatricesAreTheRootToElementProductOfNumPy)
{
    // One line per node in node order: the parent index, then ten numbers in the order the script
    // unpacks them, namely quaternion, scale, translation. Changing the order on one side requires
    // the same change on the other.
    std::string input;
    char number[32];
    for (size_t index = 0; index < tree.Size(); ++index)
    {
        const TestTransformNode& node = tree.Node(index);
        // Stays -1 for the root, because a null parent equals the address of no node. The script's
        // loop stops on a negative parent.
        int parent = -1;
        for (size_t other = 0; other < tree.Size(); ++other)
            if (&tree.Node(other) == node.parent)
                parent = static_cast<int>(other);
        input += std::to_string(parent);
        const float values[10] = {node.rotation.x, node.rotation.y, node.rotation.z, node.rotation.w, node.scale.x,
                                  node.scale.y,    node.scale.z,    node.position.x, node.position.y, node.position.z};
        for (float value : values)
        {
            // Nine significant digits are enough to restore any float exactly, so the script
            // starts from the same values as the hierarchy and printing adds no error of its own.
            std::snprintf(number, sizeof(number), " %.9g", double(value));
            input += number;
        }
        input += "\n";
    }
    // The script prints the transposed matrix flattened, which means column by column, matching
    // the order in which GetPtr is read below.
    std::istringstream expected(test::RunPythonReference(kLocalToWorldReference, input));
    for (size_t index = 0; index < tree.Size(); ++index)
    {
        Matrix4x4f localToWorld;
        hierarchy->GetLocalToWorldMatrix(Element(index), localToWorld);
        for (int i = 0; i < 16; ++i)
        {
            double value = 0.0;
            // The stream is consumed in element order, sixteen numbers at a time. Stopping at the
            // first failed read keeps short or unreadable script output from being compared as
            // zeros.
            ASSERT_TRUE(static_cast<bool>(expected >> value)) << index;
            // The tolerance is relative above magnitude 1 and absolute below it: an entry of 8 may
            // differ by 8e-4, an entry of 0.2 by 1e-4.
            EXPECT_NEAR(localToWorld.GetPtr()[i], value, 1e-4 * std::fmax(1.0, std::fabs(value))) << "element " << index << " entry " << i;
        }
    }
}

TEST_F(TransformMathTree, WorldPositionAndMatricesMatchTheProductOfLocalMatrices)
{
    for (size_t index = 0; index < tree.Size(); ++index)
    {
        SCOPED_TRACE(index);
        const glm::mat4 world = WorldMatrixOf(tree.Node(index));
        // Column 3 of the world matrix is its translation, which is the world position of the
        // element's origin.
        ExpectVectorNear(hierarchy->GetWorldPosition(Element(index)), glm::vec3(world[3]));
        Matrix4x4f localToWorld;
        hierarchy->GetLocalToWorldMatrix(Element(index), localToWorld);
        ExpectMatrixNear(localToWorld, world);
        Matrix4x4f worldToLocal;
        hierarchy->GetWorldToLocalMatrix(Element(index), worldToLocal);
        // Inverting magnifies rounding, more so with small scales such as 0.5 on the path, hence a
        // tolerance five times the default.
        ExpectMatrixNear(worldToLocal, glm::inverse(world), 1e-4f);
        // This matrix has to equal the upper left 3x3 block of the world matrix, including the
        // shear below node 1, which a rotation with three scale factors could not express.
        const Matrix3x3f rotationAndScale = hierarchy->GetWorldRotationAndScale(Element(index));
        for (int column = 0; column < 3; ++column)
            for (int row = 0; row < 3; ++row)
                EXPECT_NEAR(rotationAndScale.Get(row, column), world[column][row], kTolerance);
    }
}

TEST_F(TransformMathTree, PointAndVectorConversionsRoundTripThroughTheWorld)
{
    // Three different components of mixed sign, so swapped axes or a lost sign change the result.
    const glm::vec3 local(0.3f, -1.7f, 2.2f);
    for (size_t index = 0; index < tree.Size(); ++index)
    {
        SCOPED_TRACE(index);
        const glm::mat4 world = WorldMatrixOf(tree.Node(index));
        const Vector3f point = hierarchy->TransformPoint(Element(index), Vector3f(local.x, local.y, local.z));
        // With w = 1 the translation takes part, and with w = 0 below it does not; this is the
        // difference between a point and a vector.
        ExpectVectorNear(point, glm::vec3(world * glm::vec4(local, 1.0f)), 1e-4f);
        // The inverse is fed the hierarchy's own result. The forward result was compared with GLM
        // first, so two errors that cancel each other in the round trip still show up.
        ExpectVectorNear(hierarchy->InverseTransformPoint(Element(index), point), local, 1e-4f);
        const Vector3f vector = hierarchy->TransformVector(Element(index), Vector3f(local.x, local.y, local.z));
        ExpectVectorNear(vector, glm::vec3(world * glm::vec4(local, 0.0f)), 1e-4f);
        ExpectVectorNear(hierarchy->InverseTransformVector(Element(index), vector), local, 1e-4f);
    }
}

TEST_F(TransformMathTree, RotationsAndDirectionsIgnorePositiveScale)
{
    for (size_t index = 0; index < tree.Size(); ++index)
    {
        SCOPED_TRACE(index);
        // Multiplies plain rotations from the element up to the root and leaves scale out. This is
        // valid here because each scale in the tree is positive; a mirroring ancestor needs the
        // handling tested further down.
        glm::quat expected = ToGlm(tree.Node(index).rotation);
        for (const TestTransformNode* ancestor = tree.Node(index).parent; ancestor != nullptr; ancestor = ancestor->parent)
            expected = ToGlm(ancestor->rotation) * expected;
        ExpectSameRotation(hierarchy->GetWorldRotation(Element(index)), expected);
        Vector3f position;
        Quaternionf rotation;
        // The combined getter has to agree with the separate position and rotation results, so it
        // is checked against the same expected values.
        hierarchy->GetWorldPositionAndRotation(Element(index), position, rotation);
        ExpectSameRotation(rotation, expected);
        ExpectVectorNear(position, glm::vec3(WorldMatrixOf(tree.Node(index))[3]));

        const glm::vec3 direction = glm::normalize(glm::vec3(1.0f, 2.0f, -0.5f));
        const Vector3f turned = hierarchy->TransformDirection(Element(index), Vector3f(direction.x, direction.y, direction.z));
        // A direction is only rotated, so a unit vector stays a unit vector even under the root's
        // scale of 2.
        ExpectVectorNear(turned, expected * direction);
        ExpectVectorNear(hierarchy->InverseTransformDirection(Element(index), turned), direction);
        // The inverse of the world rotation taken from world space into the element's space.
        ExpectSameRotation(hierarchy->InverseTransformRotation(Element(index), hierarchy->GetWorldRotation(Element(index))),
                           glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
}

TEST(TransformMath, MirroringParentNegatesTheChildRotationBeforeApplyingItsOwn)
{
    TestTransformTree tree;
    tree.AddNodes({-1, 0});
    tree.Node(0).rotation = AxisAngle(0.0f, 0.0f, 1.0f, 40.0f);
    tree.Node(0).scale = Vector3f(-1.0f, 1.0f, 1.0f);
    tree.Node(1).rotation = AxisAngle(0.2f, 0.9f, 0.4f, 65.0f);
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);

    const Quaternionf child = tree.Node(1).rotation;
    // Mirroring x before and after a rotation keeps the x part of its axis and negates y and z,
    // while w stays. This is the matrix product M * R * M with M = diag(-1, 1, 1), written as a
    // quaternion.
    const glm::quat mirrored(child.w, child.x, -child.y, -child.z);
    ExpectSameRotation(hierarchy->GetWorldRotation(tree.Node(1).element), ToGlm(tree.Node(0).rotation) * mirrored);
    // Directions through a mirroring parent flip the mirrored axis and come back unchanged.
    const Vector3f direction(0.6f, 0.0f, 0.8f);
    const Vector3f world = hierarchy->TransformDirection(tree.Node(1).element, direction);
    // Reads from right to left: the child's rotation, then the parent's mirror, then the parent's
    // rotation. It uses the unmirrored child quaternion because the flip is applied to the vector
    // itself.
    const glm::vec3 expected = ToGlm(tree.Node(0).rotation) * (glm::vec3(-1.0f, 1.0f, 1.0f) * (ToGlm(child) * ToGlm(direction)));
    ExpectVectorNear(world, expected);
    ExpectVectorNear(hierarchy->InverseTransformDirection(tree.Node(1).element, world), ToGlm(direction));
    // The world rotation and the mirroring scale reproduce the world matrix's basis.
    Vector3f position;
    Quaternionf rotation;
    hierarchy->GetWorldPositionAndRotation(tree.Node(1).element, position, rotation);
    const glm::mat4 basis = glm::mat4_cast(ToGlm(rotation));
    const glm::mat4 worldMatrix = WorldMatrixOf(tree.Node(1));
    // The scale comes back as a full matrix expressed in the frame of the given rotation, so it
    // only makes sense together with that rotation.
    const Matrix3x3f scale = hierarchy->GetWorldScaleForRotation(tree.Node(1).element, rotation);
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
        {
            float value = 0.0f;
            // Entry (row, column) of rotation times scale, summed by hand because the factors are
            // of different matrix types. The basis is indexed column first, the scale row first.
            for (int k = 0; k < 3; ++k)
                value += basis[k][row] * scale.Get(k, column);
            EXPECT_NEAR(value, worldMatrix[column][row], kTolerance);
        }
}

TEST(TransformMath, LossyWorldScaleAndZeroScaleInverse)
{
    TestTransformTree tree;
    tree.AddNodes({-1, 0});
    tree.Node(0).scale = Vector3f(0.5f, 0.5f, 0.5f);
    tree.Node(1).scale = Vector3f(2.0f, 3.0f, 4.0f);
    tree.Node(1).position = Vector3f(1.0f, 1.0f, 1.0f);
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    const int32_t child = tree.Node(1).element;
    const Matrix3x3f worldScale = hierarchy->GetWorldScaleForRotation(child, hierarchy->GetWorldRotation(child));
    // Without any rotation the world scale is the product of the local ones on the diagonal: 0.5 *
    // 2 = 1, 0.5 * 3 = 1.5 and 0.5 * 4 = 2.
    EXPECT_FLOAT_EQ(worldScale.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(worldScale.Get(1, 1), 1.5f);
    EXPECT_FLOAT_EQ(worldScale.Get(2, 2), 2.0f);

    // A zero scale component flattens its axis: the inverse gives 0 there, never inf or NaN.
    hierarchy->SetLocalScale(child, Vector3f(2.0f, 0.0f, 4.0f));
    const Vector3f local = hierarchy->InverseTransformPoint(child, Vector3f(5.0f, 7.0f, 9.0f));
    // For y the parent gives 7 / 0.5 = 14, the child's offset leaves 13, and the reciprocal 0
    // turns that into exactly 0. The other axes divide as usual.
    EXPECT_EQ(local.y, 0.0f);
    EXPECT_TRUE(std::isfinite(local.x) && std::isfinite(local.z));
    Matrix4x4f worldToLocal;
    hierarchy->GetWorldToLocalMatrix(child, worldToLocal);
    for (int i = 0; i < 16; ++i)
        EXPECT_TRUE(std::isfinite(worldToLocal[i])) << i;
    // A tiny scale counts as zero, since its true reciprocal would be 1e10. The next check shows
    // that a negative scale still gets its signed reciprocal, so the cut-off must look at
    // magnitude, not at the plain value.
    EXPECT_EQ(TransformScaleReciprocal(1e-10f), 0.0f);
    EXPECT_EQ(TransformScaleReciprocal(-4.0f), -0.25f);
}

TEST(TransformMath, DeepChainsConvertThroughEveryAncestor)
{
    // Chains short enough for the walk's list of ancestors and far deeper than it.
    for (int depth : {100, 300})
    {
        SCOPED_TRACE(depth);
        TestTransformTree tree;
        std::vector<int> parents{-1};
        // Builds a single chain of depth + 1 nodes, each the child of the one before it.
        for (int i = 1; i <= depth; ++i)
            parents.push_back(i - 1);
        tree.AddNodes(parents);
        tree.Node(0).rotation = AxisAngle(0.0f, 0.0f, 1.0f, 90.0f);
        tree.Node(0).scale = Vector3f(2.0f, 2.0f, 2.0f);
        // Each node below the root shifts by 1 along x, so an ancestor that is skipped or counted
        // twice moves the result by a whole step.
        for (int i = 1; i <= depth; ++i)
            tree.Node(static_cast<size_t>(i)).position = Vector3f(1.0f, 0.0f, 0.0f);
        TransformHierarchy* hierarchy = tree.Build(0, 0);
        ASSERT_NE(hierarchy, nullptr);
        const int32_t leaf = tree.Node(static_cast<size_t>(depth)).element;
        // In the root's space the point is (depth + 1, 1, 1); the root turns it to (-y, x, z)
        // and doubles it.
        const float n = static_cast<float>(depth);
        const Vector3f world = hierarchy->TransformPoint(leaf, Vector3f(1.0f, 1.0f, 1.0f));
        // At depth 300 the y coordinate is 602, where neighbouring floats lie about 6e-5 apart, so
        // the default tolerance would be finer than the numbers themselves.
        ExpectVectorNear(world, glm::vec3(-2.0f, 2.0f * (n + 1.0f), 2.0f), 1e-3f);
        ExpectVectorNear(hierarchy->InverseTransformPoint(leaf, world), glm::vec3(1.0f, 1.0f, 1.0f), 1e-3f);
        // A vector ignores the chain's offsets. Undoing the root's quarter turn takes (0, 2, 0) to
        // (2, 0, 0), and halving gives (1, 0, 0).
        ExpectVectorNear(hierarchy->InverseTransformVector(leaf, Vector3f(0.0f, 2.0f, 0.0f)), glm::vec3(1.0f, 0.0f, 0.0f), 1e-4f);
        ExpectSameRotation(hierarchy->InverseTransformRotation(leaf, hierarchy->GetWorldRotation(leaf)), glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    }
}

// Three angles in degrees. In the round trip's case table they mean first, middle and last
// applied; elsewhere they belong to the x, y and z axes.
struct EulerCase
{
    float x;
    float y;
    float z;
};

// The quaternion of the axis rotations applied in the order's sequence, composed by GLM.
glm::quat ComposeEuler(const EulerCase& degrees, RotationOrder order)
{
    const glm::quat qx = glm::angleAxis(glm::radians(degrees.x), glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(glm::radians(degrees.y), glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(glm::radians(degrees.z), glm::vec3(0, 0, 1));
    // The letters of an order name the axes in the sequence they are applied, and a quaternion
    // product applies its right factor first. The products are therefore written backwards:
    // kOrderXYZ is qz * qy * qx.
    switch (order)
    {
        case kOrderXYZ: return qz * qy * qx;
        case kOrderXZY: return qy * qz * qx;
        case kOrderYZX: return qx * qz * qy;
        case kOrderYXZ: return qz * qx * qy;
        case kOrderZXY: return qy * qx * qz;
        case kOrderZYX: return qx * qy * qz;
        default: return glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
    }
}

// The axes of each order, applied first, second (its angle must stay inside (-90, 90) for a
// unique answer) and last.
constexpr int kFirstAxis[kRotationOrderCount] = {0, 0, 1, 1, 2, 2};
// Both tables are indexed by the numeric value of RotationOrder, so they depend on the sequence of
// its enumerators and have to change along with it.
constexpr int kMiddleAxis[kRotationOrderCount] = {1, 2, 2, 0, 0, 1};
// The axis indices 0, 1 and 2 add up to 3, so the remaining axis is found by subtraction. Order 4
// starts with z (2) and has x (0) in the middle: 3 - 2 - 0 = 1, which is y.
int LastAxis(int order) { return 3 - kFirstAxis[order] - kMiddleAxis[order]; }

TEST(TransformMath, EulerAnglesRoundTripInEveryOrder)
{
    // (first, middle, last) angles; the outer ones range over the whole turn.
    const EulerCase cases[] = {{10.0f, 20.0f, 30.0f}, {-45.0f, 60.0f, 170.0f}, {120.0f, -80.0f, -15.0f},
                               {0.0f, 0.0f, 0.0f},    {-179.0f, 5.0f, 89.0f},  {33.0f, -33.0f, 33.0f}};
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (const EulerCase& c : cases)
        {
            float degrees[3];
            // Places the angles by role, so that the middle one stays inside its unique range in
            // each order. For order 4 the case {10, 20, 30} becomes x = 20, y = 30, z = 10.
            degrees[kFirstAxis[order]] = c.x;
            degrees[kMiddleAxis[order]] = c.y;
            degrees[LastAxis(order)] = c.z;
            const EulerCase angles{degrees[0], degrees[1], degrees[2]};
            SCOPED_TRACE(testing::Message() << "order " << order << " angles " << angles.x << ", " << angles.y << ", " << angles.z);
            const RotationOrder rotationOrder = static_cast<RotationOrder>(order);
            const Quaternionf rotation = EulerDegreesToTransformRotation(Vector3f(angles.x, angles.y, angles.z), rotationOrder);
            // The forward conversion is held against GLM before it is read back, so a matching
            // mistake in both directions cannot pass as a round trip.
            ExpectSameRotation(rotation, ComposeEuler(angles, rotationOrder));
            const Vector3f back = QuaternionToEulerRadians(rotation, rotationOrder) * 57.29578f;
            // The angles can be compared directly, without wrapping, because each middle angle
            // lies inside (-90, 90) and the outer ones inside (-180, 180).
            EXPECT_NEAR(back.x, angles.x, 2e-3f);
            EXPECT_NEAR(back.y, angles.y, 2e-3f);
            EXPECT_NEAR(back.z, angles.z, 2e-3f);
        }
    }
}

TEST(TransformMath, EulerAnglesAtTheGimbalPoleGiveTheLastAxisZero)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        for (float middle : {90.0f, -90.0f})
        {
            SCOPED_TRACE(testing::Message() << "order " << order << " middle " << middle);
            const RotationOrder rotationOrder = static_cast<RotationOrder>(order);
            float degrees[3] = {25.0f, 25.0f, 25.0f};
            // With the middle angle at 90 or -90 degrees the first and last axes line up, and only
            // their combined turn is determined. The conversion settles this by putting the whole
            // turn on the first axis.
            degrees[kMiddleAxis[order]] = middle;
            const EulerCase c{degrees[0], degrees[1], degrees[2]};
            const Quaternionf rotation = EulerDegreesToTransformRotation(Vector3f(c.x, c.y, c.z), rotationOrder);
            const Vector3f back = QuaternionToEulerRadians(rotation, rotationOrder) * 57.29578f;
            const float backAngles[3] = {back.x, back.y, back.z};
            EXPECT_EQ(backAngles[LastAxis(order)], 0.0f);
            // Close to the pole the angle reacts strongly to rounding: an error of 1e-7 in its
            // sine moves it by about 0.026 degrees. The sign is left open here and covered by
            // comparing the rotations next.
            EXPECT_NEAR(std::fabs(backAngles[kMiddleAxis[order]]), 90.0f, 0.2f);
            // The angles read back still describe the same rotation.
            ExpectSameRotation(EulerDegreesToTransformRotation(back, rotationOrder), ToGlm(rotation), 2e-3f);
        }
    }
    // Order Z, X, Y with 90 degrees about X: the Y angle reads back as 0.
    const Vector3f back = QuaternionToEulerRadians(EulerDegreesToTransformRotation(Vector3f(90.0f, 0.0f, 0.0f), kOrderZXY), kOrderZXY);
    EXPECT_EQ(back.y, 0.0f);
    EXPECT_NEAR(back.x * 57.29578f, 90.0f, 0.2f);
}

TEST(TransformMath, UnknownRotationOrderGivesZeroAnglesAndIdentity)
{
    // The orders listed in the tables above run from 0 to 5, so 6 and -1 step just outside them at
    // either end.
    const Vector3f angles = QuaternionToEulerRadians(AxisAngle(1.0f, 0.0f, 0.0f, 30.0f), static_cast<RotationOrder>(6));
    EXPECT_EQ(angles.x, 0.0f);
    EXPECT_EQ(angles.y, 0.0f);
    EXPECT_EQ(angles.z, 0.0f);
    EXPECT_EQ(EulerDegreesToTransformRotation(Vector3f(10.0f, 20.0f, 30.0f), static_cast<RotationOrder>(-1)), Quaternionf::identity());
}

// Two systems interested in every element: one in positions, one in rotations and scales.
class TransformMathMarking : public TransformMathTree
{
protected:
    void SetUp() override
    {
        TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
        // Registration returns the system's bit number. Interest is set per element, so it has to
        // wait until the base SetUp has built the hierarchy.
        positionSystem = dispatch.RegisterSystem(kTransformChangePosition);
        rotationScaleSystem = dispatch.RegisterSystem(kTransformChangeRotation | kTransformChangeScale);
        // Bit shifts by these numbers, and shifting by a negative amount is undefined.
        ASSERT_GE(positionSystem, 0);
        ASSERT_GE(rotationScaleSystem, 0);
        TransformMathTree::SetUp();
        for (size_t index = 0; index < tree.Size(); ++index)
        {
            dispatch.SetSystemInterested(*hierarchy, Element(index), positionSystem, true);
            dispatch.SetSystemInterested(*hierarchy, Element(index), rotationScaleSystem, true);
        }
        // Each test starts without marks, whatever the setup may have left behind.
        ClearBits();
    }

    void TearDown() override
    {
        // The hierarchies go first, so none that carries interest in these systems is left when
        // the systems are unregistered.
        tree.DestroyHierarchies();
        GetTransformChangeDispatch().UnregisterSystem(rotationScaleSystem);
        GetTransformChangeDispatch().UnregisterSystem(positionSystem);
    }

    void ClearBits()
    {
        // Runs over the whole capacity, so it does not need to know which elements are in use.
        for (uint32_t element = 0; element < hierarchy->capacity; ++element)
            hierarchy->elementChanged[element] = 0;
        // This mask covers the hierarchy as a whole and is stored apart from the element bits, so
        // it has to be cleared as well; tests compare it on its own.
        hierarchy->changedSystems = 0;
    }

    // The one is widened to 64 bits before the shift, since a plain int could not reach the upper
    // systems. The number must be from 0 to 63.
    uint64_t Bit(int32_t system) const { return uint64_t(1) << system; }
    // The bits of the elements of nodes, as a list in node order.
    std::vector<uint64_t> BitsOf(std::initializer_list<size_t> nodes)
    {
        std::vector<uint64_t> bits;
        for (size_t index : nodes)
            bits.push_back(hierarchy->elementChanged[Element(index)]);
        return bits;
    }

    int32_t positionSystem = -1;
    int32_t rotationScaleSystem = -1;
};

TEST_F(TransformMathMarking, WorldWritesMarkTheSubtreeOnlyWhenTheLocalValueChanges)
{
    const uint64_t both = Bit(positionSystem) | Bit(rotationScaleSystem);
    const glm::vec3 target(4.0f, -2.0f, 7.0f);
    EXPECT_TRUE(hierarchy->SetWorldPosition(Element(1), Vector3f(target.x, target.y, target.z)));
    ExpectVectorNear(hierarchy->GetWorldPosition(Element(1)), target, 1e-4f);
    // The write marks node 1 and its children 2 and 3, but neither the root nor the sibling 4. The
    // rotation and scale system sees nothing of a pure position change.
    EXPECT_EQ(BitsOf({0, 1, 2, 3, 4}), (std::vector<uint64_t>{0, Bit(positionSystem), Bit(positionSystem), Bit(positionSystem), 0}));
    EXPECT_EQ(hierarchy->changedSystems, Bit(positionSystem));

    ClearBits();
    // The stored value is read back instead of recomputed, because it came out of a world-to-local
    // conversion and only the exact same floats count as no change.
    const Vector3f stored = AsVector(hierarchy->localTRS[Element(1)].position);
    EXPECT_FALSE(hierarchy->SetLocalPosition(Element(1), stored));
    EXPECT_EQ(BitsOf({0, 1, 2, 3, 4}), (std::vector<uint64_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(hierarchy->changedSystems, 0u);

    const glm::quat rotation = ToGlm(AxisAngle(0.3f, -1.0f, 0.5f, 140.0f));
    EXPECT_TRUE(hierarchy->SetWorldRotation(Element(2), FromGlm(rotation)));
    ExpectSameRotation(hierarchy->GetWorldRotation(Element(2)), rotation, 1e-4f);
    // A rotation write also marks the system registered for positions only. Node 3 is a sibling
    // and its parent did not change, so both stay clear.
    EXPECT_EQ(BitsOf({1, 2, 3}), (std::vector<uint64_t>{0, both, 0}));

    ClearBits();
    // The axis has length 2 on purpose: callers need not normalize it. The angle is in radians.
    EXPECT_TRUE(hierarchy->RotateAroundWorldAxis(Element(3), Vector3f(0.0f, 2.0f, 0.0f), 1.2f));
    EXPECT_EQ(BitsOf({2, 3}), (std::vector<uint64_t>{0, both}));
    ClearBits();
    // A zero axis rotates by the identity: nothing changes.
    const Quaternionf before = hierarchy->GetWorldRotation(Element(3));
    hierarchy->RotateAroundWorldAxis(Element(3), Vector3f(0.0f, 0.0f, 0.0f), 1.2f);
    ExpectSameRotation(hierarchy->GetWorldRotation(Element(3)), ToGlm(before), 1e-5f);
}

TEST_F(TransformMathMarking, RotateAroundWorldAxisTurnsTheWorldRotation)
{
    // The pose is captured before the write, because the expected rotation is built on it.
    const glm::quat before = ToGlm(hierarchy->GetWorldRotation(Element(2)));
    const glm::vec3 position = ToGlm(hierarchy->GetWorldPosition(Element(2)));
    ASSERT_TRUE(hierarchy->RotateAroundWorldAxis(Element(2), Vector3f(1.0f, 1.0f, 0.0f), -0.7f));
    const glm::quat turn = glm::angleAxis(-0.7f, glm::normalize(glm::vec3(1.0f, 1.0f, 0.0f)));
    // Multiplying the turn on the left rotates about a world axis; on the right it would rotate
    // about the element's own axis.
    ExpectSameRotation(hierarchy->GetWorldRotation(Element(2)), turn * before, 1e-4f);
    // Only the rotation turns; the element stays where it is.
    ExpectVectorNear(hierarchy->GetWorldPosition(Element(2)), position, 1e-4f);
}

TEST_F(TransformMathMarking, MarkingWritesAddAndRemoveSystems)
{
    const uint64_t both = Bit(positionSystem) | Bit(rotationScaleSystem);
    // A position write alone would mark only the position system. Adding both bits to the mask
    // also marks the other system, on the element and on its child.
    EXPECT_TRUE(hierarchy->SetLocalPositionMarking(Element(1), Vector3f(9.0f, 9.0f, 9.0f), hierarchy->GetPositionWriteMask() | both));
    EXPECT_EQ(BitsOf({1, 2}), (std::vector<uint64_t>{both, both}));
    ClearBits();
    // With its bit removed from the mask the position system is not marked. The write itself still
    // happens, which is why the call returns true.
    EXPECT_TRUE(hierarchy->SetLocalPositionMarking(Element(1), Vector3f(1.0f, 9.0f, 9.0f),
                                                   hierarchy->GetPositionWriteMask() & ~Bit(positionSystem)));
    EXPECT_EQ(BitsOf({1, 2}), (std::vector<uint64_t>{0, 0}));
    EXPECT_TRUE(hierarchy->SetLocalScaleMarking(Element(4), Vector3f(-1.0f, 1.0f, 1.0f), hierarchy->GetScaleWriteMask()));
    // Scale (-1, 1, 1) sets two flags: its components differ, and an odd number of them is
    // negative, which makes it a mirroring scale.
    EXPECT_EQ(hierarchy->scaleKinds[Element(4)], kScaleKindNonUniform | kScaleKindOddNegative);
    EXPECT_EQ(BitsOf({4}), (std::vector<uint64_t>{both}));
}

TEST_F(TransformMathMarking, SetWorldPositionAndRotationPlacesTheElementAndDerivesItsScale)
{
    // Node 4 sits under the root (uniform scale 2, turned about Y).
    const glm::vec3 position(-3.0f, 5.0f, 2.0f);
    const glm::quat rotation = ToGlm(AxisAngle(1.0f, 2.0f, 3.0f, 100.0f));
    const Matrix3x3f worldScale = Matrix3x3f::FromScale(Vector3f(3.0f, 1.0f, 0.5f));
    EXPECT_TRUE(
        hierarchy->SetWorldPositionAndRotation(Element(4), Vector3f(position.x, position.y, position.z), FromGlm(rotation), worldScale));
    ExpectVectorNear(hierarchy->GetWorldPosition(Element(4)), position, 1e-4f);
    ExpectSameRotation(hierarchy->GetWorldRotation(Element(4)), rotation, 1e-4f);
    // The parent's uniform scale 2 is divided out of the requested world scale: 3 / 2 = 1.5, 1 / 2
    // = 0.5 and 0.5 / 2 = 0.25. Being uniform, it leaves no shear whatever the rotations are.
    ExpectVectorNear(AsVector(hierarchy->localTRS[Element(4)].scale), glm::vec3(1.5f, 0.5f, 0.25f), 1e-4f);
    EXPECT_EQ(hierarchy->scaleKinds[Element(4)], kScaleKindNonUniform);
    const uint64_t both = Bit(positionSystem) | Bit(rotationScaleSystem);
    EXPECT_EQ(BitsOf({0, 1, 4}), (std::vector<uint64_t>{0, 0, both}));

    // The same pose again changes nothing (the stored values are what the conversion gives).
    ClearBits();
    // This has to be a copy. The next call writes to the same entry, and a reference would end up
    // being compared with itself.
    const TransformTRS stored = hierarchy->localTRS[Element(4)];
    hierarchy->SetWorldPositionAndRotation(Element(4), Vector3f(position.x, position.y, position.z), FromGlm(rotation), worldScale);
    ExpectVectorNear(AsVector(hierarchy->localTRS[Element(4)].scale), ToGlm(AsVector(stored.scale)), 1e-5f);
}

TEST_F(TransformMathMarking, SetWorldPositionAndRotationAtTheRootStoresValuesAsGiven)
{
    // A zero-length rotation becomes the identity; a root takes the world values as local.
    EXPECT_TRUE(hierarchy->SetWorldPositionAndRotation(Element(0), Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 0.0f),
                                                       Matrix3x3f::FromScale(Vector3f(4.0f, 5.0f, 6.0f))));
    const TransformTRS& root = hierarchy->localTRS[Element(0)];
    // Exact comparison is possible because a root has no ancestor to convert through, so no
    // rounding enters.
    EXPECT_EQ(AsQuaternionOf(root.rotation), Quaternionf::identity());
    EXPECT_EQ(AsVector(root.position), Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(AsVector(root.scale), Vector3f(4.0f, 5.0f, 6.0f));
    // Every element below is marked for all three kinds.
    for (size_t index = 0; index < tree.Size(); ++index)
        EXPECT_EQ(hierarchy->elementChanged[Element(index)], Bit(positionSystem) | Bit(rotationScaleSystem)) << index;

    ClearBits();
    // The quaternion (0, 0, 0, 2) normalizes to the identity already stored. The pose is therefore
    // unchanged, the call returns false and nothing is marked.
    EXPECT_FALSE(hierarchy->SetWorldPositionAndRotation(Element(0), Vector3f(1.0f, 2.0f, 3.0f), Quaternionf(0.0f, 0.0f, 0.0f, 2.0f),
                                                        Matrix3x3f::FromScale(Vector3f(4.0f, 5.0f, 6.0f))));
    EXPECT_EQ(hierarchy->changedSystems, 0u);
}

TEST(TransformMath, SetWorldPositionAndRotationUnderAZeroScaleAncestorGivesZeroOnThatAxis)
{
    TestTransformTree tree;
    tree.AddNodes({-1, 0});
    tree.Node(0).scale = Vector3f(0.0f, 1.0f, 1.0f);
    tree.Node(0).position = Vector3f(1.0f, 1.0f, 1.0f);
    TransformHierarchy* hierarchy = tree.Build(0, 0);
    ASSERT_NE(hierarchy, nullptr);
    const int32_t child = tree.Node(1).element;
    hierarchy->SetWorldPositionAndRotation(child, Vector3f(5.0f, 6.0f, 7.0f), Quaternionf::identity(), Matrix3x3f::Identity());
    const TransformTRS& trs = hierarchy->localTRS[child];
    // The parent's offset is taken off first, then the reciprocal scale applied: (5 - 1) * 0 = 0
    // on x, 6 - 1 = 5 on y and 7 - 1 = 6 on z.
    EXPECT_EQ(trs.position.x, 0.0f);
    EXPECT_FLOAT_EQ(trs.position.y, 5.0f);
    EXPECT_FLOAT_EQ(trs.position.z, 6.0f);
    // The same zero reciprocal flattens the local scale on x, while y and z keep the requested 1.
    EXPECT_EQ(trs.scale.x, 0.0f);
    EXPECT_FLOAT_EQ(trs.scale.y, 1.0f);
    EXPECT_FLOAT_EQ(trs.scale.z, 1.0f);
    // The rotation must stay finite too, since a single NaN here would spread to each transform
    // computed from this element.
    for (float value : {trs.rotation.x, trs.rotation.y, trs.rotation.z, trs.rotation.w})
        EXPECT_TRUE(std::isfinite(value));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
