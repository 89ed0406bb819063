// The graph the mixer runtime builds and the calls its update makes, read from the recording
// double of the sound engine: graph shapes, the creation messages, wet and dry wiring, the
// bypass rule, snapshots, blends, overrides, the calls of changed parameters only, and the
// suspend watch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"
#include "Tools/TestSupport/LogCapture.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;
using Calls = std::vector<std::string>;

class MixerDouble : public testing::Test
{
protected:
    void SetUp() override
    {
        Engine().Clear();
        ASSERT_TRUE(GetAudioManager().StartSoundSystem(FMOD_OUTPUTTYPE_PULL));
        Engine().Clear();
    }
    void TearDown() override
    {
        GetAudioManager().ShutdownSoundSystem();
        Engine() = RecordingSoundEngine();
    }
    static RecordingSoundEngine& Engine() { return GetRecordingSoundEngine(); }
    static FMOD::System* System() { return GetAudioManager().GetFMODSystem(); }

    // The mixer of the constant, destroyed with the test.
    AudioMixerMemory* Create(BuiltMixerConstant& constant, int32_t start = 0, bool suspend = false)
    {
        m_Constant = &constant;
        m_Memory = CreateAudioMixerMemory(*constant, System(), constant.Allocator(), start, suspend);
        return m_Memory;
    }
    void Destroy()
    {
        if (m_Memory != nullptr)
            DestroyAudioMixerMemory(m_Memory, **m_Constant, System(), m_Constant->Allocator());
        m_Memory = nullptr;
    }
    ~MixerDouble() override { Destroy(); }
    void Update(float step = 0.0f, float threshold = 0.0f) { UpdateAudioMixer(**m_Constant, *m_Memory, System(), step, threshold); }
    // The recorded calls without the output-format queries the effect host makes per unit.
    static Calls Graph()
    {
        Calls kept;
        for (const std::string& call : Engine().calls)
            if (call.rfind("getSoftwareFormat", 0) != 0 && call.rfind("getDSPBufferSize", 0) != 0)
                kept.push_back(call);
        return kept;
    }

    BuiltMixerConstant* m_Constant = nullptr;
    AudioMixerMemory* m_Memory = nullptr;
};

TEST_F(MixerDouble, OneGroupHangsUnderTheMuteGroupWithAVUFaderThatGainsAndMeters)
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master", -1, -6.0f, 1.5f);
    BuiltMixerConstant constant(builder);
    LogCapture log;
    // The audio manager's own groups live as long as its system.
    const size_t groupsBefore = DoubleLiveGroups();
    const size_t unitsBefore = DoubleLiveUnits();
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Graph(), (Calls{"createChannelGroup(MuteGroup)", "ChannelGroup::setMute(MuteGroup, 1)", "createChannelGroup(Master)",
                              "addGroup(MuteGroup <- Master)", "createDSP(VUFader)", "setBypass(VUFader, 1)",
                              "ChannelGroup::addDSP(Master <- VUFader)", "setBypass(VUFader, 0)", "setAudibilityFactor(Master, 0.501059)",
                              "ChannelGroup::setPitch(Master, 1.5)"}));
    EXPECT_EQ(DoubleGroupName(DoubleGroupParent(memory->groupChannelGroups[0])), "MuteGroup");
    EXPECT_EQ(DoubleGroupUnits(memory->groupChannelGroups[0]), Calls{"VUFader"});
    EXPECT_EQ(memory->vuFaderStates[0].flags.load(), kFaderApplyGain | kFaderMeasureLevels);
    EXPECT_FLOAT_EQ(memory->vuFaderStates[0].targetGain.Get(), 0.5010595f);
    EXPECT_EQ(memory->vuFaderStates[0].holdTime, 96000);
    EXPECT_EQ(memory->sideChainBuffers, nullptr);
    EXPECT_TRUE(log.Records().empty());

    Engine().calls.clear();
    FMOD::ChannelGroup* output = nullptr;
    ASSERT_EQ(System()->createChannelGroup("Output", &output), FMOD_OK);
    ConnectAudioMixerOutput(*constant, *memory, output);
    EXPECT_EQ(DoubleGroupParent(memory->groupChannelGroups[0]), output);
    Destroy();
    EXPECT_EQ(Graph(), (Calls{"createChannelGroup(Output)", "addGroup(Output <- Master)", "DSP::release(VUFader)",
                              "ChannelGroup::release(Master)", "ChannelGroup::release(MuteGroup)", "update()"}));
    output->release();
    EXPECT_EQ(DoubleLiveUnits(), unitsBefore);
    EXPECT_EQ(DoubleLiveGroups(), groupsBefore);
    Engine().calls.clear();
    DestroyAudioMixerMemory(nullptr, *constant, System(), constant.Allocator());
    EXPECT_TRUE(Engine().calls.empty());
}

