// The skinned renderer type's transform-record update: the safe affine inverse against Eigen's
// inverse and its SVD pseudo-inverse, the drawn matrix and both bounds of a renderer computed
// from its clean record against Eigen products of the rig's local poses (bone boxes taken as
// the vertices each bone holds, moved as points), and the previous-matrix roll over frames.
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>
#include <Eigen/SVD>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Rendering/Renderers/RenderableScene.h"
#include "Runtime/Rendering/Renderers/RendererTransformSync.h"
#include "Runtime/Rendering/Tests/Fixtures/SkinnedRendererTestWorld.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::LocalTRS;
using test::NearMatrix;
using test::ToEigen;

// Entries are copied by row and column, so the result does not depend on how either type stores
// its matrix. The doubles are narrowed to float here, which is why a reference should start from
// the narrowed matrix where that rounding matters.
Matrix4x4f FromEigen(const Eigen::Matrix4d& m)
{
    Matrix4x4f out;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            out.Get(row, column) = float(m(row, column));
    return out;
}

// The axis has to be of unit length, since it goes into the quaternion without being normalised;
// (0.6, 0, 0.8) qualifies.
Quaternionf Turn(float degrees, const Vector3f& axis)
{
    // Degrees times pi over 360 is half the angle in radians, the form a quaternion takes. A turn
    // of 90 degrees gives 0.785, so the sine and the cosine are both about 0.707.
    const float half = degrees * 3.14159265358979f / 360.0f;
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// The affine inverse of Eigen: the inverse of a regular 3x3, else its SVD pseudo-inverse with
// singular values below 1e-6 of the largest dropped; zero for a vanishing matrix.
Eigen::Matrix4d ReferenceInverse(const Eigen::Matrix4d& m)
{
    const Eigen::Matrix3d a = m.topLeftCorner<3, 3>();
    Eigen::Matrix4d out = Eigen::Matrix4d::Zero();
    // The mean squared column length decides what counts as vanishing. A uniform scale of 1e-16
    // gives 1e-32 and returns all zeros, the corner element included, while 1e-4 gives 1e-8 and
    // goes on to the decomposition.
    if (a.squaredNorm() / 3.0 < 1e-30)
        return out;
    // The full U and V are asked for because the inverse is assembled from both of them below.
    Eigen::JacobiSVD<Eigen::Matrix3d> svd(a, Eigen::ComputeFullU | Eigen::ComputeFullV);
    const Eigen::Vector3d sigma = svd.singularValues();
    Eigen::Matrix3d inverseSigma = Eigen::Matrix3d::Zero();
    // Eigen sorts singular values in decreasing order, so sigma(0) is the largest and the cut is
    // relative to it. Scales of (1, 1e-9, 1) lose the middle axis, whereas (1e-4, 1e-4, 1e-4)
    // keeps all three and inverts them to 1e4.
    for (int i = 0; i < 3; ++i)
        if (sigma(i) > 1e-6 * sigma(0))
            inverseSigma(i, i) = 1.0 / sigma(i);
    const Eigen::Matrix3d inverse = svd.matrixV() * inverseSigma * svd.matrixU().transpose();
    out.topLeftCorner<3, 3>() = inverse;
    // The translation is taken back through the same inverse, so for a singular matrix its part
    // along a dropped axis disappears too.
    out.topRightCorner<3, 1>() = -inverse * m.topRightCorner<3, 1>();
    out(3, 3) = 1.0;
    return out;
}

// Regular, mirrored, singular and vanishing matrices run through InvertAffineSafe, and the result
// is compared with ReferenceInverse. Vanishing ones must come out as zero in all sixteen elements.
TEST(SkinnedInvertAffineSafe, MatchesTheInverseOrThePseudoInverseOfEigen)
{
    const Eigen::Matrix4d turned = LocalTRS(Vector3f(1, -2, 3), Turn(40.0f, Vector3f(0.6f, 0.0f, 0.8f)));
    // The scale multiplies from the right, so it acts before the rotation and leaves the
    // translation alone; the singular values are then |x|, |y| and |z|. The explicit Matrix4d
    // evaluates the product inside the lambda, as a returned Eigen expression would refer to the
    // local s after it is gone.
    const auto scaled = [&](double x, double y, double z) {
        Eigen::Matrix4d s = Eigen::Matrix4d::Identity();
        s(0, 0) = x;
        s(1, 1) = y;
        s(2, 2) = z;
        return Eigen::Matrix4d(turned * s);
    };
    Eigen::Matrix4d rankOne = Eigen::Matrix4d::Identity();
    // A column times a row has rank one: its rows are all multiples of (0.5, -1, 2), which leaves
    // a single singular value above the cut.
    rankOne.topLeftCorner<3, 3>() = Eigen::Vector3d(1, 2, -1) * Eigen::RowVector3d(0.5, -1, 2);
    rankOne.topRightCorner<3, 1>() = Eigen::Vector3d(4, 5, 6);
    struct Row
    {
        const char* what;
        Eigen::Matrix4d matrix;
        // Set when the expected result is the zero matrix, which is then compared directly instead
        // of through the reference.
        bool zero;
    };
    const Row rows[] = {
        {"rotation and translation", turned, false},
        {"non-uniform scale", scaled(2.0, 0.5, 3.0), false},
        {"mirrored", scaled(-1.0, 1.0, 1.0), false},
        {"tiny but regular", scaled(1e-4, 1e-4, 1e-4), false},
        {"rank two", scaled(2.0, 0.0, 1.0), false},
        {"rank two, nearly", scaled(1.0, 1e-9, 1.0), false},
        {"rank one", rankOne, false},
        {"vanishing", scaled(1e-16, 1e-16, 1e-16), true},
        {"zero", scaled(0.0, 0.0, 0.0), true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        Matrix4x4f out;
        // Starting from identity makes a call that leaves its output untouched fail the zero rows.
        out.SetIdentity();
        InvertAffineSafe(FromEigen(row.matrix), out);
        // The reference inverts the matrix after its round trip through float, the same values
        // InvertAffineSafe received. Otherwise the rounding of the input would count as an error
        // of the inverse.
        const Eigen::Matrix4d expected = ReferenceInverse(ToEigen(FromEigen(row.matrix)));
        if (row.zero)
        {
            EXPECT_TRUE(NearMatrix(out, Eigen::Matrix4d::Zero())) << "a vanishing matrix inverts to zero";
            continue;
        }
        // The error is measured against the largest expected entry, but never against less than 1.
        // The tiny row has an inverse with entries in the order of 1e4, where a fixed limit of
        // 1e-5 would be finer than float can hold.
        const double scale = std::max(1.0, expected.cwiseAbs().maxCoeff());
        const double off = (ToEigen(out) - expected).cwiseAbs().maxCoeff() / scale;
        EXPECT_LE(off, 1e-5) << "\nactual\n" << ToEigen(out) << "\nexpected\n" << expected;
    }
}

// A rig: Top, under it the root bone Root, and bones B0 (at the root) and B1 (along the root's
// x by 2, turned) under Root; the renderer hangs under Top and draws the two-bone strip.
class SkinnedTransformUpdateTest : public test::SkinnedRendererTestWorld
{
};

// Two of these cases leave the bones without a vertex, but they are not the same: a mesh without
// weights is drawn with the root's scale, while one whose weights are all zero still drops it.
enum class StripWeights
{
    kTwoBones,
    kNone,
    kAllZero,
};

// The world box of the strip's vertices, each through every bone that weights it (its bind
// pose, then the bone's world matrix), as Eigen computes it.
void BoneVertexBox(const Eigen::Matrix4d bones[2], Eigen::Vector3d& minimum, Eigen::Vector3d& maximum)
{
    // Bone 0 bound at the origin holds vertices 0..2, bone 1 bound at x = 2 vertices 2 and 3.
    const int holds[2][3] = {{0, 1, 2}, {2, 3, -1}};
    // The x translation of each bone's bind pose, which takes a vertex from the mesh into the
    // bone's space: a vertex at x = 3 lies at x = 1 for bone 1.
    const double bindX[2] = {0.0, -2.0};
    // Starting from an inverted infinite box lets the first point set both corners.
    minimum.setConstant(std::numeric_limits<double>::infinity());
    maximum.setConstant(-std::numeric_limits<double>::infinity());
    for (int bone = 0; bone < 2; ++bone)
        for (int v : holds[bone])
        {
            // The -1 only pads the shorter row of the table and must not be used as an index.
            if (v < 0)
                continue;
            // Just the x of a position is read, so this reference holds for vertices lying on the
            // x axis. A vertex shared by two bones is moved fully by each, without its weights;
            // any blend of the two points lies between them and therefore inside the box.
            const Eigen::Vector4d p = bones[bone] * Eigen::Vector4d(test::kStripPositions[v].x + bindX[bone], 0, 0, 1);
            minimum = minimum.cwiseMin(p.head<3>());
            maximum = maximum.cwiseMax(p.head<3>());
        }
}

// The tolerance is 1e-4 for values up to 1 and grows in proportion beyond that. The finite check
// names a component that was left at NaN or infinity.
void ExpectBox(const AABB& actual, const Eigen::Vector3d& center, const Eigen::Vector3d& extent, const char* what)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(std::isfinite(actual.GetCenter()[i]) && std::isfinite(actual.GetExtent()[i])) << what << " axis " << i;
        EXPECT_NEAR(actual.GetCenter()[i], center(i), 1e-4 * std::max(1.0, std::fabs(center(i)))) << what << " centre " << i;
        EXPECT_NEAR(actual.GetExtent()[i], extent(i), 1e-4 * std::max(1.0, std::fabs(extent(i)))) << what << " extent " << i;
    }
}

