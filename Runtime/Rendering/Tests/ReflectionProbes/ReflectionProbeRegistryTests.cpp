// Reflection probe selection and blending: the overlap volume, the choice and order of
// candidates, the blend factor of each usage, pinned probes, box-projected samples that grow to
// enclose the node, the node's usage bits, sample bounds from an anchor, the default record,
// the registry's data for registered probes and the per-camera visibility of its copy.
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Foundation/Math/Plane.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/Rendering/Culling/CullResults.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Rendering/Renderers/RenderNode.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Exercises probe selection in two layers. The ReflectionProbeBlending tests fill a
// ReflectionProbeDataSet by hand through MakeSet and need no registered probe; texture ids tell
// which probe won, 100 plus its index for a probe and 7 for the default. The fixture tests create
// GameObjects whose probes land in the one global registry, so they share its state and TearDown
// has to undo it. Tests that read a probe's data index call RebuildProbeData first, because the
// index refers to the rebuilt arrays.
AABB MinMax(const Vector3f& low, const Vector3f& high) { return MinMaxAABB(low, high).ToAABB(); }

// A data set of probes given as boxes, importance and texture id (id = 100 + index).
struct ProbeSpec
{
    AABB bounds;
    // The defaults let a case name only its box: {{far}} is one probe of importance 1 without box
    // projection.
    int32_t importance = 1;
    bool boxProjection = false;
};

// Keeps bounds and data parallel, so entry i of both describes probe i. A pinned index passed to
// ComputeBlendData refers to this same order.
ReflectionProbeDataSet MakeSet(const std::vector<ProbeSpec>& probes)
{
    ReflectionProbeDataSet set(kMemTempAlloc);
    for (size_t i = 0; i < probes.size(); ++i)
    {
        set.bounds.push_back(probes[i].bounds);
        ReflectionProbeRecord record;
        record.textureID = 100 + static_cast<int32_t>(i);
        record.importance = probes[i].importance;
        record.boxProjection = probes[i].boxProjection ? 1 : 0;
        // The sample's probePosition is later compared with the centre of the box, so the record's
        // translation has to be that centre.
        record.localToWorld.SetTranslate(probes[i].bounds.GetCenter());
        set.data.push_back(record);
    }
    // 7 lies outside the range of 100 and up used for probes, so a default sample can't be
    // mistaken for a chosen probe.
    set.defaultBlend.samples[0].textureID = 7;
    set.defaultBlend.samples[1].textureID = 7;
    set.defaultBlend.blendFactor = 0.0f;
    return set;
}

// Copies the bytes with memcpy, since reading a float through an integer pointer would be
// undefined behaviour. It allows an exact comparison where a printed decimal could hide a rounding
// difference.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