TEST_F(MixerDouble, WithoutABufferLengthTheSideChainTargetsGetNoBufferAndSendsNoUnit)
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    const uint32_t send = builder.AddEffect(kMixerEffectSend, 0);
    const uint32_t receive = builder.AddEffect(kMixerEffectReceive, 0);
    builder.EffectAt(send).sendTarget = receive;
    builder.SetSideChainBuffers(1);
    BuiltMixerConstant constant(builder);
    Engine().scripted["getDSPBufferSize"] = {FMOD_ERR_INVALID_PARAM};
    LogCapture log;
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->sideChainBuffers, nullptr);
    EXPECT_EQ(memory->effects[receive].sideChainBuffer, nullptr);
    EXPECT_NE(memory->effects[receive].unit, nullptr);
    EXPECT_EQ(memory->effects[send].unit, nullptr);
    EXPECT_TRUE(log.Records().empty());
}

TEST_F(MixerDouble, AnEmbeddedFaderTakesTheGainAndOnlyTheMasterKeepsItsVUFaderForMetering)
{
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t music = builder.AddGroup("Music", 0);
    builder.AddEffect(kMixerEffectEmbeddedFader, master);
    builder.AddEffect(kMixerEffectEmbeddedFader, music);
    const uint32_t volume = builder.AddExposed("MusicVolume", builder.GroupAt(music).volumeIndex);
    BuiltMixerConstant constant(builder);
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(DoubleGroupUnits(memory->groupChannelGroups[master]), (Calls{"EmbeddedFader", "VUFader"}));
    EXPECT_EQ(DoubleGroupUnits(memory->groupChannelGroups[music]), Calls{"EmbeddedFader"});
    EXPECT_EQ(DoubleGroupName(DoubleGroupParent(memory->groupChannelGroups[music])), "Master");
    EXPECT_EQ(memory->vuFaderUnits[music], nullptr);
    EXPECT_EQ(memory->vuFaderStates[master].flags.load(), kFaderMeasureLevels);
    EXPECT_EQ(memory->embeddedFaderStates[music].flags.load(), kFaderApplyGain);
    EXPECT_EQ(memory->embeddedFaderStates[music].holdTime, 96000); // the embedded state's meter is set up too

    Engine().calls.clear();
    SetAudioMixerExposedParameter(*memory, volume, -20.0f);
    Update();
    EXPECT_FLOAT_EQ(memory->embeddedFaderStates[music].targetGain.Get(), 0.100470394f);
    EXPECT_EQ(memory->vuFaderStates[music].targetGain.Get(), 0.0f);
    EXPECT_EQ(Graph(), Calls{"setAudibilityFactor(Music, 0.10047)"});
}

TEST_F(MixerDouble, CreationMessagesNameTheEffectsThatCouldNotBeBuilt)
{
    static AudioEffectDefinition failing = MakeAudioMixerEffectDefinition(AudioMixerBuiltinEffect::kReceive);
    std::strcpy(failing.name, "Failing");
    failing.create = [](AudioEffectState*) { return 1; };
    RegisterAudioEffectDefinition(&failing);
    const std::string missing =
        "Audio effect %s could not be found. Check that the project contains the correct native audio plugin libraries and that the "
        "importer settings are set up correctly.";
    const auto notFound = [&](const char* name) {
        const size_t at = missing.find("%s");
        return missing.substr(0, at) + name + missing.substr(at + 2);
    };
    const std::string typeFailed =
        "AudioMixer: Instantiation of DSP effect of type %d failed. The target platform does not seem to support it.\n";
    const auto instantiation = [&](int type) {
        const size_t at = typeFailed.find("%d");
        return typeFailed.substr(0, at) + std::to_string(type) + typeFailed.substr(at + 2);
    };
    struct Case
    {
        const char* name;
        std::function<void(MixerConstantBuilder&)> effects;
        std::function<void()> script;
        Calls messages;
    };
    const Case cases[] = {
        {"a send without target", [](MixerConstantBuilder& b) { b.AddEffect(kMixerEffectSend, 0); }, [] {}, {}},
        {"a send into an effect without buffer",
         [](MixerConstantBuilder& b) {
             const uint32_t plain = b.AddEffect(5, 0);
             b.EffectAt(b.AddEffect(kMixerEffectSend, 0)).sendTarget = plain;
         },
         [] {},
         {}},
        {"an unknown plug-in name", [](MixerConstantBuilder& b) { b.AddEffect(b.PluginType("Nowhere"), 0); }, [] {}, {notFound("Nowhere")}},
        {"a registered plug-in that fails",
         [](MixerConstantBuilder& b) { b.AddEffect(b.PluginType("Failing"), 0); },
         [] {},
         {notFound("Failing"), instantiation(0)}},
        {"an engine effect the engine refuses",
         [](MixerConstantBuilder& b) { b.AddEffect(7, 0); },
         [] { Engine().scripted["createDSPByType"] = {FMOD_ERR_MEMORY}; },
         {"Could not initialise internal audio effect", instantiation(7)}},
        {"a built-in the engine refuses",
         [](MixerConstantBuilder& b) { b.AddEffect(kMixerEffectReceive, 0); },
         [] { Engine().scripted["createDSP"] = {FMOD_ERR_MEMORY}; },
         {instantiation(1)}},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        MixerConstantBuilder builder;
        builder.AddGroup("Master");
        entry.effects(builder);
        builder.SetSideChainBuffers(1);
        BuiltMixerConstant constant(builder);
        Engine().Clear();
        entry.script();
        LogCapture log;
        AudioMixerMemory* memory = Create(constant);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(log.Messages(), entry.messages);
        for (uint32_t e = 0; e < memory->effectCount; ++e)
            EXPECT_TRUE(constant->effects[e].type == 5 || memory->effects[e].unit == nullptr) << e;
        EXPECT_EQ(DoubleGroupUnits(memory->groupChannelGroups[0]).back(), "VUFader");
        Destroy();
    }
    UnregisterAudioEffectDefinition(&failing);
    // The audio manager's master DSP is all that stays.
    EXPECT_EQ(DoubleLiveUnits(), 1u);
}

