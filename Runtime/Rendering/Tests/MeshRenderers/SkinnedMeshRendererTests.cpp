// Skinned mesh renderers: their defaults and blend-shape weight rules, the manager's slots, flags
// and bone records (keys, shared interest, hierarchy changes), skin matrices on the record and
// transform paths against matrices worked out here from the bones' poses, the transform-record
// update with scaled and mirrored root bones, and the CPU skinning of a two-bone mesh through
// the device's geometry jobs into a host-memory buffer, checked against positions worked out by
// hand; baking, and the render node the renderer builds.
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRenderer.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Foundation/Hashing/CRC32.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Geometry/MeshDrawSource.h"
#include "Runtime/GfxDevice/Geometry/SkinningRecord.h"
#include "Runtime/Rendering/MeshRenderers/BlendShapeWeightBinding.h"
#include "Runtime/Rendering/MeshRenderers/SkinnedMeshRendererManager.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/Fixtures/SkinnedRendererTestWorld.h"
#include "Runtime/Rendering/Tests/Fixtures/SkinnedTestSupport.h"
#include "Tools/TestSupport/HostBufferSpyDevice.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr float kPi = 3.14159265358979f;

// Builds the quaternion in x, y, z, w order from the half angle: degrees times pi over 360 is half
// the angle in radians. For 90 degrees the half angle is 0.785, so z and w are both 0.7071 and the
// result is a unit quaternion.
Quaternionf TurnZ(float degrees)
{
    const float half = degrees * kPi / 360.0f;
    return Quaternionf(0.0f, 0.0f, std::sin(half), std::cos(half));
}

// Column-major 4x4 written out here, independent of the engine's matrix code.
struct Affine
{
    // Starts as the identity, so a default Affine can stand as the expected matrix of a null bone.
    // Element col * 4 + row holds one entry, which puts the translation in elements 12 to 14.
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Fills the columns of translate x rotate about z x uniform scale. Column 0 is the turned x
    // axis and column 1 the turned y axis, both already multiplied by s. With 90 degrees and s =
    // 2, column 0 is (0, 2, 0) and column 1 is (-2, 0, 0).
    static Affine TranslateRotateZScale(float tx, float ty, float tz, float degrees, float s)
    {
        Affine a;
        const float c = std::cos(degrees * kPi / 180.0f) * s;
        const float n = std::sin(degrees * kPi / 180.0f) * s;
        a.m[0] = c;
        a.m[1] = n;
        a.m[4] = -n;
        a.m[5] = c;
        a.m[10] = s;
        a.m[12] = tx;
        a.m[13] = ty;
        a.m[14] = tz;
        return a;
    }
    // Applies b first and this matrix second, so a world matrix is written parent * child. Entry
    // (row, col) sums this matrix's row against b's column; swapping the operands would turn the
    // child's offset out of its parent's frame.
    Affine operator*(const Affine& b) const
    {
        Affine r;
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row)
            {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k)
                    sum += m[k * 4 + row] * b.m[col * 4 + k];
                r.m[col * 4 + row] = sum;
            }
        return r;
    }
    Vector3f Point(const Vector3f& p) const
    {
        return Vector3f(m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
                        m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]);
    }
};

// Compares element by element with an absolute tolerance and reports the first element that is
// off. Both sides are indexed linearly, so the engine matrix has to be column-major like Affine. A
// tolerance of 0 asks for equal values.
testing::AssertionResult Near(const Matrix4x4f& actual, const Affine& expected, float tolerance)
{
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(actual[i] - expected.m[i]) > tolerance)
            return testing::AssertionFailure() << "element " << i << ": " << actual[i] << " against " << expected.m[i];
    }
    return testing::AssertionSuccess();
}

using SkinnedMeshRendererTest = test::SkinnedRendererTestWorld;

// Creates a renderer without touching its setters, so the expectations describe the defaults. Its
// slot in the manager is then followed through disabling and through the creation of a second
// renderer.
TEST_F(SkinnedMeshRendererTest, ANewRendererStartsDirtyWithAnEmptyBoxAndJoinsTheManager)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    EXPECT_TRUE(renderer.GetDirtyAABB());
    EXPECT_EQ(renderer.GetStoredAABB(), AABB());
    EXPECT_EQ(renderer.GetQualityField(), 0);
    EXPECT_FALSE(renderer.GetUpdateWhenOffscreen());
    EXPECT_TRUE(renderer.GetSkinnedMotionVectors());
    EXPECT_EQ(renderer.GetRendererType(), kRendererSkinnedMesh);
    // Asserted rather than expected, because the slot is used as an index into the manager in the
    // checks that follow.
    ASSERT_GE(renderer.GetManagerSlot(), 0) << "entering the scene registers";
    EXPECT_TRUE(Manager().IsRecordDirty(renderer.GetManagerSlot()));
    EXPECT_EQ(Manager().GetCleanRecord(renderer.GetManagerSlot()), nullptr);

    // The slot is copied before disabling, since the renderer's own value becomes -1 and the reuse
    // check below needs the old number.
    const int32_t slot = renderer.GetManagerSlot();
    renderer.SetEnabled(false);
    EXPECT_EQ(renderer.GetManagerSlot(), -1) << "leaving the scene unregisters";
    SkinnedMeshRenderer& other = MakeSkinned("Other");
    EXPECT_EQ(other.GetManagerSlot(), slot) << "the last freed slot is taken first";
}

// The weight array stays empty until the first accepted write, which grows it to the mesh's whole
// channel count rather than to the index written. A refused write must leave the size as it was
// and log the index with the channel count.
TEST_F(SkinnedMeshRendererTest, BlendShapeWeightsGrowToTheChannelCountAndRefuseIndicesPastIt)
{
    Mesh& mesh = MakeTwoBoneMeshWithChannels(3);
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    ASSERT_EQ(renderer.GetMeshBlendShapeChannelCount(), 3);

    struct Row
    {
        uint32_t index;
        float weight;
        bool refused;
        size_t sizeAfter;
    };
    // The rows run on one renderer, so each size depends on the rows before it. Index 3 equals the
    // channel count and is refused while the array is still empty; writing index 1 then grows it
    // to 3; 0xFFFFFFFF is refused without changing that size.
    const Row rows[] = {{3, 1.0f, true, 0}, {1, 40.0f, false, 3}, {0, 5.0f, false, 3}, {0xFFFFFFFFu, 1.0f, true, 3}};
    for (const Row& row : rows)
    {
        // A fresh capture for each row keeps an earlier row's message from counting for this one.
        test::LogCapture log;
        renderer.SetBlendShapeWeight(row.index, row.weight);
        // The message prints the index as a signed number, so the row with 0xFFFFFFFF is reported
        // as -1. An accepted index must not produce the message at all, since its presence is
        // compared with the refused flag.
        const std::string message = "Array index (" + std::to_string(static_cast<int32_t>(row.index)) + ") is out of bounds (size=3)";
        EXPECT_EQ(log.Contains(message), row.refused) << row.index;
        EXPECT_EQ(renderer.GetBlendShapeWeights().size(), row.sizeAfter) << row.index;
        if (!row.refused)
        {
            EXPECT_EQ(renderer.GetBlendShapeWeight(row.index), row.weight);
        }
    }
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.0f) << "a grown entry is 0";
    EXPECT_EQ(renderer.GetBlendShapeWeight(7), 0.0f) << "past the channels reads 0";
}

// The active count is one past the last weight that is strictly greater than 0.0001, not the
// number of such weights. For 0, 0.0001, 0, 0.00011 only the last entry passes, so the count is 4;
// in 0, 2, 0.0001, 0 the third entry is exactly at the threshold and the count is 2. A negative
// weight does not count as active.
TEST_F(SkinnedMeshRendererTest, TheActiveCountEndsAtTheLastWeightAboveTheThreshold)
{
    Mesh& mesh = MakeTwoBoneMeshWithChannels(4);
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    struct Row
    {
        std::vector<float> weights;
        int32_t active;
    };
    const std::vector<Row> rows = {
        {{0, 0, 0, 0}, 0},
        {{0.5f, 0, 0, 0.0001f}, 1},
        {{0, 0.0001f, 0, 0.00011f}, 4},
        {{0, 2.0f, 0.0001f, 0}, 2},
        {{-3.0f, 0, 0, 0}, 0},
    };
    for (const Row& row : rows)
    {
        // Each row writes all four weights, so nothing is left over from the previous row on the
        // shared renderer.
        for (uint32_t i = 0; i < row.weights.size(); ++i)
            renderer.SetBlendShapeWeight(i, row.weights[i]);
        EXPECT_EQ(renderer.GetActiveBlendShapeCount(), row.active) << row.weights[0] << " " << row.weights[1] << " " << row.weights[2];
    }
}

// The manager reports a need for an update when at least one of three conditions holds: visible,
// updating off screen, or having a root bone. The flags reach it by different ways, visibility
// through the manager itself and the other two through the renderer's setters.
TEST_F(SkinnedMeshRendererTest, NeedsUpdateFollowsVisibilityUpdateOffscreenAndTheRootBone)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    GameObject& root = MakeNode("Root", nullptr, Vector3f(0, 0, 0));
    const int32_t slot = renderer.GetManagerSlot();
    ASSERT_GE(slot, 0);
    struct Row
    {
        bool visible;
        bool offscreen;
        bool rootBone;
        bool needs;
    };
    // Each condition is first tried alone, then all three together. The final all-false row comes
    // right after the all-true one, so it shows that the flags are cleared again and not merely
    // set.
    const Row rows[] = {{false, false, false, false}, {true, false, false, true}, {false, true, false, true},
                        {false, false, true, true},   {true, true, true, true},   {false, false, false, false}};
    for (const Row& row : rows)
    {
        Manager().SetVisible(renderer, row.visible);
        renderer.SetUpdateWhenOffscreen(row.offscreen);
        renderer.SetRootBone(row.rootBone ? root.QueryTransform() : nullptr);
        EXPECT_EQ(Manager().NeedsUpdate(slot), row.needs) << row.visible << row.offscreen << row.rootBone;
        EXPECT_EQ(Manager().IsUpdateWhenOffscreen(slot), row.offscreen);
    }
}

