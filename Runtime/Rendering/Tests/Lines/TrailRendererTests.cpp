// The trail renderer: its defaults, reset and stored form with the version-1 upgrade; the point
// ring (minimum distance, growth and reuse of slots, expiry by game time, autodestruct); points
// recorded through the transform sync only while in the scene; the bounds; the class's hookup on
// fresh dispatchers and lists; the geometry jobs a cull schedules (counts, offsets, strip-space
// matrices, the point list a job builds from, its references) against the strip reference
// (Tests/Lines/Fixtures/StripReference.py); the render nodes; and trails built on four workers
// while the main thread records points and sets their width.
#include "Runtime/Rendering/Lines/TrailRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Runtime/Objects/Managers/PropertyBinder.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/ComponentOperations.h"
#include "Runtime/SceneContent/Transform/TransformChangeDispatch.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/GeometryJobTasks.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/Rendering/Batching/StripGeometryNodes.h"
#include "Runtime/Rendering/Lines/StripBuilder.h"
#include "Runtime/Rendering/Renderers/RenderNodeQueue.h"
#include "Runtime/Rendering/Tests/Fixtures/BinderStandInModule.h"
#include "Runtime/Rendering/Tests/Fixtures/RendererTestWorld.h"
#include "Runtime/Rendering/Tests/Lines/Fixtures/StripReferenceRun.h"
#include "Runtime/Rendering/Tests/Lines/Fixtures/TrailTestClock.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/RecordingDynamicGeometryBuffer.h"
#include "Tools/TestSupport/ScopedJobWorkers.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes a registered trail that belongs to no game object and has had no Reset, so its time and
// minimum distance are still 0. The caller must either free it with Object::Delete or attach it
// with AddComponentInternal, after which the game object owns it.
TrailRenderer* ProduceTrail()
{
    return static_cast<TrailRenderer*>(ProduceObject(TrailRenderer::GetStaticTypeRecord(), TrailRenderer::GetStaticTypeRecord(), 0,
                                                     kMemBaseObject, CreationMode::kRegister));
}

// The live points oldest first.
std::vector<Vector3f> PointsOf(const TrailRenderer& trail)
{
    // The array is sized from the position count beforehand because GetPositions logs an error and
    // copies just a part when the array is shorter than the trail. An empty trail gives an empty
    // vector.
    std::vector<Vector3f> points(static_cast<size_t>(trail.GetPositionCount()));
    EXPECT_EQ(trail.GetPositions(points.data(), static_cast<int32_t>(points.size())), trail.GetPositionCount());
    return points;
}

// A trail on its own (in no scene), with the test's clock.
class TrailPointsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        trail = ProduceTrail();
        ASSERT_NE(trail, nullptr);
        // Reset sets a lifetime of 5 and a minimum distance of 0.1. Tests that place points closer
        // together, or need points to expire early, must set their own values after this.
        trail->Reset();
    }
    void TearDown() override { Object::Delete(trail); }

    // As a fixture member the clock is built before SetUp and destroyed after TearDown, so the
    // trail is made, stamped and deleted while the test's time is in force.
    test::TrailTestClock clock;
    TrailRenderer* trail = nullptr;
};

// Trails in the scene over a recording device whose dynamic geometry lives in host memory, with
// the test's clock.
class TrailRendererWorld : public test::RendererTestWorld
{
protected:
    void SetUp() override
    {
        // The base world comes first, then the device, then the vertex layouts. TearDown undoes
        // these steps in the opposite order, so a step added here needs its counterpart at the
        // mirrored place there.
        test::RendererTestWorld::SetUp();
        // Kept so that TearDown can put back the current device that was in force before the test,
        // since the recording device is a member and dies with the fixture.
        m_PreviousCurrent = CurrentGfxDevice();
        SetMainGfxDevice(&device);
        SetCurrentGfxDevice(&device);
        CreatePredefinedVertexLayouts();
    }
    void TearDown() override
    {
        // Outstanding geometry jobs hold references to rings and parameters and write into the
        // device's chunk, so the chunk is finished before the trails, the layouts and the device
        // go away.
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
        // Destroying the game object destroys its trail with it. Every object still in the list is
        // destroyed here, so a test whose object dies earlier has to take it out through Forget
        // first.
        for (GameObject* object : m_Trails)
            DestroyObjectImmediate(object);
        m_Trails.clear();
        ResetPredefinedVertexLayouts();
        SetCurrentGfxDevice(m_PreviousCurrent);
        SetMainGfxDevice(nullptr);
        test::RendererTestWorld::TearDown();
    }

    // A trail added by code to a game object at the position (so its first point is there).
    TrailRenderer& MakeTrail(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* object = CreateGameObject("Trail", "Transform", nullptr);
        m_Trails.push_back(object);
        // The transform is placed before the component is added, because the awake of a trail
        // added by code records the transform's position at that moment. Placed afterwards, the
        // trail would begin with a point at the origin.
        object->QueryTransform()->SetPosition(position);
        Component* component = AddComponent(*object, TrailRenderer::GetStaticTypeRecord());
        EXPECT_NE(component, nullptr);
        return *static_cast<TrailRenderer*>(component);
    }
    // Needed when a test lets the game object be destroyed by itself, as the autodestruct test
    // does. Without it TearDown would destroy a dangling pointer. An object that is not in the
    // list is ignored.
    void Forget(TrailRenderer& trail) { std::erase(m_Trails, &trail.GetGameObject()); }

    static Transform& TransformOf(TrailRenderer& trail) { return *trail.GetGameObject().QueryTransform(); }
    // The transform moved, and the sync pass that every cull begins with.
    static void MoveTo(TrailRenderer& trail, const Vector3f& position)
    {
        // Setting the position alone records nothing: the change stays pending in the transform
        // dispatch until the sync pass on the next line picks it up. Tests that want a head apart
        // from the newest point rely on that gap.
        TransformOf(trail).SetPosition(position);
        Sync().UpdateChangedRenderers(Scene());
    }

    // The cull's per-type call for the trails, with a view matrix; the jobs are done after.
    void Prepare(std::vector<TrailRenderer*> trails, Matrix4x4f view = Matrix4x4f::Identity())
    {
        // Runs before the jobs are scheduled, so pending moves become points and the world matrix
        // is current when the jobs take the head from it. A test that wants a move to stay a head
        // without a point must raise the minimum distance before calling this.
        Sync().UpdateChangedRenderers(Scene());
        // The callback takes an array of base pointers. An array of TrailRenderer pointers cannot
        // be passed as one, so the pointers are converted one by one into a new vector.
        std::vector<RendererCore*> cores(trails.begin(), trails.end());
        TrailRenderer::PrepareGeometryJobs(cores.data(), static_cast<int32_t>(cores.size()), nullptr, &view);
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
    }

    // Needs at least one recorded chunk, since back() on an empty vector is undefined. After
    // several Prepare calls this is the chunk of the latest one.
    const test::RecordedChunk& LastChunk() { return device.Chunks().chunks.back(); }
    // Copies the first vertices of one trail out of the latest chunk. The stride follows the
    // lighting flag the geometry was built with, not the present parameter, so changing
    // generateLightingData after Prepare does not shift the range read. The copy lets a test
    // compare the output of two Prepare calls.
    std::vector<uint8_t> VerticesOf(const TrailRenderer& trail, size_t count)
    {
        const uint8_t* start = LastChunk().vertices.data() + trail.GetVertexByteOffset();
        const size_t stride = trail.GetGeometryHasLightingData() ? kStripVertexLitSize : kStripVertexSize;
        return std::vector<uint8_t>(start, start + count * stride);
    }

    test::TrailTestClock clock;
    test::ChunkSpyDevice device;

private:
    GfxDevice* m_PreviousCurrent = nullptr;
    std::vector<GameObject*> m_Trails;
};

TEST(TrailRendererTest, ANewTrailHoldsItsDefaultsAndResetGivesFiveSecondsAndATenth)
{
    const TypeRecord* type = TrailRenderer::GetStaticTypeRecord();
    EXPECT_EQ(type->classID, 96);
    EXPECT_STREQ(type->className, "TrailRenderer");
    TrailRenderer* trail = ProduceTrail();
    ASSERT_NE(trail, nullptr);
    // Checks that the allocation made through ProduceObject respects a 16-byte alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(trail) % 16, 0u);
    EXPECT_EQ(trail->GetRendererType(), kRendererTrail);
    // Production alone leaves zeros. The usable defaults of 5 and 0.1 come from Reset, which is
    // checked further down.
    EXPECT_EQ(trail->GetTime(), 0.0f);
    EXPECT_EQ(trail->GetMinVertexDistance(), 0.0f);
    EXPECT_FALSE(trail->GetAutodestruct());
    EXPECT_FALSE(trail->GetHadPoints());
    EXPECT_EQ(trail->GetPositionCount(), 0);
    EXPECT_EQ(trail->GetSharedPoints().GetSize(), 0);
    EXPECT_EQ(trail->GetSharedPoints().GetRefCount(), 1);
    // The empty box is inverted: its minimum is plus infinity and its maximum minus infinity. The
    // first point taken in with min and max then replaces both, and minimum greater than maximum
    // serves as the test for empty.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ(trail->GetPointBoundsMin(), Vector3f(inf, inf, inf));
    EXPECT_EQ(trail->GetPointBoundsMax(), Vector3f(-inf, -inf, -inf));
    EXPECT_EQ(trail->GetGeometryChunk().chunkIndex, -1);
    EXPECT_EQ(trail->GetRenderData().GetLightProbeUsage(), 0u) << "the renderer base starts at 1";
    EXPECT_EQ(trail->GetRenderData().GetReflectionProbeUsage(), 0u);

    // Each field gets a value that differs both from the fresh state and from what Reset sets, so
    // the checks below can tell a field that was reset from one that was left alone.
    trail->SetAutodestruct(true);
    trail->SetTime(2.0f);
    trail->GetWritableParameters().widthMultiplier = 3.0f;
    trail->SetSortingOrder(4);
    trail->AddPoint(Vector3f(1.0f, 2.0f, 3.0f));
    trail->Reset();
    EXPECT_EQ(trail->GetTime(), 5.0f);
    EXPECT_EQ(trail->GetMinVertexDistance(), 0.1f);
    EXPECT_EQ(trail->GetParameters().widthMultiplier, 1.0f) << "the parameters' reset";
    EXPECT_EQ(trail->GetPositionCount(), 0) << "the points cleared";
    EXPECT_TRUE(trail->GetAutodestruct()) << "autodestruct stays";
    EXPECT_EQ(trail->GetSortingOrder(), 4) << "the renderer's fields stay";
    Object::Delete(trail);
}

