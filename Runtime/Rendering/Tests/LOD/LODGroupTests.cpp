// The LODGroup component in a scene: defaults when added by code, linking its renderers into
// their scene nodes (masks, a second group's warning, index moves, renderers entering later and
// going away), world size and bounds, forcing a LOD, reference points carried by the transform
// jobs, the quality settings' LOD values, and the camera pass with its copies in the cull
// results.
#include "Runtime/Rendering/LOD/LODGroup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>
#include <utility>

#include "Foundation/Math/Rotations.h"
#include "Runtime/Settings/QualitySettingsServices.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Rendering/Billboards/BillboardRenderer.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Culling/CameraCullData.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/Culling/LODCameraPass.h"
#include "Runtime/Rendering/LOD/LODGroupRegistry.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Works on LOD groups as components of game objects, against the main registry and the test
// world's scene. A change made through the component has to show up in three places: the group's
// list of linked renderers, the LOD index and mask in those renderers' scene nodes, and the record
// in the registry. The camera tests go one step further and check the copies of the decisions that
// PrepareCameraLODs leaves in the cull results. The main registry outlives a single test, so the
// fixture destroys its objects after each one and the quality test sets its values back.
class LODGroupTest : public test::RendererTestWorld
{
protected:
    // The stored pointers may be dead by now, so each is compared with what its ID finds and used
    // only on a match.
    void TearDown() override
    {
        // A group made under another goes with its parent: only those still alive are
        // destroyed, found by ID.
        for (const auto& [gameObject, id] : m_Groups)
            if (FindInInstanceIDMap(id, false) == gameObject)
                DestroyObjectImmediate(gameObject);
        m_Groups.clear();
        test::RendererTestWorld::TearDown();
    }

    LODGroup& MakeGroup(const char* name = "Group", const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "LODGroup", nullptr);
        // The ID is taken now because it cannot be read through the pointer once the object is
        // gone.
        m_Groups.emplace_back(gameObject, gameObject->GetInstanceID());
        // The component is already registered when the transform moves, so its record has to
        // follow the new position.
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject->QueryComponent<LODGroup>();
    }

    // LOD i lists the renderers of lists[i].
    static void SetLODs(LODGroup& group, const std::vector<std::vector<Renderer*>>& lists,
                        const std::vector<float>& heights = {0.6f, 0.3f, 0.1f})
    {
        dynamic_array<LOD> lods(kMemDynamicArray);
        for (size_t i = 0; i < lists.size(); ++i)
        {
            LOD& lod = lods.emplace_back(kMemDynamicArray);
            // heights must have an entry for each list; the default serves up to three.
            lod.screenRelativeHeight = heights[i];
            // A null renderer is stored as instance ID 0, an empty slot in the LOD.
            for (Renderer* renderer : lists[i])
                lod.renderers.push_back(LODRenderer{renderer != nullptr ? renderer->GetInstanceID() : 0});
        }
        group.SetLODs(lods);
    }

    // A renderer drawing the mesh through its game object's MeshFilter.
    MeshRenderer& MakeMeshObject(const char* name, Mesh& mesh)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", "MeshFilter", "MeshRenderer", nullptr);
        m_Groups.emplace_back(gameObject, gameObject->GetInstanceID());
        // The mesh gives this renderer known bounds, which the bounds tests measure.
        gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(mesh.GetInstanceID());
        return *gameObject->QueryComponent<MeshRenderer>();
    }

    // Meant for a renderer that is in the scene. The tests call it again after a change instead of
    // keeping the reference.
    static const RenderableSceneNode& NodeOf(Renderer& renderer) { return Scene().GetNode(renderer.GetSceneHandle()); }

    // Game objects to destroy in TearDown, with or without a LODGroup, each with the ID it had
    // when made.
    std::vector<std::pair<GameObject*, InstanceID>> m_Groups;
};