TEST_F(SkinnedMeshRendererTest, TheRecordKeyIsTheCommonAncestorOfTheRootBoneAndTheFoundBones)
{
    // Rig: Top -> { Root -> { A -> B }, Side }; the renderer sits under Top.
    GameObject& top = MakeNode("Top", nullptr, Vector3f(0, 0, 0));
    GameObject& root = MakeNode("Root", top.QueryTransform(), Vector3f(0, 1, 0));
    GameObject& a = MakeNode("A", root.QueryTransform(), Vector3f(1, 0, 0));
    GameObject& b = MakeNode("B", a.QueryTransform(), Vector3f(1, 0, 0));
    GameObject& side = MakeNode("Side", top.QueryTransform(), Vector3f(0, 0, 1));
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin", top.QueryTransform());
    renderer.SetMeshAndBones(&mesh, Bones({a.QueryTransform(), b.QueryTransform()}));
    renderer.SetRootBone(root.QueryTransform());
    // A renderer whose bounds are still dirty gets no bone record, so the box has to be set before
    // the rebuild or the clean record below would be null.
    renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    const int32_t slot = renderer.GetManagerSlot();

    Manager().RebuildDirtyRecords();
    const SkinnedBoneRecord* record = Manager().GetCleanRecord(slot);
    ASSERT_NE(record, nullptr);
    // Root is an ancestor of both A and B, so it is itself the lowest node common to all three.
    EXPECT_EQ(record->keyInstanceID, root.GetInstanceID()) << "bones under the root bone: the root bone";
    EXPECT_EQ(record->boneCount, 2);
    EXPECT_TRUE(record->anyBoneFound);
    // Entries: world, Top, Root, A, B; each parent before its child.
    ASSERT_EQ(record->transformCount, 5);
    // With each parent stored before its child, world matrices can be worked out in one forward
    // pass over the entries. Entry 0 stands for the world and has no parent to check, so the loop
    // starts at 1. Top has an entry although the key is Root, because the chain up to the world is
    // needed as well.
    for (int32_t entry = 1; entry < record->transformCount; ++entry)
        EXPECT_LT(record->parentEntries[entry], entry);
    EXPECT_EQ(record->transformIndices[record->boneToEntry[0]], a.QueryTransform()->GetElementIndex());
    EXPECT_EQ(record->transformIndices[record->boneToEntry[1]], b.QueryTransform()->GetElementIndex());

    // A bone outside the root bone's subtree and a null bone.
    renderer.SetBones(Bones({side.QueryTransform(), nullptr}));
    EXPECT_TRUE(Manager().IsRecordDirty(slot)) << "new bones drop the record";
    Manager().RebuildDirtyRecords();
    // The record is fetched again because setting the bones dropped the earlier one; the old
    // pointer must not be read after that.
    record = Manager().GetCleanRecord(slot);
    ASSERT_NE(record, nullptr);
    // Side hangs from Top beside Root, so the lowest node above both is Top. The null bone has no
    // place in the hierarchy and does not affect the key.
    EXPECT_EQ(record->keyInstanceID, top.GetInstanceID()) << "the key moves up to the common ancestor";
    EXPECT_EQ(record->boneToEntry[1], 0) << "a null bone maps to entry 0";
}

// Two renderers over the same bones get records with the same key, and the key's transform carries
// one registered interest in structural changes. Dropping one record must leave that interest
// alone; dropping the last must remove it.
TEST_F(SkinnedMeshRendererTest, RecordsOfOneKeyShareItsInterestAndAKeyChangeDropsThemAll)
{
    GameObject& root = MakeNode("Root", nullptr, Vector3f(0, 0, 0));
    GameObject& bone = MakeNode("Bone", root.QueryTransform(), Vector3f(1, 0, 0));
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& first = MakeSkinned("First", root.QueryTransform());
    SkinnedMeshRenderer& second = MakeSkinned("Second", root.QueryTransform());
    for (SkinnedMeshRenderer* renderer : {&first, &second})
    {
        renderer->SetMeshAndBones(&mesh, Bones({root.QueryTransform(), bone.QueryTransform()}));
        renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    }
    // This renderer has the same mesh and bones as the others but no box of its own, so its bounds
    // stay dirty and the rebuild passes it over.
    SkinnedMeshRenderer& dirty = MakeSkinned("StillDirty", root.QueryTransform());
    dirty.SetMeshAndBones(&mesh, Bones({root.QueryTransform(), bone.QueryTransform()}));
    Manager().RebuildDirtyRecords();
    ASSERT_NE(Manager().GetCleanRecord(first.GetManagerSlot()), nullptr);
    ASSERT_NE(Manager().GetCleanRecord(second.GetManagerSlot()), nullptr);
    EXPECT_EQ(Manager().GetCleanRecord(dirty.GetManagerSlot()), nullptr) << "a renderer with dirty bounds gets no record";

    // Root is one of the two bones and the parent of the other, so it is the key of both records.
    // The interest is looked up by its hierarchy and element index, both read anew from the
    // transform in each check.
    const Transform& key = *root.QueryTransform();
    const int32_t keySystem = Manager().GetKeySystem();
    ASSERT_GE(keySystem, 0);
    EXPECT_TRUE(TransformHierarchyChangeDispatch::IsSystemInterested(*key.GetHierarchy(), key.GetElementIndex(), keySystem));
    Manager().InvalidateRecord(first);
    EXPECT_TRUE(TransformHierarchyChangeDispatch::IsSystemInterested(*key.GetHierarchy(), key.GetElementIndex(), keySystem))
        << "the other record keeps the key's interest";

    // The first record is made again so that both are clean when the hierarchy changes. Otherwise
    // its absence afterwards would prove nothing.
    Manager().RebuildDirtyRecords();
    ASSERT_NE(Manager().GetCleanRecord(first.GetManagerSlot()), nullptr);
    // A child added under the key changes its structure.
    MakeNode("NewChild", root.QueryTransform(), Vector3f(0, 0, 0));
    // No manager call stands between the new child and these checks, so the hierarchy change
    // itself has to drop both records.
    EXPECT_EQ(Manager().GetCleanRecord(first.GetManagerSlot()), nullptr);
    EXPECT_EQ(Manager().GetCleanRecord(second.GetManagerSlot()), nullptr);
    EXPECT_TRUE(Manager().IsRecordDirty(first.GetManagerSlot()));
    EXPECT_FALSE(TransformHierarchyChangeDispatch::IsSystemInterested(*key.GetHierarchy(), key.GetElementIndex(), keySystem))
        << "the last record of the key gone, its interest goes";
}

// Bone 0 at (0.5, 0, 0) turned 30 degrees about z; bone 1 its child at (2, 0, 0) turned 45
// degrees more; the renderer's root bone (its own transform) at (0, 1, 0).
class SkinMatricesTest : public SkinnedMeshRendererTest
{
protected:
    void SetUp() override
    {
        // The base set-up runs first, since the nodes, mesh and renderer below are made through
        // the base fixture.
        SkinnedMeshRendererTest::SetUp();
        GameObject& rig = MakeNode("Rig", nullptr, Vector3f(0, 1, 0));
        // The rig stands at (0, 1, 0), so the local y of -1 brings bone 0 to (0.5, 0, 0) in the
        // world, the place the expected matrix uses.
        GameObject& b0 = MakeNode("B0", rig.QueryTransform(), Vector3f(0.5f, -1.0f, 0), TurnZ(30.0f));
        GameObject& b1 = MakeNode("B1", b0.QueryTransform(), Vector3f(2, 0, 0), TurnZ(45.0f));
        m_Mesh = &MakeTwoBoneMesh();
        m_Renderer = &MakeSkinned("Skin", rig.QueryTransform());
        // With no offset of its own, the renderer's world pose is the rig's, (0, 1, 0). No root
        // bone is set, so its own transform serves as the root.
        m_Renderer->GetGameObjectPtr()->QueryTransform()->SetLocalPosition(Vector3f(0, 0, 0));
        m_Renderer->SetMeshAndBones(m_Mesh, Bones({b0.QueryTransform(), b1.QueryTransform()}));
        // Setting the box clears the dirty bounds, without which no record would be made for the
        // path that uses one.
        m_Renderer->SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        m_World0 = Affine::TranslateRotateZScale(0.5f, 0.0f, 0.0f, 30.0f, 1.0f);
        // Bone 1's world matrix is its parent's times its local one. Its origin lands at (0.5 + 2
        // cos 30, 2 sin 30), about (2.232, 1), and its total turn is 75 degrees.
        m_World1 = m_World0 * Affine::TranslateRotateZScale(2.0f, 0.0f, 0.0f, 45.0f, 1.0f);
        // This is the inverse of the root's world matrix, not the matrix itself: the root is at y
        // = 1 and this moves by -1.
        m_Root = Affine::TranslateRotateZScale(0.0f, -1.0f, 0.0f, 0.0f, 1.0f);
    }

    Mesh* m_Mesh = nullptr;
    SkinnedMeshRenderer* m_Renderer = nullptr;
    Affine m_World0, m_World1, m_Root;
};