TEST(TrailRendererTest, TheConsistencyCheckClampsTheParametersOnly)
{
    TrailRenderer* trail = ProduceTrail();
    // The extra reference makes the parameters shared, which forces the consistency check to copy
    // before it clamps. It is released after the address comparison: dropped earlier, the block
    // would have a single owner and no copy would be needed.
    LineParameters* held = trail->RetainParameters();
    trail->SetTime(-3.0f);
    trail->SetMinVertexDistance(-1.0f);
    trail->CheckConsistency();
    EXPECT_NE(&trail->GetParameters(), held) << "made private first";
    held->Release();
    // Both values lie outside their ranges: 200 corner vertices come down to 90, and a width
    // multiplier of -1 comes up to 0.
    trail->GetWritableParameters().numCornerVertices = 200;
    trail->GetWritableParameters().widthMultiplier = -1.0f;
    trail->CheckConsistency();
    EXPECT_EQ(trail->GetParameters().numCornerVertices, 90);
    EXPECT_EQ(trail->GetParameters().widthMultiplier, 0.0f);
    // Negative times and distances pass through the check unchanged, so the code that expires and
    // records points has to cope with them. The tests on the minimum distance and on lifetimes
    // cover those values.
    EXPECT_EQ(trail->GetTime(), -3.0f);
    EXPECT_EQ(trail->GetMinVertexDistance(), -1.0f);
    Object::Delete(trail);
}

TEST(TrailRendererTest, TheStoredFormIsTheRendererThenTimeParametersDistanceAndAutodestructUnaligned)
{
    TrailRenderer* trail = ProduceTrail();
    TypeTree tree;
    test::BuildObjectTypeTree(*trail, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0].type, "TrailRenderer");
    EXPECT_EQ(tree.Root().Node().version, 2);
    // Rows at depth 1 are the direct fields of the object. The renderer base writes its own first,
    // so the trail's four are the last ones, and comparing just the tail keeps the test
    // independent of how many fields the base has.
    std::vector<std::string> own;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            own.push_back(row.name);
    // Guards the end() - 4 below, which would run off the front of a shorter list.
    ASSERT_GE(own.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(own.end() - 4, own.end()),
              (std::vector<std::string>{"m_Time", "m_Parameters", "m_MinVertexDistance", "m_Autodestruct"}));

    trail->SetTime(2.5f);
    trail->SetMinVertexDistance(0.25f);
    trail->SetAutodestruct(true);
    trail->GetWritableParameters().numCapVertices = 3;
    // This point is in the trail while it is written, so the count of 0 after reading shows that
    // the stored form leaves points out.
    trail->AddPoint(Vector3f(1.0f, 0.0f, 0.0f));
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*trail);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), 1) << "the autodestruct byte ends the data: nothing aligns after it";
    // An alignment step after the flag would pad the data to a multiple of 4, so a remainder shows
    // that none was written.
    EXPECT_NE(bytes.size() % 4, 0u);

    TrailRenderer* read = ProduceTrail();
    // Makes the target's parameters shared, so the read must replace them with a private copy
    // rather than write into a block another holder can see.
    LineParameters* held = read->RetainParameters();
    // The number of bytes consumed equals the number written, which shows that the read and write
    // sides agree on every field.
    EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    EXPECT_NE(&read->GetParameters(), held) << "the read made the parameters private";
    held->Release();
    EXPECT_EQ(read->GetTime(), 2.5f);
    EXPECT_EQ(read->GetMinVertexDistance(), 0.25f);
    EXPECT_TRUE(read->GetAutodestruct());
    EXPECT_EQ(read->GetParameters().numCapVertices, 3);
    EXPECT_EQ(read->GetPositionCount(), 0) << "points are never stored";
    Object::Delete(read);
    Object::Delete(trail);
}

TEST_F(TrailPointsTest, ReadingAutodestructFalseDisarmsItAndTheSetterDoesNot)
{
    trail->SetAutodestruct(true);
    trail->AddPoint(Vector3f(0.0f, 0.0f, 0.0f));
    // Arming happens in the expiry pass, not in AddPoint: the pass finds a point still alive
    // (stamped 0, lifetime 5) and sets the flag that autodestruct later depends on.
    trail->RemoveExpiredPoints(false);
    ASSERT_TRUE(trail->GetHadPoints()) << "live points seen arm it";
    trail->SetAutodestruct(false);
    EXPECT_TRUE(trail->GetHadPoints()) << "a script's write leaves the arming";

    TrailRenderer* stored = ProduceTrail();
    // The stored true runs first and must leave the arming as it was; the stored false must clear
    // it. Each value goes through both the plain read and the read by a stored type tree, as these
    // are different paths through the transfer code.
    for (const bool storedFlag : {true, false})
    {
        stored->SetAutodestruct(storedFlag);
        for (const bool tolerant : {false, true})
        {
            trail->SetAutodestruct(true);
            // Arms the trail again at the start of each round, because a round that read false has
            // just disarmed it. The point added above is still alive, as the clock has not moved.
            trail->RemoveExpiredPoints(false);
            ASSERT_TRUE(trail->GetHadPoints());
            if (tolerant)
            {
                TypeTree tree;
                test::BuildObjectTypeTree(*stored, tree);
                const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*stored);
                // The all-ones value is the result of a read that failed, so anything else means
                // the tree was accepted.
                EXPECT_NE(test::ReadObjectWithStoredTree(tree, bytes, *trail), ~uint64_t(0));
            }
            else
                test::ReadObjectBytes(test::WriteObjectBytes(*stored), *trail);
            EXPECT_EQ(trail->GetHadPoints(), storedFlag) << storedFlag << tolerant;
        }
    }
    Object::Delete(stored);
}

// A trail as version 1 stored it: the present fields, the start and end widths, the five colours,
// and the old "m_Emitting"; each old field may be left out.
struct StoredColorsV1
{
    static const char* GetTypeString() { return "DeprecatedColors"; }
    ColorRGBA32 colors[5];
    // How many of the five colours are written. A smaller number leaves the later ones out of both
    // the type tree and the bytes, which is how a test gets data with missing colours.
    int present = 5;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The brackets are part of the names. These are five separate fields, not the elements of
        // a serialized array, and a reader has to look them up by exactly these strings.
        static const char* const names[5] = {"m_Color[0]", "m_Color[1]", "m_Color[2]", "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < present; ++i)
            transfer.Transfer(colors[i], names[i]);
    }
};

struct StoredTrailV1
{
    bool withStartWidth = true;
    bool withEndWidth = true;
    // Time 3 and distance 0.5 differ from the 0 of a fresh trail and from the 5 and 0.1 of Reset,
    // so finding them after a read proves that they came from the data.
    float time = 3.0f;
    float minVertexDistance = 0.5f;
    float startWidth = 1.0f;
    float endWidth = 1.0f;
    StoredColorsV1 colors;
    bool emitting = true;
    bool autodestruct = true;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version mark is what sends the reader into its upgrade, as the present layout is
        // version 2. The field order here also differs from the present one, with the distance
        // ahead of the widths, so fields have to be matched by name.
        transfer.SetVersion(1);
        transfer.Transfer(time, "m_Time");
        transfer.Transfer(minVertexDistance, "m_MinVertexDistance");
        // Leaving a width out removes the field from the layout altogether, which is not the same
        // as storing a zero. The reader then has to fall back on its own default.
        if (withStartWidth)
            transfer.Transfer(startWidth, "m_StartWidth");
        if (withEndWidth)
            transfer.Transfer(endWidth, "m_EndWidth");
        transfer.Transfer(colors, "m_Colors");
        transfer.Transfer(emitting, "m_Emitting");
        transfer.Transfer(autodestruct, "m_Autodestruct");
    }
};

void ExpectKey(const AnimationCurve& curve, int index, float time, float value)
{
    // An ASSERT in a helper returns from the helper alone, so it protects the key accesses below
    // but the calling test carries on after a failure.
    ASSERT_GT(curve.GetKeyCount(), index);
    EXPECT_EQ(curve.GetKey(index).time, time) << index;
    EXPECT_EQ(curve.GetKey(index).value, value) << index;
    // Zero slopes on both sides are part of the upgraded form. They fix how the width eases
    // between the two keys, so checking times and values alone would miss a change of shape.
    EXPECT_EQ(curve.GetKey(index).inSlope, 0.0f) << index;
    EXPECT_EQ(curve.GetKey(index).outSlope, 0.0f) << index;
}

TEST(TrailRendererTest, Version1WidthsBecomeTheMultiplierAndTwoKeys)
{
    struct Case
    {
        const char* what;
        bool withStart;
        bool withEnd;
        float start;
        float end;
        float multiplier;
        float first;
        float last;
    };
    // The multiplier is the largest of start, end and 1, and each key is its width divided by
    // that. Widths 2 and 0.5 give 2 with keys 1 and 0.25; 0.5 and 4 give 4 with keys 0.125 and 1;
    // 0.2 and 0.1 stay below 1, so the multiplier is 1 and the keys keep the widths. A missing
    // width counts as 1, and the 9 in those rows must not show up anywhere.
    const Case cases[] = {
        {"2 and 0.5", true, true, 2.0f, 0.5f, 2.0f, 1.0f, 0.25f},   {"0.2 and 0.1", true, true, 0.2f, 0.1f, 1.0f, 0.2f, 0.1f},
        {"end larger", true, true, 0.5f, 4.0f, 4.0f, 0.125f, 1.0f}, {"no start width", false, true, 9.0f, 0.5f, 1.0f, 1.0f, 0.5f},
        {"no widths", false, false, 9.0f, 9.0f, 1.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        StoredTrailV1 stored;
        stored.withStartWidth = c.withStart;
        stored.withEndWidth = c.withEnd;
        stored.startWidth = c.start;
        stored.endWidth = c.end;
        test::StoredLayoutImage image(stored, "TrailRenderer");
        TrailRenderer* read = ProduceTrail();
        // A multiplier set beforehand must be overwritten in every case, even when the data holds
        // no width at all.
        read->GetWritableParameters().widthMultiplier = 7.0f;
        EXPECT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, *read), ~uint64_t(0)) << c.what;
        EXPECT_EQ(read->GetParameters().widthMultiplier, c.multiplier) << c.what;
        ASSERT_EQ(read->GetParameters().widthCurve.GetKeyCount(), 2) << c.what;
        ExpectKey(read->GetParameters().widthCurve, 0, 0.0f, c.first);
        ExpectKey(read->GetParameters().widthCurve, 1, 1.0f, c.last);
        // The present fields of the old data are read; "m_Emitting" is passed over.
        EXPECT_EQ(read->GetTime(), 3.0f) << c.what;
        EXPECT_EQ(read->GetMinVertexDistance(), 0.5f) << c.what;
        EXPECT_TRUE(read->GetAutodestruct()) << c.what;
        Object::Delete(read);
    }
}

