// Per-renderer light lists: random scenes against a brute force over every node and light
// (with 0 and 8 workers), the offsets' layout and off-screen bit, layers no light sees,
// lightmapped nodes, render-mode bias, the attenuation of the score, the spot cone test and
// the deferred paths' need for lists.
#include "Runtime/Rendering/Culling/RendererLightLists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Foundation/Math/Intersection.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Math/Sphere.h"
#include "Runtime/Rendering/Lighting/LightRenderData.h"
#include "Runtime/Rendering/Lighting/VisibleLight.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/Fixtures/CullingTestScene.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Holds hand-made nodes and lights for the tests. A test adds nodes, adds lights in group order,
// sets the group counts in lights by itself, since AddLight does not, and then calls Build.
class LightListScene
{
public:
    LightListScene() : queue(kMemTempAlloc), lights(kMemTempAlloc) {}
    ~LightListScene()
    {
        queue.GetNodes().clear();
        lights.Release();
    }

    // The node's box is stored in two forms that must agree: the spot cone test takes localAABB
    // with worldMatrix, the other range tests read worldAABB. Use the returned reference before
    // the next AddNode, because growing the container may move its nodes.
    RenderNode& AddNode(const Vector3f& centre, const Vector3f& extent, int32_t layer = 0)
    {
        RenderNode& node = queue.GetNodes().emplace_back();
        node.renderData.worldMatrix.SetTranslate(centre);
        node.renderData.localAABB = AABB(Vector3f(0.0f, 0.0f, 0.0f), extent);
        node.renderData.worldAABB = AABB(centre, extent);
        node.layer = layer;
        return node;
    }

    // Appended in the list's group order by the caller: directional, spot, point, off-screen.
    VisibleLight& AddLight(LightType type, const Vector3f& position, float range, float luminance,
                           const Quaternionf& rotation = Quaternionf::identity())
    {
        LightRenderData* data = LightRenderData::Create(kMemTempAlloc);
        data->type = type;
        data->range = range;
        data->spotAngle = 60.0f;
        // Has to follow the range and angle above and precede the radius below, which reads
        // spotInverseCosine.
        data->UpdateSpotValues();
        data->localToWorld.SetTR(position, rotation);
        data->localToWorld.InvertFull(data->worldToLocal);
        VisibleLight& entry = lights.entries.emplace_back();
        entry.lightData = data;
        entry.lightType = static_cast<int32_t>(type);
        entry.weightedLuminance = luminance;
        entry.position = position;
        entry.range = range;
        // The rim of a cone cut flat at its range lies farther from the tip than the range itself,
        // so a spot's sphere is widened to enclose it.
        const float radius = type == LightType::Spot ? range * data->spotInverseCosine : range;
        entry.boundingSphere = Vector4f(position.x, position.y, position.z, radius);
        entry.bounds = AABB(position, Vector3f(radius, radius, radius));
        return entry;
    }

    void Build(CameraRenderingPath renderingPath, RendererLightLists& out)
    {
        ScheduleRendererLightLists(renderingPath, queue, lights, out);
        // Waits for the scheduled jobs, so the lists are complete on return and a test may change
        // the queue or the lights again.
        SyncJobGroup(out.fence);
    }

    RenderNodeQueue queue;
    VisibleLightList lights;
};

