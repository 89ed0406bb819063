// The built-in filters' classes and stored forms: each registers under "Audio" with its ID
// (the base abstract), and its type tree holds the Behaviour fields then its own in their
// stored order (the echo's wet mix before its dry mix; the low-pass resonance before the curve,
// class version 3, the curve of type "AnimationCurve" version 2). Each filter is heard through
// its own unit: a generator plays into the master group holding the unit the component made and
// pushed, and the output equals the sound engine's published designs as scipy computes them
// (effect_model.py of the sound layer's fixtures) within 1e-5.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/TestObjects.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Modules/Audio/Public/AudioChorusFilter.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "PlatformLayers/SoundEngine/Tests/SoundTestSupport.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/TempFolder.h"
#include "Tools/TestSupport/TransferRoundTrip.h"
#include "Tools/TestSupport/TypeTreeRows.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using Fields = std::vector<std::pair<std::string, std::string>>;

// Checks the filter components by their registered classes and stored fields, by the sound of
// their units, and by reading hand-written stored bytes. In the sound tests a generator starts
// paused on the master group, the filter makes its unit and pushes its settings, the unit joins
// the group, and only then is the channel let go and the output pulled. The two model-driven tests
// get their cases, inputs and expected samples from a Python script and compare the left channel.
// A filter there outlives the sound system of its case, so its unit is released by hand before
// that system goes.
Fields TopFields(Object& object, int16_t* version = nullptr)
{
    TypeTree tree;
    test::BuildObjectTypeTree(object, tree);
    std::vector<test::NodeRow> rows;
    // The root sits at depth 0, so its direct fields are the rows of depth 1. The parts of a
    // compound field lie deeper and are dropped below, which leaves an AnimationCurve as one entry
    // whatever it holds.
    test::Flatten(tree.Root(), 0, rows);
    // The version on the root node is the one of the class itself, not of a field such as the
    // curve.
    if (version != nullptr)
        *version = tree.Root().Node().version;
    Fields fields;
    for (const test::NodeRow& row : rows)
        if (row.depth == 1)
            fields.emplace_back(row.name, row.type);
    return fields;
}

TEST(AudioFilterClasses, EachFilterRegistersUnderAudioWithItsIDAndTheBaseIsAbstract)
{
    // The base stands in the table among its subclasses, so its ID and module are checked like
    // theirs; the test on type against base below keeps it out of the checks that only a subclass
    // can pass.
    const std::pair<const char*, int32_t> classes[] = {{"AudioHighPassFilter", 165}, {"AudioChorusFilter", 166}, {"AudioEchoFilter", 168},
                                                       {"AudioLowPassFilter", 169},  {"AudioDistortionFilter", 170}, {"AudioFilter", 181},
                                                       {"AudioReverbFilter", 164}};
    const TypeRecord* base = GetTypeRegistry().FindTypeByName("AudioFilter", false);
    ASSERT_NE(base, nullptr);
    for (const auto& [name, id] : classes)
    {
        SCOPED_TRACE(name);
        const TypeRecord* type = GetTypeRegistry().FindTypeByName(name, false);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->classID, id);
        EXPECT_STREQ(type->module, "Audio");
        if (type != base)
        {
            EXPECT_EQ(type->base, base);
            EXPECT_NE(type->factory, nullptr);
        }
    }
    // Without a factory the registry has nothing to make an object with; this is what marks the
    // base as abstract here.
    EXPECT_EQ(base->factory, nullptr);
}