TEST(TrailRendererTest, Version1ColoursBecomeFiveColourAndFiveAlphaKeysInEitherByteOrder)
{
    // Five different colours with falling alpha, so a swapped channel, a swapped key or a mixed-up
    // order changes at least one of the comparisons.
    const ColorRGBA32 colors[5] = {{255, 0, 0, 255}, {0, 255, 0, 204}, {0, 0, 255, 153}, {51, 102, 153, 102}, {255, 255, 255, 0}};
    for (const bool bigEndian : {false, true})
    {
        StoredTrailV1 stored;
        for (int i = 0; i < 5; ++i)
            stored.colors.colors[i] = colors[i];
        test::StoredLayoutImage image(stored, "TrailRenderer");
        // Floats first (four of them), then the five colour words, then two bools.
        ASSERT_EQ(image.bytes.size(), 4u * 4u + 5u * 4u + 2u);
        if (bigEndian)
        {
            // The same values stored the other way round: the floats swapped, the colour words
            // too, whose bytes thereby keep their stored order.
            for (size_t at = 0; at < 16; at += 4)
                std::swap(image.bytes[at], image.bytes[at + 3]), std::swap(image.bytes[at + 1], image.bytes[at + 2]);
        }
        TrailRenderer* read = ProduceTrail();
        EXPECT_NE(
            test::ReadObjectWithStoredTree(image.tree, image.bytes, *read, bigEndian ? kTransferOptionSwapEndianess : kTransferOptionNone),
            ~uint64_t(0));
        const Gradient& g = read->GetParameters().colorGradient;
        ASSERT_EQ(g.GetColorKeyCount(), 5) << bigEndian;
        ASSERT_EQ(g.GetAlphaKeyCount(), 5);
        // Key times are 16-bit fractions of the trail, i * 65535 / 4: 0, 16383.75, 32767.5,
        // 49151.25 and 65535. The tolerance of 1 in the checks accepts either way of rounding
        // them.
        const int times[5] = {0, 16384, 32768, 49151, 65535};
        for (int i = 0; i < 5; ++i)
        {
            // Compared exactly: a channel of 204 must come out as 204 / 255, the same single
            // division the reader has to make. Any detour through another format would show here.
            EXPECT_EQ(g.GetKey(i).r, colors[i].r / 255.0f) << bigEndian << " key " << i;
            EXPECT_EQ(g.GetKey(i).g, colors[i].g / 255.0f) << i;
            EXPECT_EQ(g.GetKey(i).b, colors[i].b / 255.0f) << i;
            EXPECT_EQ(g.GetKey(i).a, colors[i].a / 255.0f) << i;
            EXPECT_NEAR(g.GetColorTime(i), times[i], 1) << i;
            EXPECT_NEAR(g.GetAlphaTime(i), times[i], 1) << i;
        }
        EXPECT_EQ(read->GetTime(), 3.0f) << bigEndian;
        Object::Delete(read);
    }

    // Colours the data lacks are white.
    StoredTrailV1 stored;
    // Just the first two colours are stored, both transparent black. Key 1 therefore reads 0,
    // while keys 2 to 4 have no data and must be white with full alpha.
    stored.colors.present = 2;
    stored.colors.colors[0] = ColorRGBA32(0, 0, 0, 0);
    stored.colors.colors[1] = ColorRGBA32(0, 0, 0, 0);
    test::StoredLayoutImage image(stored, "TrailRenderer");
    TrailRenderer* read = ProduceTrail();
    test::ReadObjectWithStoredTree(image.tree, image.bytes, *read);
    const Gradient& g = read->GetParameters().colorGradient;
    ASSERT_EQ(g.GetColorKeyCount(), 5);
    EXPECT_EQ(g.GetKey(1).r, 0.0f);
    EXPECT_EQ(g.GetKey(2).r, 1.0f);
    EXPECT_EQ(g.GetKey(4).a, 1.0f);
    Object::Delete(read);
}

