// The node tests one at a time on small hand-made nodes: the mask test's rules and their
// order, the plane test's touching case, both layer distance modes and the list bounds.
#include "Runtime/Rendering/Culling/NodeCulling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "Runtime/Rendering/Culling/NodeCullParameters.h"
#include "Runtime/Rendering/Renderers/LODSetVisibility.h"
#include "Runtime/Rendering/Renderers/RendererCore.h"
#include "Runtime/Rendering/Renderers/SceneNode.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Adds nothing to RendererCore. The tests only need a non-null address for node.renderer, because
// a null one marks the placeholder node that the mask test rejects.
struct PlainRenderer : RendererCore
{
};

// A camera at the origin looking down +z: a box of half-size 10 along x and y between
// z = 1 and z = 100.
NodeCullParameters BoxParameters()
{
    // A point p is inside a plane when dot(normal, p) + distance is at least 0: at x = 10 the
    // second plane gives -10 + 10 = 0, right on the limit. The far plane stands last, at index 5,
    // and the planar layer mode borrows its normal.
    const Plane planes[6] = {
        Plane(1.0f, 0.0f, 0.0f, 10.0f),  Plane(-1.0f, 0.0f, 0.0f, 10.0f), Plane(0.0f, 1.0f, 0.0f, 10.0f),
        Plane(0.0f, -1.0f, 0.0f, 10.0f), Plane(0.0f, 0.0f, 1.0f, -1.0f),  Plane(0.0f, 0.0f, -1.0f, 100.0f),
    };
    NodeCullParameters parameters;
    parameters.Init(LodCameraParameters(), 0xFFFFFFFFu, planes, 6);
    return parameters;
}

// Copies the first size entries in list order. Storage past size may still hold old indices after
// an in-place filter, so comparing the raw array would be wrong.
std::vector<int32_t> Survivors(const VisibleIndexList& list) { return std::vector<int32_t>(list.indices, list.indices + list.size); }

struct MaskCase
{
    const char* name;
    uint32_t cullingMask;
    uint64_t parameterSceneMask;
    int32_t layer;
    uint64_t nodeSceneMask;
    bool hasRenderer;
    uint8_t flagBits;
    uint32_t lodGroup;
    uint8_t lodMask;
    bool visible;
};