TEST_F(MixerDouble, AFailedEngineCallIsAnInformationalLineAndCreationGoesOn)
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    builder.AddGroup("Music", 0);
    BuiltMixerConstant constant(builder);
    Engine().scripted["createChannelGroup"] = {FMOD_OK, FMOD_OK, FMOD_ERR_MEMORY};
    Engine().scripted["getSoftwareFormat"] = {FMOD_ERR_INVALID_PARAM};
    ConsoleCapture console(true);
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->groupChannelGroups[1], nullptr);
    EXPECT_EQ(memory->sampleRate, 48000); // the query failed: 48000 and 8 channels stay
    const std::string text = console.Text();
    EXPECT_NE(text.find("FMOD error in Modules/Audio/Public/mixer/audiomixerruntime line "), std::string::npos) << text;
    EXPECT_NE(text.find(": code=An invalid parameter was passed to this function.  (37)\n"), std::string::npos) << text;
    EXPECT_NE(text.find(": code=Not enough memory.  (43)\n"), std::string::npos) << text;
    // The missing group's calls are still reported (its handle is invalid) and nothing crashes.
    EXPECT_NE(text.find(": code=An invalid object handle was used.  (36)\n"), std::string::npos) << text;
}

TEST_F(MixerDouble, TheStartSnapshotIsClampedToTheSnapshots)
{
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t loud = builder.AddSnapshot("Loud");
    builder.SetValue(0, builder.GroupAt(master).volumeIndex, -6.0f);
    builder.SetValue(loud, builder.GroupAt(master).volumeIndex, -20.0f);
    BuiltMixerConstant constant(builder);
    const struct
    {
        int32_t start;
        int32_t used;
        const char* gain;
    } cases[] = {{-5, 0, "setAudibilityFactor(Master, 0.501059)"}, {7, 1, "setAudibilityFactor(Master, 0.10047)"}, {1, 1, nullptr}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.start);
        Engine().calls.clear();
        AudioMixerMemory* memory = Create(constant, entry.start);
        ASSERT_NE(memory, nullptr);
        EXPECT_EQ(memory->currentSnapshot, entry.used);
        if (entry.gain != nullptr)
        {
            EXPECT_EQ(Engine().Count(entry.gain), 1u);
        }
        Destroy();
    }
}

TEST_F(MixerDouble, ABadConstantBuildsNothingAndLogsOneError)
{
    struct Case
    {
        const char* name;
        std::function<void(MixerConstantBuilder&)> damage;
        std::function<void(AudioMixerConstant&)> corrupt;
    };
    const Case cases[] = {
        {"parent cycle",
         [](MixerConstantBuilder& b) {
             b.AddGroup("A", 2);
             b.AddGroup("B", 1);
         },
         [](AudioMixerConstant&) {}},
        {"parent out of range", [](MixerConstantBuilder& b) { b.AddGroup("A", 9); }, [](AudioMixerConstant&) {}},
        {"effect group out of range", [](MixerConstantBuilder& b) { b.AddEffect(5, 4); }, [](AudioMixerConstant&) {}},
        {"send target out of range", [](MixerConstantBuilder& b) { b.EffectAt(b.AddEffect(kMixerEffectSend, 0)).sendTarget = 3; },
         [](AudioMixerConstant&) {}},
        {"parameter out of range", [](MixerConstantBuilder& b) { b.EffectAt(b.AddEffect(5, 0)).parameters.push_back(99); },
         [](AudioMixerConstant&) {}},
        {"wet level out of range", [](MixerConstantBuilder& b) { b.EffectAt(b.AddEffect(5, 0)).wetLevel = 99; },
         [](AudioMixerConstant&) {}},
        {"plug-in name missing", [](MixerConstantBuilder& b) { b.AddEffect(kMixerEffectFirstPlugin + 2, 0); }, [](AudioMixerConstant&) {}},
        {"exposed parameter out of range", [](MixerConstantBuilder& b) { b.AddExposed("X", 50); }, [](AudioMixerConstant&) {}},
        {"transition out of range", [](MixerConstantBuilder& b) { b.AddTransition(0, kTransitionSquared, 70); },
         [](AudioMixerConstant&) {}},
        {"snapshot value counts differ", [](MixerConstantBuilder& b) { b.AddSnapshot("Other"); },
         [](AudioMixerConstant& c) { c.snapshots[1].values.m_Count = 1; }},
        {"group names short", [](MixerConstantBuilder&) {}, [](AudioMixerConstant& c) { c.groupNameBuffer.m_Count -= 1; }},
        {"GUID count short", [](MixerConstantBuilder&) {}, [](AudioMixerConstant& c) { c.groupGUIDs.m_Count = 0; }},
    };
    for (const Case& entry : cases)
    {
        SCOPED_TRACE(entry.name);
        MixerConstantBuilder builder;
        builder.AddGroup("Master");
        entry.damage(builder);
        BuiltMixerConstant constant(builder);
        const uint32_t names = constant->groupNameBuffer.m_Count;
        const uint32_t values = constant->snapshots.size() > 1 ? constant->snapshots[1].values.m_Count : 0;
        const uint32_t guids = constant->groupGUIDs.m_Count;
        entry.corrupt(*constant);
        Engine().calls.clear();
        LogCapture log;
        EXPECT_EQ(Create(constant), nullptr);
        EXPECT_EQ(log.Records().size(), 1u);
        EXPECT_TRUE(Engine().calls.empty());
        // The arrays are freed by their real sizes.
        constant->groupNameBuffer.m_Count = names;
        constant->groupGUIDs.m_Count = guids;
        if (constant->snapshots.size() > 1)
            constant->snapshots[1].values.m_Count = values;
    }
}