TEST_F(TrailPointsTest, GetPositionAndGetPositionsSayWhatWasWrongAndClearEmptiesTheRing)
{
    trail->SetMinVertexDistance(0.0f);
    for (int i = 0; i < 5; ++i)
        trail->AddPoint(Vector3f(float(i), 0.0f, 0.0f));
    struct Case
    {
        const char* what;
        std::function<void()> operation;
        const char* message;
    };
    Vector3f three[3];
    Vector3f five[5];
    Vector3f got;
    int32_t copied = -1;
    // A null message means that the call must log nothing. The cases run in order and share the
    // result variables, so the 5 checked in copied afterwards comes from the last one, which had
    // enough room.
    const Case cases[] = {
        {"position 0", [&] { got = trail->GetPosition(0); }, nullptr},
        {"position count", [&] { got = trail->GetPosition(5); }, "TrailRenderer.GetPosition index out of bounds!"},
        {"position -1", [&] { got = trail->GetPosition(-1); }, "TrailRenderer.GetPosition index out of bounds!"},
        {"three of five", [&] { copied = trail->GetPositions(three, 3); }, "TrailRenderer.GetPositions array is too small!"},
        {"five of five", [&] { copied = trail->GetPositions(five, 5); }, nullptr},
    };
    for (const Case& c : cases)
    {
        test::LogCapture log;
        c.operation();
        if (c.message != nullptr)
            EXPECT_TRUE(log.Contains(c.message)) << c.what;
        else
            EXPECT_TRUE(log.Records().empty()) << c.what;
    }
    EXPECT_EQ(copied, 5);
    EXPECT_EQ(five[4], Vector3f(4.0f, 0.0f, 0.0f));
    EXPECT_EQ(three[0], Vector3f(0.0f, 0.0f, 0.0f)) << "the oldest first";
    EXPECT_EQ(three[2], Vector3f(2.0f, 0.0f, 0.0f));
    EXPECT_EQ(trail->GetPosition(0), Vector3f(0.0f, 0.0f, 0.0f));

    // With a second holder Clear may not empty the ring in place, since a geometry job could be
    // reading it. The trail has to move to another ring and leave this one with its five points.
    SharedTrailPoints* held = trail->RetainPoints();
    trail->Clear();
    EXPECT_EQ(held->GetSize(), 5) << "a holder keeps the ring it took";
    held->Release();
    EXPECT_EQ(trail->GetPositionCount(), 0);
    EXPECT_EQ(trail->GetSharedPoints().GetSize(), 0);
    EXPECT_EQ(trail->GetSharedPoints().GetPoints().capacity(), 0u) << "the memory freed";
    test::LogCapture log;
    // An empty trail never counts as too long for the array, so the result is 0 and nothing is
    // logged.
    EXPECT_EQ(trail->GetPositions(three, 3), 0);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(TrailPointsTest, APointIsRecordedOnlyFartherThanTheMinimumDistance)
{
    struct Case
    {
        const char* what;
        float minimum;
        float step;
        bool recorded;
    };
    // The comparison is strict, so a move of exactly the minimum is not recorded. A negative
    // minimum acts like its absolute value, as it does when squared distances are compared: -0.5
    // and 0.5 both turn down a step of 0.5 and accept 0.5001.
    const Case cases[] = {
        {"exactly the distance", 0.5f, 0.5f, false}, {"slightly more", 0.5f, 0.5001f, true},
        {"negative, exactly", -0.5f, 0.5f, false},   {"negative, slightly more", -0.5f, 0.5001f, true},
        {"zero, no move", 0.0f, 0.0f, false},        {"zero, any move", 0.0f, 1e-6f, true},
    };
    for (const Case& c : cases)
    {
        // Emptying the trail makes the next point a first point, which is recorded whatever the
        // minimum distance is. That gives each case the same starting place.
        trail->Clear();
        trail->SetMinVertexDistance(c.minimum);
        trail->AddPoint(Vector3f(1.0f, 2.0f, 3.0f));
        ASSERT_EQ(trail->GetPositionCount(), 1) << c.what << ": the first point always";
        // The smallest step still moves the point: floats near 3 are about 2.4e-7 apart, so 3 +
        // 1e-6 is a different number and its squared distance is above 0.
        trail->AddPoint(Vector3f(1.0f, 2.0f, 3.0f) + Vector3f(0.0f, 0.0f, c.step));
        EXPECT_EQ(trail->GetPositionCount(), c.recorded ? 2 : 1) << c.what;
    }
}

TEST_F(TrailPointsTest, AFullRingIsLinearisedAndGrowsByOneAndExpiredSlotsAreReused)
{
    trail->SetMinVertexDistance(0.0f);
    // The lifetime and the clock steps are multiples of 1/4, exact in binary, so the boundary
    // comparisons below do not depend on rounding.
    trail->SetTime(0.25f);
    const auto p = [](int i) { return Vector3f(float(i), 0.0f, 0.0f); };
    // Points 1 and 2 are stamped 0, and 3 and 4 are stamped 0.25 once the clock has moved. Each
    // point finds the ring full, so the ring grows by one slot each time, to four.
    trail->AddPoint(p(1));
    trail->AddPoint(p(2));
    clock.AdvanceTo(0.25);
    trail->AddPoint(p(3));
    trail->AddPoint(p(4));
    const dynamic_array<TrailPoint>& slots = trail->GetSharedPoints().GetPoints();
    ASSERT_EQ(trail->GetSharedPoints().GetSize(), 4);
    EXPECT_EQ(slots[1].time, 0.0f);
    EXPECT_EQ(slots[3].time, 0.25f) << "stamped with the game time";

    // Two expire (0.5 > 0 + 0.25, not > 0.25 + 0.25); the next two take slots 0 and 1.
    clock.AdvanceTo(0.5);
    trail->RemoveExpiredPoints(false);
    ASSERT_EQ(trail->GetPositionCount(), 2);
    // Expiry moves the start index forward and lowers the count; the four slots stay allocated.
    // Live points are therefore 3 and 4 in slots 2 and 3, with slots 0 and 1 free.
    EXPECT_EQ(trail->GetOldestIndex(), 2);
    trail->AddPoint(p(5));
    trail->AddPoint(p(6));
    EXPECT_EQ(trail->GetSharedPoints().GetSize(), 4) << "no growth while expired slots are free";
    // The newest slot is (oldest + count - 1) modulo the size: (2 + 4 - 1) % 4 = 1. From here on
    // the slot order differs from the age order, and readers must start at the oldest index.
    EXPECT_EQ(trail->GetNewestIndex(), 1);
    EXPECT_EQ(trail->GetSharedPoints().GetPoints()[0].position, p(5));
    EXPECT_EQ(trail->GetSharedPoints().GetPoints()[1].position, p(6));
    // PointsOf reads by age across the end of the ring, slots 2, 3, 0, 1, and so gives 3, 4, 5, 6.
    EXPECT_EQ(PointsOf(*trail), (std::vector<Vector3f>{p(3), p(4), p(5), p(6)}));

    // Full with the oldest in slot 2: a fifth point moves the points to slots 0.. oldest first.
    SharedTrailPoints* held = trail->RetainPoints();
    trail->AddPoint(p(7));
    EXPECT_NE(&trail->GetSharedPoints(), held) << "a shared ring is copied before the write";
    EXPECT_EQ(held->GetPoints()[0].position, p(5)) << "the holder's ring is as it was";
    // Released after the checks, because the holder's reference is what keeps the old ring alive
    // to be inspected.
    held->Release();
    // Taken again after the write, since the trail now has another ring and the earlier reference
    // to the slots belongs to the old one.
    const dynamic_array<TrailPoint>& grown = trail->GetSharedPoints().GetPoints();
    ASSERT_EQ(grown.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(grown[size_t(i)].position, p(3 + i)) << i;
    // Once the points are laid out from slot 0 the indices start over: oldest 0 and newest 4.
    // Growing without this would put the new slot between points 4 and 5 in age order.
    EXPECT_EQ(trail->GetOldestIndex(), 0);
    EXPECT_EQ(trail->GetNewestIndex(), 4);
    // The new point carries the present time of 0.5, whereas the copied points keep the stamps
    // they had.
    EXPECT_EQ(grown[4].time, 0.5f);
}

TEST_F(TrailPointsTest, PointsLiveWhileTheTimeIsAtMostTheirTimePlusTheLifetime)
{
    struct Case
    {
        float lifetime;
        double now;
        int32_t left;
    };
    // Two points at 0 and one at 0.25.
    const Case cases[] = {{0.25f, 0.25, 3}, {0.25f, 0.28125, 1}, {0.25f, 0.5, 1}, {0.25f, 0.53125, 0}, {0.0f, 0.25, 1}, {-1.0f, 0.25, 0}};
    for (const Case& c : cases)
    {
        // A clock per case starts again at time 0, where the first two points must be stamped
        // whatever time the case before ended at.
        test::TrailTestClock own;
        trail->Clear();
        trail->SetTime(c.lifetime);
        trail->SetMinVertexDistance(0.0f);
        trail->AddPoint(Vector3f(0, 0, 0));
        trail->AddPoint(Vector3f(1, 0, 0));
        own.AdvanceTo(0.25);
        trail->AddPoint(Vector3f(2, 0, 0));
        own.AdvanceTo(c.now);
        trail->RemoveExpiredPoints(false);
        EXPECT_EQ(trail->GetPositionCount(), c.left) << c.lifetime << " at " << c.now;
    }
}

TEST_F(TrailRendererWorld, ATrailAddedByCodeStartsAtItsTransformAndALoadedOneWaitsForMotion)
{
    TrailRenderer& added = MakeTrail(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(added.GetTime(), 5.0f);
    EXPECT_EQ(added.GetMinVertexDistance(), 0.1f);
    EXPECT_EQ(PointsOf(added), (std::vector<Vector3f>{Vector3f(1.0f, 2.0f, 3.0f)}));
    EXPECT_EQ(added.GetRenderData().GetLightProbeUsage(), 0u);
    EXPECT_EQ(added.GetRenderData().GetReflectionProbeUsage(), 0u);

    // Loaded from data: its awake records nothing; the first motion records the new position.
    GameObject* object = CreateGameObject("Loaded", "Transform", nullptr);
    object->QueryTransform()->SetPosition(Vector3f(4.0f, 0.0f, 0.0f));
    TrailRenderer* loaded = ProduceTrail();
    // The source trail holds a point, but the stored form carries none, so the loaded trail starts
    // empty with the same time and distance.
    test::ReadObjectBytes(test::WriteObjectBytes(added), *loaded);
    // Attached as loading attaches it: its awake is the activation one.
    object->AddComponentInternal(loaded);
    ASSERT_TRUE(loaded->IsInScene());
    EXPECT_EQ(loaded->GetPositionCount(), 0);
    // The position was set before the trail was attached, so this pass finds no change to record
    // for it.
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(loaded->GetPositionCount(), 0) << "no motion, no point";
    object->QueryTransform()->SetPosition(Vector3f(5.0f, 0.0f, 0.0f));
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(PointsOf(*loaded), (std::vector<Vector3f>{Vector3f(5.0f, 0.0f, 0.0f)}));
    // This object was not made through MakeTrail, so the fixture does not know it and the test has
    // to destroy it.
    DestroyObjectImmediate(object);
}

TEST_F(TrailRendererWorld, OnlyTrailsInTheSceneRecordAndAChangePendingAtRemovalIsDropped)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetMinVertexDistance(0.0f);
    MoveTo(trail, Vector3f(1, 0, 0));
    // One point from the awake at the origin and one from the move. All the counts below build on
    // these two.
    ASSERT_EQ(trail.GetPositionCount(), 2);

    // Moved, then disabled before the next pass: the move is not recorded, then or later.
    TransformOf(trail).SetPosition(Vector3f(2, 0, 0));
    // Disabling takes the trail out of the scene while its move is still pending. The change has
    // to be dropped with it, or the position 2 would turn up in the trail when it is enabled
    // again.
    trail.SetEnabled(false);
    ASSERT_FALSE(trail.IsInScene());
    Sync().UpdateChangedRenderers(Scene());
    MoveTo(trail, Vector3f(3, 0, 0));
    EXPECT_EQ(trail.GetPositionCount(), 2) << "a disabled trail records nothing and keeps its points";
    // The transform stands at 3, moved there while the trail was disabled. The trail does not
    // catch up on that position: the next point is the 4 of the following move, so it runs
    // straight from 1 to 4.
    trail.SetEnabled(true);
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(trail.GetPositionCount(), 2) << "re-entering the scene records nothing by itself";
    MoveTo(trail, Vector3f(4, 0, 0));
    EXPECT_EQ(PointsOf(trail), (std::vector<Vector3f>{Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(4, 0, 0)}));

    // Two trails on one game object (as loaded data can hold them) both record.
    TrailRenderer* other = ProduceTrail();
    ASSERT_NE(other, nullptr);
    other->SetMinVertexDistance(0.0f);
    // The game object takes over the second trail and destroys it in TearDown. Both share one
    // transform, so a single change has to reach both renderers.
    trail.GetGameObject().AddComponentInternal(other);
    ASSERT_TRUE(other->IsInScene());
    MoveTo(trail, Vector3f(6, 0, 0));
    EXPECT_EQ(PointsOf(*other), (std::vector<Vector3f>{Vector3f(6, 0, 0)})) << "loaded: no awake point, then the move";
    // The three points from before and the new one at 6.
    EXPECT_EQ(trail.GetPositionCount(), 4);
}

TEST_F(TrailRendererWorld, ARotationRecordsNoPointButStillExpiresAndRefreshesTheBox)
{
    TrailRenderer& trail = MakeTrail(Vector3f(1, 0, 0));
    trail.SetMinVertexDistance(0.0f);
    trail.SetTime(0.25f);
    MoveTo(trail, Vector3f(2, 0, 0));
    ASSERT_EQ(trail.GetPositionCount(), 2);
    EXPECT_EQ(trail.GetPointBoundsMin(), Vector3f(1, 0, 0));
    EXPECT_EQ(trail.GetPointBoundsMax(), Vector3f(2, 0, 0));
    clock.AdvanceTo(0.5);
    // A quarter turn about y with the position unchanged. The distance to the newest point is 0,
    // which is not more than the minimum of 0, so no point comes from it, but the change still
    // brings the trail into the recording pass.
    TransformOf(trail).SetLocalRotation(Quaternionf(0.0f, 0.7071068f, 0.0f, 0.7071068f));
    Sync().UpdateChangedRenderers(Scene());
    // Both points were stamped 0 and 0.5 > 0 + 0.25, so they go in this pass. The box is then
    // computed without points, which leaves the transform's position alone in it.
    EXPECT_EQ(trail.GetPositionCount(), 0) << "expired in the recording pass";
    EXPECT_EQ(trail.GetPointBoundsMin(), Vector3f(2, 0, 0)) << "the box is the transform's position";
    EXPECT_EQ(trail.GetPointBoundsMax(), Vector3f(2, 0, 0));
    // Emptied, the trail takes the position again at the next change of any kind: the first
    // point of an empty trail is always recorded.
    TransformOf(trail).SetLocalScale(Vector3f(2, 2, 2));
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(PointsOf(trail), (std::vector<Vector3f>{Vector3f(2, 0, 0)}));
    // With points, a scale alone records none.
    TransformOf(trail).SetLocalScale(Vector3f(3, 3, 3));
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(trail.GetPositionCount(), 1) << "a scale records nothing";
}

TEST_F(TrailRendererWorld, BoundsAreThePointBoxAndThePositionWidenedByHalfTheMultiplier)
{
    // Fresh (its first point recorded in awake, the box still empty): from the origin to the
    // position.
    TrailRenderer& trail = MakeTrail(Vector3f(4, 2, -2));
    // Half the multiplier, 0.25, is added to each half-extent. It has to be set before the pass
    // that computes the bounds, as the values read below are the ones stored by that pass.
    trail.GetWritableParameters().widthMultiplier = 0.5f;
    Sync().UpdateChangedRenderers(Scene());
    AABB world = trail.GetRenderData().worldAABB;
    EXPECT_EQ(world.GetCenter(), Vector3f(2, 1, -1));
    // The span from (0, 0, 0) to (4, 2, -2) has half-extents 2, 1 and 1, and the widening makes
    // them 2.25, 1.25 and 1.25.
    EXPECT_EQ(world.GetExtent(), Vector3f(2.25f, 1.25f, 1.25f));
    // The scene keeps its own copy of the bounds for culling, so the update has to write there as
    // well as to the renderer's data.
    EXPECT_EQ(Scene().GetBoundsData()[trail.GetSceneHandle()].GetCenter(), Vector3f(2, 1, -1));

    // Moved: the box of the points (4, 2, -2) and (6, 2, -2) with the transform.
    trail.SetMinVertexDistance(0.0f);
    MoveTo(trail, Vector3f(6, 2, -2));
    world = trail.GetRenderData().worldAABB;
    EXPECT_EQ(world.GetCenter(), Vector3f(5, 2, -2));
    // The points span 2 along x and nothing along y and z, so the half-extents are 1 + 0.25, 0.25
    // and 0.25.
    EXPECT_EQ(world.GetExtent(), Vector3f(1.25f, 0.25f, 0.25f));
    // Local bounds through the inverse of the transform (scale 2, turned 90 degrees about z).
    TransformOf(trail).SetLocalScale(Vector3f(2, 2, 2));
    TransformOf(trail).SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.7071068f, 0.7071068f));
    Sync().UpdateChangedRenderers(Scene());
    // The world centre lies at (-1, 0, 0) from the transform. Undoing the quarter turn gives (0,
    // 1, 0), and undoing the scale gives (0, 0.5, 0). The half-extents swap axes in the same way:
    // 0.25 / 2 = 0.125 on x and 1.25 / 2 = 0.625 on y.
    const AABB local = trail.GetRenderData().localAABB;
    EXPECT_NEAR(local.GetCenter().x, 0.0f, 1e-5f);
    EXPECT_NEAR(local.GetCenter().y, 0.5f, 1e-5f) << "(5 - 6) / 2 along the turned x axis";
    EXPECT_NEAR(local.GetExtent().x, 0.125f, 1e-5f);
    EXPECT_NEAR(local.GetExtent().y, 0.625f, 1e-5f);
    EXPECT_EQ(trail.GetRenderData().transformType, kUniformScaleTransform);
    // Scale 0: the robust inverse gives a local box of no size.
    TransformOf(trail).SetLocalScale(Vector3f(0, 0, 0));
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(trail.GetRenderData().localAABB.GetExtent(), Vector3f(0, 0, 0));
}