// Runs the same expectations on both ways of computing matrices: from the transforms while no
// record exists, and from the bone record once it is rebuilt. A skin matrix is inverse(root) x
// bone world x bind pose, so bone 1's translation comes to about (1.714, -1.932, 0).
TEST_F(SkinMatricesTest, TheRecordAndTheTransformPathsGiveTheBonesWorldAndSkinMatrices)
{
    // Bone 1's bind pose takes a mesh vertex at x = 2 to the bone's origin. Bone 0's is the
    // identity, which is why its expected skin matrix has no third factor.
    const Affine bind1 = Affine::TranslateRotateZScale(-2.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Matrix4x4f rootMatrix;
    rootMatrix.SetTranslate(Vector3f(0.0f, -1.0f, 0.0f));
    // The pass without a record must come first. Once the record has been rebuilt nothing in the
    // loop drops it again, so the other order would never reach the transform path.
    for (bool withRecord : {false, true})
    {
        if (withRecord)
        {
            Manager().RebuildDirtyRecords();
            ASSERT_NE(Manager().GetCleanRecord(m_Renderer->GetManagerSlot()), nullptr);
        }
        else
            ASSERT_EQ(Manager().GetCleanRecord(m_Renderer->GetManagerSlot()), nullptr);
        alignas(16) Matrix4x4f bones[2];
        ASSERT_TRUE(Manager().CalculateBoneMatrices(*m_Renderer, bones, 2)) << withRecord;
        EXPECT_TRUE(Near(bones[0], m_World0, 1e-5f)) << withRecord;
        EXPECT_TRUE(Near(bones[1], m_World1, 1e-5f)) << withRecord;
        alignas(16) Matrix4x4f skin[2];
        ASSERT_TRUE(Manager().CalculateSkinMatrices(*m_Renderer, rootMatrix, m_Mesh->GetBindposes().data(), skin, 2));
        EXPECT_TRUE(Near(skin[0], m_Root * m_World0, 1e-5f)) << withRecord;
        EXPECT_TRUE(Near(skin[1], m_Root * m_World1 * bind1, 1e-5f)) << withRecord;
    }
    alignas(16) Matrix4x4f three[3];
    // The third matrix is cleared to a known value, so a partial write by the refused call would
    // show.
    three[2].SetZero();
    EXPECT_FALSE(Manager().CalculateBoneMatrices(*m_Renderer, three, 3)) << "more matrices than the record's bones";
    EXPECT_EQ(three[2], Matrix4x4f().SetZero()) << "and nothing written";
}

TEST_F(SkinMatricesTest, ANullBoneGetsTheIdentityOnBothPaths)
{
    // The fixture keeps its objects in the order they were made, so index 1 is B0, right after the
    // rig. Adding a node earlier in the set-up would shift it.
    GameObject& b0 = *m_Objects[1];
    // Setting new bones drops the record, so the first pass below takes the transform path.
    m_Renderer->SetBones(Bones({b0.QueryTransform(), nullptr}));
    for (bool withRecord : {false, true})
    {
        if (withRecord)
            Manager().RebuildDirtyRecords();
        alignas(16) Matrix4x4f bones[2];
        ASSERT_TRUE(Manager().CalculateBoneMatrices(*m_Renderer, bones, 2));
        // The tolerance is 0 because an identity is expected to be filled in and not computed, so
        // rounding has no part in it.
        EXPECT_TRUE(Near(bones[1], Affine(), 0.0f)) << withRecord;
        Matrix4x4f rootMatrix;
        rootMatrix.SetTranslate(Vector3f(0.0f, -1.0f, 0.0f));
        alignas(16) Matrix4x4f skin[2];
        ASSERT_TRUE(Manager().CalculateSkinMatrices(*m_Renderer, rootMatrix, m_Mesh->GetBindposes().data(), skin, 2));
        // The identity takes only the place of the bone's world matrix; root and bind pose still
        // apply. The result is a plain translation by (-2, -1, 0).
        EXPECT_TRUE(Near(skin[1], m_Root * Affine::TranslateRotateZScale(-2.0f, 0.0f, 0.0f, 0.0f, 1.0f), 1e-6f)) << withRecord;
    }
}

// The transform record of a renderer whose root bone is scaled or mirrored, with and without
// bone weights, on the record (job) path and the main-thread path.
TEST_F(SkinnedMeshRendererTest, AScaledRootBoneScalesTheBoundsOrTheMatrixByTheMeshKind)
{
    struct Row
    {
        Vector3f scale;
        bool skinned;
        bool withRecord;
        int32_t transformType;
        float columnLength;
        float localExtent;
    };
    // For a mesh with bone weights the root's scale leaves the matrix, whose columns have length
    // 1, and goes into the local box: scale 2 gives extent 2. Without weights the matrix keeps the
    // scale and the local box stays at 1. The mirrored root has its own transform type, 4. Each
    // scaled or mirrored case runs on both paths and must give the same values.
    const Row rows[] = {
        {{2, 2, 2}, true, true, 0, 1.0f, 2.0f},         {{2, 2, 2}, true, false, 0, 1.0f, 2.0f},
        {{2, 2, 2}, false, true, 1, 2.0f, 1.0f},        {{2, 2, 2}, false, false, 1, 2.0f, 1.0f},
        {{-1, 1, 1}, true, true, 4, 1.0f, 1.0f},        {{-1, 1, 1}, true, false, 4, 1.0f, 1.0f},
        {{1, 1, 1}, true, true, 0, 1.0f, 1.0f},
    };
    for (const Row& row : rows)
    {
        GameObject& root = MakeNode("Root", nullptr, Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), row.scale);
        Mesh& mesh = MakeTwoBoneMesh();
        // Removing the weights is what turns the two-bone mesh into the plain kind.
        if (!row.skinned)
            mesh.SetBoneWeights(nullptr, 0);
        SkinnedMeshRenderer& renderer = MakeSkinned("Skin", root.QueryTransform());
        renderer.SetMeshAndBones(&mesh, Bones({root.QueryTransform(), root.QueryTransform()}));
        renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
        renderer.SetRootBone(root.QueryTransform());
        if (row.withRecord)
        {
            Manager().RebuildDirtyRecords();
            const SkinnedBoneRecord* record = Manager().GetCleanRecord(renderer.GetManagerSlot());
            ASSERT_NE(record, nullptr);
            // The record path is static and works from the renderer and the record passed in,
            // whereas the other branch asks the renderer to update itself.
            SkinnedMeshRendererManager::UpdateRendererTransform(renderer, *record, nullptr);
        }
        else
            renderer.UpdateTransformInfo();
        const RendererRenderData& info = renderer.GetRenderData();
        const std::string what = std::to_string(row.scale.x) + (row.skinned ? " skinned" : " plain") + (row.withRecord ? " record" : " main");
        EXPECT_EQ(info.transformType, row.transformType) << what;
        // The y axis is measured, so the mirrored rows, which flip only x, still expect a length
        // of 1.
        EXPECT_NEAR(Magnitude(info.worldMatrix.GetAxisY()), row.columnLength, 1e-5f) << what;
        EXPECT_NEAR(info.localAABB.GetExtent().y, row.localExtent, 1e-5f) << what;
        // The world extent does not depend on where the scale is stored: matrix length 1 times
        // local extent 2 and length 2 times extent 1 both give 2.
        EXPECT_NEAR(info.worldAABB.GetExtent().y, std::fabs(row.scale.y), 1e-5f) << what;
        EXPECT_NEAR(info.worldAABB.GetCenter().y, 2.0f, 1e-5f) << what;
        GameObject* made = renderer.GetGameObjectPtr();
        // The renderer's object is taken off the fixture's list before it is destroyed, so the
        // list keeps no pointer to a dead object.
        std::erase(m_Objects, made);
        DestroyObjectImmediate(made);
    }
}

// The local box is deliberately not set here. The renderer therefore enters the transform update
// with dirty bounds and has to work out a box from the bones' current pose, after which the dirty
// flag is cleared.
TEST_F(SkinnedMeshRendererTest, TheFirstBoundsUpdateReplacesTheDirtyBoxFromThePose)
{
    GameObject& rig = MakeNode("Rig", nullptr, Vector3f(0, 0, 0));
    GameObject& b0 = MakeNode("B0", rig.QueryTransform(), Vector3f(0, 0, 0));
    GameObject& b1 = MakeNode("B1", rig.QueryTransform(), Vector3f(2, 0, 0), TurnZ(90.0f));
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin", rig.QueryTransform());
    renderer.SetMeshAndBones(&mesh, Bones({b0.QueryTransform(), b1.QueryTransform()}));
    ASSERT_TRUE(renderer.GetDirtyAABB());
    renderer.UpdateTransformInfo();
    EXPECT_FALSE(renderer.GetDirtyAABB());
    // Bone 0 holds vertices 0..2 (x 0..2), bone 1 vertices 2..3 bound 0..1 along x from (2, 0, 0),
    // now turned to run along +y: the box spans x 0..2, y 0..1.
    const AABB& box = renderer.GetStoredAABB();
    EXPECT_NEAR(box.GetMin().x, 0.0f, 1e-5f);
    EXPECT_NEAR(box.GetMax().x, 2.0f, 1e-5f);
    EXPECT_NEAR(box.GetMin().y, 0.0f, 1e-5f);
    EXPECT_NEAR(box.GetMax().y, 1.0f, 1e-5f);
}

// The device skins through its geometry jobs into the renderer's host-memory buffer.
class SkinnedCpuPathTest : public SkinnedMeshRendererTest
{
protected:
    static std::vector<Vector3f> SkinnedPositions(SkinnedMeshRenderer& renderer) { return test::SkinnedBufferPositions(renderer); }

    // The two-bone strip under a rig, bone 0 at the origin and bone 1 at (2, 0, 0), skinned with
    // two bones per vertex whether seen or not.
    struct TwoBoneRig
    {
        GameObject* b0;
        GameObject* b1;
        Mesh* mesh;
        SkinnedMeshRenderer* renderer;
    };
    // Makes the pose-ready rig that most device tests share. Bones are siblings under the rig, so
    // moving bone 0 does not carry bone 1 along. The returned pointers let a test move a bone or
    // change the mesh after the set-up.
    TwoBoneRig MakeTwoBoneRig()
    {
        GameObject& rig = MakeNode("Rig", nullptr, Vector3f(0, 0, 0));
        GameObject& b0 = MakeNode("B0", rig.QueryTransform(), Vector3f(0, 0, 0));
        GameObject& b1 = MakeNode("B1", rig.QueryTransform(), Vector3f(2, 0, 0));
        Mesh& mesh = MakeTwoBoneMesh();
        SkinnedMeshRenderer& renderer = MakeSkinned("Skin", rig.QueryTransform());
        renderer.SetMeshAndBones(&mesh, Bones({b0.QueryTransform(), b1.QueryTransform()}));
        // An explicit bone count keeps the result independent of the current quality level. Two
        // are enough for vertex 2, which is shared equally by both bones.
        renderer.SetQuality(2);
        // Nothing marks the renderer visible in these tests; without this flag the frame step
        // would pass it over.
        renderer.SetUpdateWhenOffscreen(true);
        return {&b0, &b1, &mesh, &renderer};
    }

    // One node's room for a renderer's node building, cleared so that a refused fill leaves a
    // node the queue's clean-up may release; cleared again when it goes.
    struct OneNodeQueue
    {
        // The one node is made before the cursor is set up on the queue's allocator, and the fill
        // arguments point at the cursor inside this object. The object must therefore stay where
        // it is while it is in use.
        explicit OneNodeQueue(SkinnedMeshRenderer& renderer) : owner(renderer), queue(kMemTempAlloc)
        {
            queue.GetNodes().resize_initialized(1, RenderNode());
            PageAllocationCursor::Init(cursor, queue.GetNodeAllocator());
            args.renderer = &renderer;
            args.cursor = &cursor;
        }
        ~OneNodeQueue() { queue.Clear(); }
        // Returns the index of the filled node, 0 here, or -1 when the renderer refuses. A refused
        // fill can be followed by another on the same queue once the renderer has a mesh.
        int32_t Fill() { return owner.FillRenderNode(queue, args); }

