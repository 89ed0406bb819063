// The stored form of ParticleSystem against bytes written by hand (in both byte orders), the
// limits applied on reading, the tolerant read of older versions and of the "speed" alias, a
// module stored under another type, and a stream that ends early.
#include "Modules/ParticleSystem/Core/ParticleSystem.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/SceneContent/Tests/Fixtures/GameObjectTestSupport.h"
#include "Runtime/Serialization/BinaryReadTransfer.h"
#include "Tools/TestSupport/HandWrittenBytes.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Modules/ParticleSystem/Tests/Support/ModuleBytes.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Stored bytes built by hand are set against what a ParticleSystem writes and against what it
// holds after reading them. StoredSettings supplies the values that SystemBytes lays out in stored
// order, and the tests compare that image with WriteObjectBytes or feed it to ReadObjectBytes.
// Older versions take another path: a layout struct with a Transfer of its own is turned into
// bytes plus a type tree by ReadOlder, then read into the fixture's system. The fixture makes a
// new system for a test and deletes it afterwards, so no test sees the settings of another.
struct StoredSettings
{
    // These defaults have to equal those of a newly produced system:
    // ADefaultSystemWritesTheBytesByHand passes a StoredSettings with nothing set and expects
    // identical bytes.
    float length = 5.0f;
    float speed = 1.0f;
    int32_t stopAction = 0;
    int32_t space = 0;
    int32_t scaling = 1;
    uint32_t seed = 0;
    float delay = 0.0f;
};

// A system's stored bytes: no game object, the settings, a constant delay, the 22 modules at
// their defaults with the first three on.
test::HandWrittenBytes SystemBytes(const StoredSettings& stored, bool bigEndian)
{
    test::HandWrittenBytes bytes(bigEndian);
    bytes.Reference(0, 0);
    bytes.Float(stored.length).Float(stored.speed).Int32(stored.stopAction);
    // Six flags of one byte each, then padding. Without the Align the four-byte values that follow
    // would sit at other offsets than in the system's own output.
    bytes.UInt8(1).UInt8(0).UInt8(1).UInt8(0).UInt8(1).UInt8(1).Align();
    // The delay: a constant, two empty curves.
    bytes.Bytes({0, 0}).Align().Float(stored.delay).Float(stored.delay);
    // The curves are stored even though the delay is a constant, so their integers must be here
    // for the later fields to line up.
    for (int curve = 0; curve < 2; ++curve)
        bytes.Int32(0).Int32(2).Int32(2).Int32(4);
    bytes.Int32(stored.space).Reference(0, 0).Int32(stored.scaling).UInt32(stored.seed);
    // The names come in stored order, so the indices 0 to 2 that are switched on are
    // InitialModule, ShapeModule and EmissionModule.
    for (int module = 0; module < 22; ++module)
        test::DefaultModuleBytes(bytes, kParticleModuleNamesInStoredOrder[module], module < 3);
    return bytes;
}

class ParticleSystemTransferTest : public testing::Test
{
protected:
    void SetUp() override { system = test::ProduceForTest<ParticleSystem>(); }
    void TearDown() override { Object::Delete(system); }
    ParticleSystem* system = nullptr;
};

TEST_F(ParticleSystemTransferTest, ADefaultSystemWritesTheBytesByHand)
{
    const test::HandWrittenBytes expected = SystemBytes(StoredSettings(), false);
    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*system);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.Get());
    // The read returns the number of bytes it consumed; equality with the size shows that nothing
    // was left over at the end.
    EXPECT_EQ(test::ReadObjectBytes(expected.ToArray(), *system), expected.Size());
    // Writing once more after the read shows that reading the defaults changed none of the stored
    // values.
    const dynamic_array<uint8_t> again = test::WriteObjectBytes(*system);
    EXPECT_EQ(std::vector<uint8_t>(again.begin(), again.end()), expected.Get());
}

TEST_F(ParticleSystemTransferTest, BothByteOrdersReadTheSame)
{
    StoredSettings stored;
    stored.length = 2.5f;
    stored.speed = 3.0f;
    stored.stopAction = 2;
    // Four different bytes, so a missed swap shows: reversed, the value would be 0xD4C3B2A1.
    stored.seed = 0xA1B2C3D4u;
    stored.delay = 0.75f;
    ParticleSystem* little = test::ProduceForTest<ParticleSystem>();
    const test::HandWrittenBytes littleBytes = SystemBytes(stored, false);
    const test::HandWrittenBytes bigBytes = SystemBytes(stored, true);
    EXPECT_EQ(test::ReadObjectBytes(littleBytes.ToArray(), *little), littleBytes.Size());
    // The big-endian image goes through the swapping reader, the little-endian one through the
    // default reader. Both must consume their whole image.
    EXPECT_EQ(test::ReadObjectBytes<SwappedBinaryReadTransfer>(bigBytes.ToArray(), *system), bigBytes.Size());
    for (const ParticleSystem* read : {little, system})
    {
        EXPECT_EQ(read->GetSettings().lengthInSec, 2.5f);
        EXPECT_EQ(read->GetSettings().simulationSpeed, 3.0f);
        EXPECT_EQ(read->GetSettings().stopAction, 2);
        EXPECT_EQ(read->GetSettings().randomSeed, 0xA1B2C3D4u);
        EXPECT_EQ(read->GetSettings().startDelay.scalar, 0.75f);
    }
    Object::Delete(little);
}