TEST(AudioFilterStoredForm, TheFieldsFollowTheBehaviourInTheirStoredOrder)
{
    const Fields behaviour = {{"m_GameObject", "PPtr<GameObject>"}, {"m_Enabled", "UInt8"}};
    // Works on a copy, so the shared Behaviour list stays at its two entries for each of the
    // following comparisons.
    auto with = [&](Fields own) {
        Fields all = behaviour;
        all.insert(all.end(), own.begin(), own.end());
        return all;
    };
    AudioHighPassFilter highPass(kMemAudio);
    EXPECT_EQ(TopFields(highPass), with({{"m_CutoffFrequency", "float"}, {"m_HighpassResonanceQ", "float"}}));
    // The stored order differs from the order of the unit's parameters: wet comes before dry here,
    // while MakeFilter gives parameter 3 to the dry mix and 4 to the wet one. Changing the stored
    // order to match would break data already saved.
    AudioEchoFilter echo(kMemAudio);
    EXPECT_EQ(TopFields(echo),
              with({{"m_Delay", "unsigned int"}, {"m_DecayRatio", "float"}, {"m_WetMix", "float"}, {"m_DryMix", "float"}}));
    AudioDistortionFilter distortion(kMemAudio);
    EXPECT_EQ(TopFields(distortion), with({{"m_DistortionLevel", "float"}}));
    AudioChorusFilter chorus(kMemAudio);
    EXPECT_EQ(TopFields(chorus), with({{"m_DryMix", "float"},
                                       {"m_WetMix1", "float"},
                                       {"m_WetMix2", "float"},
                                       {"m_WetMix3", "float"},
                                       {"m_Delay", "float"},
                                       {"m_Rate", "float"},
                                       {"m_Depth", "float"}}));
    AudioLowPassFilter lowPass(kMemAudio);
    // Starts at 0, so the check for 3 passes only when TopFields has written the version.
    int16_t version = 0;
    EXPECT_EQ(TopFields(lowPass, &version), with({{"m_LowpassResonanceQ", "float"}, {"lowpassLevelCustomCurve", "AnimationCurve"}}));
    EXPECT_EQ(version, 3);

    AudioReverbFilter reverb(kMemAudio);
    // Fourteen floats come first and the one int last; the flag checks below count on that order.
    Fields own;
    for (const char* name : {"m_DryLevel", "m_Room", "m_RoomHF", "m_DecayTime", "m_DecayHFRatio", "m_ReflectionsLevel", "m_ReverbLevel",
                             "m_ReverbDelay", "m_Diffusion", "m_Density", "m_HFReference", "m_RoomLF", "m_LFReference", "m_ReflectionsDelay"})
        own.emplace_back(name, "float");
    own.emplace_back("m_ReverbPreset", "int");
    EXPECT_EQ(TopFields(reverb), with(own));
    // TopFields keeps only name and type, so the tree is built once more to see the flags. Neither
    // an int nor a float has rows below it, so the last row is the preset and the one before it is
    // m_ReflectionsDelay; a compound field added at the end would shift both.
    TypeTree tree;
    test::BuildObjectTypeTree(reverb, tree);
    std::vector<test::NodeRow> rows;
    test::Flatten(tree.Root(), 0, rows);
    EXPECT_EQ(rows.back().name, "m_ReverbPreset");
    EXPECT_EQ(rows.back().metaFlags, 0x800000u);
    EXPECT_EQ(rows[rows.size() - 2].metaFlags, 0u);
}

// The component of the unit type with the case's parameters given through its setters.
std::unique_ptr<AudioFilter> MakeFilter(int type, const std::map<int, float>& p)
{
    // A parameter the case does not name counts as 0, not as the component's default, so a case
    // must list each value that should differ from 0. The map is const, hence at() in place of the
    // inserting operator[].
    auto at = [&](int index) { return p.count(index) != 0 ? p.at(index) : 0.0f; };
    switch (type)
    {
        // The cutoff set here changes the component only; the sound test hands it to the unit by a
        // separate SetDSPCutoff after the push.
        case 3:
        {
            auto filter = std::make_unique<AudioLowPassFilter>(kMemAudio);
            filter->Reset();
            filter->SetCutoffFrequency(at(0));
            filter->SetLowpassResonanceQ(at(1));
            return filter;
        }
        case 5:
        {
            auto filter = std::make_unique<AudioHighPassFilter>(kMemAudio);
            filter->Reset();
            filter->SetCutoffFrequency(at(0));
            filter->SetHighpassResonanceQ(at(1));
            return filter;
        }
        // The delay is a whole number in the component, so the cast drops any fraction: 500.7
        // would become 500. Index 2 is not read, as no setter here takes it.
        case 6:
        {
            auto filter = std::make_unique<AudioEchoFilter>(kMemAudio);
            filter->Reset();
            filter->SetDelay(static_cast<uint32_t>(at(0)));
            filter->SetDecayRatio(at(1));
            filter->SetDryMix(at(3));
            filter->SetWetMix(at(4));
            return filter;
        }
        case 8:
        {
            auto filter = std::make_unique<AudioDistortionFilter>(kMemAudio);
            filter->Reset();
            filter->SetDistortionLevel(at(0));
            return filter;
        }
        // A type with no component here gives null, and the caller skips that case. The models may
        // therefore cover more unit types than this switch, the chorus (12) among them.
        default: return nullptr;
    }
}