// Every node against every light, by the rules, sorted by score.
std::vector<RendererLightEntry> BruteForce(const RenderNode& node, const VisibleLightList& lights, bool& offScreen)
{
    std::vector<RendererLightEntry> out;
    offScreen = false;
    const uint64_t bounds[5] = {lights.directionalCount, lights.visibleSpotCount, lights.visiblePointCount, lights.offScreenSpotCount,
                                lights.offScreenPointCount};
    uint64_t group = 0;
    uint64_t groupEnd = bounds[0];
    const uint16_t lightmap = node.renderData.lightmapIndex[0];
    // 0xFFFE and 0xFFFF do not count as lightmapped; any lower index, 0 included, does.
    const bool lightmapped = lightmap < 0xFFFE;
    for (size_t i = 0; i < lights.entries.size(); ++i)
    {
        // Moves on to the group holding entry i, passing over empty groups. With counts 2, 6, 10,
        // 4 and 8 the groups end at 2, 8, 18, 22 and 30, so entry 8 is the first point light. The
        // check on group keeps the index within the five counts.
        while (i >= groupEnd && group < 4)
            groupEnd += bounds[++group];
        const VisibleLight& light = lights.entries[i];
        if (lightmapped && light.bakeModeForRendering != 0)
            continue;
        if ((static_cast<uint32_t>(light.cullingMask) & (1u << (node.layer & 31))) == 0)
            continue;
        const AABB& box = node.renderData.worldAABB;
        if (group == 1 || group == 3)
        {
            // Boxes that merely touch overlap here. The cone check after it calls the library's
            // own function, so this comparison cannot vouch for the cone;
            // TheSpotConeTestFollowsTheLightFrustum covers that with fixed positions.
            const bool overlap = std::fabs(box.m_Center.x - light.bounds.m_Center.x) <= box.m_Extent.x + light.bounds.m_Extent.x &&
                                 std::fabs(box.m_Center.y - light.bounds.m_Center.y) <= box.m_Extent.y + light.bounds.m_Extent.y &&
                                 std::fabs(box.m_Center.z - light.bounds.m_Center.z) <= box.m_Extent.z + light.bounds.m_Extent.z;
            if (!overlap || IsSpotLightOutsideNode(*light.lightData, node.renderData.localAABB, node.renderData.worldMatrix))
                continue;
        }
        else if (group == 2 || group == 4)
        {
            const Vector3f c(light.boundingSphere.x, light.boundingSphere.y, light.boundingSphere.z);
            float sqr = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                const float lo = box.m_Center[axis] - box.m_Extent[axis];
                const float hi = box.m_Center[axis] + box.m_Extent[axis];
                // Distance from the sphere's centre to the box along this axis, 0 between the
                // faces. For a box from -1 to 1 and a centre at x = 4 it is 3, so sqr is 9 if the
                // other axes add nothing; a radius of 3 then only touches, and the strict
                // comparison drops the light.
                const float v = c[axis] < lo ? lo - c[axis] : (c[axis] > hi ? c[axis] - hi : 0.0f);
                sqr += v * v;
            }
            if (!(sqr < light.boundingSphere.w * light.boundingSphere.w))
                continue;
        }
        float score = light.weightedLuminance;
        if (group == 0)
            score *= light.lightData->shadows.m_Type != 0 ? 16.0f : 1.0f;
        else
        {
            const Vector3f d = light.position - box.m_Center;
            // Falls from 1 at the light's position to 1/26 at its range; at half the range it is 1
            // / 7.25, about 0.14. The distance goes to the box's centre, so a large node can score
            // low for a light that touches its side.
            score *= 1.0f / (1.0f + 25.0f * Dot(d, d) / (light.range * light.range));
        }
        // Added after the attenuation, so distance cannot shrink the bias: with the luminances
        // used here, mode 1 lights lead and mode 2 lights trail however far away they are.
        score += light.renderMode == 1 ? 1000.0f : (light.renderMode == 2 ? -1000.0f : 0.0f);
        out.push_back(RendererLightEntry{static_cast<int32_t>(i), score});
        offScreen = offScreen || group >= 3;
    }
    return out;
}

void SortForComparison(std::vector<RendererLightEntry>& entries)
{
    // Entries tied on score are ordered by light index, because the test does not fix their order
    // in the built list and still has to compare them one by one.
    std::sort(entries.begin(), entries.end(), [](const RendererLightEntry& a, const RendererLightEntry& b) {
        return a.score != b.score ? a.score > b.score : a.lightIndex < b.lightIndex;
    });
}