        SkinnedMeshRenderer& owner;
        RenderNodeQueue queue;
        PageAllocationCursor cursor;
        RenderNodeFillArgs args;
    };

    test::HostBufferSpyDevice m_Device;
};

// Follows one frame from end to end: the bones are moved, the frame step schedules the skinning,
// and reading the buffer back completes the write before the positions are compared.
TEST_F(SkinnedCpuPathTest, MovedBonesDeformTheMeshIntoTheSkinnedBuffer)
{
    const TwoBoneRig rig = MakeTwoBoneRig();
    GameObject& b0 = *rig.b0;
    GameObject& b1 = *rig.b1;
    Mesh& mesh = *rig.mesh;
    SkinnedMeshRenderer& renderer = *rig.renderer;
    // Position and normal take 12 bytes each, and the skinned buffer is read back with that
    // layout. Another stride would make the positions below meaningless, so the test stops here.
    ASSERT_EQ(mesh.GetVertexData().GetStream(0).stride, 24u) << "position and normal in stream 0";

    // Bone 1 turns 90 degrees about z at (2, 0, 0) and bone 0 moves up by 0.5.
    b1.QueryTransform()->SetLocalRotation(TurnZ(90.0f));
    b0.QueryTransform()->SetLocalPosition(Vector3f(0, 0.5f, 0));
    SkinnedMeshUpdateCallback();
    const std::vector<Vector3f> positions = SkinnedPositions(renderer);
    // Vertex 2 (x = 2) is half bone 0 ((2, 0.5)) and half bone 1 (its pivot, (2, 0)); vertex 3
    // (x = 3, one unit along bone 1) turns to (2, 1).
    const Vector3f expected[4] = {{0, 0.5f, 0}, {1, 0.5f, 0}, {2, 0.25f, 0}, {2, 1, 0}};
    ASSERT_EQ(positions.size(), 4u);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(positions[size_t(i)].x, expected[i].x, 1e-5f) << i;
        EXPECT_NEAR(positions[size_t(i)].y, expected[i].y, 1e-5f) << i;
        EXPECT_NEAR(positions[size_t(i)].z, expected[i].z, 1e-5f) << i;
    }
    EXPECT_EQ(renderer.GetPendingDeviceWrite(), 0u) << "completed";
    const std::vector<std::string> names = m_Device.Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "BeginBufferWrite"), names.end()) << "the device mapped the buffer for the job";
}

// The late frame step asks the device whether it can render only when some renderer is
// visible or updates off screen.
TEST_F(SkinnedCpuPathTest, TheFrameStepAsksTheDeviceOnlyWithSomethingToSkin)
{
    // Counts the device-state queries since the calls were last cleared.
    const auto asked = [this] {
        const std::vector<std::string> names = m_Device.Names();
        return std::count(names.begin(), names.end(), "IsValidState");
    };
    m_Device.ClearCalls();
    SkinnedMeshUpdateCallback();
    EXPECT_EQ(asked(), 0) << "no renderer";
    const TwoBoneRig rig = MakeTwoBoneRig();
    rig.renderer->SetUpdateWhenOffscreen(false);
    // The calls are cleared after the rig is made and its flag changed, so that only what the
    // frame step asks is counted.
    m_Device.ClearCalls();
    SkinnedMeshUpdateCallback();
    EXPECT_EQ(asked(), 0) << "a renderer neither visible nor updating off screen";
    rig.renderer->SetUpdateWhenOffscreen(true);
    m_Device.ClearCalls();
    SkinnedMeshUpdateCallback();
    EXPECT_EQ(asked(), 1) << "a renderer updating off screen";
}

// An edit of the mesh's blend shapes first completes every skinned user's pending write, which
// would otherwise read the shapes while they are reallocated; the pose it wrote stays.
TEST_F(SkinnedCpuPathTest, BlendShapeEditorsCompleteTheSkinnedUsersPendingWrites)
{
    const TwoBoneRig rig = MakeTwoBoneRig();
    Mesh& mesh = *rig.mesh;
    SkinnedMeshRenderer& renderer = *rig.renderer;
    rig.b0->QueryTransform()->SetLocalPosition(Vector3f(0, 0.5f, 0));
    // The frame step only schedules the write and leaves it pending, which is the state the edit
    // below must not meet.
    SkinnedMeshUpdateCallback();
    ASSERT_NE(renderer.GetPendingDeviceWrite(), 0u) << "the skinning job's write is pending";

    CompleteSkinnedUsersPendingWrites(mesh);
    EXPECT_EQ(renderer.GetPendingDeviceWrite(), 0u);
    const std::vector<Vector3f> deltas(4, Vector3f(0, 1, 0));
    // The new shape moves all four vertices up by 1, but its weight is never raised. Vertex 0
    // therefore stays at the 0.5 that bone 0 gave it.
    EXPECT_EQ(mesh.AddBlendShapeFrame("Up", 1.0f, deltas.data(), 4, nullptr, 0, nullptr, 0), kBlendShapeEditDone);
    const std::vector<Vector3f> positions = SkinnedPositions(renderer);
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_NEAR(positions[0].y, 0.5f, 1e-5f) << "the completed pose";
}

