// The reverb zone on the recording double: its defaults and setter clamps, the property record
// its preset hands the reverb (a row as stored, or the fields with the user preset's constants),
// when it sends what (attributes each frame, properties on change), and a refused reverb.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Tests/Double/RecordingSoundTest.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using namespace morix::test;

RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }

using AudioReverbZoneDouble = RecordingSoundTest;

TEST_F(AudioReverbZoneDouble, DefaultsAreRowOneAndTheSettersKeepTheDistancesInOrder)
{
    AudioReverbZone zone(kMemBaseObject);
    EXPECT_EQ(zone.GetMinDistance(), 10.0f);
    EXPECT_EQ(zone.GetMaxDistance(), 15.0f);
    EXPECT_EQ(zone.GetReverbPreset(), 1);
    // Row 1 (generic), integers staying integers.
    EXPECT_EQ(zone.m_Room, -1000);
    EXPECT_EQ(zone.m_RoomHF, -100);
    EXPECT_EQ(zone.m_RoomLF, 0);
    EXPECT_FLOAT_EQ(zone.m_DecayTime, 1.49f);
    EXPECT_FLOAT_EQ(zone.m_DecayHFRatio, 0.83f);
    EXPECT_EQ(zone.m_Reflections, -2602);
    EXPECT_FLOAT_EQ(zone.m_ReflectionsDelay, 0.007f);
    EXPECT_EQ(zone.m_Reverb, 200);
    EXPECT_FLOAT_EQ(zone.m_ReverbDelay, 0.011f);
    EXPECT_EQ(zone.m_HFReference, 5000.0f);
    EXPECT_EQ(zone.m_LFReference, 250.0f);
    EXPECT_EQ(zone.m_Diffusion, 100.0f);
    EXPECT_EQ(zone.m_Density, 100.0f);
    EXPECT_EQ(Engine().Count("Reverb::"), 0u) << "no reverb before the zone is added";

    zone.SetMinDistance(20.0f);
    EXPECT_EQ(zone.GetMinDistance(), 20.0f);
    EXPECT_EQ(zone.GetMaxDistance(), 20.0f);
    zone.SetMinDistance(10.0f);
    zone.SetMaxDistance(5.0f);
    EXPECT_EQ(zone.GetMinDistance(), 10.0f);
    EXPECT_EQ(zone.GetMaxDistance(), 10.0f);
    zone.SetMinDistance(-3.0f);
    EXPECT_EQ(zone.GetMinDistance(), 0.0f);

    // What a script setter does: the field, then the clamps.
    struct Clamp
    {
        float AudioReverbZone::*field;
        float value, expected;
    };
    const Clamp clamps[] = {{&AudioReverbZone::m_HFReference, 500.0f, 1000.0f}, {&AudioReverbZone::m_LFReference, 5000.0f, 1000.0f},
                            {&AudioReverbZone::m_LFReference, 5.0f, 20.0f},     {&AudioReverbZone::m_ReflectionsDelay, 0.5f, 0.3f},
                            {&AudioReverbZone::m_DecayTime, 0.0f, 0.1f},        {&AudioReverbZone::m_Density, 120.0f, 100.0f}};
    for (const Clamp& c : clamps)
    {
        zone.*c.field = c.value;
        zone.VerifyValues();
        EXPECT_EQ(zone.*c.field, c.expected) << c.value;
    }
    zone.m_Reverb = 5000;
    zone.m_Room = 10;
    zone.VerifyValues();
    EXPECT_EQ(zone.m_Reverb, 2000);
    EXPECT_EQ(zone.m_Room, 0);
}

TEST_F(AudioReverbZoneDouble, ThePresetChoosesARowAsStoredOrTheFieldsWithTheUserConstants)
{
    AudioReverbZone zone(kMemBaseObject);
    zone.CreateReverb();
    ASSERT_NE(zone.GetReverb(), nullptr);
    EXPECT_EQ(Engine().From("createReverb"),
              (std::vector<std::string>{"createReverb()", "Reverb::setActive(1)", "update()", "getOutput(master.head, 0)",
                                        "Reverb::set3DAttributes(0 0 0, 10, 15)", "Reverb::setProperties(0, -1000)", "update()"}));

    // Row 0, the off preset, unchanged.
    zone.SetReverbPreset(0);
    const FMOD_REVERB_PROPERTIES& sent = Engine().reverbProperties;
    EXPECT_EQ(sent.Environment, -1);
    EXPECT_EQ(sent.Room, -10000);
    EXPECT_EQ(sent.Flags, 0x33fu);
    EXPECT_EQ(zone.m_Room, -10000) << "a row preset is copied into the fields";

    // 27: the fields, whatever they hold, with the constants of a user reverb.
    zone.m_Room = -123;
    zone.m_DecayTime = 7.5f;
    zone.SetReverbPreset(27);
    EXPECT_EQ(sent.Instance, 0);
    EXPECT_EQ(sent.Environment, -1);
    EXPECT_EQ(sent.EnvDiffusion, 1.0f);
    EXPECT_EQ(sent.Room, -123);
    EXPECT_EQ(sent.DecayTime, 7.5f);
    EXPECT_EQ(sent.DecayLFRatio, 1.0f);
    EXPECT_EQ(sent.ModulationTime, 0.25f);
    EXPECT_EQ(sent.ModulationDepth, 0.0f);
    EXPECT_EQ(sent.Flags, 0x33fu);
    EXPECT_EQ(zone.m_Room, -123) << "no row to copy";

    // A preset below 0 is a user reverb too.
    zone.SetReverbPreset(-4);
    EXPECT_EQ(sent.Room, -123);
    EXPECT_EQ(sent.ModulationTime, 0.25f);

    // The same preset again: not even a push.
    Engine().Clear();
    zone.SetReverbPreset(-4);
    EXPECT_TRUE(Engine().calls.empty());

    // Each frame only the attributes go.
    zone.Update();
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"Reverb::set3DAttributes(0 0 0, 10, 15)"}));

    // Disabled, the reverb stays made but inactive; released with the zone's clean-up.
    Engine().Clear();
    zone.RemoveFromManager();
    EXPECT_EQ(Engine().calls, (std::vector<std::string>{"Reverb::setActive(0)"}));
    zone.ReleaseReverb();
    EXPECT_EQ(Engine().Count("Reverb::release"), 1u);
    EXPECT_EQ(zone.GetReverb(), nullptr);
}

TEST_F(AudioReverbZoneDouble, ARefusedReverbLogsTheEngineTextAlone)
{
    AudioReverbZone zone(kMemBaseObject);
    LogCapture log;
    Engine().scripted["createReverb"] = {FMOD_ERR_MEMORY};
    zone.CreateReverb();
    EXPECT_EQ(zone.GetReverb(), nullptr);
    std::vector<std::string> errors;
    for (const CapturedRecord& record : log.Records())
        if (record.type == kLogTypeError)
            errors.push_back(record.message);
    EXPECT_EQ(errors, (std::vector<std::string>{FMOD_ErrorString(FMOD_ERR_MEMORY)}));
    EXPECT_EQ(Engine().Count("Reverb::"), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