TEST(RendererLightLists, RandomScenesMatchTheBruteForce)
{
    std::mt19937 random(106);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    LightListScene scene;
    for (int i = 0; i < 400; ++i)
    {
        RenderNode& node = scene.AddNode(Vector3f(unit(random) * 60.0f - 30.0f, unit(random) * 20.0f - 10.0f, unit(random) * 60.0f - 30.0f),
                                         Vector3f(0.2f + unit(random) * 2.0f, 0.2f + unit(random) * 2.0f, 0.2f + unit(random) * 2.0f),
                                         static_cast<int32_t>(random() % 4));
        if (random() % 5 == 0)
            node.renderData.lightmapIndex[0] = 3;
    }
    const LightType groups[5] = {LightType::Directional, LightType::Spot, LightType::Point, LightType::Spot, LightType::Point};
    // These must equal the counts written into the list below, which decide the group an entry
    // belongs to.
    const int counts[5] = {2, 6, 10, 4, 8};
    for (int g = 0; g < 5; ++g)
    {
        for (int k = 0; k < counts[g]; ++k)
        {
            const Vector3f position(unit(random) * 60.0f - 30.0f, unit(random) * 20.0f - 10.0f, unit(random) * 60.0f - 30.0f);
            VisibleLight& light = scene.AddLight(groups[g], position, 3.0f + unit(random) * 12.0f, unit(random) * 2.0f,
                                                 EulerToQuaternion(Vector3f(unit(random) * 6.0f, unit(random) * 6.0f, 0.0f)));
            light.renderMode = static_cast<int32_t>(random() % 3);
            light.cullingMask = random() % 3 == 0 ? 0x5 : -1;
            light.bakeModeForRendering = random() % 4 == 0 ? 1 : 0;
            if (g == 0 && k == 0)
                light.lightData->shadows.m_Type = 1;
        }
    }
    VisibleLightList& list = scene.lights;
    list.directionalCount = 2;
    list.visibleSpotCount = 6;
    list.visiblePointCount = 10;
    list.offScreenSpotCount = 4;
    list.offScreenPointCount = 8;

    // The same scene is built with no workers and with eight, each time into new lists, so the
    // result must not depend on how the work is divided.
    for (int workers : {0, 8})
    {
        SCOPED_TRACE(testing::Message() << workers << " workers");
        test::ScopedJobWorkers scoped(workers);
        RendererLightLists lists(kMemTempAlloc);
        scene.Build(kCameraRenderingPathForward, lists);
        // 400 start offsets plus one end. The last is compared without masking, so it must not
        // carry the off-screen bit.
        ASSERT_EQ(lists.offsets.size(), 401u);
        EXPECT_EQ(lists.offsets[400], lists.entries.size()) << "the last offset is the total";
        size_t total = 0;
        for (int32_t i = 0; i < 400; ++i)
        {
            bool offScreen = false;
            std::vector<RendererLightEntry> expected = BruteForce(scene.queue.GetNode(i), list, offScreen);
            int32_t count = 0;
            const RendererLightEntry* got = lists.GetNodeLights(i, count);
            std::vector<RendererLightEntry> actual(got, got + count);
            // Order is checked before sorting, as SortForComparison would hide a wrongly ordered
            // list.
            for (size_t k = 1; k < actual.size(); ++k)
                EXPECT_GE(actual[k - 1].score, actual[k].score) << "node " << i << " is sorted highest first";
            SortForComparison(expected);
            SortForComparison(actual);
            ASSERT_EQ(actual.size(), expected.size()) << "node " << i;
            for (size_t k = 0; k < actual.size(); ++k)
            {
                EXPECT_EQ(actual[k].lightIndex, expected[k].lightIndex) << "node " << i;
                EXPECT_FLOAT_EQ(actual[k].score, expected[k].score) << "node " << i;
            }
            // The bit shares a word with the offset, so code reading offsets directly must mask it
            // out before using the value as an index.
            EXPECT_EQ((lists.offsets[size_t(i)] & kRendererLightListOffScreenBit) != 0, offScreen) << "node " << i;
            total += expected.size();
        }
        EXPECT_EQ(total, lists.entries.size());
        // Guards against a scene so sparse that comparing empty lists would pass: there must be
        // more than one light per node on average.
        EXPECT_GT(total, 400u);
    }
}

