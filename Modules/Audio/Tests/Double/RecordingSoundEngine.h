#pragma once
// A recording double of the sound engine's interface (SoundEngine.h), linked in place of the
// engine: every call the sound layer makes is written to one list as text ("setMute(1)"), and a
// test scripts the result of the next calls of a name. Channels run their end callback from
// stop, as the engine does. Main thread only.

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "PlatformLayers/SoundEngine/SoundEngine.h"

namespace morix::test
{
struct RecordingSoundEngine
{
    std::vector<std::string> calls;
    // Results handed out, front first, to the next calls of a name ("playSound", "setPosition").
    std::map<std::string, std::deque<FMOD_RESULT>> scripted;
    // What the sounds the double opens report.
    FMOD_OPENSTATE openState = FMOD_OPENSTATE_READY;
    // Open-state queries that still answer loading before openState is reported.
    int loadingQueries = 0;
    float channelFrequency = 44100.0f;
    // The output format the double reports (getSoftwareFormat, getDSPBufferSize).
    int32_t sampleRate = 48000;
    int32_t outputChannels = 2;
    uint32_t bufferLength = 1024;
    // A device of this speaker mode is listed as driver 0 (RAW: no drivers, a null output).
    FMOD_SPEAKERMODE driverSpeakerMode = FMOD_SPEAKERMODE_RAW;
    // Whether the channels the double hands out report themselves playing.
    bool channelsPlaying = true;
    // The record drivers the double lists, by their narrow names; the wide names are the same
    // text unless given (an entry of wideRecordNames that is empty makes getRecordDriverInfoW
    // fail for that driver). Record driver i's GUID has Data1 = i + 1.
    std::vector<std::string> recordDriverNames;
    std::vector<std::u16string> wideRecordNames;
    FMOD_CAPS recordCaps = 0x10;
    // The creation record of the last createSound that had one.
    FMOD_CREATESOUNDEXINFO lastCreateInfo = {};
    // The record the last Reverb::setProperties handed over.
    FMOD_REVERB_PROPERTIES reverbProperties = {};

    void Clear()
    {
        calls.clear();
        scripted.clear();
        loadingQueries = 0;
    }
    // How many recorded calls start with prefix.
    size_t Count(const std::string& prefix) const;
    // The recorded calls from the first one whose text starts with prefix.
    std::vector<std::string> From(const std::string& prefix) const;
};

RecordingSoundEngine& GetRecordingSoundEngine();
// A channel of the double's that no sound layer call made (for foreign user data).
FMOD::Channel* MakeLooseDoubleChannel();
void FreeLooseDoubleChannel(FMOD::Channel* channel);
// The double's groups and units, for tests of the graph the mixer builds.
std::string DoubleGroupName(FMOD::ChannelGroup* group);
std::string DoubleUnitName(FMOD::DSP* unit);
// The group's parent (null for none), its units oldest first, and its head's active state.
FMOD::ChannelGroup* DoubleGroupParent(FMOD::ChannelGroup* group);
std::vector<std::string> DoubleGroupUnits(FMOD::ChannelGroup* group);
bool DoubleUnitBypassed(FMOD::DSP* unit);
// Puts a channel of the double's into a group (as setChannelGroup would).
void PutDoubleChannelInGroup(FMOD::Channel* channel, FMOD::ChannelGroup* group);
// Units and groups still alive (released ones are gone).
size_t DoubleLiveUnits();
size_t DoubleLiveGroups();
} // namespace morix::test