TEST_F(SkinnedCpuPathTest, BoneIndicesPastTheBindPosesSkinNothingAndSaySo)
{
    Mesh& mesh = MakeTwoBoneMesh();
    Matrix4x4f one = Matrix4x4f::Identity();
    // Leaves one bind pose while the weights still name bone 1. The bone list below also has one
    // entry, so bones and bind poses agree in number and it is the weights' index that is refused.
    mesh.SetBindposes(&one, 1);
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMeshAndBones(&mesh, Bones({renderer.GetGameObjectPtr()->QueryTransform()}));
    test::LogCapture log;
    EXPECT_EQ(renderer.PrepareSkinning(kSkinningPrepareAllowGpu, nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Bone weights do not match bones."));
}

TEST_F(SkinnedCpuPathTest, AMeshWhoseBoneNamesDoNotMatchItsBindPosesIsDrawnUnskinned)
{
    Mesh& mesh = MakeTwoBoneMesh();
    const uint32_t oneHash = 7;
    // One name hash stands against two bind poses, so the counts disagree. Unlike weights that
    // point past the bind poses, this does not stop the draw: a record comes back, with no bones
    // in it.
    mesh.SetBoneNameHashes(&oneHash, 1);
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    test::LogCapture log;
    SkinningRecord* record = renderer.PrepareSkinning(kSkinningPrepareAllowGpu, nullptr);
    EXPECT_TRUE(log.Contains("Bones do not match bindpose."));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->boneCount, 0) << "no bones: the vertices are copied";
    EXPECT_EQ(record->boneMatrices, nullptr);
    // The record returned by the preparation belongs to the caller, who has to release it when it
    // is not handed on to the device.
    SkinningRecord::Release(record);
}

// The renderer stands at (0, 0, 5) while its root bone is bone 1 at (2, 0, 0). The baked positions
// tell the two frames apart: relative to the renderer, z is -5 for the whole strip.
TEST_F(SkinnedCpuPathTest, BakingWritesThePoseRelativeToTheRendererAndKeepsTheRootBone)
{
    GameObject& rig = MakeNode("Rig", nullptr, Vector3f(0, 0, 0));
    GameObject& b0 = MakeNode("B0", rig.QueryTransform(), Vector3f(0, 0, 0));
    GameObject& b1 = MakeNode("B1", rig.QueryTransform(), Vector3f(2, 0, 0), TurnZ(-90.0f));
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin", rig.QueryTransform());
    renderer.GetGameObjectPtr()->QueryTransform()->SetLocalPosition(Vector3f(0, 0, 5));
    renderer.SetMeshAndBones(&mesh, Bones({b0.QueryTransform(), b1.QueryTransform()}));
    renderer.SetRootBone(b1.QueryTransform());
    Mesh& target = MakeMesh(AABB());
    renderer.BakeMesh(target);
    // Baking gives a result relative to the renderer although another root bone is set, and that
    // root bone must still be in place afterwards.
    EXPECT_EQ(renderer.GetRootBoneID(), b1.QueryTransform()->GetInstanceID());
    ASSERT_EQ(target.GetVertexCount(), 4u);
    std::vector<Vector3f> baked(4);
    target.GetVertices(baked.data());
    // Relative to the renderer at (0, 0, 5): vertex 3 turns to (2, -1, -5).
    EXPECT_NEAR(baked[3].x, 2.0f, 1e-5f);
    // Vertex 3 lies one unit along bone 1, whose turn of -90 degrees takes that unit to -y.
    EXPECT_NEAR(baked[3].y, -1.0f, 1e-5f);
    EXPECT_NEAR(baked[3].z, -5.0f, 1e-5f);
    EXPECT_NEAR(baked[1].z, -5.0f, 1e-5f);
    // The pose is already in the vertices, so the target carries no weights that could skin it a
    // second time. It still takes over the sub-mesh and its six indices.
    EXPECT_TRUE(target.GetBoneWeights().empty());
    EXPECT_EQ(target.GetSubMeshCount(), 1u);
    EXPECT_EQ(target.GetTotalIndexCount(), 6u);

    std::vector<Vector3f> before(4);
    mesh.GetVertices(before.data());
    renderer.BakeMesh(mesh);
    std::vector<Vector3f> after(4);
    mesh.GetVertices(after.data());
    EXPECT_EQ(std::memcmp(before.data(), after.data(), sizeof(Vector3f) * 4), 0) << "baking into its own mesh does nothing";
}

// Baking a posed rig of three bones (turned about skew axes, the renderer itself moved and
// turned, the root bone elsewhere) against a double-precision loop: every position and normal is
// the blend of inverse(renderer) x bone world x bind pose over the vertex's weights, and the
// baked bounds are the box around the corners of every bone's bind-space box moved by
// inverse(renderer) x bone world (1e-5 relative).
TEST_F(SkinnedCpuPathTest, BakingMatchesADoublePrecisionSkinOfThePoseWithItsBoneBounds)
{
    struct Pose
    {
        Eigen::Vector3d position;
        Eigen::Vector3d axis;
        double degrees;
    };
    // The axes in the poses are written without regard to length, for example (1, 1, 0), and an
    // angle-axis rotation needs a unit axis.
    const auto rotation = [](const Pose& pose) {
        return Eigen::AngleAxisd(pose.degrees * 3.14159265358979323846 / 180.0, pose.axis.normalized());
    };
    const auto quaternion = [&](const Pose& pose) {
        const Eigen::Quaterniond q(rotation(pose));
        return Quaternionf(float(q.x()), float(q.y()), float(q.z()), float(q.w()));
    };
    const auto vector = [](const Eigen::Vector3d& v) { return Vector3f(float(v.x()), float(v.y()), float(v.z())); };
    const Pose rigPose{{0.5, -1.0, 2.0}, {0, 0, 1}, 20.0};
    const Pose bonePoses[3] = {{{0, 0, 0}, {1, 1, 0}, 15.0}, {{1.5, 0.2, 0}, {0, 0.3, 1}, -70.0}, {{-0.8, 1.0, 0.4}, {1, 0, 0.5}, 40.0}};
    const Pose rendererPose{{0.3, 0.1, -0.6}, {0.2, 1, 0}, 35.0};

    GameObject& rig = MakeNode("Rig", nullptr, vector(rigPose.position), quaternion(rigPose));
    std::vector<GameObject*> boneObjects;
    for (const Pose& pose : bonePoses)
        boneObjects.push_back(&MakeNode("Bone", rig.QueryTransform(), vector(pose.position), quaternion(pose)));
    // Poses are local to the rig, so the rig's matrix comes first in the product. The result is
    // built as an Affine3d by value, so no unevaluated Eigen expression outlives the temporaries
    // it refers to.
    const auto world = [&](const Pose& pose) {
        Eigen::Affine3d m = Eigen::Translation3d(rigPose.position) * rotation(rigPose);
        return Eigen::Affine3d(m * Eigen::Translation3d(pose.position) * rotation(pose));
    };

    constexpr int kVertices = 12;
    std::vector<Vector3f> positions, normals;
    std::vector<BoneWeights4> weights;
    Matrix4x4f bindPoses[3];
    Eigen::Affine3d binds[3];
    uint32_t seed = 7;
    // Steps a 32-bit sequence that wraps on overflow, and turns its upper 24 bits into a number
    // from 0 up to but not including 1. The fixed seed gives the same sequence in each run.
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return double(seed >> 8) / double(1u << 24);
    };
    for (int b = 0; b < 3; ++b)
    {
        // Bound with the bone a little off its posed place.
        binds[b] = Eigen::Affine3d(Eigen::Translation3d(-0.3 * b, 0.1 * b, 0.2) * Eigen::AngleAxisd(0.2 * b, Eigen::Vector3d::UnitZ()));
        // The reference reads the bind pose as the mesh stores it, in single precision.
        for (int i = 0; i < 16; ++i)
        {
            // Element i of the column-major engine matrix is row i % 4 and column i / 4: element
            // 13 is row 1, column 3, the y translation.
            bindPoses[b][i] = float(binds[b].matrix()(i % 4, i / 4));
            binds[b].matrix()(i % 4, i / 4) = double(bindPoses[b][i]);
        }
    }
    for (int v = 0; v < kVertices; ++v)
    {
        positions.emplace_back(float(next() * 4 - 2), float(next() * 2 - 1), float(next() - 0.5));
        // The z part is at least 0.2, so the vector has a length to divide by when it is
        // normalised.
        const Eigen::Vector3d n = Eigen::Vector3d(next() - 0.5, next() - 0.5, next() + 0.2).normalized();
        normals.push_back(vector(n));
        BoneWeights4 w;
        // Vertex 0 is held by bone 0 alone; the others by two or three bones.
        const int count = v == 0 ? 1 : 2 + v % 2;
        float sum = 0.0f;
        for (int k = 0; k < count; ++k)
        {
            // With at most three influences, the step by k never names the same bone twice for one
            // vertex. Vertex 1 has three, on bones 1, 2 and 0.
            w.boneIndex[k] = (v + k) % 3;
            // Adding 0.25 keeps each raw weight above zero, so all chosen bones really take part.
            // The division below then makes the weights sum to 1. Slots past the count keep their
            // default, which the loops over all four slots further down rely on being zero.
            sum += w.weight[k] = float(next() + 0.25);
        }
        for (int k = 0; k < count; ++k)
            w.weight[k] /= sum;
        weights.push_back(w);
    }
    Mesh& mesh = MakeMesh(AABB());
    mesh.ResizeVertices(kVertices, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    mesh.SetVertices(positions.data(), kVertices);
    mesh.SetNormals(normals.data(), kVertices);
    mesh.SetSubMeshCount(1, false);
    std::vector<uint16_t> indices;
    // A window of three neighbouring vertices gives 10 triangles and 30 indices for the 12
    // vertices. Their shape does not matter, as only positions, normals and bounds are compared.
    for (uint16_t t = 0; t + 2 < kVertices; ++t)
        indices.insert(indices.end(), {t, uint16_t(t + 1), uint16_t(t + 2)});
    ASSERT_TRUE(mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kMeshTopologyTriangles, true, 0));
    mesh.SetBindposes(bindPoses, 3);
    ASSERT_TRUE(mesh.SetBoneWeights(weights.data(), kVertices));

    SkinnedMeshRenderer& renderer = MakeSkinned("Skin", rig.QueryTransform());
    Transform& own = *renderer.GetGameObjectPtr()->QueryTransform();
    own.SetLocalPosition(vector(rendererPose.position));
    own.SetLocalRotation(quaternion(rendererPose));
    renderer.SetMeshAndBones(&mesh, Bones({boneObjects[0]->QueryTransform(), boneObjects[1]->QueryTransform(), boneObjects[2]->QueryTransform()}));
    // Four bones per vertex are allowed, so the third influence of a vertex is not cut off and the
    // blend can match the reference.
    renderer.SetQuality(4);
    renderer.SetRootBone(boneObjects[2]->QueryTransform());
    // The renderer hangs under the rig like the bones, so its world matrix goes through the same
    // function. Its inverse takes world space into the space the bake is written in.
    const Eigen::Affine3d toRenderer = world(rendererPose).inverse();

    Mesh& target = MakeMesh(AABB());
    renderer.BakeMesh(target);
    EXPECT_EQ(renderer.GetRootBoneID(), boneObjects[2]->QueryTransform()->GetInstanceID()) << "the root bone is kept";
    ASSERT_EQ(target.GetVertexCount(), uint32_t(kVertices));
    std::vector<Vector3f> bakedPositions(kVertices), bakedNormals(kVertices);
    target.GetVertices(bakedPositions.data());
    target.GetNormals(bakedNormals.data());
    // The tolerance is absolute up to a magnitude of 1 and relative above it: an expected 3 allows
    // 3e-5, an expected 0 still allows 1e-5.
    const auto near = [](float actual, double expected) { return std::fabs(double(actual) - expected) <= 1e-5 * std::max(1.0, std::fabs(expected)); };
    for (int v = 0; v < kVertices; ++v)
    {
        // The matrices are blended first and the vertex is transformed once by the sum, which
        // equals the weighted sum of the separately transformed vertices.
        Eigen::Matrix4d blend = Eigen::Matrix4d::Zero();
        for (int k = 0; k < 4; ++k)
            blend += double(weights[size_t(v)].weight[k]) * (toRenderer * world(bonePoses[weights[size_t(v)].boneIndex[k]]) * binds[weights[size_t(v)].boneIndex[k]]).matrix();
        const Eigen::Vector3d p = (blend * Eigen::Vector4d(positions[size_t(v)].x, positions[size_t(v)].y, positions[size_t(v)].z, 1.0)).head<3>();
        // Only the rotation part applies to a normal, and since the bones carry no scale no
        // inverse transpose is needed. The result is not normalised again: a blend of different
        // rotations shortens the vector, and the baked normal is expected to be just as short.
        const Eigen::Vector3d n = blend.topLeftCorner<3, 3>() * Eigen::Vector3d(normals[size_t(v)].x, normals[size_t(v)].y, normals[size_t(v)].z);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_TRUE(near(bakedPositions[size_t(v)][c], p[c])) << "vertex " << v << " position " << c << ": " << bakedPositions[size_t(v)][c] << " against " << p[c];
            EXPECT_TRUE(near(bakedNormals[size_t(v)][c], n[c])) << "vertex " << v << " normal " << c << ": " << bakedNormals[size_t(v)][c] << " against " << n[c];
        }
    }

    Eigen::AlignedBox3d expected;
    for (int b = 0; b < 3; ++b)
    {
        // A default Eigen box is empty and takes on the first point it is extended by. Vertices 0,
        // 1 and 2 together reach all three bones, so none of the boxes stays empty.
        Eigen::AlignedBox3d bindBox;
        for (int v = 0; v < kVertices; ++v)
            for (int k = 0; k < 4; ++k)
                if (weights[size_t(v)].weight[k] > 0.0f && weights[size_t(v)].boneIndex[k] == b)
                    bindBox.extend(binds[b] * Eigen::Vector3d(positions[size_t(v)].x, positions[size_t(v)].y, positions[size_t(v)].z));
        // The turned box is enclosed by way of its eight corners, which can be looser than a box
        // around the skinned vertices. The baked bounds are expected to be this looser box.
        for (int corner = 0; corner < 8; ++corner)
            expected.extend(toRenderer * world(bonePoses[b]) * bindBox.corner(Eigen::AlignedBox3d::CornerType(corner)));
    }
    const AABB& bounds = target.GetBounds();
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_TRUE(near(bounds.GetCenter()[c], expected.center()[c])) << "centre " << c << ": " << bounds.GetCenter()[c] << " against " << expected.center()[c];
        // The engine stores half sizes as its extent, while Eigen gives full ones.
        EXPECT_TRUE(near(bounds.GetExtent()[c], expected.sizes()[c] * 0.5)) << "extent " << c << ": " << bounds.GetExtent()[c] << " against " << expected.sizes()[c] * 0.5;
    }
}