TEST_F(LODGroupTest, AGroupAddedByCodeStartsWithThreeLODsAndRegisters)
{
    LODGroup& group = MakeGroup();
    ASSERT_EQ(group.GetLODCount(), 3);
    EXPECT_EQ(group.GetLOD(0).screenRelativeHeight, 0.6f);
    EXPECT_EQ(group.GetLOD(1).screenRelativeHeight, 0.3f);
    EXPECT_EQ(group.GetLOD(2).screenRelativeHeight, 0.1f);
    EXPECT_EQ(group.GetLOD(2).fadeTransitionWidth, 0.0f);
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(group.GetSize(), 1.0f);
    EXPECT_EQ(group.GetFadeMode(), kLODFadeModeNone);
    EXPECT_TRUE(group.GetEnabled());
    // An index other than 0 means registered, since record 0 is the registry's placeholder.
    const uint32_t index = group.GetLODGroupIndex();
    ASSERT_NE(index, 0u);
    const LODGroupRecord& record = GetLODGroupRegistry()->GetRecord(index);
    EXPECT_EQ(record.group, &group);
    EXPECT_EQ(record.lodCount, 3u);

    group.SetEnabled(false);
    EXPECT_EQ(group.GetLODGroupIndex(), 0u);
    // Registering again may give another index, so the check asks just for a non-zero one.
    group.SetEnabled(true);
    EXPECT_NE(group.GetLODGroupIndex(), 0u);
    // The component itself stays enabled here; an inactive game object is enough to lose the
    // record.
    group.GetGameObject().SetActive(false);
    EXPECT_EQ(group.GetLODGroupIndex(), 0u) << "deactivation removes the group";
    group.GetGameObject().SetActive(true);
    EXPECT_NE(group.GetLODGroupIndex(), 0u);
}

TEST_F(LODGroupTest, ARendererListedByTwoLODsCarriesBothBits)
{
    LODGroup& group = MakeGroup();
    MeshRenderer& renderer = MakeRenderer("Shared");
    MeshRenderer& other = MakeRenderer("Middle");
    // The shared renderer is in LODs 0 and 2, so its mask is 1 | 4 = 0x05. The null entry in LOD 1
    // links nothing.
    SetLODs(group, {{&renderer}, {&other, nullptr}, {&renderer}});
    EXPECT_EQ(renderer.GetLODGroup(), &group);
    EXPECT_EQ(NodeOf(renderer).lodMask, 0x05);
    EXPECT_EQ(NodeOf(renderer).GetLODGroupIndex(), group.GetLODGroupIndex());
    // Set 0 is the main registry's.
    EXPECT_EQ(NodeOf(renderer).lodDataSetIndex, 0);
    EXPECT_EQ(NodeOf(other).lodMask, 0x02);
    // The renderer listed twice is linked once.
    EXPECT_EQ(group.GetLinkedRenderers().size(), 2u);
    // Preset to values that the call must overwrite.
    int32_t index = -1;
    uint8_t mask = 0;
    renderer.GetLODGroupInfo(index, mask);
    EXPECT_EQ(index, static_cast<int32_t>(group.GetLODGroupIndex()));
    EXPECT_EQ(mask, 0x05);

    // Unregistering clears the node's index and mask together; a mask left behind would still name
    // LODs of no group.
    group.SetEnabled(false);
    EXPECT_EQ(renderer.GetLODGroup(), nullptr);
    EXPECT_EQ(NodeOf(renderer).GetLODGroupIndex(), 0u);
    EXPECT_EQ(NodeOf(renderer).lodMask, 0);
}