TEST_F(TrailRendererWorld, TheFirstBoundsUpdateTakesTheMatrixAsThePreviousOne)
{
    TrailRenderer& trail = MakeTrail(Vector3f(3, 0, 0));
    Sync().AdvanceFrame();
    Sync().UpdateChangedRenderers(Scene());
    // A trail has no matrix from an earlier frame at its first update. Taking the present one as
    // the previous one means no motion; anything else would look like a jump across the scene in
    // that frame.
    EXPECT_EQ(trail.GetRenderData().previousWorldMatrix.GetPosition(), Vector3f(3, 0, 0));
    // Starting the next frame is what turns the matrix at 3 into the previous one, so the frame's
    // move to 5 gives a motion of 2 along x.
    Sync().AdvanceFrame();
    MoveTo(trail, Vector3f(5, 0, 0));
    EXPECT_EQ(trail.GetRenderData().previousWorldMatrix.GetPosition(), Vector3f(3, 0, 0)) << "the last frame's";
    EXPECT_EQ(trail.GetRenderData().worldMatrix.GetPosition(), Vector3f(5, 0, 0));
}

TEST_F(TrailRendererWorld, VertexCountsFollowTheOpenStripOfTheHeadAndThePoints)
{
    struct Case
    {
        const char* what;
        int32_t corners;
        int32_t caps;
        int32_t points;
        uint32_t vertices;
    };
    const Case cases[] = {
        {"one point", 0, 0, 1, 4},
        {"one point, caps 2", 0, 2, 1, 20},
        {"three points, corners 3", 3, 0, 3, 20},
    };
    for (const Case& c : cases)
    {
        TrailRenderer& trail = MakeTrail(Vector3f(0, 0, -5));
        trail.SetMinVertexDistance(0.0f);
        for (int i = 1; i < c.points; ++i)
            MoveTo(trail, Vector3f(float(i), float(i % 2), -5));
        // The head a little past the newest point.
        TransformOf(trail).SetPosition(Vector3f(float(c.points) - 0.95f, 0.5f, -5));
        // Raised after the head is placed and before Prepare runs the sync pass. The head lies
        // about 0.5 from the newest point, (0.05, 0.5) against (0, 0) for one point, so a minimum
        // of 1 keeps it from becoming a point and changing the count.
        trail.SetMinVertexDistance(1.0f);
        ASSERT_EQ(trail.GetPositionCount(), c.points) << c.what;
        trail.GetWritableParameters().numCornerVertices = c.corners;
        trail.GetWritableParameters().numCapVertices = c.caps;
        Prepare({&trail});
        EXPECT_EQ(LastChunk().maxVertices, c.vertices) << c.what;
        StripGeometryRecord record;
        // The draw count comes from the trail's own record, while maxVertices is what was asked of
        // the device. Both must agree, or the node would draw too few vertices or run past the
        // chunk's range.
        trail.FillDrawData(record);
        EXPECT_EQ(record.secondDrawCount, c.vertices) << c.what;
    }
}

TEST_F(TrailRendererWorld, OffsetsFollowEachStrideAndEmptyTrailsGetNoJob)
{
    // Unlit with 4 points (n = 5, 10 vertices, 240 bytes), an empty one, then lit: 260.
    TrailRenderer& first = MakeTrail(Vector3f(0, 0, -5));
    first.SetMinVertexDistance(0.0f);
    for (int i = 1; i < 4; ++i)
        MoveTo(first, Vector3f(float(i), 0, -5));
    TransformOf(first).SetPosition(Vector3f(3.5f, 0.5f, -5));
    // The head is about 0.7 from the newest point at (3, 0, -5). A minimum of 10 keeps the trail
    // at four points through this pass and through the one in Prepare.
    first.SetMinVertexDistance(10.0f);
    Sync().UpdateChangedRenderers(Scene());
    TrailRenderer& empty = MakeTrail(Vector3f(0, 0, -5));
    // No transform change is pending for this trail, so the sync pass in Prepare does not give it
    // a point again and it reaches the scheduling empty.
    empty.Clear();
    TrailRenderer& lit = MakeTrail(Vector3f(0, 1, -5));
    lit.GetWritableParameters().generateLightingData = true;
    Prepare({&first, &empty, &lit});
    // Lit and unlit trails share one chunk in spite of their different vertex sizes, which is why
    // offsets have to be aligned per trail.
    ASSERT_EQ(device.Chunks().chunks.size(), 1u);
    EXPECT_EQ(LastChunk().topology, kPrimitiveTriangleStrip);
    EXPECT_EQ(first.GetVertexByteOffset(), 0);
    // The first trail ends at byte 240, which is not a multiple of the lit vertex size. The start
    // moves up to the next multiple, since a draw addresses its vertices in units of its own
    // stride.
    EXPECT_EQ(lit.GetVertexByteOffset(), 260);
    EXPECT_TRUE(lit.GetGeometryHasLightingData());
    EXPECT_FALSE(first.GetGeometryHasLightingData());
    EXPECT_EQ(first.GetGeometryChunk().chunkIndex, 0);
    EXPECT_EQ(lit.GetGeometryChunk().chunkIndex, 0);
    EXPECT_EQ(empty.GetGeometryChunk().chunkIndex, -1) << "no points, no job";
}

TEST_F(TrailRendererWorld, AutodestructAsksForDestructionOnlyAfterPointsAndEveryPassUntilGone)
{
    SetPlayModeActive(true);
    TrailRenderer& never = MakeTrail();
    // Its awake point is cleared before any expiry pass has seen it, so the trail is not armed.
    // Being empty with autodestruct set is not enough to ask for destruction.
    never.Clear();
    never.SetAutodestruct(true);
    Prepare({&never});
    EXPECT_EQ(clock.calls->GetCallCount(), 0u) << "a trail that never had points stays";

    TrailRenderer& trail = MakeTrail();
    trail.SetAutodestruct(true);
    trail.SetTime(0.25f);
    // This pass sees the awake point alive, which arms the trail. The request comes later, from a
    // pass that finds an armed trail with no points left.
    Prepare({&trail});
    EXPECT_EQ(clock.calls->GetCallCount(), 0u) << "live points";
    clock.AdvanceTo(0.5);
    // The recording pass (no transform change here) leaves the points; the camera's pass expires.
    Prepare({&trail});
    // The point was stamped 0 and lived 0.25, so at 0.5 it is gone. The same pass that empties the
    // trail asks for its game object to be destroyed.
    EXPECT_EQ(trail.GetPositionCount(), 0);
    const InstanceID id = trail.GetGameObject().GetInstanceID();
    EXPECT_TRUE(clock.calls->HasDelayedCall(id, &DelayedDestroyCallback, nullptr, nullptr));
    Prepare({&trail});
    // Each pass over the empty trail adds another request; nothing remembers that one is already
    // waiting.
    EXPECT_EQ(clock.calls->GetCallCount(), 2u) << "asked again while it exists";

    // Outside play mode nothing is asked; then the delayed destruction runs.
    SetPlayModeActive(false);
    Prepare({&trail});
    EXPECT_EQ(clock.calls->GetCallCount(), 2u);
    SetPlayModeActive(true);
    // The delayed call destroys the game object itself, so the fixture must no longer hold it when
    // TearDown runs.
    Forget(trail);
    // The requests were made at 0.5. The clock has to move on before the delayed calls are run, so
    // that they are due.
    clock.AdvanceTo(0.53125);
    clock.calls->Update(kDelayedDestructionMode);
    EXPECT_EQ(FindInInstanceIDMap(id, false), nullptr) << "the game object is gone";
}

TEST_F(TrailRendererWorld, AStationaryTrailExpiresInTheCameraPassAndKeepsItsBounds)
{
    TrailRenderer& trail = MakeTrail(Vector3f(0, 0, -5));
    trail.SetMinVertexDistance(0.0f);
    trail.SetTime(0.25f);
    MoveTo(trail, Vector3f(2, 0, -5));
    // Kept to compare with the state after expiry: the camera's pass removes points but does not
    // recompute bounds, which is the sync pass's work and needs a transform change.
    const AABB before = trail.GetRenderData().worldAABB;
    clock.AdvanceTo(0.5);
    Prepare({&trail});
    EXPECT_EQ(trail.GetPositionCount(), 0);
    EXPECT_EQ(trail.GetRenderData().worldAABB.GetCenter(), before.GetCenter()) << "until the transform moves again";
    EXPECT_EQ(trail.GetRenderData().worldAABB.GetExtent(), before.GetExtent());
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNodeFillArgs args;
    args.renderer = &trail;
    // The bounds still let the trail through culling, so it is the node step that has to notice
    // the empty trail and return -1.
    EXPECT_EQ(trail.FillRenderNode(queue, args), -1) << "no points, no node";
}