TEST(AudioFilterSound, EachFilterSoundsAsItsUnitsDesign)
{
    test::TempFolder folder;
    // Error output is joined to the normal output, so a script that fails shows up in the lines
    // read below. A line starting "Traceback (most" gives no number for the type, the stream stops
    // there, frames stays 0 and the assertion prints the line.
    const std::string output =
        test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_SOUND_FIXTURES) + "/effect_model.py " + folder.Path() + " 2>&1");
    std::istringstream lines(output);
    std::string line;
    int heard = 0;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string name;
        int type = 0;
        uint32_t frames = 0;
        fields >> name >> type >> frames;
        ASSERT_GT(frames, 0u) << line;
        std::map<int, float> parameters;
        // Each remaining word has the form index=value: "1=0.7" is cut at the sign into key 1 and
        // value 0.7. A word that does not start with a number makes std::stoi throw, which ends
        // the test as failed.
        for (std::string assignment; fields >> assignment;)
            parameters[std::stoi(assignment.substr(0, assignment.find('=')))] = std::stof(assignment.substr(assignment.find('=') + 1));
        std::unique_ptr<AudioFilter> filter = MakeFilter(type, parameters);
        if (filter == nullptr)
            continue;
        SCOPED_TRACE(name);
        ++heard;
        // A new sound system for each case, so no echo tail or leftover unit of the case before
        // can reach the samples compared.
        test::PulledAudio audio;
        ASSERT_TRUE(audio.started);
        test::GeneratedSamples samples;
        samples.values = test::ReadFloats(folder.Join(name + ".in.f32"));
        // The generator reads from samples through this bare pointer, so samples has to live until
        // the generator is released at the end of the case.
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &test::PlayGeneratedSamples;
        description.userdata = &samples;
        FMOD::DSP* generator = nullptr;
        ASSERT_EQ(audio.System()->createDSP(&description, &generator), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        // Started paused: the expected samples count from the generator's first frame, so none may
        // be mixed before the unit is in the group.
        ASSERT_EQ(audio.System()->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel), FMOD_OK);
        // Made and pushed as an owner and the activation do it.
        FMOD::DSP* unit = filter->GetOrCreateDSP();
        ASSERT_NE(unit, nullptr);
        filter->AddToManager();
        // The push of the settings does not settle the low-pass cutoff, which on a scene object
        // comes from the listener or source each frame. With neither here, the test gives
        // parameter 0 to the unit itself.
        if (type == 3)
            static_cast<AudioLowPassFilter*>(filter.get())->SetDSPCutoff(parameters[0]);
        FMOD::ChannelGroup* master = nullptr;
        ASSERT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
        ASSERT_EQ(master->addDSP(unit, nullptr), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        // Only whole blocks can be pulled and the division drops a remainder, so the frame count
        // of a case should be a multiple of the block. Otherwise the output is shorter than the
        // model's and the size check below stops the case.
        const std::vector<float> stereo = audio.Pull(frames / test::kAudioTestBlock);
        const std::vector<float> expected = test::ReadFloats(folder.Join(name + ".f32"));
        std::vector<float> left(stereo.size() / 2);
        // The pulled samples are interleaved, left then right: frame 3 has its left value at index
        // 6 and its right one at 7.
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = stereo[2 * i];
        ASSERT_EQ(left.size(), expected.size());
        const long mismatch = test::FirstMismatch(left, expected, 1e-5f);
        EXPECT_EQ(mismatch, -1) << "frame " << mismatch;
        // The local audio was declared after filter and so is destroyed first. The unit belongs to
        // that sound system and has to be given back while it still runs.
        filter->ReleaseDSP();
        channel->stop();
        generator->release();
    }
    // Guards against passing with nothing tested: with no output, or with only unit types that
    // MakeFilter does not know, the loop would end without one comparison.
    EXPECT_GE(heard, 16) << output;
}