TEST(ReflectionProbeBlending, OverlapVolumesCountTouchingBoxesAndRefuseDisjointOnes)
{
    const AABB unit = MinMax(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    EXPECT_EQ(ComputeOverlapVolume(unit, MinMax(Vector3f(0.5f, 0, 0), Vector3f(2, 1, 1))), 0.5f);
    // Boxes sharing only the face x = 1 must give this exact, tiny positive value. A plain product
    // of the sides would be 0; a positive result keeps a touching probe apart from the -1 of a
    // disjoint one.
    EXPECT_EQ(Bits(ComputeOverlapVolume(unit, MinMax(Vector3f(1, 0, 0), Vector3f(2, 1, 1)))), 0x3727C5ACu) << "touching";
    EXPECT_EQ(ComputeOverlapVolume(unit, MinMax(Vector3f(1.5f, 0, 0), Vector3f(2, 1, 1))), -1.0f);
}

TEST(ReflectionProbeBlending, TheBlendTable)
{
    // The node: 4 x 1 x 1 around the origin, volume 4.
    const AABB node = MinMax(Vector3f(-2, -0.5f, -0.5f), Vector3f(2, 0.5f, 0.5f));
    // All these boxes span -5..5 in y and z, so the overlap depends on x alone: here x runs from
    // -2 to 1, giving 3 x 1 x 1 = 3.
    const AABB left3 = MinMax(Vector3f(-5, -5, -5), Vector3f(1, 5, 5));  // overlaps by 3
    const AABB right1 = MinMax(Vector3f(1, -5, -5), Vector3f(5, 5, 5));  // overlaps by 1
    const AABB touching = MinMax(Vector3f(2, -5, -5), Vector3f(6, 5, 5)); // touches the node's +x face
    const AABB far = MinMax(Vector3f(50, 50, 50), Vector3f(60, 60, 60));
    // A small box holding the node inside a large one, the small one nearer the node's centre
    // or the large one.
    const AABB inner = MinMax(Vector3f(-3, -1, -1), Vector3f(3, 1, 1));
    // Both boxes of an inner and outer pair hold the whole node and tie at overlap 4, so the
    // distance between centres decides the order. This one is centred at x = 0 and beats
    // innerOffCentre at 0.5; outerOffCentre sits at x = 5 and loses to inner.
    const AABB outerCentred = MinMax(Vector3f(-20, -20, -20), Vector3f(20, 20, 20));
    const AABB innerOffCentre = MinMax(Vector3f(-2.5f, -1, -1), Vector3f(3.5f, 1, 1));
    const AABB outerOffCentre = MinMax(Vector3f(-20, -20, -20), Vector3f(30, 20, 20));
    const struct
    {
        const char* what;
        std::vector<ProbeSpec> probes;
        int32_t usage;
        // Index into probes of the probe to force, or -1 for none.
        int64_t pinned;
        // Share of the first sample; the second gets the rest. With equal importance it is the
        // first overlap over the sum, 3 / (3 + 1) = 0.75. With unequal importance the more
        // important overlap is divided by the node's volume, so right1 gets 1 / 4 = 0.25. A factor
        // of 0 gives everything to the second sample, as when the outer box comes first.
        float factor;
        int32_t first;
        int32_t second;
    } cases[] = {
        {"no probes: the default record", {}, 1, -1, 0.0f, 7, 7},
        {"no overlapping probe: the default record", {{far}}, 1, -1, 0.0f, 7, 7},
        {"a touching probe is a candidate", {{touching}}, 1, -1, 1.0f, 100, 7},
        {"volumes 3 and 1 of equal importance", {{right1}, {left3}}, 1, -1, 0.75f, 101, 100},
        {"importance before weight", {{left3, 1}, {right1, 2}}, 1, -1, 0.25f, 101, 100},
        {"the lower importance first gives the rest", {{left3, 2}, {right1, 1}}, 1, -1, 0.75f, 100, 101},
        {"usage 2 with a quarter: the default second", {{right1}}, 2, -1, 0.25f, 100, 7},
        {"usage 1 with one probe", {{right1}}, 1, -1, 1.0f, 100, 7},
        {"usage 3 of two probes", {{right1}, {left3}}, 3, -1, 1.0f, 101, 100},
        {"inner first in an outer box: the inner takes all", {{outerOffCentre}, {inner}}, 1, -1, 1.0f, 101, 100},
        {"outer first around an inner box: the inner takes all", {{outerCentred}, {innerOffCentre}}, 1, -1, 0.0f, 100, 101},
        {"a pinned probe alone at full weight, overlapping or not", {{left3}, {far}}, 1, 1, 1.0f, 101, 7},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ReflectionProbeDataSet set = MakeSet(c.probes);
        ReflectionProbeBlendData out;
        // The importance is looked up only for a pinned index; the check on c.pinned keeps -1 from
        // being used as a subscript.
        set.ComputeBlendData(node, c.pinned, c.pinned >= 0 ? c.probes[static_cast<size_t>(c.pinned)].importance : -1, c.usage, out);
        EXPECT_NEAR(out.blendFactor, c.factor, 1e-6f);
        EXPECT_EQ(out.samples[0].textureID, c.first);
        EXPECT_EQ(out.samples[1].textureID, c.second);
    }
}

TEST(ReflectionProbeBlending, ASampleCarriesItsProbeAndBoxProjectionGrowsToEncloseTheNode)
{
    const AABB node = MinMax(Vector3f(-2, -0.5f, -0.5f), Vector3f(2, 0.5f, 0.5f));
    // Covers the node in y and z but starts at x = -1 while the node starts at -2, so only the low
    // x side has to grow.
    const AABB probeBox = MinMax(Vector3f(-1, -5, -5), Vector3f(5, 5, 5));
    for (bool boxProjection : {false, true})
    {
        SCOPED_TRACE(boxProjection);
        ReflectionProbeDataSet set = MakeSet({{probeBox, 1, boxProjection}});
        set.data[0].hdrDecode = Vector4f(2, 3, 4, 5);
        ReflectionProbeBlendData out;
        set.ComputeBlendData(node, -1, -1, kReflectionProbeUsageBlendProbes, out);
        EXPECT_EQ(out.samples[0].probePosition, probeBox.GetCenter());
        EXPECT_EQ(out.samples[0].hdrDecode, Vector4f(2, 3, 4, 5));
        EXPECT_EQ(out.samples[0].boxProjection, boxProjection ? 1.0f : 0.0f);
        // With projection the low x moves from -1 to -2 and the other sides stay. The expected
        // probePosition is still the centre of the original box, x = 2, not that of the grown one.
        const AABB expected = boxProjection ? MinMax(Vector3f(-2, -5, -5), Vector3f(5, 5, 5)) : probeBox;
        EXPECT_EQ(out.samples[0].bounds.GetMin(), expected.GetMin());
        EXPECT_EQ(out.samples[0].bounds.GetMax(), expected.GetMax());
    }
}

TEST(ReflectionProbeBlending, ANodeInsideManyProbesStillFindsTheBestTwo)
{
    // 40 probes all holding the node; the two most important come last, past any short list.
    const AABB node = MinMax(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    std::vector<ProbeSpec> probes(40, ProbeSpec{MinMax(Vector3f(-5, -5, -5), Vector3f(5, 5, 5)), 1});
    probes[38].importance = 3;
    // Covers half of the node, an overlap of 1 x 2 x 2 = 4. Dividing by the sum of overlaps would
    // give 8 / 12 for the first probe, so the expected 1.0 also shows that unequal importance uses
    // the node's volume.
    probes[39] = ProbeSpec{MinMax(Vector3f(0, -5, -5), Vector3f(5, 5, 5)), 2};
    const ReflectionProbeDataSet set = MakeSet(probes);
    ReflectionProbeBlendData out;
    set.ComputeBlendData(node, -1, -1, kReflectionProbeUsageBlendProbes, out);
    EXPECT_EQ(out.samples[0].textureID, 138);
    EXPECT_EQ(out.samples[1].textureID, 139);
    // First more important: its overlap (the whole node, 8) over the node's volume.
    EXPECT_FLOAT_EQ(out.blendFactor, 1.0f);
}

TEST(ReflectionProbeBlending, TheNodesUsageBitsChooseTheBlendOrTheCallersDefault)
{
    const ReflectionProbeDataSet set = MakeSet({{MinMax(Vector3f(-5, -5, -5), Vector3f(5, 5, 5))}});
    // Values found nowhere in the set, so a result of 55 and 0.5 can only have come from the
    // caller's record and not from the set's own default.
    ReflectionProbeBlendData fallback;
    fallback.samples[0].textureID = 55;
    fallback.blendFactor = 0.5f;
    RenderNode node;
    node.probeBounds = MinMax(Vector3f(-1, -1, -1), Vector3f(1, 1, 1));
    ReflectionProbeBlendData out;
    node.renderData.SetReflectionProbeUsage(kReflectionProbeUsageOff);
    GetRenderNodeProbeBlend(set, node, fallback, out);
    EXPECT_EQ(out.samples[0].textureID, 55);
    EXPECT_EQ(out.blendFactor, 0.5f);
    node.renderData.SetReflectionProbeUsage(kReflectionProbeUsageBlendProbesAndSkybox);
    GetRenderNodeProbeBlend(set, node, fallback, out);
    EXPECT_EQ(out.samples[0].textureID, 100);
    // The probe holds the whole node, 8 / 8, so nothing is left over for the default sample.
    EXPECT_NEAR(out.blendFactor, 1.0f, 1e-6f);
}

// Creates probes through real GameObjects and cleans up after each test. A probe that stayed
// registered would upset tests such as the one expecting exactly three overlaps.
class ReflectionProbeRegistryTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
        // The default reflection belongs to the registry and not to an object in m_Made, so
        // destroying the objects would not reset it.
        GetReflectionProbeRegistry()->SetDefaultReflection(0, 1.0f);
    }

    // Records the object before configuring it, so TearDown still destroys it when a failed ASSERT
    // leaves the test early.
    GameObject& Make(const char* name, const char* component, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject(name, "Transform", component, nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject;
    }

    ReflectionProbe& MakeProbe(const Vector3f& position)
    {
        return *Make("Probe", "ReflectionProbe", position).QueryComponent<ReflectionProbe>();
    }

    // Objects TearDown will destroy. A test must not destroy one of them itself, or the pointer
    // here would dangle.
    std::vector<GameObject*> m_Made;
};

TEST_F(ReflectionProbeRegistryTest, SampleBoundsComeFromTheAnchor)
{
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    const AABB renderer(Vector3f(10, 0, 0), Vector3f(1, 2, 3));
    AABB sample;
    // Start at 0 so that the -1 checked below proves both outputs were written.
    int16_t pinned = 0, importance = 0;
    ComputeProbeSampleBounds(nullptr, renderer, sample, pinned, importance);
    EXPECT_EQ(sample.GetCenter(), renderer.GetCenter());
    EXPECT_EQ(pinned, -1);
    EXPECT_EQ(importance, -1);

    GameObject& plain = Make("Anchor", "Transform", Vector3f(4, 5, 6));
    ComputeProbeSampleBounds(plain.QueryTransform(), renderer, sample, pinned, importance);
    EXPECT_EQ(sample.GetCenter(), Vector3f(4, 5, 6));
    // A plain anchor moves only the centre; the extent stays that of the renderer.
    EXPECT_EQ(sample.GetExtent(), Vector3f(1, 2, 3));
    EXPECT_EQ(pinned, -1);

    ReflectionProbe& probe = MakeProbe(Vector3f(-30, 0, 0));
    probe.SetImportance(9);
    registry.RebuildProbeData();
    // Stops the test here if the probe got no data, since the pinned index compared below would
    // then mean nothing.
    ASSERT_GE(probe.GetDataIndex(), 0);
    ComputeProbeSampleBounds(probe.GetGameObject().QueryTransform(), renderer, sample, pinned, importance);
    // An anchor carrying a probe with data pins that probe and leaves the bounds at the renderer,
    // x = 10, instead of moving them to the probe at -30.
    EXPECT_EQ(sample.GetCenter(), renderer.GetCenter());
    EXPECT_EQ(pinned, probe.GetDataIndex());
    EXPECT_EQ(importance, 9);

    // Once the probe has no data, the same anchor acts like a plain transform: nothing is pinned
    // and the bounds move to x = -30.
    probe.SetType(kReflectionProbeTypeCard);
    registry.RebuildProbeData();
    EXPECT_EQ(probe.GetDataIndex(), -1) << "only cube probes get data";
    ComputeProbeSampleBounds(probe.GetGameObject().QueryTransform(), renderer, sample, pinned, importance);
    EXPECT_EQ(pinned, -1);
    EXPECT_EQ(sample.GetCenter(), Vector3f(-30, 0, 0));
}

TEST_F(ReflectionProbeRegistryTest, TheDataOfARotatedScaledProbeKeepsItsWorldBox)
{
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    ReflectionProbe& probe = MakeProbe(Vector3f(1, 2, 3));
    probe.SetBoxOffset(Vector3f(1, 0, 0));
    probe.SetImportance(4);
    probe.SetBoxProjection(true);
    Transform& transform = *probe.GetGameObject().QueryTransform();
    transform.SetRotation(Quaternionf(0.0f, 0.70710677f, 0.0f, 0.70710677f));
    transform.SetLocalScale(Vector3f(2, 2, 2));
    registry.RebuildProbeData();
    const int64_t index = probe.GetDataIndex();
    ASSERT_GE(index, 0);
    const ReflectionProbeDataSet& data = registry.GetProbeData();
    // Position (1, 2, 3) plus offset (1, 0, 0). The offset is neither turned nor scaled by the
    // transform; a turned one would no longer point along x.
    EXPECT_EQ(data.bounds[static_cast<size_t>(index)].GetCenter(), Vector3f(2, 2, 3));
    // Half of the box size, unaffected by the scale of 2, which would have made it 10.
    EXPECT_EQ(data.bounds[static_cast<size_t>(index)].GetExtent(), Vector3f(5, 5, 5));
    const ReflectionProbeRecord& record = data.data[static_cast<size_t>(index)];
    EXPECT_EQ(record.importance, 4);
    EXPECT_EQ(record.boxProjection, 1);
    EXPECT_EQ(record.probeInstanceID, probe.GetInstanceID());
    EXPECT_EQ(record.textureInstanceID, 0);
    EXPECT_EQ(record.textureID, static_cast<int32_t>(GetBlackCubeTextureID())) << "no texture: the black cube";
    // The record keeps the transform's position, without the box offset that shifts the bounds to
    // x = 2.
    EXPECT_EQ(record.localToWorld.GetPosition(), Vector3f(1, 2, 3));
}

TEST_F(ReflectionProbeRegistryTest, AnUnresolvedDefaultReflectionGivesTheBlackCube)
{
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    registry.SetDefaultReflection(987654, 0.5f);
    // Starts false so the check below shows that the call reported the fallback.
    bool fallback = false;
    EXPECT_EQ(static_cast<const void*>(registry.GetDefaultTexture(fallback)), static_cast<const void*>(BuiltinBlackCubeTexture()));
    EXPECT_TRUE(fallback);
    const ReflectionProbeBlendData& defaults = registry.GetProbeData().defaultBlend;
    EXPECT_EQ(defaults.blendFactor, 0.0f);
    for (const ReflectionProbeSample& sample : defaults.samples)
    {
        EXPECT_EQ(sample.textureID, static_cast<int32_t>(GetBlackCubeTextureID()));
        // Infinite on every axis, so the default sample encloses any node and has no box edge.
        EXPECT_TRUE(std::isinf(sample.bounds.GetExtent().x) && std::isinf(sample.bounds.GetExtent().y) &&
                    std::isinf(sample.bounds.GetExtent().z));
    }
}

TEST_F(ReflectionProbeRegistryTest, ClosestProbesListEveryOverlapWithTheBlendOfTheFirstTwo)
{
    ReflectionProbe& big = MakeProbe(Vector3f(-2, 0, 0));
    ReflectionProbe& small = MakeProbe(Vector3f(3, 0, 0));
    ReflectionProbe& third = MakeProbe(Vector3f(0, 0, 0));
    // This probe holds the whole node, an overlap of 4 and the largest of the three, yet
    // importance 0 must put it last.
    third.SetImportance(0);
    big.SetBoxSize(Vector3f(6, 10, 10));   // x -5..1: overlaps the node by 3
    small.SetBoxSize(Vector3f(4, 10, 10)); // x 1..5: overlaps by 1
    const AABB node = MinMax(Vector3f(-2, -0.5f, -0.5f), Vector3f(2, 0.5f, 0.5f));
    dynamic_array<ReflectionProbeBlendInfo> list(kMemTempAlloc);
    GetClosestReflectionProbes(node, nullptr, kReflectionProbeUsageBlendProbes, list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].probe, &big);
    EXPECT_NEAR(list[0].weight, 0.75f, 1e-6f);
    EXPECT_EQ(list[1].probe, &small);
    EXPECT_NEAR(list[1].weight, 0.25f, 1e-6f);
    EXPECT_EQ(list[2].probe, &third);
    // Probes beyond the first two are listed but take no part in the blend.
    EXPECT_EQ(list[2].weight, 0.0f);

    GetClosestReflectionProbes(node, nullptr, kReflectionProbeUsageSimple, list);
    // Still 3 and not 6: the call replaces the earlier entries instead of appending to them.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].weight, 1.0f);
    EXPECT_EQ(list[1].weight, 0.0f);

    list.clear();
    // A marker entry, so that a call which clears the list can be told from one that returns
    // without touching it.
    list.push_back({nullptr, 5.0f});
    GetClosestReflectionProbes(node, nullptr, kReflectionProbeUsageOff, list);
    EXPECT_EQ(list.size(), 1u) << "usage off leaves the list alone";
}