TEST_F(TrailRendererWorld, ANodeDrawsTheTrailsRangeWithTheStripCallbacks)
{
    TrailRenderer& trail = MakeTrail(Vector3f(0, 0, -5));
    trail.SetMinVertexDistance(0.0f);
    MoveTo(trail, Vector3f(1, 0, -5));
    for (const bool lit : {true, false})
    {
        // The lighting flag is read when the geometry is scheduled, so each round needs its own
        // Prepare before the node is filled.
        trail.GetWritableParameters().generateLightingData = lit;
        Prepare({&trail});
        RenderNodeQueue queue(kMemTempAlloc);
        // The node's custom data is allocated from these pages through the cursor, so the pages
        // have to outlive every read of the record below.
        PageAllocator pages("TrailRendererTest", kMemTempAlloc);
        PageAllocationCursor cursor;
        PageAllocationCursor::Init(cursor, pages);
        // The slot is made beforehand because FillRenderNode writes into the queue's nodes and
        // returns the index it used, here 0.
        queue.GetNodes().resize(1);
        RenderNodeFillArgs args;
        args.renderer = &trail;
        args.cursor = &cursor;
        ASSERT_EQ(trail.FillRenderNode(queue, args), 0);
        const RenderNode& node = queue.GetNode(0);
        EXPECT_EQ(node.drawCallback, &DrawStripGeometryNode);
        EXPECT_EQ(node.batchDrawCallback, &DrawStripGeometryNodeBatch);
        EXPECT_EQ(node.nodeFlags, 1);
        // The two vertex layouts get different keys, so nodes with normals and tangents are not
        // batched with nodes that lack them.
        EXPECT_EQ(node.geometryKey, lit ? 13 : 12);
        const auto* record = static_cast<const StripGeometryRecord*>(node.customData);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->chunk.chunkIndex, trail.GetGeometryChunk().chunkIndex);
        EXPECT_EQ(record->firstDrawCount, 0u);
        // Three strip points with two vertices each: the head at the transform, which coincides
        // with the newest point, and the two recorded points.
        EXPECT_EQ(record->secondDrawCount, 6u) << "head and two points";
        EXPECT_EQ(record->hasNormalsAndTangents, lit ? 1 : 0);
        // The node's references are dropped while the node and its record still exist. Then the
        // queue is emptied, and the pages holding the record go last.
        ReleaseRenderNodeReferences(queue.GetNodes()[0]);
        queue.GetNodes().clear();
        pages.ReleaseAll();
    }
}

// A trail moved over 60 frames at known times (1/32 s apart), its points kept 1 s: the strip the
// camera's job builds is the reference's over the head and the points left, newest first.
TEST_F(TrailRendererWorld, ATrailMovedOverSixtyFramesBuildsTheReferenceStripFromItsHeadBack)
{
    Matrix4x4f cameraToWorld;
    // A camera behind and above the path, turned 15 degrees about y, so the view matrix has both a
    // rotation and a translation and a mix-up of the two matrices changes the strip.
    cameraToWorld.SetTRS(Vector3f(0.5f, 1.0f, 9.0f), Quaternionf(0.0f, 0.1305262f, 0.0f, 0.9914449f), Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f view;
    cameraToWorld.InvertAffine(view);
    const auto path = [](int frame) {
        const float t = float(frame) / 32.0f;
        return Vector3f(2.0f * std::cos(1.7f * t) - 1.0f, std::sin(2.3f * t), 0.3f * t);
    };
    TrailRenderer& trail = MakeTrail(path(0));
    // With 60 frames of 1/32 s the run lasts 1.875 s, longer than the lifetime of 1 s, so the
    // early points expire on the way.
    trail.SetTime(1.0f);
    trail.SetMinVertexDistance(0.05f);
    LineParameters& p = trail.GetWritableParameters();
    p.widthMultiplier = 0.4f;
    const KeyframeTpl<float> keys[2] = {KeyframeTpl<float>(0.0f, 1.0f), KeyframeTpl<float>(1.0f, 0.2f)};
    p.widthCurve.Assign(keys, keys + 2);
    const GradientColorKey colors[2] = {{ColorRGBA(1.0f, 0.5f, 0.0f, 1.0f), 0.0f}, {ColorRGBA(0.0f, 0.2f, 1.0f, 1.0f), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.2f, 1.0f}};
    p.colorGradient.SetKeys(colors, 2, alphas, 2);
    p.numCornerVertices = 2;
    p.numCapVertices = 1;
    p.textureMode = kLineTextureTile;

    // The expected points, by the rules: a frame's position is kept when it lies farther than
    // the minimum distance from the last kept one, and lives while now <= its time + 1.
    struct Kept
    {
        Vector3f position;
        double time;
    };
    // Starts with the point the trail's awake records at time 0, before the first move.
    std::vector<Kept> kept = {{path(0), 0.0}};
    for (int frame = 1; frame <= 60; ++frame)
    {
        // Multiples of 1/32 are exact in float and double alike, so the test's list and the trail
        // agree on points that sit right on the lifetime's edge.
        clock.AdvanceTo(frame / 32.0);
        MoveTo(trail, path(frame));
        // Measured from the last point kept, not from the last frame, so several small steps add
        // up until they pass the minimum of 0.05.
        const Vector3f d = path(frame) - kept.back().position;
        if (d.x * d.x + d.y * d.y + d.z * d.z > 0.05f * 0.05f)
            kept.push_back({path(frame), frame / 32.0});
    }
    // The head moves on by less than the minimum distance: no point, a head of its own.
    const Vector3f head = path(60) + Vector3f(0.03f, 0.0f, 0.0f);
    MoveTo(trail, head);
    std::vector<Vector3f> expected = {head};
    // Counts down with an unsigned index by testing before the decrement. At 1.875 s, points
    // stamped before 0.875 are dropped (frames 0 to 27), and a point from frame 28 would still
    // live, as 1.875 is not more than 0.875 + 1.
    for (size_t k = kept.size(); k-- > 0;)
        if (!(float(60.0 / 32.0) > float(kept[k].time) + 1.0f))
            expected.push_back(kept[k].position);
    // Guards the value of the comparison: a strip of a few points, or one where nothing expired,
    // would pass without testing much.
    ASSERT_GT(expected.size(), 20u);
    ASSERT_LT(expected.size(), kept.size() + 1) << "some points expired";

    Prepare({&trail}, view);
    EXPECT_EQ(trail.GetPositionCount() + 1, int32_t(expected.size()));
    // The reference case repeats the settings made on the trail above by hand. A parameter changed
    // in one place has to be changed in the other.
    test::StripCase c;
    c.name = "sixty-frames";
    c.widthMultiplier = 0.4f;
    c.keys.assign(keys, keys + 2);
    c.gradient = p.colorGradient;
    c.corners = 2;
    c.caps = 1;
    c.textureMode = kLineTextureTile;
    // A takes world space to the strip's space and B leads back. For a strip that faces the view
    // these are the view matrix and the camera's own matrix.
    c.A = view;
    c.B = cameraToWorld;
    c.points = expected;
    const auto reference = test::RunStripReference({c});
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(test::CompareStripVertices(c, VerticesOf(trail, c.VertexCount()), reference[0]), 0);
}

TEST_F(TrailRendererWorld, TransformAlignedTrailsShareTheirGeometryAcrossCamerasAndViewFacingOnesDoNot)
{
    TrailRenderer& trail = MakeTrail(Vector3f(0, 0, 0));
    trail.SetMinVertexDistance(0.0f);
    MoveTo(trail, Vector3f(1, 1, 0));
    MoveTo(trail, Vector3f(2, 0.5f, 1));
    // A turn of 30 degrees about x, so the transform's axes differ from the world's and from those
    // of both cameras.
    TransformOf(trail).SetLocalRotation(Quaternionf(0.2588190f, 0.0f, 0.0f, 0.9659258f));
    Sync().UpdateChangedRenderers(Scene());
    Matrix4x4f one = Matrix4x4f::Identity();
    Matrix4x4f other;
    other.SetTRS(Vector3f(3, -1, 2), Quaternionf(0.0f, 0.3826834f, 0.0f, 0.9238795f), Vector3f(1, 1, 1));
    // The four strip points are the head and the three recorded points. The rotation adds none, as
    // the position did not change.
    const size_t count = StripVertexCount(trail.GetParameters(), 4, false);
    for (const int32_t alignment : {int32_t(kLineAlignmentTransformZ), int32_t(kLineAlignmentView)})
    {
        trail.GetWritableParameters().alignment = alignment;
        Prepare({&trail}, one);
        const std::vector<uint8_t> first = VerticesOf(trail, count);
        Prepare({&trail}, other);
        const std::vector<uint8_t> second = VerticesOf(trail, count);
        // Aligned to the transform, the bytes must be equal for both cameras. Facing the view,
        // they must differ, which also shows that the second Prepare really used the other matrix.
        EXPECT_EQ(first == second, alignment == kLineAlignmentTransformZ) << alignment;
    }

    // Alignment 1 against the reference: B = the transform's axes with origin (1 + M) z, M the
    // largest half-extent of the point box.
    trail.GetWritableParameters().alignment = kLineAlignmentTransformZ;
    Prepare({&trail}, one);
    test::StripCase c;
    c.name = "aligned";
    c.keys = {KeyframeTpl<float>(0.0f, 1.0f)};
    c.gradient = trail.GetParameters().colorGradient;
    c.alignment = 1;
    const Matrix4x4f& world = trail.GetRenderData().worldMatrix;
    const float reach = 1.0f + 1.0f; // the box (0, 0, 0)..(2, 1, 1): half-extents 1, 0.5, 0.5
    c.B = Matrix4x4f::Identity();
    // Copies the three axes of the world matrix but not its position: the frame's origin is built
    // from the z axis alone, here 2 times that axis.
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            c.B.Get(row, column) = world.Get(row, column);
        c.B.Get(row, 3) = reach * world.Get(row, 2);
    }
    // Writes the inverse of B into A, so the pair stays consistent, as the reference needs both
    // directions.
    c.B.InvertAffine(c.A);
    // The head comes first and equals the newest point, because the transform has not left the
    // place where that point was recorded. Such a pair of equal points has to be handled by the
    // builder and the reference alike.
    c.points = {Vector3f(2, 0.5f, 1), Vector3f(2, 0.5f, 1), Vector3f(1, 1, 0), Vector3f(0, 0, 0)};
    const auto reference = test::RunStripReference({c});
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(test::CompareStripVertices(c, VerticesOf(trail, count), reference[0]), 0);
}

TEST_F(TrailRendererWorld, AFreshTrailAlignedToItsTransformUsesTheFrameOfHalfExtentZero)
{
    // Made at run time, its awake point recorded and its transform not moved since: the point
    // box is still empty, and the frame's origin is 1 x z (the largest half-extent taken as 0).
    TrailRenderer& trail = MakeTrail(Vector3f(1, 2, 3));
    TransformOf(trail).SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.3826834f, 0.9238795f));
    // Keeps the rotation's pass from adding anything, so the points are exactly those the test
    // places by hand below.
    trail.SetMinVertexDistance(10.0f);
    Sync().UpdateChangedRenderers(Scene());
    trail.Clear();
    // AddPoint alone does not widen the box; the sync pass does that. The trail thus has a point
    // and an inverted box at the same time, which is the state under test.
    trail.AddPoint(Vector3f(1, 2, 3) + Vector3f(0, 1, 0));
    ASSERT_GT(trail.GetPointBoundsMin().x, trail.GetPointBoundsMax().x) << "the box is empty";
    trail.GetWritableParameters().alignment = kLineAlignmentTransformZ;
    // No transform change is pending, so the sync pass inside leaves the box empty. Half-extents
    // computed from the infinities would spoil the frame, so the largest one has to count as 0.
    Prepare({&trail});
    const size_t count = StripVertexCount(trail.GetParameters(), 2, false);

    test::StripCase c;
    c.name = "fresh aligned";
    c.keys = {KeyframeTpl<float>(0.0f, 1.0f)};
    c.gradient = trail.GetParameters().colorGradient;
    c.alignment = 1;
    const Matrix4x4f& world = trail.GetRenderData().worldMatrix;
    c.B = Matrix4x4f::Identity();
    for (int row = 0; row < 3; ++row)
    {
        for (int column = 0; column < 3; ++column)
            c.B.Get(row, column) = world.Get(row, column);
        // The distance along z is 1 + 0, so the origin is the z axis itself.
        c.B.Get(row, 3) = world.Get(row, 2);
    }
    c.B.InvertAffine(c.A);
    c.points = {Vector3f(1, 2, 3), Vector3f(1, 3, 3)};
    const auto reference = test::RunStripReference({c});
    ASSERT_EQ(reference.size(), 1u);
    EXPECT_EQ(test::CompareStripVertices(c, VerticesOf(trail, count), reference[0]), 0);
}