// The six filters on one active game object, as a scene's awake brings them: each makes its
// unit and pushes its settings; disabling a component or deactivating the object bypasses the
// unit it keeps; destroying the object releases them.
TEST(AudioFilterSound, TheSixFiltersOfAGameObjectMakeAndPushTheirUnitsWhenTheyAwake)
{
    test::PulledAudio audio;
    ASSERT_TRUE(audio.started);
    test::TestObjects objects;
    GameObject* root = test::MakeHierarchyNode("Filtered", nullptr);
    // The order matters: the table of pushed values below names a filter by its position here,
    // from 0 for the high-pass to 5 for the reverb.
    std::vector<AudioFilter*> filters = {objects.MakeComponent<AudioHighPassFilter>(root), objects.MakeComponent<AudioLowPassFilter>(root),
                                         objects.MakeComponent<AudioEchoFilter>(root),     objects.MakeComponent<AudioDistortionFilter>(root),
                                         objects.MakeComponent<AudioChorusFilter>(root),   objects.MakeComponent<AudioReverbFilter>(root)};
    for (AudioFilter* filter : filters)
    {
        // The defaults go in before the awake, because the awake is what pushes them. The values
        // read back below are thus the defaults, as no setter is called.
        filter->Reset();
        filter->AwakeFromLoad(kAwakeModeClone);
    }
    // What the units were given, read back from the engine: (filter, index, value).
    const struct
    {
        // A position in filters, while index is a parameter of that filter's unit: {2, 3, 1.0f}
        // expects the echo's dry mix to be 1. The low-pass has no row for parameter 0, since its
        // cutoff is not part of this push.
        int filter;
        int index;
        float value;
    } pushed[] = {{0, 0, 5000.0f}, {0, 1, 1.0f}, {1, 1, 1.0f}, {2, 0, 500.0f}, {2, 3, 1.0f}, {3, 0, 0.5f},
                  {4, 4, 40.0f},   {4, 6, 0.03f}, {5, 3, 1.0f}, {5, 5, -10000.0f}, {5, 13, 250.0f}};
    for (const auto& p : pushed)
    {
        SCOPED_TRACE(testing::Message() << p.filter << " " << p.index);
        FMOD::DSP* unit = filters[static_cast<size_t>(p.filter)]->GetDSP();
        ASSERT_NE(unit, nullptr);
        float value = 0.0f;
        ASSERT_EQ(unit->getParameter(p.index, &value, nullptr, 0), FMOD_OK);
        EXPECT_FLOAT_EQ(value, p.value);
    }
    // Needs a filter that has its unit. The table above names each of the six filters at least
    // once and asserts the unit, so the calls below can count on it.
    auto bypassed = [](AudioFilter* filter) {
        bool bypass = false;
        EXPECT_EQ(filter->GetDSP()->getBypass(&bypass), FMOD_OK);
        return bypass;
    };
    for (AudioFilter* filter : filters)
        EXPECT_FALSE(bypassed(filter));
    // Kept to show that disabling holds on to the very same unit; a release followed by a new one
    // would lose its place in the group it runs in.
    FMOD::DSP* echoUnit = filters[2]->GetDSP();
    filters[2]->SetEnabled(false);
    EXPECT_TRUE(bypassed(filters[2]));
    EXPECT_EQ(filters[2]->GetDSP(), echoUnit);
    filters[2]->SetEnabled(true);
    EXPECT_FALSE(bypassed(filters[2]));
    root->SetActive(false);
    for (AudioFilter* filter : filters)
        EXPECT_TRUE(bypassed(filter));
    // All six are still counted while the object is inactive: the manager tracks who holds a unit,
    // not who is heard, so that it can reach the bypassed ones too.
    EXPECT_EQ(GetAudioManager().GetFilterUnitHolders().Count(), 6u);
    // After this the pointers in filters and root lead to destroyed objects; only the manager's
    // count may still be asked.
    DestroyGameObjectHierarchy(*root);
    EXPECT_EQ(GetAudioManager().GetFilterUnitHolders().Count(), 0u);
}