TEST_F(ReflectionProbeRegistryTest, TheCullsCopyMarksProbesOutsideThePlanesOrSceneInvisible)
{
    ReflectionProbeRegistry& registry = *GetReflectionProbeRegistry();
    ReflectionProbe& front = MakeProbe(Vector3f(0, 0, 20));
    ReflectionProbe& behind = MakeProbe(Vector3f(0, 0, -20));
    registry.RebuildProbeData();
    NodeCullParameters parameters;
    // One plane: z >= 0.
    const Plane plane(Vector3f(0, 0, 1), 0.0f);
    parameters.SetPlanes(&plane, 1);
    parameters.sceneMask = ~0ull;
    ReflectionProbeDataSet copy(kMemTempAlloc);
    CullReflectionProbes(parameters, copy);
    // Culled probes are marked and not removed, so an index from GetDataIndex is valid in the copy
    // as well as in the registry's data.
    ASSERT_EQ(copy.data.size(), registry.GetProbeData().data.size());
    EXPECT_EQ(copy.data[static_cast<size_t>(front.GetDataIndex())].visible, 1);
    EXPECT_EQ(copy.data[static_cast<size_t>(behind.GetDataIndex())].visible, 0);

    // The plane stays set and the front probe still passes it, so only the empty mask can turn its
    // visible flag from 1 to 0.
    parameters.sceneMask = 0;
    CullReflectionProbes(parameters, copy);
    EXPECT_EQ(copy.data[static_cast<size_t>(front.GetDataIndex())].visible, 0) << "no shared scene bit";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