TEST_F(MixerDouble, WetEffectsAreWiredWetAndDryAndTheBypassRuleFollowsTheWetLevel)
{
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t first = builder.AddEffect(5, master);
    const uint32_t firstWet = builder.AddWetLevel(first, -6.0f);
    const uint32_t second = builder.AddEffect(6, master);
    const uint32_t secondWet = builder.AddWetLevel(second, -20.0f);
    builder.EffectAt(second).previous = first;
    const uint32_t send = builder.AddEffect(kMixerEffectSend, master);
    const uint32_t sendWet = builder.AddWetLevel(send, 0.0f);
    const uint32_t receive = builder.AddEffect(kMixerEffectReceive, master);
    builder.EffectAt(send).sendTarget = receive;
    builder.SetSideChainBuffers(1);
    const uint32_t exposedFirst = builder.AddExposed("First", firstWet);
    const uint32_t exposedSend = builder.AddExposed("Send", sendWet);
    builder.AddExposed("Second", secondWet);
    builder.GroupAt(master).bypassEffects = true;
    BuiltMixerConstant constant(builder);
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(DoubleGroupUnits(memory->groupChannelGroups[0]), (Calls{"type5", "type6", "Send", "Receive", "VUFader"}));
    // Each wet effect reaches the next unit through itself and around it; the built-ins do not.
    EXPECT_EQ(Engine().Count("addInput("), 2u);
    EXPECT_EQ(Engine().Count("addInput(type6 <- Master.mix)"), 1u);
    EXPECT_EQ(Engine().Count("addInput(Send <- type5)"), 1u);
    EXPECT_NE(memory->effects[first].dryConnection, nullptr);
    EXPECT_EQ(memory->effects[send].wetConnection, nullptr);
    EXPECT_EQ(memory->effects[receive].sideChainBuffer, memory->sideChainBuffers);
    EXPECT_EQ(memory->effects[send].sideChainBuffer, memory->sideChainBuffers);
    EXPECT_EQ(memory->effects[receive].sideChainSamples, 2048u);
    // The mixes: wet, and (1 - wet) x w, w the previous wet level when that effect is wired too.
    EXPECT_EQ(Engine().Count("setMix(type5.out, 0.501059)"), 1u);
    EXPECT_EQ(Engine().Count("setMix(dry(Master.mix), 0.498941)"), 1u);
    EXPECT_EQ(Engine().Count("setMix(type6.out, 0.10047)"), 1u);
    EXPECT_EQ(Engine().Count("setMix(dry(type5), 0.450718)"), 1u);
    // Audible: the group's bypass holds only for engine effects.
    EXPECT_TRUE(DoubleUnitBypassed(memory->effects[first].unit));
    EXPECT_FALSE(DoubleUnitBypassed(memory->effects[send].unit));
    EXPECT_FALSE(DoubleUnitBypassed(memory->effects[receive].unit));

    struct Case
    {
        uint32_t exposed;
        float decibels;
        uint32_t effect;
        bool bypassed;
    };
    const Case cases[] = {
        {exposedSend, -80.0f, send, true},   // a silent send is bypassed
        {exposedSend, -3.0f, send, false},   // an audible one never is
        {exposedFirst, -90.0f, first, true}, // silent engine effects are bypassed
    };
    for (const Case& entry : cases)
    {
        SetAudioMixerExposedParameter(*memory, entry.exposed, entry.decibels);
        Update();
        EXPECT_EQ(DoubleUnitBypassed(memory->effects[entry.effect].unit), entry.bypassed) << entry.decibels;
    }
    EXPECT_EQ(memory->effects[first].wetLevel.Get(), 0.0f);
    // A state that already holds is not written again.
    Engine().calls.clear();
    UpdateAudioMixerBypass(*constant, *memory);
    EXPECT_EQ(Engine().Count("setBypass"), 0u);
    EXPECT_EQ(Engine().Count("getBypass"), 4u);
}