TEST_F(LODGroupTest, ASecondGroupWarnsAndTheFirstKeepsTheRenderer)
{
    LODGroup& first = MakeGroup("A");
    LODGroup& second = MakeGroup("B");
    MeshRenderer& renderer = MakeRenderer("R");
    SetLODs(first, {{&renderer}});
    test::LogCapture log;
    // B lists the renderer in LOD 1, which would be bit 0x02. The mask staying 0x01 shows that B's
    // bit is not merged into A's.
    SetLODs(second, {{}, {&renderer}});
    const std::vector<test::CapturedRecord> records = log.Records();
    ASSERT_EQ(records.size(), 1u);
    // The group that comes second is named first.
    EXPECT_EQ(records[0].message, "Renderer 'R' is registered with more than one LODGroup ('B' and 'A').");
    EXPECT_EQ(records[0].type, kLogTypeWarning);
    EXPECT_EQ(records[0].instanceID, renderer.GetInstanceID());
    EXPECT_EQ(renderer.GetLODGroup(), &first);
    EXPECT_EQ(NodeOf(renderer).GetLODGroupIndex(), first.GetLODGroupIndex());
    EXPECT_EQ(NodeOf(renderer).lodMask, 0x01);
}

TEST_F(LODGroupTest, RemovingAGroupMovesTheLastGroupsIndexIntoItsNodes)
{
    std::vector<LODGroup*> groups;
    std::vector<MeshRenderer*> renderers;
    for (int i = 0; i < 3; ++i)
    {
        groups.push_back(&MakeGroup());
        renderers.push_back(&MakeRenderer());
        SetLODs(*groups.back(), {{}, {renderers.back()}});
    }
    // Read before disabling, after which the group reports 0.
    const uint32_t freed = groups[0]->GetLODGroupIndex();
    // groups[2] was registered last, so its record is the one moved into the gap. Scene nodes hold
    // the index by value, so its renderer's node would keep the old number if it were not
    // rewritten.
    groups[0]->SetEnabled(false);
    EXPECT_EQ(groups[2]->GetLODGroupIndex(), freed);
    EXPECT_EQ(NodeOf(*renderers[2]).GetLODGroupIndex(), freed);
    EXPECT_EQ(NodeOf(*renderers[2]).lodMask, 0x02) << "masks stay";
    EXPECT_EQ(GetLODGroupRegistry()->GetRecord(freed).group, groups[2]);
}

TEST_F(LODGroupTest, RenderersEnteringLaterOrGoingAwayFollowTheGroup)
{
    LODGroup& group = MakeGroup();
    MeshRenderer& late = MakeRenderer("Late");
    MeshRenderer& gone = MakeRenderer("Gone");
    // Taken out of the scene before the group lists it, so there is no node yet to write the index
    // and mask into.
    late.SetEnabled(false);
    SetLODs(group, {{&gone}, {&late}});
    EXPECT_EQ(late.GetLODGroup(), &group) << "linked without a scene node";
    // The node made on entering the scene must pick up both values from the link; being listed in
    // LOD 1 gives mask 0x02.
    late.SetEnabled(true);
    ASSERT_TRUE(late.IsInScene());
    EXPECT_EQ(NodeOf(late).GetLODGroupIndex(), group.GetLODGroupIndex());
    EXPECT_EQ(NodeOf(late).lodMask, 0x02);

    // Fetched first, because the renderer can no longer be asked once it is destroyed.
    GameObject* goneObject = &gone.GetGameObject();
    Forget(goneObject);
    DestroyObjectImmediate(goneObject);
    // The destroyed renderer must be off the list, or the group would keep a dangling pointer.
    ASSERT_EQ(group.GetLinkedRenderers().size(), 1u);
    EXPECT_EQ(group.GetLinkedRenderers()[0], &late);
}

TEST_F(LODGroupTest, WorldSizeUsesTheLargestAbsoluteScale)
{
    LODGroup& group = MakeGroup();
    // The signed maximum would be 2; by absolute value it is 3, times the default size 1.
    group.GetGameObject().QueryTransform()->SetLocalScale(Vector3f(2.0f, -3.0f, 1.0f));
    EXPECT_FLOAT_EQ(group.GetWorldSpaceSize(), 3.0f);
    group.SetSize(0.5f);
    EXPECT_FLOAT_EQ(group.GetWorldSpaceSize(), 1.5f);
}