TEST(TrailGeometryJobTest, ThePointListRunsFromTheHeadThroughTheNewestToTheOldestAcrossTheRingsEnd)
{
    struct Case
    {
        const char* what;
        int32_t ringSize;
        int32_t oldest;
        int32_t count;
    };
    // The job's list has one entry more than the ring points, for the head: 165 points give 166
    // entries and 166 points give 167, one case on each side of the switch from stack to heap. In
    // the wrapping case the live slots are 3, 4, 0, 1, so the list after the head reads 1, 0, 4,
    // 3.
    const Case cases[] = {
        {"one point", 1, 0, 1},    {"wrapping start", 5, 3, 4}, {"166 on the stack", 200, 150, 165}, {"167 from the heap", 200, 150, 166},
        {"long", 1000, 999, 1000},
    };
    for (const Case& c : cases)
    {
        SharedTrailPoints* ring = SharedTrailPoints::Create(kMemTempAlloc);
        for (int32_t i = 0; i < c.ringSize; ++i)
            ring->GetPoints().push_back(TrailPoint{Vector3f(float(i), std::sin(float(i)), 0.25f * float(i % 7)), 0.0f});
        // The expected strip is built from a plain list laid out in advance, so a difference can
        // come just from how the job gathers its points out of the ring.
        test::StripCase expected;
        expected.name = c.what;
        expected.keys = {KeyframeTpl<float>(0.0f, 1.0f)};
        expected.widthMultiplier = 0.3f;
        expected.points.push_back(Vector3f(-1.0f, -1.0f, 0.5f));
        // Walks from the newest to the oldest. The slot is (oldest + k) modulo the ring's size,
        // for example (3 + 3) % 5 = 1 for the newest in the wrapping case.
        for (int32_t k = c.count - 1; k >= 0; --k)
            expected.points.push_back(ring->GetPoints()[size_t((c.oldest + k) % c.ringSize)].position);
        LineParameters* parameters = expected.MakeParameters();
        const std::vector<uint8_t> built = expected.Build();
        // The fill pattern makes a vertex the job failed to write show up as a difference, which
        // zeros might hide.
        std::vector<uint8_t> bytes(built.size(), 0xCD);
        // The job gives up one reference to the ring and one to the parameters when it ends. These
        // extra ones are for it to drop, so the test's own remain and the counts come back to 1.
        ring->Retain();
        parameters->Retain();
        // The count passed includes the head, hence one more than the live ring points.
        TrailRenderer::RunGeometryJobForTesting(bytes.data(), ring, parameters, c.count + 1, c.oldest, expected.points[0], expected.A,
                                                expected.B);
        EXPECT_EQ(bytes, built) << c.what;
        EXPECT_EQ(ring->GetRefCount(), 1) << c.what << ": the job dropped its references";
        EXPECT_EQ(parameters->GetRefCount(), 1) << c.what;
        ring->Release();
        parameters->Release();
    }
}

TEST(TrailGeometryJobTest, AJobWithoutMemoryOrWithADamagedRecordBuildsNothingAndDropsBothReferences)
{
    struct Case
    {
        const char* what;
        bool memory;
        int32_t pointCount;
        int32_t oldest;
        bool logged;
    };
    // The ring has three slots and the count includes the head, so 4 is the largest valid count
    // and the valid start slots are 0 to 2. A missing destination is an ordinary outcome of a
    // refused chunk and stays silent, while the three damaged records each log one message.
    const Case cases[] = {
        {"no destination", false, 4, 0, false},
        {"oldest past the ring", true, 3, 3, true},
        {"more points than the ring", true, 5, 0, true},
        {"negative oldest", true, 2, -1, true},
    };
    for (const Case& c : cases)
    {
        SharedTrailPoints* ring = SharedTrailPoints::Create(kMemTempAlloc);
        ring->GetPoints().resize_initialized(3, TrailPoint{Vector3f(1, 2, 3), 0.0f});
        LineParameters* parameters = LineParameters::Create(kMemTempAlloc);
        // Room for 40 vertices, more than these counts need, so a job that wrongly went ahead
        // would write inside the buffer and be caught by the pattern check.
        std::vector<uint8_t> bytes(size_t(kStripVertexSize) * 40, 0xCD);
        ring->Retain();
        parameters->Retain();
        test::LogCapture log;
        TrailRenderer::RunGeometryJobForTesting(c.memory ? bytes.data() : nullptr, ring, parameters, c.pointCount, c.oldest,
                                                Vector3f(0, 0, 0), Matrix4x4f::Identity(), Matrix4x4f::Identity());
        EXPECT_EQ(log.Records().size(), c.logged ? 1u : 0u) << c.what;
        EXPECT_EQ(bytes, std::vector<uint8_t>(bytes.size(), 0xCD)) << c.what << ": nothing written";
        // The references must be dropped on the early ways out as well. Otherwise a refused chunk
        // would leave the trail's ring shared for good, and each later write would copy it.
        EXPECT_EQ(ring->GetRefCount(), 1) << c.what;
        EXPECT_EQ(parameters->GetRefCount(), 1) << c.what;
        ring->Release();
        parameters->Release();
    }

    // A job holding the last references (its trail made private copies meanwhile) frees both.
    SharedTrailPoints* ring = SharedTrailPoints::Create(kMemTempAlloc);
    ring->GetPoints().resize_initialized(1, TrailPoint{Vector3f(1, 0, 0), 0.0f});
    LineParameters* parameters = LineParameters::Create(kMemTempAlloc);
    std::vector<uint8_t> bytes(size_t(kStripVertexSize) * 4);
    // No Retain comes before this call, so the job's release is the last one and frees both
    // objects. Neither may be touched afterwards, which is why no check follows.
    TrailRenderer::RunGeometryJobForTesting(bytes.data(), ring, parameters, 2, 0, Vector3f(0, 0, 0), Matrix4x4f::Identity(),
                                            Matrix4x4f::Identity());
}

TEST_F(TrailRendererWorld, AChunkTheDeviceRefusesBuildsNothingAndGivesNoNode)
{
    TrailRenderer& trail = MakeTrail(Vector3f(0, 0, -5));
    trail.SetMinVertexDistance(0.0f);
    MoveTo(trail, Vector3f(1, 0, -5));
    // The device gives no memory for the chunk although the trail has two points, so the jobs run
    // without a destination.
    device.Chunks().refuse = true;
    Prepare({&trail});
    EXPECT_EQ(trail.GetParameters().GetRefCount(), 1) << "the job's references were dropped";
    EXPECT_EQ(trail.GetSharedPoints().GetRefCount(), 1);
    // The index goes to -1 when no chunk was obtained, and FillRenderNode goes by that: it returns
    // no node although the trail still has points.
    EXPECT_EQ(trail.GetGeometryChunk().chunkIndex, -1);
    RenderNodeQueue queue(kMemTempAlloc);
    RenderNodeFillArgs args;
    args.renderer = &trail;
    EXPECT_EQ(trail.FillRenderNode(queue, args), -1);
}

// The class's steps on a fresh dispatcher, sync and list: the trail system takes the lowest free
// bit; then a list already full, and a dispatcher without a free system. The process's own
// registration is taken away first and put back after.
class TrailClassHookupTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The process's registration is removed first, because the trail system id is one value
        // for the whole class and a test's hookup would overwrite it.
        TrailRenderer::CleanupClass();
        sync.Init();
    }
    void TearDown() override
    {
        // Safe to repeat when a test has cleaned up already: with nothing registered, it changes
        // nothing in the list.
        TrailRenderer::CleanupClassWith(hookup);
        sync.UnregisterAll();
        // The process's registration as the rendering tests have it: without the animation module.
        stand_in.reset();
        TrailRenderer::InitializeClass();
    }

    TransformChangeDispatch dispatch;
    RendererTransformSync sync;
    TrailClassHookup::GeometryCallbackList list;
    // Holds pointers to the three members above, so it has to be declared after them.
    TrailClassHookup hookup{&dispatch, &sync, &list};
    // Optional so that TearDown can destroy it at a chosen moment instead of at the end of the
    // fixture's life.
    std::optional<test::BinderStandInModule> stand_in{std::in_place};
    test::BinderStandInModule& module = *stand_in;
};

using GeometryFunction = void (*)(RendererCore* const*, int32_t, const CameraCullData*, void*);