TEST_F(MixerDouble, OnlyChangedParametersReachTheEngineAndNaNsAlwaysDo)
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    const uint32_t effect = builder.AddEffect(8, 0);
    const uint32_t p0 = builder.AddEffectParameter(effect, 0.5f);
    const uint32_t p1 = builder.AddEffectParameter(effect, std::numeric_limits<float>::quiet_NaN());
    builder.AddEffectParameter(effect, 3.0f);
    const uint32_t x0 = builder.AddExposed("P0", p0);
    builder.AddExposed("P1", p1);
    BuiltMixerConstant constant(builder);
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(Engine().Count("setParameter(type8"), 3u);
    Engine().calls.clear();
    Update(0.02f);
    EXPECT_EQ(Graph(), Calls{"setParameter(type8, 1, nan)"});
    Engine().calls.clear();
    SetAudioMixerExposedParameter(*memory, x0, 0.75f);
    Update(0.02f);
    EXPECT_EQ(Graph(), (Calls{"setParameter(type8, 0, 0.75)", "setParameter(type8, 1, nan)"}));
    // The engine's refusal of a float that is no number is dropped; any other is reported.
    Engine().calls.clear();
    Engine().scripted["setParameter"] = {FMOD_ERR_INVALID_FLOAT};
    ConsoleCapture console(true);
    Update(0.02f);
    EXPECT_EQ(console.Text(), "");
    Engine().scripted["setParameter"] = {FMOD_ERR_INVALID_PARAM};
    Update(0.02f);
    EXPECT_NE(console.Text().find("code=An invalid parameter was passed to this function.  (37)"), std::string::npos);
}

// Parameters move four at a time and the rest one by one: each lane and the tail must keep the
// target where it is already reached (minus infinity too, where a blend would give NaN).
TEST_F(MixerDouble, EveryParameterOfALongArrayMovesByItsSnapshotsKind)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    // Starts and targets of seven parameters after the master's volume (0 dB) and pitch (1).
    const float starts[7] = {0.0f, -kInf, 4.0f, 10.0f, 1.0f, 2.0f, -kInf};
    const float targets[7] = {8.0f, -kInf, 4.0f, -10.0f, 3.0f, 6.0f, -kInf};
    const struct
    {
        AudioMixerTransitionKind kind;
        float expected[7];
    } cases[] = {
        {kTransitionLinear, {2.0f, -kInf, 4.0f, 5.0f, 1.5f, 3.0f, -kInf}},      // a quarter of the way
        {kTransitionSquared, {0.5f, -kInf, 4.0f, 8.75f, 1.125f, 2.25f, -kInf}}, // a sixteenth
        {static_cast<AudioMixerTransitionKind>(9), {0.0f, -kInf, 4.0f, 0.0f, 0.0f, 0.0f, -kInf}},
    };
    for (const auto& c : cases)
    {
        MixerConstantBuilder builder;
        builder.AddGroup("Master");
        uint32_t parameters[7];
        for (int i = 0; i < 7; ++i)
            parameters[i] = builder.AddParameter(starts[i]);
        const uint32_t target = builder.AddSnapshot("Target");
        builder.SetDefaultKind(target, c.kind);
        builder.SetValue(target, builder.GroupAt(0).volumeIndex, 0.0f);
        builder.SetValue(target, builder.GroupAt(0).pitchIndex, 1.0f);
        for (int i = 0; i < 7; ++i)
            builder.SetValue(target, parameters[i], targets[i]);
        BuiltMixerConstant constant(builder);
        ASSERT_NE(Create(constant), nullptr);
        AudioMixerTransitionToSnapshot(*m_Memory, static_cast<int32_t>(target), 1.0f);
        Update(0.25f);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(GetAudioMixerParameterValue(*m_Memory, parameters[i]), c.expected[i]) << "kind " << c.kind << " parameter " << i;
        EXPECT_EQ(GetAudioMixerParameterValue(*m_Memory, builder.GroupAt(0).pitchIndex), 1.0f);
        Destroy();
    }
}

