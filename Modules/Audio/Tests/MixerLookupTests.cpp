// Mixer groups found by GUID, name and path against a Python walk of the same tree, broken
// constants (an unended name buffer, parent cycles) read without overrun or endless walks, and
// sources routed to a muted group playing on, silently, into the mute group.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/mixer/AudioMixerGroupLookup.h"
#include "Modules/Audio/Public/mixer/Tests/MixerConstantBuilder.h"
#include "Modules/Audio/Public/mixer/audiomixerruntime.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Tools/TestSupport/CommandOutput.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TempFolder.h"

namespace MORIX_TEST_LOCAL
{
using namespace morix;
using namespace morix::test;

// Turns found GUIDs into group numbers in the order they came, so a test can write its expected
// result as {0, 1, 2}. A GUID that no group has comes out as 0xFFFFFFFF, and one that two groups
// share as the lower number.
std::vector<uint32_t> Indices(const AudioMixerConstant& constant, const dynamic_array<GUID>& guids)
{
    std::vector<uint32_t> indices;
    for (const GUID& guid : guids)
        indices.push_back(FindAudioMixerGroupIndex(constant, guid));
    return indices;
}

std::vector<uint32_t> Search(const AudioMixerConstant& constant, const char* text)
{
    dynamic_array<GUID> found;
    FindAudioMixerGroupsByPath(constant, text, found);
    return Indices(constant, found);
}

// Group 0 is the root and groups 1 and 2 are its children: the second argument is the parent's
// index, and a group added without one has no parent. Several tests below rely on these numbers.
MixerConstantBuilder MasterMusicSFX()
{
    MixerConstantBuilder builder;
    builder.AddGroup("Master");
    builder.AddGroup("Music", 0);
    builder.AddGroup("SFX", 0);
    return builder;
}

TEST(MixerLookup, GroupsOfMasterMusicAndSFXAreFoundByPathNameAndGUID)
{
    BuiltMixerConstant constant(MasterMusicSFX());
    // The text may match anywhere in a group's full path, and case counts. "/Master" is in all
    // three paths, while "Master/" is only in those of the children, since the root's path ends
    // without a slash; for the same reason "/Master/Music/" finds nothing. Null and empty text
    // both find every group.
    const struct
    {
        const char* text;
        std::vector<uint32_t> groups;
    } searches[] = {
        {"Mus", {1}},         {"/Master", {0, 1, 2}}, {"", {0, 1, 2}}, {nullptr, {0, 1, 2}}, {"SFX", {2}},
        {"/Master/Music", {1}}, {"mus", {}},           {"Master/", {1, 2}}, {"/Master/Music/", {}},
    };
    for (const auto& search : searches)
    {
        // The list is cleared first.
        dynamic_array<GUID> found;
        // This GUID belongs to no group, so if it stayed in the list it would show as a leading
        // 0xFFFFFFFF and fail the comparison.
        found.push_back(GUID(9, 9, 9, 9));
        FindAudioMixerGroupsByPath(*constant, search.text, found);
        EXPECT_EQ(Indices(*constant, found), search.groups) << (search.text ? search.text : "(null)");
    }
    const char* names[] = {"Master", "Music", "SFX"};
    const char* paths[] = {"/Master", "/Master/Music", "/Master/SFX"};
    for (uint32_t g = 0; g < 3; ++g)
    {
        EXPECT_EQ(FindAudioMixerGroupIndex(*constant, MixerConstantBuilder::GroupGUID(g)), g);
        EXPECT_STREQ(GetAudioMixerGroupName(*constant, MixerConstantBuilder::GroupGUID(g)), names[g]);
        EXPECT_STREQ(GetAudioMixerGroupPath(*constant, MixerConstantBuilder::GroupGUID(g)).c_str(), paths[g]);
    }
    // A GUID of another mixer (and one differing from a group's in its last word only).
    for (const GUID& other : {GUID(1, 2, 3, 4), GUID(0x6701, 2, 0, 0xB)})
    {
        // Both index lookups answer 0xFFFFFFFF for "not found", so a caller must test for it
        // before indexing with the result; the name and path lookups answer with an empty string
        // instead.
        EXPECT_EQ(FindAudioMixerGroupIndex(*constant, other), 0xFFFFFFFFu);
        EXPECT_EQ(FindAudioMixerEffectIndex(*constant, other), 0xFFFFFFFFu);
        EXPECT_STREQ(GetAudioMixerGroupName(*constant, other), "");
        const String path = GetAudioMixerGroupPath(*constant, other);
        EXPECT_TRUE(path.empty());
    }
}

TEST(MixerLookup, EveryLookupTakesTheFirstEqualEntry)
{
    MixerConstantBuilder builder = MasterMusicSFX();
    builder.AddEffect(kMixerEffectMixerUnit, 1);
    builder.AddEffect(kMixerEffectMixerUnit, 2);
    BuiltMixerConstant constant(builder);
    // Group 2 now carries group 1's GUID, so the lookup could answer 1 or 2. The result 1 and the
    // name "Music" show that the lower index wins.
    constant->groupGUIDs[2] = constant->groupGUIDs[1];
    constant->effectGUIDs[1] = constant->effectGUIDs[0];
    EXPECT_EQ(FindAudioMixerGroupIndex(*constant, MixerConstantBuilder::GroupGUID(1)), 1u);
    EXPECT_STREQ(GetAudioMixerGroupName(*constant, MixerConstantBuilder::GroupGUID(1)), "Music");
    EXPECT_EQ(FindAudioMixerEffectIndex(*constant, MixerConstantBuilder::EffectGUID(0)), 0u);
    // The GUID made for effect 1 was overwritten above and is no longer in the constant, so it is
    // not found even though the effect itself still exists.
    EXPECT_EQ(FindAudioMixerEffectIndex(*constant, MixerConstantBuilder::EffectGUID(1)), 0xFFFFFFFFu);
}

TEST(MixerLookup, PathsAndSearchesOfADeepTreeFollowAnIndependentWalk)
{
    // The script prints one record per line with tabs between the fields: "group" with parent and
    // name, "path" with group index and expected path, and any other kind as a search text with
    // the comma-separated indices it should find.
    std::istringstream lines(CommandOutput(std::string("/usr/bin/python3 ") + MORIX_AUDIO_FIXTURES + "/mixer_group_paths.py"));
    MixerConstantBuilder builder;
    std::vector<std::pair<uint32_t, std::string>> paths;
    std::vector<std::pair<std::string, std::vector<uint32_t>>> searches;
    std::string line;
    while (std::getline(lines, line))
    {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        // getline yields no last field when a line ends in a tab, so a search that finds nothing
        // splits into two fields. The empty third one is put back here and later parses to an
        // empty index list.
        if (fields.size() == 2)
            fields.emplace_back();
        ASSERT_EQ(fields.size(), 3u) << line;
        if (fields[0] == "group")
            builder.AddGroup(fields[2], std::stoi(fields[1]));
        else if (fields[0] == "path")
            paths.emplace_back(static_cast<uint32_t>(std::stoul(fields[1])), fields[2]);
        else
        {
            std::vector<uint32_t> indices;
            std::istringstream list(fields[2]);
            for (std::string index; std::getline(list, index, ',');)
                indices.push_back(static_cast<uint32_t>(std::stoul(index)));
            searches.emplace_back(fields[1], indices);
        }
    }
    // If the script failed to run or printed too little, the loops below would compare nothing and
    // pass, so a least number of records is required first.
    ASSERT_GE(paths.size(), 10u);
    ASSERT_GE(searches.size(), 8u);
    BuiltMixerConstant constant(builder);
    LogCapture log;
    for (const auto& [group, path] : paths)
        EXPECT_STREQ(GetAudioMixerGroupPath(*constant, MixerConstantBuilder::GroupGUID(group)).c_str(), path.c_str());
    for (const auto& [text, groups] : searches)
        EXPECT_EQ(Search(*constant, text.c_str()), groups) << '"' << text << '"';
    EXPECT_TRUE(log.Records().empty());
}

TEST(MixerLookup, ANameBufferWithoutItsLastNULIsReadOnlyUpToItsLength)
{
    BuiltMixerConstant constant(MasterMusicSFX());
    // "Master\0Music\0SFX" without the final NUL: the last name is not trusted.
    constant->groupNameBuffer.Assign(constant->groupNameBuffer.data(), constant->groupNameBuffer.size() - 1);
    EXPECT_STREQ(GetAudioMixerGroupName(*constant, MixerConstantBuilder::GroupGUID(1)), "Music");
    EXPECT_STREQ(GetAudioMixerGroupName(*constant, MixerConstantBuilder::GroupGUID(2)), "");
    // The walk up the parents still works without the name: "/Master", the separator and an empty
    // name give "/Master/".
    EXPECT_STREQ(GetAudioMixerGroupPath(*constant, MixerConstantBuilder::GroupGUID(2)).c_str(), "/Master/");
    EXPECT_EQ(Search(*constant, "SFX"), std::vector<uint32_t>{});
    EXPECT_EQ(Search(*constant, "Master/"), (std::vector<uint32_t>{1, 2}));
    // The constant check refuses it before a graph is built from it.
    LogCapture log;
    EXPECT_FALSE(ValidateAudioMixerConstant(*constant));
}

TEST(MixerLookup, BrokenParentChainsEndTheWalkWithAnError)
{
    const struct
    {
        // Index of each group's parent, with -1 for a root. In the first case group 1 leads to 2
        // and 2 back to 1, so the walk has to notice the repeat instead of waiting for a root. In
        // the fifth, 1 leads to 3, which is valid, and only 3's parent 9 is past the four groups.
        int32_t parents[4];
        uint32_t group;          // whose path is asked for
        const char* fault;       // in the error, "" for none
        // Listed in walk order, not index order: a root is followed by everything under it. In the
        // last case root 0 comes first, then its child 3, then 3's child 1, and only then root 2.
        std::vector<uint32_t> all; // the groups the empty text finds
    } cases[] = {
        // Music and SFX each other's parent: neither is under a root.
        {{-1, 2, 1, 0}, 1, "form a cycle", {0, 3}},
        // Its own parent.
        {{-1, 1, 0, 0}, 1, "form a cycle", {0, 2, 3}},
        // A parent past the group list, and one below -1.
        {{-1, 7, 0, 1}, 3, "out of range", {0, 2}},
        {{-1, -3, 0, 1}, 1, "out of range", {0, 2}},
        // A parent in range whose own parent is not, behind a group listed before it.
        {{-1, 3, 0, 9}, 1, "out of range", {0, 2}},
        // Sound: two roots, a child before its parent.
        {{-1, 3, -1, 0}, 1, "", {0, 3, 1, 2}},
    };
    for (const auto& entry : cases)
    {
        MixerConstantBuilder builder;
        const char* names[] = {"Master", "Music", "SFX", "Bus"};
        for (uint32_t g = 0; g < 4; ++g)
            builder.AddGroup(names[g], entry.parents[g]);
        BuiltMixerConstant constant(builder);
        LogCapture log;
        const String path = GetAudioMixerGroupPath(*constant, MixerConstantBuilder::GroupGUID(entry.group));
        if (entry.fault[0] == '\0')
        {
            EXPECT_FALSE(path.empty());
            EXPECT_TRUE(log.Records().empty());
        }
        else
        {
            EXPECT_TRUE(path.empty()) << path.c_str();
            // The test has to stop here if nothing was logged, because the next line reads the
            // first message.
            ASSERT_EQ(log.Records().size(), 1u) << entry.fault;
            EXPECT_NE(log.Messages()[0].find(entry.fault), std::string::npos) << log.Messages()[0];
            EXPECT_FALSE(ValidateAudioMixerConstant(*constant));
        }
        // A broken chain costs only the groups on it: the search leaves them out and still returns
        // those that reach a root.
        EXPECT_EQ(Search(*constant, ""), entry.all) << entry.fault;
    }
}

TEST(MixerLookup, PluginEffectTypesFindTheirRegisteredDefinitionByName)
{
    MixerConstantBuilder builder = MasterMusicSFX();
    // PluginType hands out the effect type number for a plug-in name. This constant names only
    // these two, so the number after the second one, tried below, has no name behind it.
    const int32_t echo = builder.PluginType("Lookup Echo");
    const int32_t missing = builder.PluginType("Lookup Missing");
    BuiltMixerConstant constant(builder);
    AudioEffectDefinition definition = {};
    definition.structSize = kAudioEffectDefinitionSize;
    std::strcpy(definition.name, "Lookup Echo");
    RegisterAudioEffectDefinition(&definition);
    // The lookup returns the registered address itself, not a copy, so the definition has to
    // outlive its registration. Here it is a local that is unregistered before the test ends.
    EXPECT_EQ(FindAudioMixerPluginDefinition(*constant, echo), &definition);
    EXPECT_EQ(FindAudioMixerPluginDefinition(*constant, missing), nullptr);
    // Past the plug-in names, and the types that are no plug-in's.
    EXPECT_EQ(FindAudioMixerPluginDefinition(*constant, missing + 1), nullptr);
    EXPECT_EQ(FindAudioMixerPluginDefinition(*constant, kMixerEffectFirstPlugin - 1), nullptr);
    EXPECT_EQ(FindAudioMixerPluginDefinition(*constant, kMixerEffectSend), nullptr);
    UnregisterAudioEffectDefinition(&definition);
    EXPECT_EQ(FindAudioMixerPluginDefinition(*constant, echo), nullptr);
}

TEST(MixerLookup, ASourceRoutedToAMutedGroupPlaysOnSilentlyIntoTheMuteGroup)
{
    PulledAudio audio;
    ASSERT_TRUE(audio.started);
    TempFolder folder;
    const std::string file = folder.Join("half.wav");
    WriteWav(file, 2, kAudioTestRate, 32, true, std::vector<double>(2 * 48000, 0.5));
    BuiltMixerConstant constant(MasterMusicSFX());
    AudioMixerMemory* memory = CreateAudioMixerMemory(*constant, audio.System(), constant.Allocator(), 0, false);
    ASSERT_NE(memory, nullptr);
    FMOD::ChannelGroup* master = nullptr;
    ASSERT_EQ(audio.System()->getMasterChannelGroup(&master), FMOD_OK);
    ConnectAudioMixerOutput(*constant, *memory, master);
    const GUID music = MixerConstantBuilder::GroupGUID(1);
    EXPECT_EQ(GetAudioMixerGroupChannelGroup(*constant, *memory, music), memory->groupChannelGroups[1]);
    EXPECT_EQ(GetAudioMixerGroupChannelGroup(*constant, *memory, GUID(1, 2, 3, 4)), nullptr);

    SetAudioMixerGroupMuted(*constant, *memory, 1, true);
    FMOD::ChannelGroup* routed = GetAudioMixerGroupChannelGroup(*constant, *memory, music);
    ASSERT_NE(routed, nullptr);
    // Muting changes which channel group is handed out: sources asking for Music now get the mute
    // group, while SFX, which is not muted, keeps its own.
    EXPECT_EQ(routed, memory->muteGroup);
    EXPECT_EQ(GetAudioMixerGroupChannelGroup(*constant, *memory, MixerConstantBuilder::GroupGUID(2)), memory->groupChannelGroups[2]);

    FMOD::Sound* sound = nullptr;
    ASSERT_EQ(audio.System()->createSound(file.c_str(), FMOD_DEFAULT, nullptr, &sound), FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(audio.System()->playSound(FMOD_CHANNEL_FREE, sound, true, &channel), FMOD_OK);
    ASSERT_EQ(channel->setChannelGroup(routed), FMOD_OK);
    ASSERT_EQ(channel->setPaused(false), FMOD_OK);
    UpdateAudioMixer(*constant, *memory, audio.System(), 0.02f, 0.0f);
    const std::vector<float> muted = audio.Pull(4);
    EXPECT_EQ(std::count(muted.begin(), muted.end(), 0.0f), static_cast<std::ptrdiff_t>(muted.size()));
    bool playing = false;
    ASSERT_EQ(channel->isPlaying(&playing), FMOD_OK);
    EXPECT_TRUE(playing);
    uint32_t position = 0;
    ASSERT_EQ(channel->getPosition(&position, FMOD_TIMEUNIT_PCM), FMOD_OK);
    // The channel has moved on by exactly the four blocks pulled, so it is really being read and
    // not merely reported as playing.
    EXPECT_EQ(position, 4 * kAudioTestBlock);

    // Unmuted, the group hands out its own channel group again, and a source there is heard.
    SetAudioMixerGroupMuted(*constant, *memory, 1, false);
    ASSERT_EQ(GetAudioMixerGroupChannelGroup(*constant, *memory, music), memory->groupChannelGroups[1]);
    ASSERT_EQ(channel->setChannelGroup(memory->groupChannelGroups[1]), FMOD_OK);
    UpdateAudioMixer(*constant, *memory, audio.System(), 0.02f, 0.0f);
    const std::vector<float> heard = audio.Pull(1);
    // Looks at the last sample of the block only, and expects the file's 0.5 unchanged, as Music
    // and Master both stand at unity gain.
    EXPECT_FLOAT_EQ(heard.back(), 0.5f);
    EXPECT_EQ(sound->release(), FMOD_OK);
    DestroyAudioMixerMemory(memory, *constant, audio.System(), constant.Allocator());
}
} // namespace MORIX_TEST_LOCAL