// Fills the same queue twice, first for a renderer without a mesh and then with one. No frame step
// runs before it, so building the node has to do the skinning and finish the write itself.
TEST_F(SkinnedCpuPathTest, TheRenderNodeDrawsTheSkinnedBufferAloneAndNeverBatches)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    OneNodeQueue nodes(renderer);
    EXPECT_EQ(nodes.Fill(), -1) << "no mesh, no node";

    Mesh& mesh = MakeTwoBoneMesh();
    renderer.SetMeshAndBones(&mesh, Bones({renderer.GetGameObjectPtr()->QueryTransform(), renderer.GetGameObjectPtr()->QueryTransform()}));
    // Asserted because node 0 is read right after; on a refusal there would be no draw source
    // behind it.
    ASSERT_EQ(nodes.Fill(), 0);
    const RenderNode& node = nodes.queue.GetNode(0);
    const auto* source = static_cast<const MeshDrawSource*>(node.customData);
    ASSERT_NE(source, nullptr);
    EXPECT_NE(renderer.GetSkinnedVertexBuffer(), nullptr) << "skinned at node building";
    EXPECT_EQ(source->stream0Override, renderer.GetSkinnedVertexBuffer());
    EXPECT_EQ(node.batchDrawCallback, nullptr);
    EXPECT_NE(node.drawCallback, nullptr);
    EXPECT_EQ(renderer.GetPendingDeviceWrite(), 0u) << "the write completed before the node";
}

// The frame's skinning hands every shown renderer's write to the device in one call, and each
// renderer's write ends before its next submission, before its node is built and before its
// buffer is replaced; a mesh without sub-meshes gives no record and no node.
TEST_F(SkinnedCpuPathTest, OneDeviceCallTakesTheFramesWritesAndEachEndsBeforeItsBufferIsUsedAgain)
{
    const TwoBoneRig rigs[3] = {MakeTwoBoneRig(), MakeTwoBoneRig(), MakeTwoBoneRig()};
    const auto count = [](const std::vector<std::string>& names, const char* name) {
        return std::count(names.begin(), names.end(), std::string(name));
    };
    // Gives the number of names when the call was not made, so comparing it with the size is a
    // test of presence.
    const auto first = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.begin(), names.end(), std::string(name)) - names.begin();
    };
    // The base of a reverse iterator lies one past the element it names, hence the -1: a call at
    // position 4 has base 5 and gives 4. A call that was not made gives -1.
    const auto last = [](const std::vector<std::string>& names, const char* name) {
        return std::find(names.rbegin(), names.rend(), std::string(name)).base() - names.begin() - 1;
    };
    m_Device.ClearCalls();
    SkinnedMeshUpdateCallback();
    std::vector<std::string> names = m_Device.Names();
    EXPECT_EQ(count(names, "ScheduleGeometryJobs"), 1) << "one call for every renderer";
    EXPECT_EQ(count(names, "BeginBufferWrite"), 3) << "each renderer's buffer mapped for its job";
    EXPECT_GT(first(names, "BeginBufferWrite"), first(names, "ScheduleGeometryJobs")) << "mapped by the device's call";
    for (const TwoBoneRig& rig : rigs)
        EXPECT_NE(rig.renderer->GetPendingDeviceWrite(), 0u);

    // The next frame's submission ends the three writes first.
    for (const TwoBoneRig& rig : rigs)
        rig.b1->QueryTransform()->SetLocalRotation(TurnZ(15.0f));
    m_Device.ClearCalls();
    SkinnedMeshUpdateCallback();
    names = m_Device.Names();
    EXPECT_EQ(count(names, "ScheduleGeometryJobs"), 1);
    // This has to stop the test if it fails. Without such a call its last position would be -1,
    // and the order check below would pass without proving anything.
    ASSERT_GE(count(names, "EndGeometryJob"), 3);
    EXPECT_LT(last(names, "EndGeometryJob"), first(names, "ScheduleGeometryJobs")) << "every earlier write ended before the submission";

    // A node waits for its renderer's write.
    {
        // The inner block clears this queue and its node before the second renderer's mesh is
        // exchanged.
        OneNodeQueue nodes(*rigs[0].renderer);
        m_Device.ClearCalls();
        ASSERT_EQ(nodes.Fill(), 0);
        EXPECT_EQ(count(m_Device.Names(), "EndGeometryJob"), 1);
        EXPECT_EQ(rigs[0].renderer->GetPendingDeviceWrite(), 0u);
    }

    // A mesh of another vertex count replaces the buffer: the pending write ends before the old
    // buffer is deleted.
    ASSERT_NE(rigs[1].renderer->GetPendingDeviceWrite(), 0u);
    // Six vertices of 24 bytes need 144 bytes where the old buffer has 96, so the buffer cannot be
    // kept.
    Mesh& longer = MakeMesh(AABB());
    const Vector3f positions[6] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    const Vector3f normals[6] = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    longer.ResizeVertices(6, kShaderChannelMaskVertex | kShaderChannelMaskNormal);
    longer.SetVertices(positions, 6);
    longer.SetNormals(normals, 6);
    longer.SetSubMeshCount(1, false);
    const uint16_t indices[6] = {0, 1, 2, 3, 4, 5};
    ASSERT_TRUE(longer.SetIndices(indices, 6, 0, kMeshTopologyTriangles, true, 0));
    // The two bind poses of the old mesh are reused so that their number fits the two bones the
    // renderer still has.
    longer.SetBindposes(rigs[1].mesh->GetBindposes().data(), 2);
    std::vector<BoneWeights4> weights(6);
    ASSERT_TRUE(longer.SetBoneWeights(weights.data(), 6));
    // Kept for the comparison of addresses only; the buffer behind it is deleted during the
    // skinning below.
    GfxBuffer* old = rigs[1].renderer->GetSkinnedVertexBuffer();
    rigs[1].renderer->SetMesh(&longer);
    m_Device.ClearCalls();
    ASSERT_TRUE(rigs[1].renderer->SkinImmediately());
    names = m_Device.Names();
    ASSERT_NE(rigs[1].renderer->GetSkinnedVertexBuffer(), old);
    ASSERT_LT(first(names, "DeleteBuffer"), std::ptrdiff_t(names.size())) << "the old buffer goes";
    EXPECT_LT(first(names, "EndGeometryJob"), first(names, "DeleteBuffer")) << "its write ended first";
    // The skinning left a new write pending, which is completed before the test goes on to another
    // renderer.
    rigs[1].renderer->CompletePendingWrite();

    // A renderer whose mesh has no sub-meshes: no record, no buffer, no node.
    Mesh& bare = MakeTwoBoneMesh();
    // The mesh keeps its vertices, weights and bind poses, so the missing sub-meshes are the only
    // reason for the refusals below.
    bare.SetSubMeshCount(0, false);
    SkinnedMeshRenderer& unshown = MakeSkinned("Bare");
    unshown.SetMeshAndBones(&bare, Bones({rigs[2].b0->QueryTransform(), rigs[2].b1->QueryTransform()}));
    EXPECT_EQ(unshown.PrepareSkinning(kSkinningPrepareAllowGpu, nullptr), nullptr);
    OneNodeQueue none(unshown);
    EXPECT_EQ(none.Fill(), -1);
    EXPECT_EQ(unshown.GetSkinnedVertexBuffer(), nullptr);
}