// Each row builds a new rig, rebuilds its record and calls UpdateRendererTransform directly, with
// no frame running. The expected matrices come from the local poses alone, so the engine's own
// world matrices are not used to check themselves.
TEST_F(SkinnedTransformUpdateTest, TheDrawnMatrixAndBothBoxesFollowTheRootAndTheBonesAsEigenComputesThem)
{
    struct Row
    {
        const char* what;
        Vector3f rootScale;
        StripWeights weights;
        // Passed to SetUpdateWhenOffscreen, which together with bone weights on the mesh makes the
        // record ask for bone bounds.
        bool offscreen;
        // Whether the drawn matrix keeps the root's scale (a mesh without bone weights).
        bool keepsScale;
        // Whether the bounds come from the bones.
        bool boneBounds;
    };
    const Row rows[] = {
        {"unit root, bone bounds", Vector3f(1, 1, 1), StripWeights::kTwoBones, true, false, true},
        {"root scaled 2, bone bounds", Vector3f(2, 2, 2), StripWeights::kTwoBones, true, false, true},
        {"mirrored root, bone bounds", Vector3f(-1, 1, 1), StripWeights::kTwoBones, true, false, true},
        {"non-uniform root, the stored box", Vector3f(1, 2, 0.5f), StripWeights::kTwoBones, false, false, false},
        {"no bone weights, root scaled 2", Vector3f(2, 2, 2), StripWeights::kNone, true, true, false},
        {"no bone holds a vertex: the stored box", Vector3f(2, 2, 2), StripWeights::kAllZero, true, false, false},
    };
    const Vector3f topPosition(0.5f, -1.0f, 2.0f);
    const Quaternionf topRotation = Turn(30.0f, Vector3f(0, 1, 0));
    const Vector3f rootPosition(1.0f, 2.0f, 0.0f);
    const Quaternionf rootRotation = Turn(-50.0f, Vector3f(1, 0, 0));
    const Quaternionf b1Rotation = Turn(90.0f, Vector3f(0, 0, 1));
    // The stored box has some height and depth while the strip's vertices lie on a line, so in the
    // rig's own space the two sources of bounds have different shapes.
    const AABB stored(Vector3f(1.5f, 0.0f, 0.0f), Vector3f(1.5f, 0.5f, 0.25f));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        GameObject& top = MakeNode("Top", nullptr, topPosition, topRotation);
        GameObject& root = MakeNode("Root", top.QueryTransform(), rootPosition, rootRotation, row.rootScale);
        GameObject& b0 = MakeNode("B0", root.QueryTransform(), Vector3f(0, 0, 0));
        GameObject& b1 = MakeNode("B1", root.QueryTransform(), Vector3f(2, 0, 0), b1Rotation);
        SkinnedMeshRenderer& renderer = MakeSkinned("Skin", top.QueryTransform());
        Mesh* mesh = nullptr;
        if (row.weights == StripWeights::kNone)
        {
            mesh = &MakeMesh(stored);
            test::FillStripMesh(*mesh);
            Matrix4x4f bindPoses[2];
            // This mesh has no weights, but it still gets two bind poses to match the two bones
            // given to the renderer below.
            bindPoses[0].SetIdentity();
            bindPoses[1].SetTranslate(Vector3f(-2.0f, 0.0f, 0.0f));
            mesh->SetBindposes(bindPoses, 2);
        }
        else
        {
            mesh = &MakeTwoBoneMesh();
            if (row.weights == StripWeights::kAllZero)
            {
                // The weight array is present but gives no vertex to a bone, unlike the branch
                // above, which sets no weights at all.
                BoneWeights4 none[4];
                ASSERT_TRUE(mesh->SetBoneWeights(none, 4));
            }
        }
        renderer.SetMeshAndBones(mesh, Bones({b0.QueryTransform(), b1.QueryTransform()}));
        renderer.SetRootBone(root.QueryTransform());
        renderer.SetUpdateWhenOffscreen(row.offscreen);
        renderer.SetLocalAABB(stored);
        SkinnedMeshRendererManager& manager = Manager();
        // The clean record is read straight afterwards, so the rebuild that follows the setters
        // has to be requested here.
        manager.RebuildDirtyRecords();
        const SkinnedBoneRecord* record = manager.GetCleanRecord(renderer.GetManagerSlot());
        ASSERT_NE(record, nullptr);
        // The row with all-zero weights expects the flag to be set even though its bounds end up
        // being the stored box. The record goes by the presence of weights, and the fallback
        // happens later, during the update.
        EXPECT_EQ(record->useBoneBounds != 0, row.offscreen && row.weights != StripWeights::kNone);

        const float nan = std::numeric_limits<float>::quiet_NaN();
        // With NaN in all six components, one that the update fails to write cannot pass
        // ExpectBox.
        AABB sceneEntry(Vector3f(nan, nan, nan), Vector3f(nan, nan, nan));
        SkinnedMeshRendererManager::UpdateRendererTransform(renderer, *record, &sceneEntry);
        const RendererRenderData& info = renderer.GetRenderData();

        const Eigen::Matrix4d topWorld = LocalTRS(topPosition, topRotation);
        const Eigen::Matrix4d full = topWorld * LocalTRS(rootPosition, rootRotation, row.rootScale);
        // Leaving the scale out of the root's local pose gives the matrix without scale, because
        // Top is unscaled and the root's scale is the innermost factor.
        const Eigen::Matrix4d rootNoScale = topWorld * LocalTRS(rootPosition, rootRotation);
        const Eigen::Matrix4d drawn = row.keepsScale ? full : rootNoScale;
        EXPECT_TRUE(NearMatrix(info.worldMatrix, drawn));
        const bool mirrored = row.rootScale.x < 0.0f;
        // The odd-negative flag follows the root's sign even though the drawn matrix of that row
        // has lost the mirroring together with the scale.
        EXPECT_EQ((info.transformType & kScaleKindOddNegative) != 0, mirrored);
        if (!row.keepsScale)
            EXPECT_EQ(info.transformType & ~kScaleKindOddNegative, 0) << "the drawn matrix carries no scale";
        else
            EXPECT_NE(info.transformType, 0) << "the drawn matrix carries the scale";

        const Eigen::Vector3d storedCenter(stored.GetCenter().x, stored.GetCenter().y, stored.GetCenter().z);
        const Eigen::Vector3d storedExtent(stored.GetExtent().x, stored.GetExtent().y, stored.GetExtent().z);
        Eigen::Vector3d worldCenter, worldExtent, localCenter, localExtent;
        if (row.boneBounds)
        {
            // B0 has an identity local pose, so its world matrix is the root's; B1 adds its offset
            // of 2 and its quarter turn. Both inherit the root's scale, which the drawn matrix
            // does not carry.
            const Eigen::Matrix4d bones[2] = {full, full * LocalTRS(Vector3f(2, 0, 0), b1Rotation)};
            Eigen::Vector3d minimum, maximum;
            BoneVertexBox(bones, minimum, maximum);
            worldCenter = (minimum + maximum) / 2.0;
            worldExtent = (maximum - minimum) / 2.0;
            // The local box is the world box taken back through the whole root matrix, scale
            // included. Absolute values of the inverse bound the turned box, so under a rotated
            // root the result can be larger than a box fitted to the vertices in local space.
            const Eigen::Matrix3d g = full.topLeftCorner<3, 3>().inverse();
            localCenter = g * (worldCenter - full.topRightCorner<3, 1>());
            localExtent = g.cwiseAbs() * worldExtent;
        }
        else
        {
            // The stored box through the full root matrix, and through the part of it the drawn
            // matrix leaves out.
            worldCenter = (full * storedCenter.homogeneous()).head<3>();
            worldExtent = full.topLeftCorner<3, 3>().cwiseAbs() * storedExtent;
            // When the scale is kept this is the identity and the local box equals the stored one.
            // For a root scaled (1, 2, 0.5) it is that scale, so the extent (1.5, 0.5, 0.25)
            // becomes (1.5, 1, 0.125).
            const Eigen::Matrix4d rest = drawn.inverse() * full;
            localCenter = (rest * storedCenter.homogeneous()).head<3>();
            localExtent = rest.topLeftCorner<3, 3>().cwiseAbs() * storedExtent;
        }
        ExpectBox(info.worldAABB, worldCenter, worldExtent, "world");
        ExpectBox(info.localAABB, localCenter, localExtent, "local");
        ExpectBox(sceneEntry, worldCenter, worldExtent, "scene entry");

        // Children are destroyed before their parents, so no later pointer in the list belongs to
        // something under an object already destroyed. Each one leaves m_Objects first, so that
        // list keeps no dangling pointer into the next row.
        for (GameObject* gameObject : {renderer.GetGameObjectPtr(), &b1, &b0, &root, &top})
        {
            std::erase(m_Objects, gameObject);
            DestroyObjectImmediate(gameObject);
        }
    }
}