TEST(RendererLightLists, LayersMasksLightmapsAndBias)
{
    LightListScene scene;
    scene.AddNode(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 7); // no light sees layer 7
    RenderNode& lightmapped = scene.AddNode(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 0);
    // Index 0 is a real lightmap, not a marker for none, so this node skips lights with a non-zero
    // bake mode.
    lightmapped.renderData.lightmapIndex[0] = 0;
    scene.AddNode(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f), 0);
    VisibleLight& sun = scene.AddLight(LightType::Directional, Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 0.5f);
    sun.cullingMask = ~(1 << 7);
    VisibleLight& mixed = scene.AddLight(LightType::Point, Vector3f(0.0f, 0.0f, 0.0f), 5.0f, 0.75f);
    mixed.cullingMask = ~(1 << 7);
    mixed.bakeModeForRendering = 1;
    mixed.renderMode = 1;
    VisibleLight& dim = scene.AddLight(LightType::Point, Vector3f(3.0f, 0.0f, 0.0f), 6.0f, 0.9f);
    dim.cullingMask = ~(1 << 7);
    dim.renderMode = 2;
    // The fourth entry. Only the counts below place it in the off-screen point group; nothing set
    // on the light itself says so.
    VisibleLight& away = scene.AddLight(LightType::Point, Vector3f(0.0f, 0.0f, 3.0f), 5.0f, 0.6f);
    away.cullingMask = -1 & ~(1 << 7);
    scene.lights.directionalCount = 1;
    scene.lights.visiblePointCount = 2;
    scene.lights.offScreenPointCount = 1;

    RendererLightLists lists(kMemTempAlloc);
    scene.Build(kCameraRenderingPathForward, lists);
    int32_t count = 0;
    lists.GetNodeLights(0, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lists.offsets[0] & kRendererLightListOffScreenBit, 0u) << "an empty list has no off-screen bit";

    const RendererLightEntry* entries = lists.GetNodeLights(1, count);
    ASSERT_EQ(count, 3) << "the lightmapped node skips the mixed light";
    EXPECT_NE(lists.offsets[1] & kRendererLightListOffScreenBit, 0u);

    entries = lists.GetNodeLights(2, count);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(entries[0].lightIndex, 1) << "important lights lead";
    EXPECT_FLOAT_EQ(entries[0].score, 1000.75f) << "a point light at the centre scores its luminance";
    EXPECT_EQ(entries[1].lightIndex, 0);
    EXPECT_FLOAT_EQ(entries[1].score, 0.5f);
    EXPECT_EQ(entries[2].lightIndex, 3);
    EXPECT_FLOAT_EQ(entries[2].score, 0.6f / (1.0f + 25.0f * 9.0f / 25.0f)) << "attenuated by the distance to the centre";
    EXPECT_EQ(entries[3].lightIndex, 2) << "not important lights trail";
    // 25 * 9 / 36 is 6.25, so the score is 0.9 / 7.25 - 1000, about -999.88: the light with the
    // highest luminance ends last because of its mode.
    EXPECT_FLOAT_EQ(entries[3].score, 0.9f / (1.0f + 25.0f * 9.0f / 36.0f) - 1000.0f);
}

TEST(RendererLightLists, NothingIsBuiltWithoutNodesOrLights)
{
    LightListScene scene;
    RendererLightLists lists(kMemTempAlloc);
    scene.AddLight(LightType::Point, Vector3f(0.0f, 0.0f, 0.0f), 5.0f, 1.0f);
    scene.lights.visiblePointCount = 1;
    scene.Build(kCameraRenderingPathForward, lists);
    EXPECT_TRUE(lists.offsets.empty());
    // Starts at 7 so that the check proves GetNodeLights writes the count even when it returns
    // null.
    int32_t count = 7;
    EXPECT_EQ(lists.GetNodeLights(0, count), nullptr);
    EXPECT_EQ(count, 0);
}