// The components at their defaults, against the sound layer's models given those defaults.
TEST(AudioFilterSound, AtTheirDefaultsEachFilterSoundsAsItsDesign)
{
    test::TempFolder folder;
    const std::string output = test::CommandOutput("/usr/bin/python3 " + std::string(MORIX_AUDIO_FIXTURES) + "/filter_defaults_model.py " +
                                                   folder.Path() + " 2>&1");
    std::istringstream lines(output);
    std::string line;
    int heard = 0;
    while (std::getline(lines, line))
    {
        std::istringstream fields(line);
        std::string name;
        int type = 0;
        uint32_t frames = 0;
        fields >> name >> type >> frames;
        ASSERT_GT(frames, 0u) << line;
        SCOPED_TRACE(name);
        std::unique_ptr<AudioFilter> filter;
        switch (type)
        {
            case 3: filter = std::make_unique<AudioLowPassFilter>(kMemAudio); break;
            case 5: filter = std::make_unique<AudioHighPassFilter>(kMemAudio); break;
            case 6: filter = std::make_unique<AudioEchoFilter>(kMemAudio); break;
            case 8: filter = std::make_unique<AudioDistortionFilter>(kMemAudio); break;
            case 12: filter = std::make_unique<AudioChorusFilter>(kMemAudio); break;
            // Here an unknown type is a failure, where the test with given parameters skips it:
            // the script and this switch must name the same filters. FAIL returns at once, so
            // filter is never null after the switch.
            default: FAIL() << line;
        }
        filter->Reset();
        ++heard;
        test::PulledAudio audio;
        ASSERT_TRUE(audio.started);
        test::GeneratedSamples samples;
        samples.values = test::ReadFloats(folder.Join(name + ".in.f32"));
        FMOD_DSP_DESCRIPTION description = {};
        description.read = &test::PlayGeneratedSamples;
        description.userdata = &samples;
        FMOD::DSP* generator = nullptr;
        ASSERT_EQ(audio.System()->createDSP(&description, &generator), FMOD_OK);
        FMOD::Channel* channel = nullptr;
        ASSERT_EQ(audio.System()->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel), FMOD_OK);
        // No GetOrCreateDSP comes first as in the test above: AddToManager makes a missing unit
        // before it pushes, so GetDSP has one to return below.
        filter->AddToManager();
        // The listener's push of the low-pass cutoff: the curve's first key.
        if (type == 3)
            static_cast<AudioLowPassFilter*>(filter.get())->SetDSPCutoff(static_cast<AudioLowPassFilter*>(filter.get())->GetCutoffFrequency());
        FMOD::ChannelGroup* master = nullptr;
        ASSERT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
        ASSERT_EQ(master->addDSP(filter->GetDSP(), nullptr), FMOD_OK);
        ASSERT_EQ(channel->setPaused(false), FMOD_OK);
        const std::vector<float> stereo = audio.Pull(frames / test::kAudioTestBlock);
        const std::vector<float> expected = test::ReadFloats(folder.Join(name + ".f32"));
        // The left buffer takes its size from the expected samples, so this check is also what
        // keeps the read of stereo at 2 * i inside its bounds.
        ASSERT_EQ(stereo.size() / 2, expected.size());
        std::vector<float> left(expected.size());
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = stereo[2 * i];
        const long mismatch = test::FirstMismatch(left, expected, 1e-5f);
        // The mismatch is used as an index for the message, so it is held at 0 unless positive; -1
        // would otherwise reach outside both vectors.
        EXPECT_EQ(mismatch, -1) << "frame " << mismatch << ": " << left[mismatch > 0 ? mismatch : 0] << " against "
                                << expected[mismatch > 0 ? mismatch : 0];
        filter->ReleaseDSP();
        channel->stop();
        generator->release();
    }
    // One line for each case of the switch. The reverb is not among them; its sound is tested by
    // decay time and by its dry path further down.
    EXPECT_EQ(heard, 5) << output;
}