// The main-thread route gives no bounds rather than an inverted box when no bone holds a vertex.
TEST_F(SkinnedTransformUpdateTest, BoneBoundsWithoutAWeightedBoneAreAFailure)
{
    Mesh& mesh = MakeTwoBoneMesh();
    BoneWeights4 none[4];
    ASSERT_TRUE(mesh.SetBoneWeights(none, 4));
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    // The matrices are valid and match the bone count, which leaves the missing weights as the
    // reason for the failure.
    Matrix4x4f matrices[2];
    matrices[0].SetIdentity();
    matrices[1].SetIdentity();
    Vector3f minimum, maximum;
    EXPECT_FALSE(renderer.CalculateBoneBounds(matrices, 2, minimum, maximum));
}

// previousWorldMatrix and the two skinned buffers roll once per frame, whatever the number of
// updates in it.
TEST_F(SkinnedTransformUpdateTest, TheFrameRollKeepsTheFirstPreviousMatrixOfAFrameAndSwapsTheBuffersOnce)
{
    test::HostBufferSpyDevice device;
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    ASSERT_TRUE(renderer.EnsureSkinnedVertexBuffer(false));
    GfxBuffer* const first = renderer.GetSkinnedVertexBuffer();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), nullptr);
    // A sync frame of -1 marks a renderer that has not been updated yet, the state the first step
    // depends on.
    ASSERT_EQ(renderer.GetSyncFrame(), -1);
    RendererRenderData& info = renderer.GetRenderData();
    const auto at = [](float x) {
        Matrix4x4f m;
        m.SetTranslate(Vector3f(x, 0, 0));
        return m;
    };
    struct Step
    {
        const char* what;
        int32_t frame;
        bool motionVectors;
        // Handed to AdvanceFrame separately, since the new matrix has by then replaced the old one
        // in the render data.
        float before;   // the drawn matrix before the update, x of its translation
        float after;    // the update's new matrix
        float previous; // previousWorldMatrix afterwards
        bool firstIsCurrent;
    };
    // The first step passes 5 as the old matrix and expects 1, so a renderer without history takes
    // its new matrix as the previous one and shows no motion. From then on each step's old matrix
    // is the new matrix of the step before. The first buffer becomes the previous one in frame 1,
    // returns in frame 2, stays through frame 3 and gives way again in frame 4.
    const Step steps[] = {
        {"never updated: the new matrix", 1, true, 5, 1, 1, false},
        {"again in frame 1: kept", 1, true, 1, 2, 1, false},
        {"frame 2: the matrix before", 2, true, 2, 3, 2, true},
        {"frame 3 without motion vectors: no swap", 3, false, 3, 4, 3, true},
        {"frame 4: swapped", 4, true, 4, 6, 4, false},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        renderer.SetSkinnedMotionVectors(step.motionVectors);
        // The new matrix is stored before the roll, because the first update copies it from the
        // render data.
        info.worldMatrix = at(step.after);
        SkinnedMeshRendererManager::AdvanceFrame(renderer, at(step.before), step.frame);
        EXPECT_EQ(renderer.GetSyncFrame(), step.frame);
        // Exact equality is fine here, as the matrices are copied and not computed.
        EXPECT_EQ(info.previousWorldMatrix, at(step.previous));
        EXPECT_EQ(info.worldMatrix, at(step.after));
        EXPECT_EQ(renderer.GetSkinnedVertexBuffer() == first, step.firstIsCurrent);
        // The first buffer has to be in one of the two places after every step, so a swap may
        // neither lose it nor hold it twice.
        EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer() == first, !step.firstIsCurrent);
    }
}