TEST_F(LODGroupTest, BoundsSpanTheListedRenderersInTheGroupsSpace)
{
    LODGroup& group = MakeGroup();
    // The box is given as centre and half extents: x runs from -1 to 1 here and from 2 to 4 on the
    // right.
    MeshRenderer& left = MakeMeshObject("Left", MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.5f, 0.5f))));
    MeshRenderer& right = MakeMeshObject("Right", MakeMesh(AABB(Vector3f(3.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.5f, 0.5f))));
    SetLODs(group, {{&left}, {&right}});
    EXPECT_TRUE(group.IsBoundsOutOfDate());
    // The union runs from -1 to 4 in x, so the centre is 1.5 and the size 5, the longest side; y
    // and z measure 1.
    group.RecalculateBounds();
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(1.5f, 0.0f, 0.0f));
    EXPECT_EQ(group.GetSize(), 5.0f);
    EXPECT_FALSE(group.IsBoundsOutOfDate());
    // The group sits unscaled at the origin, so the world point equals the local one.
    EXPECT_EQ(GetLODGroupRegistry()->GetRecord(group.GetLODGroupIndex()).worldReferencePoint, Vector3f(1.5f, 0.0f, 0.0f));

    // A group moved by (10, 0, 0) sees the renderers 10 to its left.
    group.GetGameObject().QueryTransform()->SetPosition(Vector3f(10.0f, 0.0f, 0.0f));
    Vector3f center;
    float size = 0.0f;
    // The centre becomes 1.5 - 10 = -8.5, while the size does not depend on the position.
    group.CalculateBounds(center, size);
    EXPECT_NEAR(center.x, -8.5f, 1e-5f);
    EXPECT_EQ(size, 5.0f);

    MinMaxAABB assets;
    CalculateLODGroupBoundsFromAssets(assets, group);
    // The same span shifted by -10: -1 becomes -11 and 4 becomes -6.
    EXPECT_NEAR(assets.m_Min.x, -11.0f, 1e-5f);
    EXPECT_NEAR(assets.m_Max.x, -6.0f, 1e-5f);

    // No renderers with bounds: the unit default.
    SetLODs(group, {{nullptr}});
    group.RecalculateBounds();
    EXPECT_EQ(group.GetLocalReferencePoint(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(group.GetSize(), 1.0f);
}

TEST_F(LODGroupTest, ABillboardAsTheLastLevelAddsItsAssetsBounds)
{
    LODGroup& group = MakeGroup();
    // Smaller than the billboard in each direction checked below, so those limits have to come
    // from the billboard.
    MeshRenderer& near = MakeMeshObject("Near", MakeMesh(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 0.5f, 0.5f))));
    GameObject* far = CreateGameObject("Far", "Transform", "BillboardRenderer", nullptr);
    m_Groups.emplace_back(far, far->GetInstanceID());
    auto* asset = static_cast<BillboardAsset*>(
        ProduceObject(&BillboardAsset::s_TypeRecord, &BillboardAsset::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    asset->Reset();
    // Width 6, height 2 on the ground: x from -3 to 3, y from 0 to 2.
    asset->SetWidth(6.0f);
    asset->SetHeight(2.0f);
    BillboardRenderer& billboard = *far->QueryComponent<BillboardRenderer>();
    billboard.SetBillboard(asset->GetInstanceID());
    SetLODs(group, {{&near}, {&billboard}});
    MinMaxAABB bounds;
    CalculateLODGroupBoundsFromAssets(bounds, group);
    EXPECT_NEAR(bounds.m_Min.x, -3.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Max.x, 3.0f, 1e-5f);
    EXPECT_NEAR(bounds.m_Max.y, 2.0f, 1e-5f);
    // The depth is half the width as well, so the box holds the billboard however it turns about
    // its upright axis.
    EXPECT_NEAR(bounds.m_Min.z, -3.0f, 1e-5f);
    Object::Delete(asset);
    // The same variable is passed again: dropping from 3 to the mesh's 1 shows that the result is
    // built afresh, not grown from its old value.
    CalculateLODGroupBoundsFromAssets(bounds, group);
    EXPECT_NEAR(bounds.m_Max.x, 1.0f, 1e-5f) << "without its asset the billboard adds nothing";
}

TEST_F(LODGroupTest, ForcingALODWarnsOutsideTheRangeAndWhileUnregistered)
{
    LODGroup& group = MakeGroup();
    const uint32_t index = group.GetLODGroupIndex();
    LODGroupRegistry& registry = *GetLODGroupRegistry();
    group.ForceLOD(2);
    // LOD 2 is bit 1 << 2 = 0x04.
    EXPECT_EQ(registry.GetRecord(index).forcedLODMask, 0x04);
    {
        test::LogCapture log;
        // Three default LODs allow 0 to 2. A refused level leaves the earlier forcing in place.
        group.ForceLOD(3);
        ASSERT_EQ(log.Records().size(), 1u);
        EXPECT_EQ(log.Records()[0].message, "SetLODs: Attempting to force a LOD outside the number available LODs");
        EXPECT_EQ(log.Records()[0].instanceID, 0);
        EXPECT_EQ(registry.GetRecord(index).forcedLODMask, 0x04);
    }
    // -1 is not an error: it lifts the forcing.
    group.ForceLOD(-1);
    EXPECT_EQ(registry.GetRecord(index).forcedLODMask, 0);
    // Without a record the group's index is 0, and the forcing must not land on the placeholder.
    group.SetEnabled(false);
    test::LogCapture log;
    group.ForceLOD(1);
    ASSERT_EQ(log.Records().size(), 1u);
    EXPECT_EQ(log.Records()[0].message, "SetLODs: Attempting to force a LOD on a disabled LODGroup");
    EXPECT_EQ(log.Records()[0].instanceID, 0);
}

TEST_F(LODGroupTest, AMovedParentCarriesTheReferencePointThroughTheJobs)
{
    GameObject* parent = CreateGameObject("Parent", "Transform", nullptr);
    m_Groups.emplace_back(parent, parent->GetInstanceID());
    LODGroup& group = MakeGroup();
    Transform& transform = *group.GetGameObject().QueryTransform();
    transform.SetParent(parent->QueryTransform(), kSetParentKeepLocalPose);
    transform.SetLocalPosition(Vector3f(0.5f, -1.0f, 2.0f));
    transform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 0.0f, 1.0f), 0.3f));
    group.SetLocalReferencePoint(Vector3f(1.0f, 2.0f, 3.0f));
    // Applies the set-up changes first, so that the next update has just the parent's move to
    // carry.
    UpdateChangedLODGroups();

    Transform& parentTransform = *parent->QueryTransform();
    // From here on nothing is set on the group's own transform; the change has to reach it through
    // the hierarchy.
    parentTransform.SetPosition(Vector3f(4.0f, 5.0f, -6.0f));
    parentTransform.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 1.1f));
    UpdateChangedLODGroups();
    const LODGroupRecord& record = GetLODGroupRegistry()->GetRecord(group.GetLODGroupIndex());
    // The expected point comes from the Transform itself, a separate path from the jobs that
    // update the record.
    const Vector3f expected = transform.TransformPoint(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(record.worldReferencePoint.x, expected.x, 1e-5f);
    EXPECT_NEAR(record.worldReferencePoint.y, expected.y, 1e-5f);
    EXPECT_NEAR(record.worldReferencePoint.z, expected.z, 1e-5f);

    // A scale change refreshes the whole record (the world size too).
    parentTransform.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    UpdateChangedLODGroups();
    // Size 1 times the parent's scale 2.
    EXPECT_FLOAT_EQ(GetLODGroupRegistry()->GetRecord(group.GetLODGroupIndex()).worldSize, 2.0f);
    const Vector3f scaled = transform.TransformPoint(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_NEAR(GetLODGroupRegistry()->GetRecord(group.GetLODGroupIndex()).worldReferencePoint.x, scaled.x, 1e-4f);
}

TEST_F(LODGroupTest, QualitySettingsSetTheMainRegistrysBiasAndLevel)
{
    LODGroupRegistry& registry = *GetLODGroupRegistry();
    EXPECT_TRUE(SetLODGroupBias(2.5f));
    EXPECT_TRUE(SetLODGroupMaximumLevel(1));
    EXPECT_EQ(registry.GetLODBias(), 2.5f);
    EXPECT_EQ(registry.GetMaximumLODLevel(), 1);
    // Back to the defaults: the registry is shared, and the distance checks in other tests count
    // on bias 1 and level 0.
    SetLODGroupBias(1.0f);
    SetLODGroupMaximumLevel(0);
}

// The camera pass: decisions for this camera, copied into the results, and fades of nodes.
TEST_F(LODGroupTest, TheCameraPassCopiesItsDecisionsIntoTheResults)
{
    LODGroup& group = MakeGroup("Far", Vector3f(0.0f, 0.0f, 2.0f));
    MeshRenderer& renderer = MakeRenderer();
    // Two LODs at heights 0.6 and 0.3, with the renderer in LOD 1, the level expected to be
    // chosen.
    SetLODs(group, {{}, {&renderer}});
    CullResults results;
    results.parameters.lodParameters.cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    results.parameters.lodParameters.fieldOfView = 60.0f;
    CameraCullData cullData;
    // No Camera object stands behind this ID. The state is keyed by the number, so the test has to
    // remove it itself at the end.
    cullData.cameraInstanceID = 4711;
    PrepareCameraLODs(cullData, results);
    ASSERT_GE(results.parameters.lodSetCount, 1);
    // The parameters point into the results' own vector, so the results must stay put while a cull
    // reads them.
    ASSERT_EQ(results.parameters.lodVisibility, results.lodVisibility.data());
    const LODSetVisibility& set = results.lodVisibility[0];
    const uint32_t index = group.GetLODGroupIndex();
    // The copy is bounded by its own count, whatever the registry's record count becomes later.
    ASSERT_GT(set.count, index);
    EXPECT_EQ(set.masks[index], 0x02) << "distance 2 selects LOD 1";
    EXPECT_EQ(set.masks, results.lodMaskCopies.data()) << "the cull reads its own copy";
    LODGroupRegistry& registry = *GetLODGroupRegistry();
    ASSERT_NE(registry.FindCameraState(4711), nullptr);

    // Groups added and removed during the cull change neither the copy nor its pointers.
    const uint8_t* masksBefore = set.masks;
    // Forty more groups make the registry's own arrays grow, which may move them in memory.
    std::vector<LODGroup*> added;
    for (int i = 0; i < 40; ++i)
        added.push_back(&MakeGroup("Added"));
    // The last added group takes over this index in the registry, while the copy keeps 0x02 for
    // the group that was culled.
    group.SetEnabled(false);
    EXPECT_EQ(set.masks, masksBefore);
    EXPECT_EQ(set.masks[index], 0x02);

    // A node whose group lies past the copy counts as in no group.
    RenderableSceneNode node = NodeOf(renderer);
    const SceneLODState state{results.lodVisibility.data(), static_cast<int32_t>(results.lodVisibility.size())};
    // count is the first index outside the copy. The mask set next would match LOD 1, so a fade of
    // 0 shows that the index is checked before the masks are used.
    node.SetLODGroupIndex(static_cast<uint32_t>(set.count));
    node.lodMask = 0x02;
    EXPECT_EQ(ComputeSceneNodeLODFade(node, &state), 0.0f);
    node.SetLODGroupIndex(index);
    // Compared as bits: 0x80000000 is the pattern of -0.0f, which equals 0.0f as a float and could
    // not be told from the no-group answer above.
    EXPECT_EQ(GetLODFadeBits(ComputeSceneNodeLODFade(node, &state)), 0x80000000u) << "one active LOD without fading";

    RemoveCameraFromLODRegistries(4711);
    EXPECT_EQ(registry.FindCameraState(4711), nullptr);
}

// Two cameras cull while groups come and go between their passes (as scripts do from
// "OnBecameVisible"): each cull keeps reading its own decisions, for the groups it saw.
TEST_F(LODGroupTest, EachCullKeepsItsDecisionsWhileGroupsComeAndGo)
{
    LODGroup& nearGroup = MakeGroup("Near", Vector3f(0.0f, 0.0f, 1.0f));
    LODGroup& farGroup = MakeGroup("Far", Vector3f(0.0f, 0.0f, 2.0f));
    // Noted now, because both groups' indices change during the test.
    const uint32_t nearIndex = nearGroup.GetLODGroupIndex();
    const uint32_t farIndex = farGroup.GetLODGroupIndex();
    CullResults first;
    CullResults second;
    // From z = -4 the far group is at distance 2 + 4 = 6 and the groups added later at 50 + 4 =
    // 54.
    second.parameters.lodParameters.cameraPosition = Vector3f(0.0f, 0.0f, -4.0f);
    CameraCullData firstCamera;
    firstCamera.cameraInstanceID = 801;
    CameraCullData secondCamera;
    secondCamera.cameraInstanceID = 802;
    // The test makes no UpdateChangedLODGroups call first, yet the decisions must reflect
    // positions set after the groups registered.
    PrepareCameraLODs(firstCamera, first);
    // The first camera's scripts remove the near group (the far one's record moves into its
    // place) and add new ones before the second camera culls.
    nearGroup.SetEnabled(false);
    for (int i = 0; i < 20; ++i)
        MakeGroup("Added", Vector3f(0.0f, 0.0f, 50.0f));
    PrepareCameraLODs(secondCamera, second);
    // The last added group moves into nearIndex, yet the second copy must still answer for the far
    // group there.
    farGroup.SetEnabled(false);

    // These answers must stand although neither group has a record any more.
    const LODSetVisibility& a = first.lodVisibility[0];
    EXPECT_EQ(a.masks[nearIndex], 0x01) << "distance 1: LOD 0";
    EXPECT_EQ(a.masks[farIndex], 0x02) << "distance 2: LOD 1";
    const LODSetVisibility& b = second.lodVisibility[0];
    EXPECT_EQ(b.masks[nearIndex], 0x04) << "the far group, moved into the freed record, at distance 6";
    // One group removed and twenty added leave the second copy 19 entries longer than the first.
    EXPECT_GT(b.count, a.count);
    EXPECT_EQ(b.masks[b.count - 1], 0x00) << "an added group beyond its cull distance";
}

TEST_F(LODGroupTest, ACameraCleanedUpLeavesNoStateBehind)
{
    GameObject* cameraObject = CreateGameObject("Camera", "Transform", "Camera", nullptr);
    m_Groups.emplace_back(cameraObject, cameraObject->GetInstanceID());
    // The state is keyed by the ID of the Camera component, not of its game object.
    const InstanceID camera = cameraObject->QueryComponent<Camera>()->GetInstanceID();
    LODSetVisibility visibility;
    // Makes the state directly, without running a camera pass.
    GetLODGroupRegistry()->GetLODVisibility(visibility, camera, LodCameraParameters(), 0.0f);
    ASSERT_NE(GetLODGroupRegistry()->FindCameraState(camera), nullptr);
    // The test destroys the camera itself, so its entry, the last one added, is taken off the
    // list.
    m_Groups.pop_back();
    DestroyObjectImmediate(cameraObject);
    // Destroying the camera is enough to drop its state, with no wait for pruning to find it
    // stale.
    EXPECT_EQ(GetLODGroupRegistry()->FindCameraState(camera), nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