// After a frame rolled the renderer's buffers, the node carries last frame's buffer: the ordinary
// draw binds the skinned buffer alone, the draw for motion vectors adds last frame's vertices as
// a further stream of the same stride.
TEST_F(SkinnedCpuPathTest, TheDrawWithThePreviousFrameAddsLastFramesBufferAsAStream)
{
    const TwoBoneRig rig = MakeTwoBoneRig();
    SkinnedMeshRenderer& renderer = *rig.renderer;
    ASSERT_TRUE(renderer.GetSkinnedMotionVectors());
    SkinnedMeshUpdateCallback();
    GfxBuffer* last = renderer.GetSkinnedVertexBuffer();
    ASSERT_NE(last, nullptr);
    // Rolls the current buffer into the place of the previous one. Without this step the second
    // frame would have no earlier vertices to hand to the motion-vector draw.
    renderer.SwapSkinnedBuffers();
    rig.b1->QueryTransform()->SetLocalRotation(TurnZ(30.0f));
    // The second skinning must write into a buffer of its own; writing into the first would
    // overwrite the previous pose.
    SkinnedMeshUpdateCallback();
    GfxBuffer* current = renderer.GetSkinnedVertexBuffer();
    ASSERT_NE(current, nullptr);
    ASSERT_NE(current, last);
    EXPECT_EQ(renderer.GetPreviousSkinnedVertexBuffer(), last);

    OneNodeQueue nodes(renderer);
    ASSERT_EQ(nodes.Fill(), 0);
    const RenderNodeQueue& queue = nodes.queue;
    const RenderNode& node = queue.GetNode(0);
    const auto* source = static_cast<const MeshDrawSource*>(node.customData);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->stream0Override, current);
    // The previous frame's buffer travels in the field for extra normals, whatever its name
    // suggests.
    EXPECT_EQ(source->extraNormals, last);
    const uint32_t channels = kShaderChannelMaskVertex | kShaderChannelMaskNormal;
    m_Device.draws.clear();
    node.drawCallback(queue, 0, channels, 0);
    ASSERT_EQ(m_Device.draws.size(), 1u);
    EXPECT_EQ(m_Device.draws[0].streams, std::vector<GfxBuffer*>{current});
    ASSERT_NE(node.secondDrawCallback, nullptr);
    node.secondDrawCallback(queue, 0, channels, 0);
    ASSERT_EQ(m_Device.draws.size(), 2u);
    EXPECT_EQ(m_Device.draws[1].streams, (std::vector<GfxBuffer*>{current, last}));
    // Both frames were skinned from the same mesh, so their vertices have the same layout of 24
    // bytes.
    EXPECT_EQ(m_Device.draws[1].strides, (std::vector<int>{24, 24}));
    EXPECT_EQ(m_Device.draws[1].ranges.size(), 1u);
    // The size check above does not stop the test, so the element is read only when there is one.
    if (!m_Device.draws[1].ranges.empty())
    {
        EXPECT_EQ(m_Device.draws[1].ranges[0].indexCount, 6u) << "the sub-mesh's range";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The recording lambda captures nothing, so the binders it receives go into a list at namespace
// level. The test empties the list before registering.
std::vector<PropertyBinder*> s_RegisteredBinders;
const AnimationModuleInterface kRecordingAnimation = {[](const TypeRecord& type, BoundPropertyKind kind, PropertyBinder& binder) {
    // Registrations of other types or property kinds are passed over, so the test can ask for
    // exactly one binder.
    if (&type == SkinnedMeshRenderer::GetStaticTypeRecord() && kind == kBoundPropertySkinnedMeshRenderer)
        s_RegisteredBinders.push_back(&binder);
}};

// Blend-shape weights animated through the binder the class registers with the animation module.
TEST_F(SkinnedMeshRendererTest, CurvesNamedAfterAChannelBindToItsWeight)
{
    // Starts from the unregistered state, so that the registration below goes through the
    // recording interface, which is installed for that one call only.
    UnregisterBlendShapeWeightBinding();
    s_RegisteredBinders.clear();
    SetAnimationInterface(&kRecordingAnimation);
    RegisterBlendShapeWeightBinding();
    SetAnimationInterface(nullptr);
    ASSERT_EQ(s_RegisteredBinders.size(), 1u);
    PropertyBinder& binder = *s_RegisteredBinders[0];

    Mesh& mesh = MakeTwoBoneMesh();
    BlendShapeData shapes;
    shapes.channels.resize(3);
    const char* names[3] = {"A", "Smile", "C"};
    for (int i = 0; i < 3; ++i)
    {
        shapes.channels[size_t(i)].name.Assign(names[i], kMemDefault);
        // The hash covers the characters of the name without the closing zero, as its length comes
        // from strlen.
        shapes.channels[size_t(i)].nameHash = Crc32End(Crc32Update(Crc32Begin(), names[i], std::strlen(names[i])));
    }
    mesh.SetBlendShapeData(shapes);
    SkinnedMeshRenderer& renderer = MakeSkinned("Face");
    SkinnedMeshRenderer& bare = MakeSkinned("NoMesh");
    renderer.SetMesh(&mesh);

    struct Row
    {
        const char* name;
        bool objectReference;
        bool generated;
        bool bound;
    };
    // Generating a binding looks only at the attribute text: the prefix must match in case and
    // spelling, and object references are refused. Whether the channel exists is settled later,
    // against a renderer's mesh. That is why the unknown name Frown and the empty name generate a
    // binding but do not bind.
    const Row rows[] = {{"blendShape.Smile", false, true, true},  {"BlendShape.Smile", false, false, false},
                        {"blendShapes.Smile", false, false, false}, {"blendShape.Smile", true, false, false},
                        {"blendShape.Frown", false, true, false},   {"blendShape.", false, true, false}};
    for (const Row& row : rows)
    {
        GenericBinding binding;
        EXPECT_EQ(binder.GenerateBinding(String(row.name), row.objectReference, binding), row.generated) << row.name;
        if (!row.generated)
            continue;
        BoundProperty bound;
        EXPECT_EQ(binder.BindValue(renderer, binding, bound) != nullptr, row.bound) << row.name;
        EXPECT_EQ(binder.BindValue(bare, binding, bound), nullptr) << "no mesh, no binding";
        if (!row.bound)
            continue;
        EXPECT_STREQ(binder.BindValue(renderer, binding, bound)->className, "[UNREGISTERED]");
        // The target is filled in here before the value is written and read through the bound
        // property.
        bound.target = &renderer;
        binder.SetFloatValue(bound, 42.0f);
        EXPECT_EQ(renderer.GetBlendShapeWeight(1), 42.0f) << "the channel's weight is written";
        EXPECT_EQ(binder.GetFloatValue(bound), 42.0f);
        EXPECT_STREQ(binder.BoundPropertyToSerializedPath(bound).c_str(), "m_BlendShapeWeights.Array.data[1]");
    }
    // The way back from a serialized path needs the mesh for the channel's name. Index 3 is one
    // past the three channels and gives an empty string, as does a path that belongs to another
    // property.
    EXPECT_STREQ(binder.SerializedPathToAttribute(renderer, String("m_BlendShapeWeights.Array.data[2]")).c_str(), "blendShape.C");
    EXPECT_STREQ(binder.SerializedPathToAttribute(renderer, String("m_BlendShapeWeights.Array.data[3]")).c_str(), "");
    EXPECT_STREQ(binder.SerializedPathToAttribute(renderer, String("m_Materials.Array.data[0]")).c_str(), "");
    UnregisterBlendShapeWeightBinding();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The device capabilities as they were, put back when it goes.
struct KeptCapabilities
{
    // Copies the whole structure at construction, so the object has to be made before a test
    // changes a capability. The destructor also runs when a failed assertion leaves the test
    // early, which keeps the changes from reaching later tests.
    const GraphicsCapabilities saved = GraphicsCapabilitiesInstance();
    ~KeptCapabilities() { GraphicsCapabilitiesInstance() = saved; }
};

// With GPU skinning allowed by the settings and the capabilities (compute shaders present), a
// renderer with bones and no active weight is skinned on the device: its matrices go to its bone
// buffer through the pose upload, then the compute skinning runs, and nothing is mapped. A
// renderer with an active blend-shape weight stays on the processor.
TEST_F(SkinnedCpuPathTest, TheDeviceSkinsWhenTheSettingsAndCapabilitiesAllowIt)
{
    test::MadeManagers managers;
    PlayerSettings* settings = managers.InstallPlayerSettings();
    settings->gpuSkinning = true;
    KeptCapabilities kept;
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.hasGPUSkinning = true;
    caps.shaderCaps |= kShaderRequireCompute;

    // The mesh has a blend-shape channel from the start, but with its weight at 0 it does not
    // count as active. The second half can then switch paths by the weight alone.
    Mesh& mesh = MakeTwoBoneMeshWithChannels(1);
    GameObject& rig = MakeNode("Rig", nullptr, Vector3f(0, 0, 0));
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin", rig.QueryTransform());
    renderer.SetMeshAndBones(&mesh, Bones({rig.QueryTransform(), rig.QueryTransform()}));
    ASSERT_TRUE(renderer.UseGpuSkinning()) << "the bone matrix buffer was made at the awake";

    m_Device.ClearCalls();
    ASSERT_TRUE(renderer.SkinImmediately());
    std::vector<std::string> names = m_Device.Names();
    // Looks in the list as it is at the time of the call, so it also serves after the list is
    // replaced below. A call that was not made gives the end iterator.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name); };
    EXPECT_NE(at("UpdateSkinBonePosesCompute"), names.end());
    EXPECT_NE(at("SkinOnGpuCompute"), names.end());
    EXPECT_LT(at("UpdateSkinBonePosesCompute"), at("SkinOnGpuCompute")) << "the matrices before the skinning";
    EXPECT_EQ(at("BeginBufferWrite"), names.end()) << "nothing mapped for the processor";
    EXPECT_EQ(renderer.GetSkinnedVertexBuffer()->desc.target, 5) << "a compute-written vertex buffer";

    renderer.SetBlendShapeWeight(0, 1.0f);
    m_Device.ClearCalls();
    ASSERT_TRUE(renderer.SkinImmediately());
    names = m_Device.Names();
    EXPECT_EQ(at("SkinOnGpuCompute"), names.end()) << "active blend shapes skin on the processor";
    EXPECT_NE(at("BeginBufferWrite"), names.end());
    // The processor path leaves a write pending that the device path did not have, so it is
    // completed before the test ends.
    renderer.CompletePendingWrite();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Which renderers skin on the device, and the bones per vertex they ask for.
TEST_F(SkinnedCpuPathTest, TheDeviceChoiceAndTheQualityFollowTheirRows)
{
    test::MadeManagers managers;
    PlayerSettings* settings = managers.InstallPlayerSettings();
    KeptCapabilities kept;
    GraphicsCapabilities& caps = GraphicsCapabilitiesInstance();
    caps.shaderCaps |= kShaderRequireCompute;
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    struct GpuRow
    {
        bool cloth;
        bool deviceObjects;
        bool setting;
        bool capability;
        bool gpu;
    };
    // Skinning on the device needs device objects, the setting and the capability, and no cloth.
    // The four middle rows each break one of these conditions, so a check that is left out shows
    // up as its own failing row.
    const GpuRow gpuRows[] = {
        {false, true, true, true, true},   {true, true, true, true, false},  {false, false, true, true, false},
        {false, true, false, true, false}, {false, true, true, false, false}, {false, false, false, false, false},
    };
    for (const GpuRow& row : gpuRows)
    {
        // The renderer's own transform merely serves as a non-null cloth reference.
        renderer.SetCloth(row.cloth ? renderer.GetGameObjectPtr()->QueryTransform() : nullptr);
        if (row.deviceObjects)
            renderer.CreateDeviceResources();
        else
            renderer.ReleaseDeviceResources();
        settings->gpuSkinning = row.setting;
        caps.hasGPUSkinning = row.capability;
        EXPECT_EQ(renderer.UseGpuSkinning(), row.gpu) << row.cloth << row.deviceObjects << row.setting << row.capability;
    }
    renderer.SetCloth(nullptr);

    // The default of four bones applies only while no quality settings are installed, so their
    // absence has to be certain first.
    ASSERT_EQ(GetQualitySettingsPtr(), nullptr);
    EXPECT_EQ(renderer.GetQuality(), 4) << "without quality levels, four bones";
    QualitySettings* quality = managers.Make<QualitySettings>();
    quality->Reset();
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    QualitySetting& level = quality->GetLevelsForWriting()[size_t(quality->GetQualityLevel())];
    const int32_t keptWeights = level.blendWeights;
    struct QualityRow
    {
        int32_t field;
        int32_t levelWeights;
        int32_t quality;
    };
    // A field of 0 takes the current level's bone count; another value is used as it stands and is
    // not limited by the level. With field 4 on a level of 1 the answer is 4. The stored field
    // itself stays what was set.
    for (const QualityRow& row : {QualityRow{0, 2, 2}, QualityRow{0, 1, 1}, QualityRow{1, 4, 1}, QualityRow{2, 4, 2}, QualityRow{4, 1, 4}})
    {
        level.blendWeights = row.levelWeights;
        renderer.SetQuality(row.field);
        EXPECT_EQ(renderer.GetQuality(), row.quality) << row.field << " " << row.levelWeights;
        EXPECT_EQ(renderer.GetQualityField(), row.field);
    }
    level.blendWeights = keptWeights;
    // The slot is emptied again, which is the state this test itself asserts before it installs
    // its settings.
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
}

// Bone bounds through the bone matrices: a bone no vertex follows keeps no bound, whatever its
// matrix; too few matrices for the weights' indices, or more than the mesh has bounds, fail.
TEST_F(SkinnedMeshRendererTest, BoneBoundsSkipUnusedBonesAndNeedMatricesForEveryBone)
{
    Mesh& mesh = MakeTwoBoneMesh();
    BoneWeights4 weights[4];
    for (BoneWeights4& w : weights)
    {
        // All four vertices follow bone 1 alone, which leaves bone 0 without a vertex.
        w.weight[0] = 1.0f;
        w.boneIndex[0] = 1;
    }
    ASSERT_TRUE(mesh.SetBoneWeights(weights, 4));
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    Matrix4x4f matrices[3];
    // Bone 0's matrix points far away. Were the unused bone counted, the minimum x would come out
    // near -100 instead of 10.
    matrices[0].SetTranslate(Vector3f(-100.0f, 50.0f, 0.0f));
    matrices[1].SetTRS(Vector3f(10.0f, 0.0f, 0.0f), TurnZ(90.0f), Vector3f(1, 1, 1));
    matrices[2] = Matrix4x4f::Identity();
    struct Row
    {
        int32_t count;
        bool computed;
    };
    // The mesh has bounds for two bones and its weights use index 1, so exactly two matrices fit.
    // One is too few for that index, three are more than there are bounds, and with none there is
    // nothing to work from.
    for (const Row row : {Row{2, true}, Row{1, false}, Row{3, false}, Row{0, false}})
    {
        Vector3f minimum(7, 7, 7), maximum(7, 7, 7);
        EXPECT_EQ(renderer.CalculateBoneBounds(matrices, row.count, minimum, maximum), row.computed) << row.count;
        if (!row.computed)
            continue;
        // The strip x 0..3 bound to bone 1 at (2, 0, 0) spans x -2..1 in its bind space; turned a
        // quarter about z and moved to (10, 0, 0): x 10, y -2..1.
        EXPECT_NEAR(minimum.x, 10.0f, 1e-5f);
        EXPECT_NEAR(maximum.x, 10.0f, 1e-5f);
        EXPECT_NEAR(minimum.y, -2.0f, 1e-5f);
        EXPECT_NEAR(maximum.y, 1.0f, 1e-5f);
        EXPECT_NEAR(minimum.z, 0.0f, 1e-5f);
        EXPECT_NEAR(maximum.z, 0.0f, 1e-5f);
    }

    // The off-screen renderer reports the bounds of its transform record, the other its box.
    renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(9, 9, 9)));
    EXPECT_EQ(renderer.GetLocalAABB(), AABB(Vector3f(0, 0, 0), Vector3f(9, 9, 9)));
}

// Weights stored for more channels than the mesh now has are kept, and read only up to its
// channels.
TEST_F(SkinnedMeshRendererTest, WeightsPastTheMeshsChannelsAreKeptButNotRead)
{
    Mesh& wide = MakeTwoBoneMesh();
    Mesh& narrow = MakeTwoBoneMesh();
    BlendShapeData shapes;
    shapes.channels.resize(3);
    wide.SetBlendShapeData(shapes);
    shapes.channels.resize(1);
    narrow.SetBlendShapeData(shapes);
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&wide);
    renderer.SetBlendShapeWeight(0, 1.0f);
    renderer.SetBlendShapeWeight(2, 5.0f);
    // The stored weights are 1, 0 and 5, so the last active one is at index 2.
    ASSERT_EQ(renderer.GetActiveBlendShapeCount(), 3);
    renderer.SetMesh(&narrow);
    EXPECT_EQ(renderer.GetBlendShapeWeights().size(), 3u) << "kept";
    EXPECT_EQ(renderer.GetBlendShapeWeight(0), 1.0f);
    EXPECT_EQ(renderer.GetBlendShapeWeight(2), 0.0f) << "past the mesh's one channel";
    // Only the first weight is looked at for the narrow mesh. The stored 5 at index 2 would
    // otherwise still give 3 and lead the skinning to channels the mesh does not have.
    EXPECT_EQ(renderer.GetActiveBlendShapeCount(), 1);
}