TEST_F(ParticleSystemTransferTest, ReadingAppliesTheLimitsAndMarksTheSystem)
{
    // Values outside their limits, to be pulled to the nearest bound: length 0 becomes 0.0001,
    // speed 1000 becomes 100, stop action 9 becomes 3, space 5 becomes 2 and delay -1 becomes 0.
    StoredSettings stored;
    stored.length = 0.0f;
    stored.speed = 1000.0f;
    stored.stopAction = 9;
    stored.space = 5;
    // Within the limits, but different from the default of 1, which is what makes the first read
    // mark the transform.
    stored.scaling = 2;
    stored.delay = -1.0f;
    const test::HandWrittenBytes bytes = SystemBytes(stored, false);
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), *system), bytes.Size());
    const ParticleSystemSettings& settings = system->GetSettings();
    EXPECT_EQ(settings.lengthInSec, 0.0001f);
    EXPECT_EQ(settings.simulationSpeed, 100.0f);
    EXPECT_EQ(settings.stopAction, 3);
    EXPECT_EQ(settings.moveWithTransform, 2);
    EXPECT_EQ(settings.startDelay.scalar, 0.0f) << "a delay is never negative";
    EXPECT_TRUE(system->GetState().settingsDirty);
    EXPECT_TRUE(system->GetState().transformDirty) << "the scaling mode changed";
    // Cleared by hand, so that the second read of the same bytes can show that an unchanged
    // scaling mode does not set it again.
    system->GetState().transformDirty = false;
    EXPECT_EQ(test::ReadObjectBytes(bytes.ToArray(), *system), bytes.Size());
    EXPECT_FALSE(system->GetState().transformDirty) << "the same scaling mode again";
}

// The stored layouts of older versions, written by routines of their own.
struct Version1Layout
{
    PPtr<GameObject> gameObject;
    float lengthInSec = 3.0f;
    float speed = 2.0f;
    bool looping = true;
    // A bare float here, where the current form stores a constant together with two curves.
    float startDelay = 2.5f;
    bool moveWithTransform = false;
    int32_t randomSeed = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(lengthInSec, "lengthInSec");
        transfer.Transfer(speed, "speed");
        transfer.Transfer(looping, "looping");
        transfer.Align();
        transfer.Transfer(startDelay, "startDelay");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(randomSeed, "randomSeed");
    }
};

struct Version3Layout
{
    PPtr<GameObject> gameObject;
    bool moveWithTransform = true;
    int32_t scalingMode = 0;
    int32_t randomSeed = 42;
    // Handed to SetVersion and not stored as a field, so one layout can stand for version 3 and
    // version 4.
    int32_t version = 3;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(gameObject, "m_GameObject");
        transfer.Transfer(moveWithTransform, "moveWithTransform");
        transfer.Align();
        transfer.Transfer(scalingMode, "scalingMode");
        transfer.Transfer(randomSeed, "randomSeed");
    }
};

template<class Layout>
void ReadOlder(Layout& layout, ParticleSystem& system)
{
    // The image carries a tree of the layout's field names and types beside the bytes, which lets
    // the reader match fields that are missing, renamed or of another type.
    const test::StoredLayoutImage<Layout> image(layout, "ParticleSystem");
    // A result with all bits set means the read failed. The ASSERT leaves this helper and not the
    // test that called it, so the caller's own checks still run.
    ASSERT_NE(test::ReadObjectWithStoredTree(image.tree, image.bytes, system), ~uint64_t(0));
}

TEST_F(ParticleSystemTransferTest, VersionOneTakesAPlainDelayTheSpeedAliasAndShapeScaling)
{
    Version1Layout older;
    // Switched off first, so that finding it on afterwards proves the upgrade set it.
    system->GetSettings().autoRandomSeed = false;
    ReadOlder(older, *system);
    const ParticleSystemSettings& settings = system->GetSettings();
    EXPECT_EQ(settings.lengthInSec, 3.0f);
    EXPECT_EQ(settings.simulationSpeed, 2.0f) << "\"speed\" is read as \"simulationSpeed\"";
    EXPECT_EQ(settings.startDelay.GetState(), kMinMaxCurveScalar);
    EXPECT_EQ(settings.startDelay.scalar, 2.5f);
    // The version 1 layout has no scaling mode, so this value comes from the upgrade and not from
    // the bytes.
    EXPECT_EQ(settings.scalingMode, kParticleScalingShape);
    EXPECT_EQ(settings.moveWithTransform, kParticleSimulationWorld) << "not following the transform was world space";
    EXPECT_TRUE(settings.autoRandomSeed) << "a seed of 0 then meant automatic seeds";
}