TEST_F(MixerDouble, TransitionsBlendsAndOverridesMoveTheParameters)
{
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t volume = builder.GroupAt(master).volumeIndex;
    const uint32_t extra = builder.AddParameter(10.0f);
    const uint32_t quiet = builder.AddSnapshot("Quiet");
    const uint32_t loud = builder.AddSnapshot("Loud");
    builder.SetValue(0, volume, -10.0f);
    builder.SetValue(quiet, volume, -40.0f);
    builder.SetValue(loud, volume, 6.0f);
    builder.SetValue(quiet, extra, 30.0f);
    builder.SetValue(loud, extra, -10.0f);
    builder.AddTransition(quiet, kTransitionStepAtEnd, extra);
    const uint32_t exposed = builder.AddExposed("Volume", volume);
    BuiltMixerConstant constant(builder);
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(FindAudioMixerSnapshot(*constant, "Quiet"), static_cast<int32_t>(quiet));
    EXPECT_EQ(FindAudioMixerSnapshot(*constant, "quiet"), -1);
    EXPECT_EQ(FindAudioMixerExposedParameter(*constant, "Volume"), static_cast<int32_t>(exposed));
    EXPECT_EQ(FindAudioMixerExposedParameter(*constant, ""), -1);

    // Time 0 applies at once.
    AudioMixerTransitionToSnapshot(*memory, quiet, 0.0f);
    Update(0.0f);
    EXPECT_EQ(GetAudioMixerParameterValue(*memory, volume), -40.0f);
    // A second of linear move, its extra parameter stepping at the end; a second call for the
    // snapshot being approached only changes the time.
    AudioMixerTransitionToSnapshot(*memory, 0, 1.0f);
    Update(0.25f);
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -32.5f);
    EXPECT_EQ(GetAudioMixerParameterValue(*memory, extra), 30.0f - 20.0f * 0.25f);
    AudioMixerTransitionToSnapshot(*memory, 0, 0.5f);
    Update(0.125f);
    EXPECT_FLOAT_EQ(memory->transitionProgress, 0.5f);
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -25.0f);
    // A blend: negative weights count as 0, the rest are scaled to 1; the index stays.
    const int32_t snapshots[] = {static_cast<int32_t>(quiet), static_cast<int32_t>(loud), 0};
    const float weights[] = {1.0f, 3.0f, -2.0f};
    AudioMixerTransitionToSnapshots(*constant, *memory, snapshots, weights, 3, 0.0f);
    Update(0.0f);
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -40.0f * 0.25f + 6.0f * 0.75f);
    EXPECT_EQ(memory->currentSnapshot, 0);
    const float none[] = {0.0f, -1.0f, 0.0f};
    AudioMixerTransitionToSnapshots(*constant, *memory, snapshots, none, 3, 2.0f);
    Update(1.0f);
    EXPECT_FLOAT_EQ(GetAudioMixerParameterValue(*memory, volume), -5.5f * 0.5f);
    Update(1.0f);
    EXPECT_EQ(GetAudioMixerParameterValue(*memory, volume), 0.0f);
    EXPECT_EQ(GetAudioMixerParameterValue(*memory, extra), 0.0f);
    // A single-snapshot transition ends the blend even for the current index.
    AudioMixerTransitionToSnapshot(*memory, 0, 0.0f);
    EXPECT_FALSE(memory->blending);
    Update(0.0f);
    EXPECT_EQ(GetAudioMixerParameterValue(*memory, volume), -10.0f);

    // An override wins over the snapshot; -80 dB or less is silence; clearing hands back.
    Engine().calls.clear();
    SetAudioMixerExposedParameter(*memory, exposed, -85.0f);
    EXPECT_EQ(GetAudioMixerExposedParameter(*memory, exposed), -85.0f);
    Update(0.0f);
    EXPECT_EQ(memory->vuFaderStates[0].targetGain.Get(), 0.0f);
    EXPECT_EQ(Graph(), Calls{"setAudibilityFactor(Master, 0)"});
    ClearAudioMixerExposedParameter(*memory, exposed);
    EXPECT_EQ(GetAudioMixerExposedParameter(*memory, exposed), -85.0f); // the current value until the update
    Update(0.0f);
    EXPECT_EQ(GetAudioMixerExposedParameter(*memory, exposed), -10.0f);
    float values[1] = {-3.0f};
    EXPECT_FALSE(SetAudioMixerExposedParameterValues(*constant, *memory, values, 2));
    EXPECT_TRUE(SetAudioMixerExposedParameterValues(*constant, *memory, values, 1));
    Update(0.0f);
    EXPECT_EQ(GetAudioMixerParameterValue(*memory, volume), -3.0f);
    ClearAllAudioMixerExposedParameters(*constant, *memory);
    EXPECT_TRUE(GetAudioMixerExposedParameterValues(*constant, *memory, values, 1));
    EXPECT_EQ(values[0], -std::numeric_limits<float>::infinity());
}

// One update as the engine and the scripts see it: its calls and two parameters afterwards.
struct MixerFrame
{
    Calls calls;
    float volume, parameter;
    bool operator==(const MixerFrame&) const = default;
};
void PrintTo(const MixerFrame& frame, std::ostream* out)
{
    *out << "{volume " << frame.volume << ", parameter " << frame.parameter << ", calls";
    for (const std::string& call : frame.calls)
        *out << " " << call;
    *out << "}";
}