TEST(NodeCulling, MaskTestAppliesEachRule)
{
    PlainRenderer renderer;
    // Indexed by LOD group, one bit per active level. Group 2 holds 0x6, two levels active at once
    // as in a fade, so a node with lodMask 0x4 passes: 0x6 & 0x4 is 0x4. With three entries, group
    // 3 is the first index out of range.
    const uint8_t groupMasks[3] = {0, 0x1, 0x6};
    const LODSetVisibility sets[1] = {LODSetVisibility{groupMasks, nullptr, 3}};
    const uint64_t bit63 = 0x8000000000000000ull;
    // Rows meant to fail one rule satisfy the others, so a failure points at that rule. The group
    // past the set uses lodMask 0xFF, which would match any non-zero level mask, leaving the range
    // check as the only thing that can reject it.
    const MaskCase cases[] = {
        {"default node", 0xFFFFFFFFu, bit63, 0, bit63, true, 0, 0, 0, true},
        {"layer 31 with bit 31", 0x80000000u, bit63, 31, bit63, true, 0, 0, 0, true},
        {"layer 31 without bit 31", 0x7FFFFFFFu, bit63, 31, bit63, true, 0, 0, 0, false},
        {"node scene mask 0", 0xFFFFFFFFu, ~0ull, 0, 0, true, 0, 0, 0, false},
        {"scene masks share no bit", 0xFFFFFFFFu, 0x2, 0, 0x1, true, 0, 0, 0, false},
        {"placeholder", 0xFFFFFFFFu, bit63, 0, bit63, false, 0, 0, 0, false},
        {"removed", 0xFFFFFFFFu, bit63, 0, bit63, true, kSceneNodeRemovalPending, 0, 0, false},
        {"handler bit alone", 0xFFFFFFFFu, bit63, 0, bit63, true, kSceneNodeWillRenderObject, 0, 0, true},
        {"two-sided shadows", 0xFFFFFFFFu, bit63, 0, bit63, true, 0x80, 0, 0, true},
        {"LOD group 0 ignores the masks", 0xFFFFFFFFu, bit63, 0, bit63, true, 0, 0, 0x10, true},
        {"LOD level active", 0xFFFFFFFFu, bit63, 0, bit63, true, 0, 1, 0x1, true},
        {"LOD level inactive", 0xFFFFFFFFu, bit63, 0, bit63, true, 0, 1, 0x2, false},
        {"LOD fade pair", 0xFFFFFFFFu, bit63, 0, bit63, true, 0, 2, 0x4, true},
        {"LOD group past the set", 0xFFFFFFFFu, bit63, 0, bit63, true, 0, 3, 0xFF, false},
    };
    for (const MaskCase& c : cases)
    {
        NodeCullParameters parameters = BoxParameters();
        parameters.cullingMask = c.cullingMask;
        parameters.sceneMask = c.parameterSceneMask;
        parameters.lodVisibility = sets;
        parameters.lodSetCount = 1;
        RenderableSceneNode node;
        node.layer = c.layer;
        node.sceneCullingMask = c.nodeSceneMask;
        node.renderer = c.hasRenderer ? &renderer : nullptr;
        node.SetFlagBits(c.flagBits, true);
        node.SetLODGroupIndex(c.lodGroup);
        node.lodMask = c.lodMask;
        int32_t storage[1] = {-1};
        VisibleIndexList out{storage, 0, 1};
        CullNodesByMasks(parameters, &node, 0, 1, out);
        EXPECT_EQ(out.size == 1, c.visible) << c.name;
        EXPECT_EQ(IsNodeVisibleByMasks(node, parameters), c.visible) << c.name;
    }
}

