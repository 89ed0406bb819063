// The ReflectionProbe component: its defaults, the saved form against bytes written out by
// hand and an older version's intensity, validation of loaded values, importance as a 16-bit
// number, the texture each mode provides, bounds that ignore rotation and scale, and
// registration while enabled and active.
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Rendering/ReflectionProbes/ReflectionProbeRegistry.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Makes a probe on its own, with no game object or Transform made for it. The caller owns it and
// has to give it back through Object::Delete, as ProbeHolder does.
ReflectionProbe* ProduceProbe()
{
    return static_cast<ReflectionProbe*>(
        ProduceObject(&ReflectionProbe::s_TypeRecord, &ReflectionProbe::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

// Owns one bare probe for a scope, so a failed ASSERT that leaves the test early still deletes it.
// A holder is not to be copied: both copies would delete the same probe.
struct ProbeHolder
{
    ReflectionProbe* probe = ProduceProbe();
    ~ProbeHolder() { Object::Delete(probe); }
    ReflectionProbe& operator*() { return *probe; }
    ReflectionProbe* operator->() { return probe; }
};

// Gives the raw bits of a float. memcpy is used because reading a float through a uint32_t pointer
// would break the aliasing rule.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// For tests that need the probe on a game object, with a Transform to move or an active state to
// switch. The tests of the component alone use ProbeHolder instead.
class ReflectionProbeTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The immediate form leaves no probe of this test behind for the next one, which would
        // otherwise share the global registry with it.
        for (GameObject* gameObject : m_Made)
            DestroyObjectImmediate(gameObject);
        m_Made.clear();
    }

    // The component types are given by name and the list ends with nullptr. The game object owns
    // the returned probe, so the reference is good until TearDown destroys that object.
    ReflectionProbe& MakeProbe(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        GameObject* gameObject = CreateGameObject("Probe", "Transform", "ReflectionProbe", nullptr);
        m_Made.push_back(gameObject);
        gameObject->QueryTransform()->SetPosition(position);
        return *gameObject->QueryComponent<ReflectionProbe>();
    }

    std::vector<GameObject*> m_Made;
};

TEST(ReflectionProbeComponent, ANewProbeHasTheDocumentedDefaults)
{
    ProbeHolder probe;
    probe->Reset();
    EXPECT_EQ(probe->GetType(), kReflectionProbeTypeCube);
    EXPECT_EQ(probe->GetMode(), kReflectionProbeModeBaked);
    EXPECT_EQ(probe->GetRefreshMode(), kReflectionProbeRefreshOnAwake);
    EXPECT_EQ(probe->GetTimeSlicingMode(), kReflectionProbeTimeSliceAllFacesAtOnce);
    EXPECT_EQ(probe->GetBoxSize(), Vector3f(10.0f, 10.0f, 10.0f));
    EXPECT_EQ(probe->GetBoxOffset(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(probe->GetNearClip(), 0.3f);
    EXPECT_EQ(probe->GetFarClip(), 1000.0f);
    EXPECT_EQ(probe->GetShadowDistance(), 100.0f);
    EXPECT_EQ(probe->GetResolution(), 128);
    EXPECT_EQ(probe->GetImportance(), 1);
    EXPECT_EQ(probe->GetClearFlags(), 1u);
    EXPECT_EQ(probe->GetCullingMask(), ~0u);
    EXPECT_TRUE(probe->GetHDR());
    EXPECT_TRUE(probe->GetUseOcclusionCulling());
    EXPECT_FALSE(probe->GetBoxProjection());
    EXPECT_EQ(probe->GetIntensityMultiplier(), 1.0f);
    EXPECT_EQ(probe->GetBlendDistance(), 1.0f);
    const ColorRGBA& background = probe->GetBackgroundColor();
    // The background is compared bit by bit, so even a difference in the last place fails. The
    // three patterns are the floats nearest to 49/255, 77/255 and 121/255, about 0.1922, 0.3020
    // and 0.4745.
    EXPECT_EQ(Bits(background.r), 0x3E44C4C5u);
    EXPECT_EQ(Bits(background.g), 0x3E9A9A9Bu);
    EXPECT_EQ(Bits(background.b), 0x3EF2F2F3u);
    EXPECT_EQ(background.a, 0.0f);
    EXPECT_EQ(probe->GetLastCompletedRenderFrame(), -9999);
    // This probe was never put in the registry, so it has no data slot. A disabled probe goes back
    // to the same -1.
    EXPECT_EQ(probe->GetDataIndex(), -1);
    EXPECT_EQ(probe->GetCurrentRenderID(), -1);
    EXPECT_TRUE(probe->IsDataDirty());
}

TEST(ReflectionProbeComponent, TheBinaryFormIsTheFieldTableInOrder)
{
    ProbeHolder probe;
    probe->Reset();
    // Each value set from here on differs from its default, so a field that is left out or not
    // written from the member shows up in the bytes.
    probe->SetType(kReflectionProbeTypeCard);
    probe->SetMode(kReflectionProbeModeCustom);
    probe->SetRefreshMode(kReflectionProbeRefreshViaScripting);
    probe->SetTimeSlicingMode(kReflectionProbeTimeSliceNone);
    probe->SetResolution(256);
    probe->SetBoxSize(Vector3f(1.0f, 2.0f, 3.0f));
    probe->SetBoxOffset(Vector3f(4.0f, 5.0f, 6.0f));
    probe->SetNearClip(0.5f);
    probe->SetFarClip(50.0f);
    probe->SetShadowDistance(25.0f);
    probe->SetClearFlags(2);
    probe->SetBackgroundColor(ColorRGBA(0.25f, 0.5f, 0.75f, 1.0f));
    probe->SetCullingMask(0x55);
    probe->SetIntensityMultiplier(1.5f);
    probe->SetBlendDistance(2.0f);
    probe->SetHDR(false);
    probe->SetBoxProjection(true);
    probe->SetUseOcclusionCulling(false);
    probe->SetImportance(0x1234);

    test::HandWrittenBytes expected;
    expected.Int32(1).Int32(2).Int32(2).Int32(2).Int32(256).Int32(0);
    expected.Float(1.0f).Float(2.0f).Float(3.0f).Float(4.0f).Float(5.0f).Float(6.0f);
    expected.Float(0.5f).Float(50.0f).Float(25.0f).UInt32(2);
    expected.Float(0.25f).Float(0.5f).Float(0.75f).Float(1.0f).UInt32(0x55);
    // After intensity and blend distance come three one-byte flags, of which only the middle one,
    // box projection, is set. A fourth zero byte fills the group up to four bytes.
    expected.Float(1.5f).Float(2.0f).UInt8(0).UInt8(1).UInt8(0).UInt8(0);
    // Importance takes two bytes, low byte first: 0x1234 is stored as 0x34, 0x12. Two zero bytes
    // then bring the stream back to a multiple of four before the references.
    expected.Bytes({0x34, 0x12, 0x00, 0x00});
    expected.Reference(0, 0).Reference(0, 0);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*probe, kTransferOptionNoComponentLinks);
    // Only the end of the stream is compared, because other bytes may come before the probe's own
    // fields. The size check must stop the test first, or the subtraction below would step in
    // front of the buffer.
    ASSERT_GE(written.size(), expected.Size());
    const std::vector<uint8_t> tail(written.end() - static_cast<long>(expected.Size()), written.end());
    EXPECT_EQ(tail, expected.Get());

    ProbeHolder read;
    // The return value is compared with the full size, so the read must use up exactly what the
    // write produced. Both sides pass the same option, as they have to agree on the layout.
    EXPECT_EQ(test::ReadObjectBytes(written, *read, kTransferOptionNoComponentLinks), written.size());
    EXPECT_EQ(read->GetBoxOffset(), Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(read->GetImportance(), 0x1234);
    EXPECT_EQ(read->GetCullingMask(), 0x55u);
    EXPECT_TRUE(read->GetBoxProjection());
}

// A probe as version 1 stored it: only the intensity, by name.
struct OldProbeLayout
{
    int version = 1;
    float intensity = 1.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version is given before the field, so that the stored layout carries it and the
        // reading probe can decide whether to convert the intensity.
        transfer.SetVersion(version);
        transfer.Transfer(intensity, "m_IntensityMultiplier");
    }
};

TEST(ReflectionProbeComponent, AVersionOneIntensityGoesThroughTheGammaCurve)
{
    // The expected values follow a curve in pieces. Near zero it is linear: 0.002 x 12.92 =
    // 0.02584. Below one it is 1.055 x v^(1/2.4) - 0.055, so 0.5 gives 0.7354. Above one it is
    // v^(1/2.2), so 2 gives 1.3703. Negative input gives 0, and version 2 values pass unchanged.
    const struct
    {
        int version;
        float stored;
        float expected;
    } cases[] = {
        {1, 0.5f, 0.7354f}, {1, 2.0f, 1.3703f}, {1, 1.0f, 1.0f}, {1, 0.002f, 0.02584f}, {1, -1.0f, 0.0f}, {2, 0.5f, 0.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "version " << c.version << ", stored " << c.stored);
        OldProbeLayout old;
        old.version = c.version;
        old.intensity = c.stored;
        // The layout is stored under the probe's type name, so the read below treats it as a saved
        // probe that has just this one field.
        test::StoredLayoutImage<OldProbeLayout> image(old, "ReflectionProbe");
        ProbeHolder probe;
        test::ReadObjectWithStoredTree(image.tree, image.bytes, *probe);
        // The expected values are rounded to about four digits, hence the tolerance.
        EXPECT_NEAR(probe->GetIntensityMultiplier(), c.expected, 1e-4f);
    }
}

TEST(ReflectionProbeComponent, ValidationClampsLoadedValuesNaNIncluded)
{
    // Every ordered comparison with NaN is false, so a clamp that only replaces a value found to
    // be too small would let NaN through. Each NaN below has to end up at its lower limit.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ProbeHolder probe;
    probe->Reset();
    probe->SetResolution(1);
    probe->SetNearClip(nan);
    probe->SetShadowDistance(nan);
    probe->SetFarClip(nan);
    probe->SetIntensityMultiplier(-2.0f);
    probe->SetBlendDistance(nan);
    probe->CheckConsistency();
    EXPECT_EQ(probe->GetResolution(), 2);
    EXPECT_EQ(probe->GetNearClip(), 0.01f);
    EXPECT_EQ(probe->GetShadowDistance(), 0.0f);
    // The far limit is built from the near clip after that was clamped to 0.01. Were far handled
    // first, the NaN still in the near clip would spoil it.
    EXPECT_EQ(probe->GetFarClip(), 0.01f + 1e-5f);
    EXPECT_EQ(probe->GetIntensityMultiplier(), 0.0f);
    EXPECT_EQ(probe->GetBlendDistance(), 0.0f);

    // Reset brings the near clip back to 0.3, so a far clip of 0.1 lies in front of it and is
    // raised to 0.3 + 0.00001.
    probe->Reset();
    probe->SetFarClip(0.1f);
    probe->CheckConsistency();
    EXPECT_FLOAT_EQ(probe->GetFarClip(), 0.30001f) << "far clip stays past the near clip";
}

TEST(ReflectionProbeComponent, ANegativeSixteenBitImportanceBecomesZeroWithALog)
{
    // The sign is judged after narrowing to 16 bits. 40000 becomes 40000 - 65536 = -25536 and so
    // counts as negative, while 32767 is the largest value that is kept.
    const struct
    {
        int32_t value;
        int16_t expected;
        bool logged;
    } cases[] = {{-1, 0, true}, {40000, 0, true}, {5, 5, false}, {32767, 32767, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        ProbeHolder probe;
        test::LogCapture log;
        probe->SetImportance(c.value);
        EXPECT_EQ(probe->GetImportance(), c.expected);
        // The comparison with c.logged works both ways: valid values must not log the message.
        // Asking by instance ID ties the message to this probe.
        EXPECT_EQ(log.ContainsFor("Reflection Probe importance should be positive. The new value will be 0.", probe->GetInstanceID()),
                  c.logged);
    }
}

TEST(ReflectionProbeComponent, EachModeProvidesItsTexture)
{
    ProbeHolder probe;
    // 11 and 22 are simply two different IDs, enough to tell which of the two textures GetTexture
    // picked.
    probe->SetBakedTexture(11);
    probe->SetCustomBakedTexture(22);
    EXPECT_EQ(probe->GetTexture(), 11);
    probe->SetMode(kReflectionProbeModeCustom);
    EXPECT_EQ(probe->GetTexture(), 22);
    probe->SetMode(kReflectionProbeModeRealtime);
    EXPECT_EQ(probe->GetTexture(), 11) << "a realtime probe without a finished refresh provides its baked texture";

    test::LogCapture log;
    // The cast makes a mode with no texture source of its own. The probe then answers with ID 0
    // and logs the number.
    probe->SetMode(static_cast<ReflectionProbeMode>(7));
    EXPECT_EQ(probe->GetTexture(), 0);
    EXPECT_TRUE(log.ContainsFor("Unknown probe mode: 7", probe->GetInstanceID()));
}

TEST_F(ReflectionProbeTest, BoundsFollowThePositionAndOffsetButNotRotationOrScale)
{
    ReflectionProbe& probe = MakeProbe(Vector3f(1.0f, 2.0f, 3.0f));
    // A negative size counts by its absolute value: |-4| / 2 gives the extent 2 on x. The centre
    // is the position plus the offset, 1 + 0.5 = 1.5.
    probe.SetBoxSize(Vector3f(-4.0f, 2.0f, 6.0f));
    probe.SetBoxOffset(Vector3f(0.5f, 0.0f, 0.0f));
    Transform& transform = *probe.GetGameObject().QueryTransform();
    // This is 45 degrees about y, given as the sine and cosine of 22.5 degrees. If the bounds used
    // it, the offset would turn and move the centre; the scale of 3 below would triple the
    // extents.
    transform.SetRotation(Quaternionf(0.0f, 0.38268343f, 0.0f, 0.92387953f));
    transform.SetLocalScale(Vector3f(3.0f, 3.0f, 3.0f));
    const AABB bounds = probe.GetBounds();
    EXPECT_EQ(bounds.GetCenter(), Vector3f(1.5f, 2.0f, 3.0f));
    EXPECT_EQ(bounds.GetExtent(), Vector3f(2.0f, 1.0f, 3.0f));
}

TEST_F(ReflectionProbeTest, AProbeIsRegisteredWhileEnabledAndActive)
{
    ReflectionProbeRegistry* registry = GetReflectionProbeRegistry();
    ASSERT_NE(registry, nullptr) << "the rendering layer makes the registry";
    ReflectionProbe& probe = MakeProbe();
    EXPECT_TRUE(registry->IsRegistered(probe));
    // The index is checked only after a rebuild of the probe data. It need not be 0, since the
    // registry is global and may hold other probes.
    registry->RebuildProbeData();
    EXPECT_GE(probe.GetDataIndex(), 0);

    probe.SetEnabled(false);
    EXPECT_FALSE(registry->IsRegistered(probe));
    // The index is dropped at once on disabling, with no rebuild in between, so nothing can use a
    // stale slot.
    EXPECT_EQ(probe.GetDataIndex(), -1);
    probe.SetEnabled(true);
    EXPECT_TRUE(registry->IsRegistered(probe));
    // The component itself stays enabled here; the inactive game object alone is enough to take
    // the probe out.
    probe.GetGameObject().SetActive(false);
    EXPECT_FALSE(registry->IsRegistered(probe));
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