TEST_F(TrailClassHookupTest, TheStepsTakeTheLowestFreeSystemAndTheTypeSixEntries)
{
    // Two systems take bits 0 and 1, and freeing the first leaves a gap below a used bit. The
    // trail must get 0 from the gap, not 2 from the end.
    int32_t first = dispatch.RegisterSystem(kTransformChangePosition);
    const int32_t second = dispatch.RegisterSystem(kTransformChangePosition);
    dispatch.UnregisterSystem(first);
    TrailRenderer::InitializeClassWith(hookup);
    EXPECT_EQ(TrailRenderer::GetTrailSystem(), 0);
    // The mask has one bit for each system interested in the given kind of change, so 1 means
    // system 0, the trail's. The second system listens to positions alone and does not appear
    // here.
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeScale), uint64_t(1)) << "position, rotation and scale";
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeRotation), uint64_t(1));
    EXPECT_EQ(dispatch.GetCombinedInterestMask(kTransformChangeBounds), uint64_t(0));
    EXPECT_EQ(GetRenderNodeCallbacks(kRendererTrail).mainThreadBuilder, &TrailRenderer::PrepareRenderNodesMainThread);
    EXPECT_EQ(GetRenderNodeCallbacks(kRendererTrail).jobBuilder, &TrailRenderer::PrepareRenderNodesJob);
    const RendererTypeSyncEntry& entry = sync.GetEntry(kRendererTrail);
    EXPECT_EQ(entry.update, &TrailRenderer::UpdateBoundsFromTransform);
    EXPECT_EQ(entry.begin, &TrailRenderer::RecordChangedTransforms);
    EXPECT_EQ(entry.beginSingle, &TrailRenderer::RecordPointsForRenderer);
    EXPECT_EQ(entry.end, &FreeDefaultTransformJobData);
    ASSERT_EQ(list.GetCount(), 1u);
    CallbackListBase::Entry registered;
    ASSERT_TRUE(list.ReadEntry(0, registered));
    // The list stores callbacks in a generic function type, so the pointer is cast back to its
    // real signature before it is compared.
    EXPECT_EQ(reinterpret_cast<GeometryFunction>(registered.function), &TrailRenderer::PrepareGeometryJobs);
    EXPECT_FALSE(registered.hasUserData);
    ASSERT_EQ(module.events.size(), 1u);
    EXPECT_EQ(module.events[0].kind, kBoundPropertyTrailRenderer);
    EXPECT_EQ(module.events[0].type, TrailRenderer::GetStaticTypeRecord());

    // The clean-up: the system freed (-1), only the first matching entry taken, the width
    // withdrawn; the builders and the sync entry stay.
    const GeometryFunction other = [](RendererCore* const*, int32_t, const CameraCullData*, void*) {};
    // The list now reads trail, other, trail. Clean-up takes out the first match alone, which
    // leaves other, trail.
    list.Register(other);
    list.Register(&TrailRenderer::PrepareGeometryJobs);
    TrailRenderer::CleanupClassWith(hookup);
    EXPECT_EQ(TrailRenderer::GetTrailSystem(), -1);
    // Just the bit of the second system, 1 << 1 = 2, is still in use.
    EXPECT_EQ(dispatch.GetUsedSystems(), uint64_t(1) << second);
    ASSERT_EQ(list.GetCount(), 2u);
    ASSERT_TRUE(list.ReadEntry(0, registered));
    EXPECT_EQ(reinterpret_cast<GeometryFunction>(registered.function), other) << "later entries move down";
    ASSERT_TRUE(list.ReadEntry(1, registered));
    EXPECT_EQ(reinterpret_cast<GeometryFunction>(registered.function), &TrailRenderer::PrepareGeometryJobs);
    ASSERT_EQ(module.events.size(), 2u);
    EXPECT_TRUE(module.events[1].withdrawal);
    EXPECT_EQ(sync.GetEntry(kRendererTrail).update, &TrailRenderer::UpdateBoundsFromTransform);
    EXPECT_EQ(GetRenderNodeCallbacks(kRendererTrail).jobBuilder, &TrailRenderer::PrepareRenderNodesJob);
    list.Unregister(&TrailRenderer::PrepareGeometryJobs);
    // Runs with the system already at -1 and no matching callback, so a repeated clean-up must be
    // harmless and leave the unrelated entry in place.
    TrailRenderer::CleanupClassWith(hookup);
    EXPECT_EQ(list.GetCount(), 1u) << "nothing matching leaves the list";
}

TEST_F(TrailClassHookupTest, AFullListRefusesTheCallbackWithItsMessageAndTheRestStillRuns)
{
    const GeometryFunction other = [](RendererCore* const*, int32_t, const CameraCullData*, void*) {};
    // Fills each slot with an unrelated callback, so the trail's registration finds no room.
    while (list.GetCount() < CallbackListBase::kSlotCount)
        list.Register(other);
    ASSERT_EQ(list.GetCount(), 65u);
    test::LogCapture log;
    TrailRenderer::InitializeClassWith(hookup);
    EXPECT_TRUE(log.Contains("Callback registration failed. Increase kMaxCallback."));
    EXPECT_FALSE(list.Contains(&TrailRenderer::PrepareGeometryJobs));
    // A refused callback does not stop the other steps: the system is still taken, and the width
    // property is registered as well.
    EXPECT_EQ(TrailRenderer::GetTrailSystem(), 0);
    ASSERT_EQ(module.events.size(), 1u) << "the width property is still registered";
    EXPECT_EQ(module.events[0].kind, kBoundPropertyTrailRenderer);
    TrailRenderer::CleanupClassWith(hookup);
    // The clean-up finds no entry of its own in the full list and must not take out one of the
    // others.
    EXPECT_EQ(list.GetCount(), 65u);
}

// The process's dispatcher with no free system: the trail's id is -1 and no shift by it is made
// (the undefined-behaviour sanitizer would stop the test); trails record no points.
TEST_F(TrailClassHookupTest, WithoutAFreeSystemTrailsRecordNothing)
{
    // The process's own dispatcher is used here because trails in the real scene report their
    // changes through it, and a fresh one would not affect them.
    TransformChangeDispatch& process = GetTransformChangeDispatch();
    std::vector<int32_t> taken;
    // Takes systems until the dispatcher answers -1, so the test does not need to know how many
    // there are or how many were in use. The ids are kept to be given back.
    for (int32_t id = process.RegisterSystem(kTransformChangePosition); id != -1; id = process.RegisterSystem(kTransformChangePosition))
        taken.push_back(id);
    TrailClassHookup full = TrailClassHookup::Process();
    // The sync entry goes to the fixture's own sync, while the dispatcher and the callback list
    // stay the process's.
    full.sync = &sync;
    {
        test::LogCapture log;
        TrailRenderer::InitializeClassWith(full);
        EXPECT_FALSE(log.Records().empty()) << "the dispatcher's own error";
    }
    EXPECT_EQ(TrailRenderer::GetTrailSystem(), -1);
    // The systems are given back straight after the registration. The trail's id stays at -1 all
    // the same, since the system is taken just once, in the class's initialisation.
    for (int32_t& id : taken)
        process.UnregisterSystem(id);

    {
        GameObject* object = CreateGameObject("Trail", "Transform", nullptr);
        auto* trail = static_cast<TrailRenderer*>(AddComponent(*object, TrailRenderer::GetStaticTypeRecord()));
        ASSERT_NE(trail, nullptr);
        trail->SetMinVertexDistance(0.0f);
        // The awake point does not pass through the dispatcher, so it is there even without a
        // system.
        ASSERT_EQ(trail->GetPositionCount(), 1);
        object->QueryTransform()->SetPosition(Vector3f(1, 0, 0));
        GetRendererTransformSync().UpdateChangedRenderers(GetRenderableScene());
        EXPECT_EQ(trail->GetPositionCount(), 1) << "no system, no recording";
        // Even without a system the call returns a record, because the sync goes on to use it for
        // the bounds. The caller owns it and frees it with the matching function.
        TransformJobData* data = TrailRenderer::RecordChangedTransforms(GetRenderableScene(), kMemTempAlloc);
        ASSERT_NE(data, nullptr) << "the standard record all the same";
        FreeDefaultTransformJobData(data, kMemTempAlloc);
        DestroyObjectImmediate(object);
    }
    // Cleaned with the same hookup it was registered with. TearDown uses the fixture's, whose list
    // is another one, so the callback would otherwise stay in the process's list.
    TrailRenderer::CleanupClassWith(full);
}

TEST_F(TrailRendererWorld, TheOneRendererFormTakesThePendingChangeOnce)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetMinVertexDistance(0.0f);
    TransformOf(trail).SetPosition(Vector3f(1, 0, 0));
    // Records the point and takes the pending change away from the dispatcher, so whichever of the
    // two forms runs first is the one that handles a change.
    TransformJobData* data = TrailRenderer::RecordPointsForRenderer(Scene(), trail, kMemTempAlloc);
    ASSERT_NE(data, nullptr);
    FreeDefaultTransformJobData(data, kMemTempAlloc);
    EXPECT_EQ(trail.GetPositionCount(), 2);
    trail.SetMinVertexDistance(-1.0f); // would record any position again
    Sync().UpdateChangedRenderers(Scene());
    EXPECT_EQ(trail.GetPositionCount(), 2) << "the batch pass does not record the change again";
    data = TrailRenderer::RecordPointsForRenderer(Scene(), trail, kMemTempAlloc);
    FreeDefaultTransformJobData(data, kMemTempAlloc);
    EXPECT_EQ(trail.GetPositionCount(), 2) << "no change, no point";
}

TEST_F(TrailRendererWorld, JobsOnFourWorkersWhileTheMainThreadRecordsPointsFreeEveryRecordOnce)
{
    // Real workers let the jobs overlap with the main thread's writes below, which is the point of
    // the test.
    test::ScopedJobWorkers workers(4);
    std::vector<TrailRenderer*> trails;
    for (int i = 0; i < 1000; ++i)
    {
        // Lays the trails out in a grid of 40 columns and 25 rows, so they have distinct
        // positions.
        TrailRenderer& trail = MakeTrail(Vector3f(float(i % 40), float(i / 40), -5));
        trail.SetMinVertexDistance(0.0f);
        // A second point half a unit away, added directly and without a sync pass. The corner
        // count of 0 to 2 then gives the jobs different vertex counts, so their offsets are not
        // all evenly spaced.
        trail.AddPoint(Vector3f(float(i % 40) + 0.5f, float(i / 40), -5));
        trail.GetWritableParameters().numCornerVertices = i % 3;
        trails.push_back(&trail);
    }
    std::vector<RendererCore*> cores(trails.begin(), trails.end());
    Matrix4x4f view = Matrix4x4f::Identity();
    for (int frame = 0; frame < 3; ++frame)
    {
        // Called directly and not through Prepare, which would finish the jobs before returning
        // and leave nothing to overlap with.
        TrailRenderer::PrepareGeometryJobs(cores.data(), static_cast<int32_t>(cores.size()), nullptr, &view);
        // While the jobs run: points recorded (full rings grow into copies), some cleared, the
        // width set (a copy of the parameters).
        for (size_t i = 0; i < trails.size(); ++i)
        {
            // The ring may still be held by a running job, so this write has to go to a copy.
            // Growing the shared ring in place would move its memory while a worker reads it.
            trails[i]->AddPoint(Vector3f(float(i), float(frame) + 1.0f, -5));
            // Clears a different seventh of the trails in each frame, i = 0, 7, 14 and so on in
            // the first. Those have no points when the next frame schedules, so the number of jobs
            // varies too.
            if ((i + size_t(frame)) % 7 == 0)
                trails[i]->Clear();
            TrailRenderer::SetWidthMultiplierProperty(*trails[i], 0.5f + float(frame));
        }
        // Waits for the jobs and so for their references to be dropped. The counts below mean
        // something just after this: 1 shows that neither a lost nor a doubled release happened.
        device.GetGeometryJobTasks().ReleasePendingChunk(device);
        for (TrailRenderer* trail : trails)
        {
            EXPECT_EQ(trail->GetSharedPoints().GetRefCount(), 1);
            EXPECT_EQ(trail->GetParameters().GetRefCount(), 1);
        }
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