TEST(AudioFilterSound, TheLowPassDefaultKeyCutsAt5007Hz)
{
    AudioLowPassFilter filter(kMemAudio);
    filter.Reset();
    // The low-pass stores no cutoff field, as its type tree shows. The value asked for here is
    // worked out from the first key of its curve, so this pins the default curve and that
    // conversion together.
    EXPECT_NEAR(filter.GetCutoffFrequency(), 5007.7273, 1e-3);
}

// The low-pass layout of a stored class version: the Behaviour fields, the resonance, the curve.
struct LowPassLayout
{
    // The class version written into the tree; the reading filter decides by it whether the curve
    // is an old one.
    int version;
    // A whole filter, used only to supply the fields of its base classes; its own resonance and
    // curve stay unused in favour of the two members below.
    AudioLowPassFilter fields{kMemAudio};
    float resonance = 0.0f;
    AnimationCurve curve{kMemAudio};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        // The qualified call writes the base part alone. The low-pass's own Transfer would add its
        // resonance and curve too, and they would then stand twice in the layout. The names and
        // the order after it must match the real class.
        fields.AudioFilter::Transfer(transfer);
        transfer.Transfer(resonance, "m_LowpassResonanceQ");
        transfer.Transfer(curve, "lowpassLevelCustomCurve");
    }
};

// Appends the value's bytes as they lie in memory, with no padding for alignment. The width comes
// from T, so the callers name it: Put<int64_t>(bytes, 0) adds eight bytes, where the literal alone
// would be an int and add four.
template<class T>
void Put(dynamic_array<uint8_t>& bytes, T value)
{
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes.push_back(raw[i]);
}

TEST(AudioFilterStoredForm, AStoredLowPassOfVersionTwoOrLessIsMarkedForTheDistanceScale)
{
    // The two versions on either side of the limit; their bytes are the same and only the version
    // in the tree differs.
    for (int version : {2, 3})
    {
        SCOPED_TRACE(version);
        LowPassLayout layout{version};
        // Gives the image room for two keys. Their values do not matter, since only the tree and
        // the byte count of the image are used.
        layout.curve.ResizeKeys(2);
        test::StoredLayoutImage<LowPassLayout> image(layout, "AudioLowPassFilter");
        // By hand: m_GameObject (file 0, path 0), m_Enabled 1 and its padding, the resonance
        // 3.5, two keys (time, value, in, out), pre and post infinity 2, rotation order 4.
        dynamic_array<uint8_t> bytes;
        Put<int32_t>(bytes, 0);
        Put<int64_t>(bytes, 0);
        Put<uint8_t>(bytes, 1);
        // The first twelve bytes are the object reference and the thirteenth the flag; three zeros
        // bring the next float to offset 16, a multiple of four.
        for (int i = 0; i < 3; ++i)
            Put<uint8_t>(bytes, 0);
        Put<float>(bytes, 3.5f);
        Put<int32_t>(bytes, 2);
        // A straight line from 1 at distance 0 to 0 at distance 50, so the slope between the keys
        // is -1 / 50 = -0.02.
        for (float value : {0.0f, 1.0f, 0.0f, -0.02f, 50.0f, 0.0f, -0.02f, 0.0f})
            Put<float>(bytes, value);
        Put<int32_t>(bytes, 2);
        Put<int32_t>(bytes, 2);
        Put<int32_t>(bytes, 4);
        // 16 bytes up to the padding, 4 for the resonance, 4 for the key count, 32 for the keys
        // and 12 for the last three ints make 68. A different size means the hand-written form and
        // the layout disagree, and the reads below would prove nothing.
        ASSERT_EQ(bytes.size(), image.bytes.size());
        AudioLowPassFilter filter(kMemAudio);
        // The result is the number of bytes consumed; equal to the size, it shows that no field
        // was skipped or read at the wrong width.
        EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, bytes, filter), bytes.size());
        EXPECT_EQ(filter.GetLowpassResonanceQ(), 3.5f);
        const AnimationCurve& curve = filter.GetCutoffCurve();
        ASSERT_EQ(curve.GetKeyCount(), 2);
        EXPECT_EQ(curve.GetKey(1).time, 50.0f);
        EXPECT_EQ(curve.GetKey(0).outSlope, -0.02f);
        EXPECT_EQ(curve.GetPreInfinity(), 2);
        EXPECT_EQ(curve.GetRotationOrder(), 4);
        EXPECT_EQ(filter.CurveNeedsDistanceScale(), version <= 2);

        // On a game object with a source of maximum distance 50, the awake brings an old curve's
        // distances into 0..1, and again at each awake (the mark stays); a current one is kept.
        test::TestObjects objects;
        GameObject* owner = objects.MakeGameObject(false);
        AudioSource* source = objects.MakeComponent<AudioSource>(owner);
        source->Reset();
        source->SetMaxDistance(50.0f);
        AudioLowPassFilter* placed = objects.Make<AudioLowPassFilter>();
        EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, bytes, *placed), bytes.size());
        // Attached after the read, because the stored bytes carry an empty m_GameObject (file 0,
        // path 0).
        owner->AppendComponentPair(placed);
        // For version 2 the first awake gives 50 / 50 = 1 and the second 1 / 50 = 0.02; for
        // version 3 both leave 50.
        for (float expected : {version <= 2 ? 1.0f : 50.0f, version <= 2 ? 0.02f : 50.0f})
        {
            placed->AwakeFromLoad(kAwakeModeClone);
            ASSERT_EQ(placed->GetCutoffCurve().GetKeyCount(), 2);
            EXPECT_FLOAT_EQ(placed->GetCutoffCurve().GetKey(1).time, expected);
            EXPECT_EQ(placed->GetCutoffCurve().GetKey(0).time, 0.0f);
        }
        // Without a source there is no distance to scale by.
        AudioLowPassFilter* alone = objects.MakeComponent<AudioLowPassFilter>(objects.MakeGameObject(false));
        EXPECT_EQ(test::ReadObjectWithStoredTree(image.tree, bytes, *alone), bytes.size());
        alone->AwakeFromLoad(kAwakeModeClone);
        EXPECT_EQ(alone->GetCutoffCurve().GetKey(1).time, 50.0f);
    }
}