TEST_F(ParticleSystemTransferTest, OlderSeedsAndSpaceFlagsUpgrade)
{
    struct Row
    {
        int32_t version;
        bool followsTransform;
        int32_t seed;
        int32_t space;
        bool autoSeed;
    };
    // In version 3 the seed decides the automatic flag: 42 turns it off, 0 turns it on. In version
    // 4 a seed of 42 leaves it on.
    const Row rows[] = {
        {3, true, 42, kParticleSimulationLocal, false},
        {3, false, 0, kParticleSimulationWorld, true},
        {4, false, 42, kParticleSimulationWorld, true},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.version);
        Version3Layout older;
        older.version = row.version;
        older.moveWithTransform = row.followsTransform;
        older.randomSeed = row.seed;
        // The rows share one system, so the flag is reset for each: the first row must be seen
        // turning it off, the last one keeping it.
        system->GetSettings().autoRandomSeed = true;
        ReadOlder(older, *system);
        EXPECT_EQ(system->GetSettings().moveWithTransform, row.space);
        EXPECT_EQ(system->GetSettings().randomSeed, static_cast<uint32_t>(row.seed));
        // Version 4 keeps the automatic flag (absent from this layout) as it was.
        EXPECT_EQ(system->GetSettings().autoRandomSeed, row.autoSeed);
    }
}

struct ModuleOfAnotherType
{
    PPtr<GameObject> gameObject;
    float noise = 1.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(gameObject, "m_GameObject");
        // A plain float under the name where the system expects a whole module.
        transfer.Transfer(noise, "NoiseModule");
    }
};

TEST_F(ParticleSystemTransferTest, AModuleStoredUnderAnotherTypeIsLeftAlone)
{
    // Noise is off by default, so a module that is still on was neither read nor reset.
    system->GetModules().noise.enabled = true;
    ModuleOfAnotherType stored;
    ReadOlder(stored, *system);
    EXPECT_TRUE(system->GetModules().noise.enabled);
}

TEST_F(ParticleSystemTransferTest, AStreamEndingEarlyKeepsTheSystemAsItWas)
{
    // Seven is neither the default of 5 nor the 1 in the stream, and the trail module is off in
    // the stream, so either a partial read or a reset to defaults would show.
    system->GetSettings().lengthInSec = 7.0f;
    system->GetModules().trail.enabled = true;
    StoredSettings stored;
    stored.length = 1.0f;
    const test::HandWrittenBytes whole = SystemBytes(stored, false);
    std::vector<uint8_t> cut = whole.Get();
    // The cut is at the far end, so the stored length of 1 is still whole in the stream and yet
    // must not reach the system.
    cut.resize(cut.size() - 10);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(cut.data(), cut.data() + cut.size());
    // Has to exist before the read to catch the message.
    test::LogCapture log;
    test::ReadObjectBytes(bytes, *system);
    EXPECT_TRUE(log.Contains("ParticleSystem: the stored system ends before its data does"));
    EXPECT_EQ(system->GetSettings().lengthInSec, 7.0f);
    EXPECT_TRUE(system->GetModules().trail.enabled);
}

TEST(ParticleSystemModules, TheStoredOrderDiffersFromTheBlockAtTheEnd)
{
    // Written out and not derived, because SystemBytes walks the table under test. A module added
    // to kModuleCount needs an entry here too, as the loop indexes this list up to that count.
    const char* const stored[] = {"InitialModule",     "ShapeModule",           "EmissionModule",     "SizeModule",
                                  "RotationModule",    "ColorModule",           "UVModule",           "VelocityModule",
                                  "InheritVelocityModule", "ForceModule",       "ExternalForcesModule", "ClampVelocityModule",
                                  "NoiseModule",       "SizeBySpeedModule",     "RotationBySpeedModule", "ColorBySpeedModule",
                                  "CollisionModule",   "TriggerModule",         "SubModule",          "LightsModule",
                                  "TrailModule",       "CustomDataModule"};
    for (int i = 0; i < ParticleSystemModules::kModuleCount; ++i)
        EXPECT_STREQ(kParticleModuleNamesInStoredOrder[i], stored[i]) << i;
    // TrailModule is at 20 in the stored order but at 17 in the block, and LightsModule moves from
    // 19 to 20, so an index into one table must not be used with the other.
    EXPECT_STREQ(kParticleModuleNamesInBlockOrder[17], "TrailModule");
    EXPECT_STREQ(kParticleModuleNamesInBlockOrder[20], "LightsModule");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