// Frames of the renderer transform sync and the per-frame skinning over many renderers on 1, 2
// and 4 workers. Four groups: moved (their own transforms move: the change jobs), still (only a
// bone turns: the queued update), dirty (a bone in another hierarchy keeps the record from
// being built: the main thread), off screen (neither visible nor updating off screen, only a
// bone turns: not updated). Each frame every updated renderer's drawn matrix, previous matrix
// and bone bounds are checked against Eigen, and every visible one's skinned vertices against
// a double-precision skinning loop; the off-screen ones keep their last state.
class SkinnedFrameTest : public test::SkinnedRendererTestWorld
{
protected:
    enum class Group
    {
        kMoved,
        kStill,
        kDirty,
        kOffscreen,
    };
    // The pointers are borrowed from the objects the test world creates; a rig owns nothing.
    struct Rig
    {
        Group group;
        Transform* top;
        Transform* b0;
        Transform* b1;
        SkinnedMeshRenderer* renderer;
    };
    struct Pose
    {
        Vector3f topPosition;
        Quaternionf topRotation;
        Quaternionf b0Rotation;
        Vector3f b1Position; // world position for the dirty group, else local to the top
        Quaternionf b1Rotation;
    };

    // The pose depends on nothing but its arguments, so the checks can work out the expected state
    // of this frame and of the one before without storing either.
    static Pose PoseOf(Group group, int32_t i, int32_t frame)
    {
        const bool topMoves = group == Group::kMoved || group == Group::kDirty;
        const bool boneTurns = group == Group::kStill || group == Group::kOffscreen;
        Pose pose;
        // The index sets neighbours 0.1 apart and the frame moves the top: index 2 of the moved
        // group in frame 3 stands at (1.7, 0.75, 0).
        pose.topPosition = Vector3f(0.1f * float(i) + (topMoves ? 0.5f * float(frame) : 0.0f), topMoves ? 0.25f * float(frame) : 0.0f, 0.0f);
        // As 37 and 360 share no factor, the 125 indices of a group give 125 different angles, and
        // results mixed up between renderers show. The angle stays the same over the frames.
        pose.topRotation = Turn(float((i * 37) % 360), Vector3f(0, 1, 0));
        pose.b0Rotation = Turn(group == Group::kMoved ? 15.0f * float(frame) : 0.0f, Vector3f(0, 0, 1));
        pose.b1Position = group == Group::kDirty ? Vector3f(0.1f * float(i) + 2.0f, 1.0f, 0.0f) : Vector3f(2.0f, 0.0f, 0.0f);
        // In the still and off-screen groups this turn is the sole change from frame to frame:
        // index 5 in frame 2 stands at 45 degrees. The other groups hold 30 degrees.
        pose.b1Rotation = Turn(boneTurns ? 20.0f * float(frame) + float(i) : 30.0f, Vector3f(0, 0, 1));
        return pose;
    }