TEST(NodeCulling, ShadowsOnlyNodesLeaveOnlyTheCameraLists)
{
    PlainRenderer renderer;
    NodeCullParameters parameters = BoxParameters();
    RenderableSceneNode nodes[3];
    AABB bounds[3];
    for (int i = 0; i < 3; ++i)
    {
        nodes[i].renderer = &renderer;
        bounds[i] = AABB(Vector3f(0.0f, 0.0f, 50.0f), Vector3f(1.0f, 1.0f, 1.0f));
    }
    nodes[1].SetShadowCastingMode(kShadowCastingShadowsOnly);

    int32_t storage[3];
    VisibleIndexList out{storage, 0, 3};
    CullNodesByMasks(parameters, nodes, 0, 3, out);
    EXPECT_EQ(Survivors(out), (std::vector<int32_t>{0, 2}));

    int32_t all[3] = {0, 1, 2};
    VisibleIndexList casters{all, 3, 3};
    // A shadows-only node still has to cast, so this filter keeps index 1, which CullNodesByMasks
    // dropped. The list starts full and is rewritten in place.
    CullNodesByMasksAndLayerDistance(parameters, nodes, bounds, casters);
    EXPECT_EQ(Survivors(casters), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(IsNodeVisibleByMasksAndDistance(nodes[1], bounds[1], parameters));

    // Descending input shows that the filter keeps the list's own order rather than sorting by
    // node index: 2, 1, 0 becomes 2, 0.
    int32_t fromQuery[3] = {2, 1, 0};
    VisibleIndexList occlusionList{fromQuery, 3, 3};
    FilterOcclusionVisibleNodes(parameters, nodes, bounds, occlusionList);
    EXPECT_EQ(Survivors(occlusionList), (std::vector<int32_t>{2, 0}));
}

TEST(NodeCulling, PlaneTestPassesTouchingBoxesAndRejectsBoxesJustOutside)
{
    const NodeCullParameters parameters = BoxParameters();
    const float justOutside = std::nextafter(12.0f, 20.0f);
    // A box fails a plane when the plane's value at its centre plus its extent projected on the
    // normal is below 0. The second box gives -12 + 10 + 2 = 0 and passes; the fifth gives -5 - 1
    // + 1 = -5 at the near plane and fails. The last has its centre 20 beyond two planes, but its
    // extent of 25 brings it back to +5.
    const AABB bounds[] = {
        AABB(Vector3f(0.0f, 0.0f, 50.0f), Vector3f(1.0f, 1.0f, 1.0f)),    // inside
        AABB(Vector3f(12.0f, 0.0f, 50.0f), Vector3f(2.0f, 1.0f, 1.0f)),   // touches the right plane
        AABB(Vector3f(justOutside, 0.0f, 50.0f), Vector3f(2.0f, 1.0f, 1.0f)),
        AABB(Vector3f(0.0f, 0.0f, 102.0f), Vector3f(1.0f, 1.0f, 2.0f)),   // touches the far plane
        AABB(Vector3f(0.0f, 0.0f, -5.0f), Vector3f(1.0f, 1.0f, 1.0f)),    // behind the near plane
        AABB(Vector3f(30.0f, 30.0f, 50.0f), Vector3f(25.0f, 25.0f, 1.0f)), // overlaps a corner
    };
    int32_t all[6] = {0, 1, 2, 3, 4, 5};
    VisibleIndexList list{all, 6, 6};
    CullNodesByPlanes(parameters, bounds, list);
    EXPECT_EQ(Survivors(list), (std::vector<int32_t>{0, 1, 3, 5}));

    int32_t range[4];
    VisibleIndexList out{range, 0, 4};
    // The range is half-open, boxes 2 to 5, and survivors are indices into the whole array, hence
    // 3 and 5 rather than 1 and 3. Four slots are enough even if every box in it passes.
    CullBoundsRangeByPlanes(out, parameters, bounds, 2, 6);
    EXPECT_EQ(Survivors(out), (std::vector<int32_t>{3, 5}));
}

TEST(NodeCulling, EveryPlaneCountFromOneToTenIsTested)
{
    // For each count: the last plane alone rejects the box; a plane past the count that
    // would reject it is not tested; and a set of passing planes keeps it.
    const Plane passing(1.0f, 0.0f, 0.0f, 100.0f);
    const Plane rejecting(-1.0f, 0.0f, 0.0f, 1.0f);
    const AABB box(Vector3f(5.5f, 0.0f, 0.0f), Vector3f(0.25f, 0.25f, 0.25f));
    for (int count = 1; count <= 10; ++count)
    {
        Plane planes[10];
        // Only the last counted plane rejects, so a loop that stopped one plane early would keep
        // the box.
        for (int k = 0; k < 10; ++k)
            planes[k] = k == count - 1 ? rejecting : passing;
        NodeCullParameters parameters;
        parameters.SetPlanes(planes, count);
        int32_t index[1] = {0};
        VisibleIndexList list{index, 1, 1};
        CullNodesByPlanes(parameters, &box, list);
        EXPECT_EQ(list.size, 0) << count << " planes, the last rejecting";

        if (count < 10)
        {
            planes[count - 1] = passing;
            planes[count] = rejecting;
            parameters.SetPlanes(planes, count);
            VisibleIndexList kept{index, 1, 1};
            CullNodesByPlanes(parameters, &box, kept);
            EXPECT_EQ(kept.size, 1) << count << " passing planes";
        }
    }
}

TEST(NodeCulling, InitSetsTheDefaultsAndClampsThePlaneCount)
{
    Plane planes[12];
    for (int k = 0; k < 12; ++k)
        planes[k] = Plane(0.0f, 0.0f, 1.0f, static_cast<float>(k));
    NodeCullParameters parameters;
    // Values other than the defaults go in first, so the checks show that Init itself resets them,
    // not just that the constructor did.
    parameters.sceneMask = 1;
    parameters.layerCullMode = LayerCullMode::Spherical;
    LodCameraParameters lod;
    lod.fieldOfView = 33.0f;
    parameters.Init(lod, 0x5u, planes, 12);
    EXPECT_EQ(parameters.cullingPlaneCount, 10);
    EXPECT_EQ(parameters.cullingPlanes[9].distance, 9.0f);
    EXPECT_EQ(parameters.sceneMask, 0x8000000000000000ull);
    EXPECT_EQ(parameters.layerCullMode, LayerCullMode::None);
    EXPECT_EQ(parameters.cullingMask, 0x5u);
    EXPECT_EQ(parameters.lodParameters.fieldOfView, 33.0f);
}

TEST(NodeCulling, LayerDistanceModes)
{
    PlainRenderer renderer;
    RenderableSceneNode nodes[4];
    AABB bounds[4];
    for (int i = 0; i < 4; ++i)
        nodes[i].renderer = &renderer;
    nodes[0].layer = 3; // limited to 20
    nodes[1].layer = 3;
    nodes[2].layer = 4; // distance 0
    nodes[3].layer = 4;
    // Spherical mode compares the distance of the centre, planar mode that of the face nearest the
    // camera. The first box has 19 and 18.5, the second 22 and 21.5, so each falls on the same
    // side of the limit of 20 in both modes.
    bounds[0] = AABB(Vector3f(0.0f, 0.0f, 19.0f), Vector3f(0.5f, 0.5f, 0.5f));
    bounds[1] = AABB(Vector3f(0.0f, 0.0f, 22.0f), Vector3f(0.5f, 0.5f, 0.5f));
    bounds[2] = AABB(Vector3f(0.0f, 0.0f, 5.0f), Vector3f(0.5f, 0.5f, 0.5f));
    bounds[3] = AABB(Vector3f(0.0f, 0.0f, 5000.0f), Vector3f(0.5f, 0.5f, 0.5f));

    struct Case
    {
        const char* name;
        LayerCullMode mode;
        // Only layer 4's limit varies between rows; layer 3 stays at 20. Zero is the value to
        // watch: it rejects the box at z = 5 in planar mode, where -5 + 0 + 0.5 is -4.5, and
        // switches the limit off in spherical mode.
        float layer4Distance;
        std::vector<int32_t> survivors;
    };
    // Planar mode tests the far plane's normal with the layer's distance term: the box at
    // z = 22 reaches z = 21.5, past 20. A planar distance of 0 puts that plane at z = 0.
    const Case cases[] = {
        {"none", LayerCullMode::None, 0.0f, {0, 1, 2, 3}},
        {"planar", LayerCullMode::Planar, 0.0f, {0}},
        {"planar with a distance", LayerCullMode::Planar, 10.0f, {0, 2}},
        {"spherical, 0 is unlimited", LayerCullMode::Spherical, 0.0f, {0, 2, 3}},
        {"spherical with a distance", LayerCullMode::Spherical, 5.0f, {0, 2}},
        {"an unknown mode passes", static_cast<LayerCullMode>(7), 1.0f, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        NodeCullParameters parameters = BoxParameters();
        parameters.layerCullMode = c.mode;
        parameters.layerCullDistances[3] = 20.0f;
        parameters.layerCullDistances[4] = c.layer4Distance;
        int32_t all[4] = {0, 1, 2, 3};
        VisibleIndexList list{all, 4, 4};
        CullNodesByLayerDistance(parameters, nodes, bounds, list);
        EXPECT_EQ(Survivors(list), c.survivors) << c.name;
        int32_t written[4] = {};
        VisibleIndexList range{written, 0, 4};
        // This call also runs the mask test and fills an empty list instead of filtering a full
        // one. Each node has a renderer and passes the masks, so the same survivors are expected.
        CullNodeRangeByMasksAndLayerDistance(parameters, nodes, bounds, 0, 4, range);
        EXPECT_EQ(Survivors(range), c.survivors) << c.name << " in one pass over the range";
        for (int i = 0; i < 4; ++i)
        {
            const bool expected = std::find(c.survivors.begin(), c.survivors.end(), i) != c.survivors.end();
            EXPECT_EQ(IsNodeVisibleByMasksAndDistance(nodes[i], bounds[i], parameters), expected) << c.name << " node " << i;
        }
    }
}

TEST(NodeCulling, SphericalDistanceIsMeasuredFromTheCentreInclusively)
{
    PlainRenderer renderer;
    RenderableSceneNode node;
    node.renderer = &renderer;
    NodeCullParameters parameters = BoxParameters();
    parameters.layerCullMode = LayerCullMode::Spherical;
    parameters.sphericalCenter = Vector3f(1.0f, 2.0f, 3.0f);
    parameters.layerCullDistances[0] = 5.0f;
    // Centre 5 away (3-4-5): on the limit passes; the extent does not count.
    const AABB onLimit(Vector3f(4.0f, 6.0f, 3.0f), Vector3f(100.0f, 100.0f, 100.0f));
    // 9 + 4.01 squared is about 25.08, just over 5 squared. Both boxes reach 100 out and contain
    // the measuring point, so a test that counted the extent would pass this one too.
    const AABB past(Vector3f(4.0f, 6.01f, 3.0f), Vector3f(100.0f, 100.0f, 100.0f));
    EXPECT_TRUE(IsNodeVisibleByMasksAndDistance(node, onLimit, parameters));
    EXPECT_FALSE(IsNodeVisibleByMasksAndDistance(node, past, parameters));
}

TEST(NodeCulling, SplitByOcclusionFlagKeepsOrderInBothLists)
{
    RenderableSceneNode nodes[6];
    nodes[1].dynamicOccludee = 0;
    nodes[4].dynamicOccludee = 0;
    // Node 3 is not listed and must turn up in neither output; the descending order must survive
    // in both.
    int32_t indices[5] = {5, 4, 2, 1, 0};
    int32_t bypassStorage[5];
    VisibleIndexList list{indices, 5, 5};
    VisibleIndexList bypass{bypassStorage, 0, 5};
    // Nodes with dynamicOccludee 0 move to bypass, and the rest are packed down in the list's own
    // storage.
    SplitNodesByOcclusionFlag(nodes, list, bypass);
    EXPECT_EQ(Survivors(list), (std::vector<int32_t>{5, 2, 0}));
    EXPECT_EQ(Survivors(bypass), (std::vector<int32_t>{4, 1}));
}

TEST(NodeCulling, ListBoundsOfNoBoxesIsInverted)
{
    const AABB bounds[3] = {AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f)),
                            AABB(Vector3f(10.0f, -4.0f, 2.0f), Vector3f(1.0f, 2.0f, 3.0f)),
                            AABB(Vector3f(100.0f, 100.0f, 100.0f), Vector3f(1.0f, 1.0f, 1.0f))};
    // With no entries the minimum stays at +infinity and the maximum at -infinity, so merging this
    // box with another by min and max gives the other one.
    VisibleIndexList empty{nullptr, 0, 0};
    const MinMaxAABB none = ComputeListBounds(empty, bounds);
    EXPECT_TRUE(std::isinf(none.m_Min.x) && none.m_Min.x > 0.0f);
    EXPECT_TRUE(std::isinf(none.m_Max.z) && none.m_Max.z < 0.0f);

    int32_t two[2] = {1, 0};
    VisibleIndexList list{two, 2, 2};
    // Only listed boxes count, so box 2 at 100 is left out. The minimum is (-1, -4 - 2, 2 - 3) and
    // the maximum (10 + 1, 1, 2 + 3), each component taken from whichever box reaches farther.
    const MinMaxAABB box = ComputeListBounds(list, bounds);
    EXPECT_EQ(box.m_Min, Vector3f(-1.0f, -6.0f, -1.0f));
    EXPECT_EQ(box.m_Max, Vector3f(11.0f, 1.0f, 5.0f));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