// A mixer whose last update moved nothing skips the move until something changes an input of it.
// Each change, made at rest, must give the same engine calls and values, frame by frame, as the
// same frames run in full (the rest flag dropped before every update).
TEST_F(MixerDouble, EachChangeAtRestWakesTheUpdateAndSendsWhatAFullUpdateWould)
{
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master", -1, -6.0f);
    const uint32_t volume = builder.GroupAt(master).volumeIndex;
    const uint32_t effect = builder.AddEffect(8, master);
    builder.AddWetLevel(effect, -3.0f);
    const uint32_t parameter = builder.AddEffectParameter(effect, 0.5f);
    const uint32_t other = builder.AddSnapshot("Other");
    builder.SetValue(other, volume, -20.0f);
    builder.SetValue(other, parameter, 2.0f);
    builder.AddTransition(other, kTransitionStepAtEnd, parameter);
    const uint32_t exposed = builder.AddExposed("Volume", volume);
    BuiltMixerConstant constant(builder);
    const int32_t otherIndex = static_cast<int32_t>(other);

    using Change = void (*)(const AudioMixerConstant&, AudioMixerMemory&, uint32_t, int32_t);
    const struct
    {
        const char* name;
        Change change;
        float step; // the time step of the frames after the change
    } cases[] = {
        {"snapshot at once",
         [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t, int32_t s) { AudioMixerTransitionToSnapshot(m, s, 0.0f); }, 0.02f},
        {"snapshot over a second",
         [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t, int32_t s) { AudioMixerTransitionToSnapshot(m, s, 1.0f); }, 0.25f},
        {"the current snapshot, a new time",
         [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t, int32_t) { AudioMixerTransitionToSnapshot(m, 0, 1.0f); }, 0.25f},
        {"a time step backwards",
         [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t, int32_t) { AudioMixerTransitionToSnapshot(m, 0, 1.0f); }, -0.25f},
        {"a blend",
         [](const AudioMixerConstant& c, AudioMixerMemory& m, uint32_t, int32_t s) {
             const int32_t snapshots[] = {0, s};
             const float weights[] = {1.0f, 1.0f};
             AudioMixerTransitionToSnapshots(c, m, snapshots, weights, 2, 0.5f);
         },
         0.25f},
        {"an override",
         [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t x, int32_t) { SetAudioMixerExposedParameter(m, x, -85.0f); }, 0.02f},
        {"an override of the value it has",
         [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t x, int32_t) { SetAudioMixerExposedParameter(m, x, -6.0f); }, 0.02f},
        {"all values set",
         [](const AudioMixerConstant& c, AudioMixerMemory& m, uint32_t, int32_t) {
             const float values[] = {3.0f};
             SetAudioMixerExposedParameterValues(c, m, values, 1);
         },
         0.02f},
    };
    // Both clearing operations run on a mixer overridden before it came to rest.
    const struct
    {
        const char* name;
        Change change;
    } clears[] = {
        {"an override cleared",
         [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t x, int32_t) { ClearAudioMixerExposedParameter(m, x); }},
        {"every override cleared",
         [](const AudioMixerConstant& c, AudioMixerMemory& m, uint32_t, int32_t) { ClearAllAudioMixerExposedParameters(c, m); }},
    };
    const auto run = [&](Change before, Change change, float step, bool full) {
        std::vector<MixerFrame> frames;
        AudioMixerMemory* memory = Create(constant);
        if (memory == nullptr)
            return frames;
        if (before != nullptr)
            before(*constant, *memory, exposed, otherIndex);
        for (int frame = 0; frame < 3; ++frame)
            Update(0.02f);
        EXPECT_TRUE(memory->atRest);
        Engine().calls.clear();
        change(*constant, *memory, exposed, otherIndex);
        for (int frame = 0; frame < 6; ++frame)
        {
            if (full)
                memory->atRest = false;
            Update(step);
            frames.push_back({Graph(), GetAudioMixerParameterValue(*memory, volume), GetAudioMixerParameterValue(*memory, parameter)});
            Engine().calls.clear();
        }
        Destroy();
        return frames;
    };
    const Change override = [](const AudioMixerConstant&, AudioMixerMemory& m, uint32_t x, int32_t) {
        SetAudioMixerExposedParameter(m, x, -40.0f);
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(nullptr, c.change, c.step, false), run(nullptr, c.change, c.step, true)) << c.name;
    for (const auto& c : clears)
    {
        const std::vector<MixerFrame> frames = run(override, c.change, 0.02f, false);
        EXPECT_EQ(frames, run(override, c.change, 0.02f, true)) << c.name;
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames[0].volume, -6.0f) << c.name;
    }

    // At rest an update sends no parameter but still watches the suspend state: a channel
    // playing below wakes the master.
    Engine().channelsPlaying = true;
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    Update(0.02f);
    ASSERT_TRUE(memory->atRest);
    FMOD::Channel* channel = MakeLooseDoubleChannel();
    PutDoubleChannelInGroup(channel, memory->groupChannelGroups[master]);
    Engine().calls.clear();
    Update(0.02f);
    EXPECT_EQ(Graph(), (Calls{"isPlaying()", "getActive(Master.head)", "setActive(Master.head, 1)"}));
    Destroy();
    FreeLooseDoubleChannel(channel);
}