    // B0 gets just a rotation, as its position stays at the zero it was created with.
    void Apply(const Rig& rig, int32_t i, int32_t frame)
    {
        const Pose pose = PoseOf(rig.group, i, frame);
        rig.top->SetLocalPositionRotationScale(pose.topPosition, pose.topRotation, Vector3f(1, 1, 1));
        rig.b0->SetLocalRotation(pose.b0Rotation);
        rig.b1->SetLocalPositionRotationScale(pose.b1Position, pose.b1Rotation, Vector3f(1, 1, 1));
    }

    test::HostBufferSpyDevice m_Device;
};

TEST_F(SkinnedFrameTest, ManyRenderersOnWorkersGetTheirBoundsAndVerticesOncePerFrame)
{
    constexpr int32_t kPerGroup = 125;
    const Group groups[] = {Group::kMoved, Group::kStill, Group::kDirty, Group::kOffscreen};
    Mesh& mesh = MakeTwoBoneMesh();
    std::vector<Rig> rigs;
    // Rigs are added group by group, which the code below relies on: r % kPerGroup gives back the
    // index used by PoseOf, and the first 125 entries are the moved group.
    for (Group group : groups)
        for (int32_t i = 0; i < kPerGroup; ++i)
        {
            Rig rig{group, nullptr, nullptr, nullptr, nullptr};
            rig.top = MakeNode("Top", nullptr, Vector3f(0, 0, 0)).QueryTransform();
            rig.b0 = MakeNode("B0", rig.top, Vector3f(0, 0, 0)).QueryTransform();
            // Without a parent, B1 of the dirty group is the root of a hierarchy of its own, and
            // its local pose is its world pose.
            rig.b1 = MakeNode("B1", group == Group::kDirty ? nullptr : rig.top, Vector3f(0, 0, 0)).QueryTransform();
            rig.renderer = &MakeSkinned("Skin", rig.top);
            rig.renderer->SetMeshAndBones(&mesh, Bones({rig.b0, rig.b1}));
            // A stored box, as a loaded renderer has: a record is built only once there is one.
            rig.renderer->SetLocalAABB(AABB(Vector3f(1.5f, 0, 0), Vector3f(1.5f, 0.5f, 0)));
            const bool shown = group != Group::kOffscreen;
            rig.renderer->SetUpdateWhenOffscreen(shown);
            Manager().SetVisible(*rig.renderer, shown);
            rigs.push_back(rig);
        }
    RendererTransformSync& sync = GetRendererTransformSync();
    RenderableScene& scene = GetRenderableScene();
    // The order matters: poses are written, the frame counter advances, the transforms are synced
    // and then the skinning runs. The device's calls are cleared just before the skinning, so the
    // later count covers that step alone.
    const auto runFrame = [&](int32_t frame) {
        for (size_t r = 0; r < rigs.size(); ++r)
            Apply(rigs[r], int32_t(r % kPerGroup), frame);
        sync.AdvanceFrame();
        SyncRendererTransformsBeforeCulling();
        m_Device.ClearCalls();
        SkinnedMeshUpdateCallback();
    };
    // Frame 0 gives every renderer a first update, so that frame 1 can expect the pose of frame 0
    // as the previous matrix. It also provides the state that the off-screen group must keep from
    // here on.
    runFrame(0);
    std::vector<RendererRenderData> offscreenState;
    std::vector<int32_t> offscreenFrames;
    for (const Rig& rig : rigs)
    {
        ASSERT_EQ(Manager().IsRecordDirty(rig.renderer->GetManagerSlot()), rig.group == Group::kDirty)
            << "only a bone of another hierarchy keeps the record from being built";
        if (rig.group == Group::kOffscreen)
        {
            offscreenState.push_back(rig.renderer->GetRenderData());
            offscreenFrames.push_back(rig.renderer->GetSyncFrame());
        }
    }

    // The counter runs on across the worker counts, from 1 to 9, so the previous matrix is checked
    // over a change of workers as well.
    int32_t frame = 0;
    for (int32_t workers : {1, 2, 4})
    {
        test::ScopedJobWorkers scoped(workers);
        for (int32_t step = 0; step < 3; ++step)
        {
            ++frame;
            SCOPED_TRACE("workers " + std::to_string(workers) + ", frame " + std::to_string(frame));
            runFrame(frame);
            const std::vector<std::string> names = m_Device.Names();
            // Three of the four groups are shown, which makes 375 writes.
            EXPECT_EQ(std::count(names.begin(), names.end(), "BeginBufferWrite"), 3 * kPerGroup)
                << "every shown renderer is skinned once, the off-screen ones not at all";
            // No update may be left waiting once the frame has run.
            EXPECT_EQ(Manager().GetUpdateThisFrameCount(), 0);
            size_t offscreen = 0;
            int32_t failures = 0;
            // The loop stops after five bad renderers, which keeps a general failure from flooding
            // the output.
            for (size_t r = 0; r < rigs.size() && failures < 5; ++r)
            {
                const Rig& rig = rigs[r];
                const int32_t i = int32_t(r % kPerGroup);
                SkinnedMeshRenderer& renderer = *rig.renderer;
                const RendererRenderData& info = renderer.GetRenderData();
                const std::string which = "renderer " + std::to_string(r);
                if (rig.group == Group::kOffscreen)
                {
                    const RendererRenderData& kept = offscreenState[offscreen];
                    // The index advances here, after kept was taken, and walks the saved states in
                    // the order in which they were collected.
                    EXPECT_EQ(renderer.GetSyncFrame(), offscreenFrames[offscreen++]) << which;
                    EXPECT_EQ(info.worldAABB, kept.worldAABB) << which << ": off screen, its bones move unseen";
                    EXPECT_EQ(info.previousWorldMatrix, kept.previousWorldMatrix) << which;
                    continue;
                }
                const Pose pose = PoseOf(rig.group, i, frame);
                const Pose last = PoseOf(rig.group, i, frame - 1);
                const Eigen::Matrix4d top = LocalTRS(pose.topPosition, pose.topRotation);
                // B1 goes through the top except in the dirty group, where its pose is already in
                // world space. The Matrix4d around the product gives both branches of the choice
                // the same type.
                const Eigen::Matrix4d bones[2] = {top * LocalTRS(Vector3f(0, 0, 0), pose.b0Rotation),
                                                  rig.group == Group::kDirty ? LocalTRS(pose.b1Position, pose.b1Rotation)
                                                                             : Eigen::Matrix4d(top * LocalTRS(pose.b1Position, pose.b1Rotation))};
                bool ok = NearMatrix(info.worldMatrix, top) && NearMatrix(info.previousWorldMatrix, LocalTRS(last.topPosition, last.topRotation));
                EXPECT_TRUE(NearMatrix(info.worldMatrix, top)) << which;
                EXPECT_TRUE(NearMatrix(info.previousWorldMatrix, LocalTRS(last.topPosition, last.topRotation))) << which;
                Eigen::Vector3d minimum, maximum;
                BoneVertexBox(bones, minimum, maximum);
                const AABB& entry = scene.GetBoundsData()[renderer.GetSceneHandle()];
                for (int a = 0; a < 3; ++a)
                {
                    const double center = (minimum(a) + maximum(a)) / 2.0, extent = (maximum(a) - minimum(a)) / 2.0;
                    // The scene's own entry must equal the renderer's box exactly, since it is a
                    // second copy of the same result.
                    ok = ok && std::fabs(info.worldAABB.GetCenter()[a] - center) < 1e-4 * std::max(1.0, std::fabs(center)) &&
                         std::fabs(info.worldAABB.GetExtent()[a] - extent) < 1e-4 && entry == info.worldAABB;
                }
                EXPECT_TRUE(ok) << which << ": world box " << info.worldAABB.GetCenter().x << " " << info.worldAABB.GetCenter().y << " "
                                << info.worldAABB.GetCenter().z << ", expected min " << minimum.transpose() << " max " << maximum.transpose();
                EXPECT_EQ(renderer.GetSyncFrame(), sync.GetFrameCounter()) << which;

                // The skinned vertices, relative to the renderer (its own transform is the top's).
                const std::vector<Vector3f> positions = test::SkinnedBufferPositions(renderer);
                const double bindX[2] = {0.0, -2.0};
                // One row per vertex and one column per bone. Vertex 2 is shared half and half, so
                // it lands midway between the places the two bones would put it.
                const double weights[4][2] = {{1, 0}, {1, 0}, {0.5, 0.5}, {0, 1}};
                const Eigen::Matrix4d toLocal = top.inverse();
                // A wrong vertex count fails the renderer at once and keeps the loop from reading
                // beyond the array.
                bool skinned = positions.size() == 4;
                for (size_t v = 0; skinned && v < 4; ++v)
                {
                    Eigen::Vector4d expected = Eigen::Vector4d::Zero();
                    for (int b = 0; b < 2; ++b)
                        expected += weights[v][b] * (toLocal * bones[b] * Eigen::Vector4d(test::kStripPositions[v].x + bindX[b], 0, 0, 1));
                    for (int a = 0; a < 3; ++a)
                        skinned = skinned && std::fabs(positions[v][a] - expected(a)) <= 1e-4;
                }
                EXPECT_TRUE(skinned) << which << ": skinned vertices off the reference";
                // A renderer counts once, whether its matrices, its box or its vertices are off.
                failures += !ok || !skinned;
            }

            // A second update in the same frame (a caller asks for one renderer's record after
            // it moved again) takes the new matrix and keeps the frame's previous matrix.
            const Rig& again = rigs[size_t(frame)];
            ASSERT_EQ(again.group, Group::kMoved);
            const Pose pose = PoseOf(Group::kMoved, frame, frame);
            const Pose last = PoseOf(Group::kMoved, frame, frame - 1);
            // The extra step along z is in no pose of PoseOf, so the new matrix can only come from
            // this second update.
            const Vector3f moved = pose.topPosition + Vector3f(0, 0, 1);
            again.top->SetLocalPosition(moved);
            sync.SyncRenderer(*again.renderer, scene);
            EXPECT_TRUE(NearMatrix(again.renderer->GetRenderData().worldMatrix, LocalTRS(moved, pose.topRotation)));
            EXPECT_TRUE(NearMatrix(again.renderer->GetRenderData().previousWorldMatrix, LocalTRS(last.topPosition, last.topRotation)));
            EXPECT_EQ(again.renderer->GetSyncFrame(), sync.GetFrameCounter());
            // The pose is put back and synced again, because the next frame expects it as its
            // previous matrix; left in place, the shift would show there as an error of 1 in z.
            again.top->SetLocalPosition(pose.topPosition);
            sync.SyncRenderer(*again.renderer, scene);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