// The left channel of a signal through the reverb filter's unit, the filter set up by the caller.
std::vector<float> ThroughReverb(AudioReverbFilter& filter, std::vector<float> input, uint32_t blocks)
{
    test::PulledAudio audio;
    // EXPECT and not ASSERT throughout, because a failing ASSERT returns without a value and so
    // compiles only in a void function.
    EXPECT_TRUE(audio.started);
    test::GeneratedSamples samples;
    samples.values = std::move(input);
    FMOD_DSP_DESCRIPTION description = {};
    description.read = &test::PlayGeneratedSamples;
    description.userdata = &samples;
    FMOD::DSP* generator = nullptr;
    EXPECT_EQ(audio.System()->createDSP(&description, &generator), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    EXPECT_EQ(audio.System()->playDSP(FMOD_CHANNEL_FREE, generator, true, &channel), FMOD_OK);
    filter.AddToManager();
    FMOD::ChannelGroup* master = nullptr;
    EXPECT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
    EXPECT_EQ(master->addDSP(filter.GetDSP(), nullptr), FMOD_OK);
    EXPECT_EQ(channel->setPaused(false), FMOD_OK);
    const std::vector<float> stereo = audio.Pull(blocks);
    std::vector<float> left(stereo.size() / 2);
    for (size_t i = 0; i < left.size(); ++i)
        left[i] = stereo[2 * i];
    // The filter belongs to the caller and lives on, while the sound system ends with this
    // function; the unit has to go first.
    filter.ReleaseDSP();
    channel->stop();
    generator->release();
    return left;
}

// Schroeder's backward integration of the impulse response's energy; the decay from -5 to -25
// dB, extrapolated to 60 dB.
double ReverberationTime(const std::vector<float>& response)
{
    // One entry more than the response, left at 0, so the sum from the back can start without a
    // special case. Each entry then holds the energy from its frame to the end and never rises
    // with the index, which makes the first crossing of a level its only one.
    std::vector<double> energy(response.size() + 1, 0.0);
    for (size_t i = response.size(); i-- > 0;)
        energy[i] = energy[i + 1] + static_cast<double>(response[i]) * response[i];
    double start = -1.0, end = -1.0;
    for (size_t i = 0; i < response.size(); ++i)
    {
        // The level relative to the whole energy, so it starts at 0 dB: -5 dB is reached when
        // about 0.316 of the energy is left, -25 dB at about 0.00316. A silent response gives 0 /
        // 0, which passes neither comparison and leaves both marks at -1.
        const double level = 10.0 * std::log10(energy[i] / energy[0]);
        if (start < 0.0 && level <= -5.0)
            start = static_cast<double>(i);
        if (end < 0.0 && level <= -25.0)
            end = static_cast<double>(i);
    }
    // The span measured is 20 dB, hence the factor 3 for 60 dB: crossings half a second apart give
    // 1.5 s. If either level was not reached the result is 0, which fails the caller's comparison.
    return end > start && start >= 0.0 ? 3.0 * (end - start) / test::kAudioTestRate : 0.0;
}

TEST(AudioReverbFilterSound, AnImpulseDecaysInTheDecayTime)
{
    // decayTime is used only with preset 27; the other row takes its decay from the preset, so its
    // 0 is never set. Both times are in seconds.
    struct DecayCase
    {
        const char* name;
        int32_t preset;
        float decayTime;
        double expected;
    };
    for (const DecayCase& c : {DecayCase{"generic row", 1, 0.0f, 1.49}, {"short", 27, 0.5f, 0.5}, {"long", 27, 4.0f, 4.0}})
    {
        SCOPED_TRACE(c.name);
        AudioReverbFilter filter(kMemAudio);
        filter.Reset();
        // The wet path alone.
        filter.SetDryLevel(-10000.0f);
        if (c.preset == 27)
        {
            filter.SetRoom(0.0f);
            filter.SetDecayTime(c.decayTime);
            // High frequencies then decay as slowly as the low ones; otherwise the time measured
            // over the whole band would differ from the decay time set.
            filter.SetDecayHFRatio(1.0f);
        }
        // Chosen last, after the single settings. The decay times of 0.5 and 4 expected for preset
        // 27 hold only if choosing it keeps what was set before.
        filter.SetReverbPreset(c.preset);
        std::vector<float> impulse(1, 1.0f);
        // One and a half times the expected decay plus eight blocks. An even decay of 60 dB in
        // that time passes -25 dB at about 0.42 of it, so both crossings lie well before the end,
        // where the cut-off sum falls too fast.
        const std::vector<float> response = ThroughReverb(filter, impulse, static_cast<uint32_t>(c.expected * 1.5 * test::kAudioTestRate / test::kAudioTestBlock) + 8);
        const double measured = ReverberationTime(response);
        // A fifth either way: the short case may measure 0.4 to 0.6 s, the long one 3.2 to 4.8 s.
        EXPECT_NEAR(measured, c.expected, 0.2 * c.expected);
    }
}

TEST(AudioReverbFilterSound, WithoutARoomTheDryPathIsExact)
{
    AudioReverbFilter filter(kMemAudio);
    filter.Reset();
    filter.SetRoom(-10000.0f);
    // Reflections and reverb are turned up on purpose: with the room at its lowest, they must
    // still add nothing to the output.
    filter.SetReflectionsLevel(1000.0f);
    filter.SetReverbLevel(2000.0f);
    std::vector<float> input(8 * test::kAudioTestBlock);
    // The remainder of the square jumps about from frame to frame, so a delay of even one frame
    // would show. The values stay within 0.5 and are the same in each run.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = static_cast<float>(std::sin(0.01 * static_cast<double>(i * i % 9973))) * 0.5f;
    const std::vector<float> output = ThroughReverb(filter, input, 8);
    ASSERT_EQ(output.size(), input.size());
    // Compared bit for bit and not within a tolerance: the dry path may neither scale the samples
    // nor add a trace of the wet one.
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(output[i], input[i]) << i;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