// A new bone list is held in exactly its own room, shrinking or growing.
TEST_F(SkinnedMeshRendererTest, NewBonesTakeExactlyTheirOwnRoom)
{
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    Transform* own = renderer.GetGameObjectPtr()->QueryTransform();
    // The counts shrink, grow and end at zero on one renderer, so both kinds of change and the
    // empty list start from an earlier allocation.
    for (size_t count : {5u, 2u, 7u, 0u})
    {
        dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
        // The incoming list has more room than it uses. Taking its storage over as it is would
        // give a capacity of at least 16 and fail the check below.
        bones.reserve(16);
        bones.resize_initialized(count, PPtr<Transform>(own));
        renderer.SetBones(bones);
        EXPECT_EQ(renderer.GetBones().size(), count);
        EXPECT_EQ(renderer.GetBones().capacity(), count);
    }
}

// The mesh's notices reach the renderer through the handlers its class registers: a change
// drops the record, the mesh's deletion leaves the renderer without mesh or channels.
TEST_F(SkinnedMeshRendererTest, MeshNoticesDropTheRecordAndADeletedMeshIsLetGo)
{
    Mesh& mesh = MakeTwoBoneMeshWithChannels(2);
    GameObject& root = MakeNode("Root", nullptr, Vector3f(0, 0, 0));
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin", root.QueryTransform());
    renderer.SetMeshAndBones(&mesh, Bones({root.QueryTransform(), root.QueryTransform()}));
    renderer.SetLocalAABB(AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)));
    const int32_t slot = renderer.GetManagerSlot();
    Manager().RebuildDirtyRecords();
    ASSERT_NE(Manager().GetCleanRecord(slot), nullptr);

    // Marking the mesh dynamic stands for any change that sends the notice; the channel count must
    // come through it unchanged.
    mesh.MarkDynamic();
    EXPECT_TRUE(Manager().IsRecordDirty(slot)) << "a modified mesh drops the record";
    EXPECT_EQ(renderer.GetMeshBlendShapeChannelCount(), 2);
    // The record is made clean again, so that finding it dirty at the end can be put down to the
    // deletion.
    Manager().RebuildDirtyRecords();
    ASSERT_NE(Manager().GetCleanRecord(slot), nullptr);

    // The fixture lets go of the mesh first, because the test deletes it itself.
    ForgetMesh(&mesh);
    Object::Delete(&mesh);
    EXPECT_EQ(renderer.GetCachedMesh(), nullptr);
    EXPECT_EQ(renderer.GetMeshBlendShapeChannelCount(), 0);
    EXPECT_TRUE(Manager().IsRecordDirty(slot));
}

// A new mesh puts the renderer at the head of its user list; a reset clears the off-screen
// flag in the manager as on the renderer.
TEST_F(SkinnedMeshRendererTest, ANewMeshListsTheRendererFirstAndAResetClearsTheOffscreenSlot)
{
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& earlier = MakeSkinned("Earlier");
    earlier.SetMesh(&mesh);
    // The list is asserted to be non-empty before its first entry is read.
    ASSERT_NE(mesh.GetFirstUser(), nullptr);
    ASSERT_EQ(mesh.GetFirstUser()->user, &earlier);
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    EXPECT_EQ(mesh.GetFirstUser()->user, &renderer);
    ASSERT_NE(mesh.GetFirstUser()->next, nullptr);
    EXPECT_EQ(mesh.GetFirstUser()->next->user, &earlier);

    // The flag is set through the renderer and checked in the manager, since both keep it. A reset
    // that cleared only the renderer's copy would leave the frame step skinning it off screen.
    renderer.SetUpdateWhenOffscreen(true);
    ASSERT_TRUE(Manager().IsUpdateWhenOffscreen(renderer.GetManagerSlot()));
    renderer.Reset();
    EXPECT_FALSE(renderer.GetUpdateWhenOffscreen());
    EXPECT_FALSE(Manager().IsUpdateWhenOffscreen(renderer.GetManagerSlot())) << "the manager's mirror follows";
    EXPECT_FALSE(Manager().NeedsUpdate(renderer.GetManagerSlot()));
}

// The processor path's skinned buffer: vertex target, streamed (usage 2) only on the three
// OpenGL kinds when the device maps buffers by range, dynamic (usage 1) otherwise; a change of
// the descriptor replaces the buffer.
struct KindedBufferDevice : test::HostBufferSpyDevice
{
    using GfxDevice::SetRendererKind;
};

TEST_F(SkinnedMeshRendererTest, TheProcessorBufferIsStreamedOnlyWhereOpenGLMapsByRange)
{
    // Declared before the device, so the saved capabilities go back only after the device has been
    // destroyed.
    KeptCapabilities kept;
    KindedBufferDevice device;
    Mesh& mesh = MakeTwoBoneMesh();
    SkinnedMeshRenderer& renderer = MakeSkinned("Skin");
    renderer.SetMesh(&mesh);
    struct Row
    {
        GfxDeviceRenderer kind;
        bool rangeMapping;
        int32_t usage;
    };
    // One renderer goes through all rows, so a change of usage has to lead to a new descriptor.
    // Null with range mapping shows that the capability alone is not enough, and the last three
    // rows show that the OpenGL kind alone is not enough either.
    const Row rows[] = {
        {GfxDeviceRenderer::OpenGLES20, true, 2}, {GfxDeviceRenderer::OpenGLES3x, true, 2}, {GfxDeviceRenderer::OpenGLCore, true, 2},
        {GfxDeviceRenderer::Null, true, 1},       {GfxDeviceRenderer::OpenGLES20, false, 1}, {GfxDeviceRenderer::OpenGLES3x, false, 1},
        {GfxDeviceRenderer::OpenGLCore, false, 1},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE("kind " + std::to_string(int(row.kind)) + (row.rangeMapping ? " with" : " without") + " range mapping");
        device.SetRendererKind(row.kind);
        GraphicsCapabilitiesInstance().hasBufferRangeMapping = row.rangeMapping;
        ASSERT_TRUE(renderer.EnsureSkinnedVertexBuffer(false));
        // The descriptor is read from the renderer's present buffer in each row, as the previous
        // row's buffer may have been replaced.
        const GfxBufferDesc& desc = renderer.GetSkinnedVertexBuffer()->desc;
        EXPECT_EQ(desc.target, 1);
        EXPECT_EQ(desc.usage, row.usage);
        EXPECT_EQ(desc.size, 4u * 24u);
        EXPECT_EQ(desc.stride, 24);
        EXPECT_EQ(desc.reserved, 0) << "no id for a vertex buffer";
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