TEST(MixerTransitions, KindsShapeTheMoveAndUnknownKindsDriveToZero)
{
    const struct
    {
        int32_t kind;
        float t;
        float value;
    } cases[] = {
        {0, 0.25f, 2.5f},  {1, 0.25f, 1.5625f}, {1, 1.5f, 10.0f}, {2, 0.5f, 2.5f}, {3, 0.25f, 5.0f}, {4, 0.0f, 0.0f},
        {4, 1e-8f, 10.0f}, {5, 0.999f, 0.0f},   {5, 1.0f, 10.0f}, {6, 0.5f, 0.0f}, {-1, 0.5f, 0.0f},
    };
    for (const auto& entry : cases)
        EXPECT_FLOAT_EQ(AudioMixerTransitionValue(static_cast<AudioMixerTransitionKind>(entry.kind), 0.0f, 10.0f, entry.t), entry.value)
            << entry.kind << " at " << entry.t;
    // Equal ends give the target, whatever the kind.
    EXPECT_EQ(AudioMixerTransitionValue(static_cast<AudioMixerTransitionKind>(9), 4.0f, 4.0f, 0.5f), 4.0f);
}

TEST_F(MixerDouble, ASilentMixerSuspendsAndAnythingPlayingWakesIt)
{
    MixerConstantBuilder builder;
    const uint32_t master = builder.AddGroup("Master");
    const uint32_t music = builder.AddGroup("Music", 0);
    BuiltMixerConstant constant(builder);
    Engine().channelsPlaying = true;
    // Created with suspend and nothing playing: the first update already suspends.
    AudioMixerMemory* memory = Create(constant, 0, true);
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->vuFaderStates[master].suspendCountdown.load(), -1);
    EXPECT_EQ(Engine().Count("setActive(Master.head, 0)"), 1u);
    EXPECT_TRUE(IsAudioMixerSuspended(*memory));
    float levels[18];
    EXPECT_EQ(GetAudioMixerGroupVULevels(*constant, *memory, MixerConstantBuilder::GroupGUID(master), true, levels), 2);
    for (float level : levels)
        EXPECT_EQ(level, -80.0f);

    // A channel below wakes it: the inactive head is turned on; the next update sees it active
    // and holds it awake for a second of samples.
    FMOD::Channel* channel = MakeLooseDoubleChannel();
    PutDoubleChannelInGroup(channel, memory->groupChannelGroups[music]);
    Engine().calls.clear();
    Update(0.02f, 1.0f);
    EXPECT_EQ(Graph(), (Calls{"isPlaying()", "getActive(Master.head)", "setActive(Master.head, 1)"}));
    EXPECT_EQ(memory->vuFaderStates[master].suspendCountdown.load(), -1);
    Update(0.02f, 1.0f);
    EXPECT_EQ(memory->vuFaderStates[master].suspendCountdown.load(), 48000);
    EXPECT_FALSE(IsAudioMixerSuspended(*memory));
    // Silent again, but the countdown still runs: nothing happens until the unit lowers it.
    Engine().channelsPlaying = false;
    Engine().calls.clear();
    Update(0.02f, 1.0f);
    EXPECT_EQ(Engine().Count("setActive"), 0u);
    memory->vuFaderStates[master].suspendCountdown.store(0);
    Update(0.02f, 1.0f);
    EXPECT_TRUE(IsAudioMixerSuspended(*memory));
    // On request: resuming an active head restarts the countdown.
    SetAudioMixerSuspended(*memory, false);
    EXPECT_FALSE(IsAudioMixerSuspended(*memory));
    SetAudioMixerSuspended(*memory, false);
    EXPECT_EQ(memory->vuFaderStates[master].suspendCountdown.load(), 48000);
    Destroy();
    FreeLooseDoubleChannel(channel);
}

TEST_F(MixerDouble, MutingFlagsTheGroupAndItsPluginStatesWithoutRerouting)
{
    static AudioEffectDefinition plugin = MakeAudioMixerEffectDefinition(AudioMixerBuiltinEffect::kReceive);
    std::strcpy(plugin.name, "Keyed");
    RegisterAudioEffectDefinition(&plugin);
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    const uint32_t music = builder.AddGroup("Music", 0);
    const uint32_t effect = builder.AddEffect(builder.PluginType("Keyed"), music);
    builder.SetSideChainBuffers(2);
    BuiltMixerConstant constant(builder);
    AudioMixerMemory* memory = Create(constant);
    ASSERT_NE(memory, nullptr);
    // A registered side-chain target plug-in takes a buffer and its state knows it.
    void* userData = nullptr;
    ASSERT_EQ(memory->effects[effect].unit->getUserData(&userData), FMOD_OK);
    AudioEffectState* state = static_cast<AudioEffectState*>(userData);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->sideChainBuffer, memory->sideChainBuffers);
    EXPECT_EQ(state->flags, kAudioEffectStateSideChainTarget);
    EXPECT_EQ(state->structSize, 80u);
    Engine().calls.clear();
    SetAudioMixerGroupMuted(*constant, *memory, music, true);
    EXPECT_EQ(memory->groupMutedFlags[music], 1);
    EXPECT_EQ(state->flags, kAudioEffectStateSideChainTarget | kAudioEffectStateMuted);
    SetAudioMixerGroupMuted(*constant, *memory, music, false);
    EXPECT_EQ(state->flags, kAudioEffectStateSideChainTarget);
    EXPECT_TRUE(Engine().calls.empty());
    Destroy();
    UnregisterAudioEffectDefinition(&plugin);
}
} // namespace MORIX_TEST_LOCAL