TEST(RendererLightLists, TheSpotConeTestFollowsTheLightFrustum)
{
    LightRenderData light(kMemTempAlloc);
    light.type = LightType::Spot;
    light.range = 10.0f;
    light.spotAngle = 60.0f;
    light.UpdateSpotValues();
    // The light at the origin looking along +z.
    const AABB unit(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
    // The boxes reach 0.5 each way. Centred at z = 10.3 a box starts at 9.8, within the range of
    // 10, and is not outside; at 12 it starts at 11.5 and is. With 60 as the full angle, the cone
    // at z = 2 reaches only about 1.15 sideways, far short of the box at x = 8.
    const struct
    {
        Vector3f at;
        bool outside;
    } cases[] = {
        {Vector3f(0.0f, 0.0f, 5.0f), false}, {Vector3f(0.0f, 0.0f, -3.0f), true}, {Vector3f(8.0f, 0.0f, 2.0f), true},
        {Vector3f(0.0f, 0.0f, 12.0f), true}, {Vector3f(2.5f, 0.0f, 5.0f), false}, {Vector3f(0.0f, 0.0f, 10.3f), false},
    };
    for (const auto& c : cases)
    {
        Matrix4x4f world;
        world.SetTranslate(c.at);
        EXPECT_EQ(IsSpotLightOutsideNode(light, unit, world), c.outside) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
}

TEST(RendererLightLists, DeferredPathsListOnlyWhatTheyCannotLight)
{
    LightListScene scene;
    RenderNode& plain = scene.AddNode(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(1.0f, 1.0f, 1.0f));
    VisibleLight& main = scene.AddLight(LightType::Directional, Vector3f(0.0f, 0.0f, 0.0f), 10.0f, 1.0f);
    scene.lights.directionalCount = 1;
    scene.lights.hasMainLight = true;
    // Forward and vertex lit: every node.
    EXPECT_TRUE(RenderNodeNeedsLightList(kCameraRenderingPathVertexLit, plain, scene.lights, 8));
    EXPECT_TRUE(RenderNodeNeedsLightList(kCameraRenderingPathForward, plain, scene.lights, 8));
    // Deferred, with no materials at all and nothing else: no list.
    EXPECT_FALSE(RenderNodeNeedsLightList(kCameraRenderingPathDeferredShading, plain, scene.lights, 8));
    EXPECT_FALSE(RenderNodeNeedsLightList(kCameraRenderingPathDeferredLighting, plain, scene.lights, 8));
    // Index 3 needs a list with 4 targets but not with 5, and 0xFFFE needs one with 4 as well.
    // With 8 targets, a main light with a bake mode calls for a list at index 3 but not at 0xFFFE,
    // the same border as in BruteForce. A probe usage of 1 is enough by itself.
    const struct
    {
        uint16_t lightmap;
        int32_t targets;
        int32_t mainBake;
        uint32_t probes;
        bool needed;
    } cases[] = {
        {0xFFFF, 4, 0, 0, false}, {3, 4, 0, 0, true},       {3, 5, 0, 0, false},     {0xFFFE, 4, 0, 0, true},
        {3, 8, 1, 0, true},       {0xFFFE, 8, 1, 0, false}, {0xFFFF, 8, 0, 1, true},
    };
    for (const auto& c : cases)
    {
        plain.renderData.lightmapIndex[0] = c.lightmap;
        plain.renderData.SetLightProbeUsage(c.probes);
        main.bakeModeForRendering = c.mainBake;
        EXPECT_EQ(RenderNodeNeedsLightList(kCameraRenderingPathDeferredShading, plain, scene.lights, c.targets), c.needed)
            << c.lightmap << " " << c.targets << " " << c.mainBake << " " << c.probes;
    }
    // A transparent material is drawn forward.
    plain.renderData.lightmapIndex[0] = 0xFFFF;
    // The last row left the probe usage at 1, which alone asks for a list and would hide what the
    // material does.
    plain.renderData.SetLightProbeUsage(0);
    main.bakeModeForRendering = 0;
    RenderNodeMaterial transparent;
    transparent.customRenderQueue = 3000;
    plain.materials = &transparent;
    plain.materialCount = 1;
    EXPECT_TRUE(RenderNodeNeedsLightList(kCameraRenderingPathDeferredShading, plain, scene.lights, 8));
    // An opaque material whose shader has no deferred pass (here: none at all) too.
    transparent.customRenderQueue = 2000;
    EXPECT_TRUE(RenderNodeNeedsLightList(kCameraRenderingPathDeferredShading, plain, scene.lights, 8));
    // The material is a local declared after the scene and is destroyed first, so the node lets go
    // of the pointer before the scene's destructor clears the nodes.
    plain.materials = nullptr;
    plain.materialCount = 0;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
