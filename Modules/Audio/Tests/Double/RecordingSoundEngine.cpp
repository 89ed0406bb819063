/*
 * Implements FMOD's C++ interface without any sound: calls become lines of text in one shared
 * engine object, and small heap objects stand behind the handles. Record is the centre of it: it
 * appends the text of a call to the shared list and returns the next result scripted under that
 * call's name, or FMOD_OK. Functions that hand out objects mostly ask Record first, so a scripted
 * error makes them fail as the library would. Channel groups and DSP units keep real links to each
 * other, so code under test can walk the graph and tests can read its shape. A few functions skip
 * Record and only answer from those links or with fixed values.
 */
#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace morix::test
{
// Built on first use and kept until the program ends. Calls, scripts and settings are therefore
// shared by whatever runs in the process and stay until someone resets them.
RecordingSoundEngine& GetRecordingSoundEngine()
{
    static RecordingSoundEngine engine;
    return engine;
}

// rfind with position 0 can only match at the start, so this is a starts-with test. The prefix
// "getRecordDriverInfo" also counts "getRecordDriverInfoW(0, 64)"; ending the prefix with "("
// keeps such names apart.
size_t RecordingSoundEngine::Count(const std::string& prefix) const
{
    size_t count = 0;
    for (const std::string& call : calls)
        if (call.rfind(prefix, 0) == 0)
            ++count;
    return count;
}

// Returns a copy of the calls from the first match to the end, the match included, so a test can
// compare an order of calls without the ones before it. With no match the result is empty.
std::vector<std::string> RecordingSoundEngine::From(const std::string& prefix) const
{
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].rfind(prefix, 0) == 0)
            return std::vector<std::string>(calls.begin() + static_cast<std::ptrdiff_t>(i), calls.end());
    return {};
}
} // namespace morix::test

namespace
{
using morix::test::GetRecordingSoundEngine;

// The attribute has the compiler check the values against the printf format: the format is
// parameter 2 and the values start at 3. The default for format can stand only here, not on the
// definition as well.
FMOD_RESULT Record(const char* name, const char* format = nullptr, ...) __attribute__((format(printf, 2, 3)));
FMOD_RESULT Record(const char* name, const char* format, ...)
{
    // Starts as an empty text, so a call without a format is listed as "close()". Longer arguments
    // are cut at 255 characters, as vsnprintf keeps one place for the terminator.
    char arguments[256] = "";
    if (format != nullptr)
    {
        va_list list;
        va_start(list, format);
        std::vsnprintf(arguments, sizeof(arguments), format, list);
        va_end(list);
    }
    auto& engine = GetRecordingSoundEngine();
    // Listed before the script is looked up, so a call that is made to fail still shows in the
    // list.
    engine.calls.push_back(std::string(name) + "(" + arguments + ")");
    // Scripts are keyed by the bare name, without arguments, so functions that record the same
    // name draw from one queue: System::setCallback and Channel::setCallback both use
    // "setCallback".
    auto found = engine.scripted.find(name);
    if (found == engine.scripted.end() || found->second.empty())
        return FMOD_OK;
    // Each call uses up one scripted result. With {FMOD_OK, FMOD_ERR_MEMORY} under "createSound"
    // the first call succeeds, the second fails, and the third finds the queue empty and succeeds
    // again.
    const FMOD_RESULT result = found->second.front();
    found->second.pop_front();
    return result;
}

struct DoubleSound : FMOD::Sound
{
    void* userData = nullptr;
};
struct DoubleChannel : FMOD::Channel
{
    void* userData = nullptr;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
};
struct DoubleGroup;
// A link between two units, known by its name in the recorded calls. It is held by value or by
// pointer inside a unit and dies with that unit.
struct DoubleConnection : FMOD::DSPConnection
{
    std::string name;
    float mix = 1.0f;
};
// Stands behind a DSP handle, both for units created on request and for the two fixed ends of a
// group. The description is a copy, so its release callback can still be found when the unit ends.
struct DoubleDSP : FMOD::DSP
{
    std::string name;
    bool bypass = false;
    bool active = true;
    void* userData = nullptr;
    FMOD_DSP_DESCRIPTION description = {};
    // Passed to the create and release callbacks, so it must keep its address and contents between
    // the two.
    FMOD_DSP_STATE state = {};
    // The group whose chain holds this unit, or null while it is in none. It has to change
    // together with that group's units list, which ChannelGroup::addDSP and RemoveFromChain take
    // care of.
    DoubleGroup* group = nullptr;
    DoubleConnection out; // to the unit after it in its group's chain
    // Owns the links made by addInput. They are held by pointer, so a link already handed out
    // stays valid when the list grows.
    std::vector<std::unique_ptr<DoubleConnection>> inputs;
};
// Sound runs from mix through units in list order to head, and from there into the parent's mix.
// With units {a, b} the path is mix, a, b, head. The head and mix are members and end with the
// group, while children, units and channels are plain pointers that the group doesn't own.
struct DoubleGroup : FMOD::ChannelGroup
{
    std::string name;
    DoubleGroup* parent = nullptr;
    std::vector<DoubleGroup*> children;
    std::vector<DoubleDSP*> units;
    std::vector<FMOD::Channel*> channels;
    DoubleDSP head;
    DoubleDSP mix;
    void* userData = nullptr;
};
// The master group is part of the system, so it ends with it and isn't counted among the live
// groups.
struct DoubleSystem : FMOD::System
{
    DoubleGroup master;
};
// Counts units made by createDSP and createDSPByType and not yet released. The heads and mixes
// inside groups are left out, as they have no release of their own.
int g_LiveUnits = 0;
int g_LiveGroups = 0;
// An unchecked downcast, as are Unit and Chan: the handle must point to an object of the double's
// own type. A null handle stays null.
DoubleGroup* Group(FMOD::ChannelGroup* group) { return static_cast<DoubleGroup*>(group); }
DoubleDSP* Unit(FMOD::DSP* unit) { return static_cast<DoubleDSP*>(unit); }
std::string NameOf(FMOD::ChannelGroup* group) { return group != nullptr ? Group(group)->name : std::string("NULL"); }
std::string NameOf(FMOD::DSP* unit) { return unit != nullptr ? Unit(unit)->name : std::string("NULL"); }
// Takes the group out of its parent's list and clears the link back, so that both sides agree. A
// group without a parent is left alone, and the group's own children stay attached to it.
void Detach(DoubleGroup* group)
{
    if (group->parent == nullptr)
        return;
    auto& siblings = group->parent->children;
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i] == group)
        {
            siblings.erase(siblings.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    group->parent = nullptr;
}
// Unlinks the unit from both sides but doesn't free it, so it can be added to another chain. Does
// nothing for a unit that is in no chain.
void RemoveFromChain(DoubleDSP* unit)
{
    if (unit->group == nullptr)
        return;
    auto& units = unit->group->units;
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i] == unit)
        {
            units.erase(units.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    unit->group = nullptr;
}

// Channel handles stay valid for the program's length, as a released one would answer calls.
DoubleChannel* NewChannel()
{
    // Holds pointers rather than channels, so handles already given out don't move when the list
    // grows.
    static std::vector<std::unique_ptr<DoubleChannel>> channels;
    channels.push_back(std::make_unique<DoubleChannel>());
    return channels.back().get();
}

DoubleChannel* Chan(FMOD::Channel* channel) { return static_cast<DoubleChannel*>(channel); }
const char* Bool(bool value) { return value ? "1" : "0"; }
} // namespace

namespace morix::test
{
// The caller owns this channel, which isn't in NewChannel's list, and must end it with
// FreeLooseDoubleChannel. A channel from playSound or playDSP must not be freed that way, because
// the list would delete it a second time.
FMOD::Channel* MakeLooseDoubleChannel() { return new DoubleChannel(); }
void FreeLooseDoubleChannel(FMOD::Channel* channel) { delete Chan(channel); }
std::string DoubleGroupName(FMOD::ChannelGroup* group) { return NameOf(group); }
std::string DoubleUnitName(FMOD::DSP* unit) { return NameOf(unit); }
FMOD::ChannelGroup* DoubleGroupParent(FMOD::ChannelGroup* group) { return Group(group)->parent; }
// Names in the order the sound passes them, from the mix end to the head end. The head and the mix
// themselves aren't listed.
std::vector<std::string> DoubleGroupUnits(FMOD::ChannelGroup* group)
{
    std::vector<std::string> names;
    for (DoubleDSP* unit : Group(group)->units)
        names.push_back(unit->name);
    return names;
}
bool DoubleUnitBypassed(FMOD::DSP* unit) { return Unit(unit)->bypass; }
// Fills the list that getNumChannels, getChannel and isPlayingBelow read; Channel::setChannelGroup
// only records. The group keeps the bare pointer and no function takes it out again, so the
// channel must live as long as the group is asked about its channels.
void PutDoubleChannelInGroup(FMOD::Channel* channel, FMOD::ChannelGroup* group) { Group(group)->channels.push_back(channel); }
// Together with DoubleLiveGroups this lets a test see leaks: the count after a teardown should
// equal the one taken before the setup.
size_t DoubleLiveUnits() { return static_cast<size_t>(g_LiveUnits); }
size_t DoubleLiveGroups() { return static_cast<size_t>(g_LiveGroups); }
} // namespace morix::test

// Some of these texts end in a space, which a comparison with the exact text has to include.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
        case FMOD_OK: return "No errors.";
        case FMOD_ERR_CHANNEL_ALLOC: return "Error trying to allocate a channel. ";
        case FMOD_ERR_FORMAT: return "Unsupported file or audio format. ";
        case FMOD_ERR_INVALID_PARAM: return "An invalid parameter was passed to this function. ";
        case FMOD_ERR_NOTREADY: return "Operation could not be performed because specified sound/DSP connection is not ready. ";
        case FMOD_ERR_INVALID_FLOAT: return "Value passed in was a NaN, Inf or denormalized float. ";
        case FMOD_ERR_MEMORY: return "Not enough memory. ";
        case FMOD_ERR_INVALID_HANDLE: return "An invalid object handle was used. ";
        default: return "Unknown error.";
    }
}

namespace FMOD
{
// The system comes from the heap and belongs to the caller until System::release deletes it.
FMOD_RESULT System_Create(System** system)
{
    *system = new DoubleSystem();
    return Record("System_Create");
}
FMOD_RESULT Memory_Initialize(void*, int32_t, FMOD_MEMORY_ALLOCCALLBACK, FMOD_MEMORY_REALLOCCALLBACK, FMOD_MEMORY_FREECALLBACK, FMOD_MEMORY_TYPE)
{
    return Record("Memory_Initialize");
}
// As the engine: no debug output.
FMOD_RESULT Debug_GetLevel(FMOD_DEBUGLEVEL*)
{
    const FMOD_RESULT result = Record("Debug_GetLevel");
    // Success from Record means nothing was scripted, which here stands for a library without
    // debug output. A scripted error goes through unchanged.
    return result == FMOD_OK ? FMOD_ERR_UNSUPPORTED : result;
}
FMOD_RESULT Debug_SetLevel(FMOD_DEBUGLEVEL level) { return Record("Debug_SetLevel", "0x%x", level) == FMOD_OK ? FMOD_ERR_UNSUPPORTED : FMOD_OK; }
FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output) { return Record("setOutput", "%d", static_cast<int>(output)); }
FMOD_RESULT System::registerOutput(const FMOD_OUTPUT_DESCRIPTION* description, uint32_t* handle)
{
    *handle = 0;
    const FMOD_RESULT result = Record("registerOutput", "%s 0x%x", description->name, description->version);
    // The handle was set to 0 above, so a caller sees a usable handle, 1, only after a
    // registration that succeeded.
    if (result == FMOD_OK)
        *handle = 1;
    return result;
}
FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK) { return Record("setCallback"); }
FMOD_RESULT System::setDriver(int32_t driver) { return Record("setDriver", "%d", driver); }
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK, FMOD_FILE_CLOSECALLBACK, FMOD_FILE_READCALLBACK, FMOD_FILE_SEEKCALLBACK,
                                  FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK, int32_t)
{
    return Record("setFileSystem");
}
// The start's queries and settings: a null output of no drivers that takes every setting.
FMOD_RESULT System::getVersion(uint32_t* version)
{
    *version = FMOD_VERSION;
    return Record("getVersion");
}
FMOD_RESULT System::setStreamBufferSize(uint32_t size, FMOD_TIMEUNIT unit)
{
    return Record("setStreamBufferSize", "%u %u", size, static_cast<unsigned>(unit));
}
// A driverSpeakerMode of FMOD_SPEAKERMODE_RAW stands for a machine without a driver and gives 0;
// another mode gives one driver. getDriverCaps follows the same rule, so the two answers agree.
FMOD_RESULT System::getNumDrivers(int32_t* numdrivers)
{
    *numdrivers = GetRecordingSoundEngine().driverSpeakerMode != FMOD_SPEAKERMODE_RAW ? 1 : 0;
    return Record("getNumDrivers");
}
FMOD_RESULT System::getDriverInfo(int32_t, char*, int32_t, FMOD_GUID*)
{
    const FMOD_RESULT result = Record("getDriverInfo");
    // This query has no success: an unscripted call turns into FMOD_ERR_INVALID_PARAM, and the
    // name and GUID are left unwritten either way.
    return result == FMOD_OK ? FMOD_ERR_INVALID_PARAM : result;
}
FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode) { return Record("setSpeakerMode", "%d", speakermode); }
FMOD_RESULT System::getDriver(int32_t* driver)
{
    *driver = 0;
    return Record("getDriver");
}
FMOD_RESULT System::getDriverCaps(int32_t, FMOD_CAPS*, int32_t*, FMOD_SPEAKERMODE* speakermode)
{
    // The script comes first, so a test can pick the error even when a driver is present. Without
    // a script, the missing driver decides.
    if (const FMOD_RESULT result = Record("getDriverCaps"); result != FMOD_OK)
        return result;
    if (GetRecordingSoundEngine().driverSpeakerMode == FMOD_SPEAKERMODE_RAW)
        return FMOD_ERR_INVALID_PARAM;
    if (speakermode != nullptr)
        *speakermode = GetRecordingSoundEngine().driverSpeakerMode;
    return FMOD_OK;
}
FMOD_RESULT System::setSoftwareChannels(int32_t count) { return Record("setSoftwareChannels", "%d", count); }
// A fixed answer that doesn't follow setOutput. getCurrentOutput is fixed too, but on
// FMOD_OUTPUTTYPE_PULL, and doesn't follow switchOutput.
FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    *output = FMOD_OUTPUTTYPE_NOSOUND;
    return Record("getOutput");
}
FMOD_RESULT System::getOutputName(char* name, int32_t namelen)
{
    // snprintf cuts the name to the buffer and still ends it: a namelen of 4 gives "nos".
    std::snprintf(name, static_cast<size_t>(namelen), "nosound");
    return Record("getOutputName");
}
FMOD_RESULT System::set3DSettings(float doppler, float distance, float rolloff)
{
    return Record("set3DSettings", "%g %g %g", doppler, distance, rolloff);
}
FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK) { return Record("set3DRolloffCallback"); }
// Only the position goes into the text, so pos must not be null. Velocity, forward and up are
// ignored.
FMOD_RESULT System::set3DListenerAttributes(int32_t listener, const FMOD_VECTOR* pos, const FMOD_VECTOR*, const FMOD_VECTOR*, const FMOD_VECTOR*)
{
    return Record("set3DListenerAttributes", "%d %g %g %g", listener, pos->x, pos->y, pos->z);
}
FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    // Names and links are filled in here, as the group is built empty along with its system. Doing
    // so again on a later call writes the same values, and the caller gets the same group back.
    DoubleGroup& master = static_cast<DoubleSystem*>(this)->master;
    master.name = "master";
    master.head.name = "master.head";
    master.mix.name = "master.mix";
    // Makes getOutput work on the master's head. The master has no parent, so that query succeeds
    // with a null output, which marks the end of the path.
    master.head.group = &master;
    *channelgroup = &master;
    if (const FMOD_RESULT result = Record("getMasterChannelGroup"); result != FMOD_OK)
    {
        *channelgroup = nullptr;
        return result;
    }
    return FMOD_OK;
}
// The "ChannelGroup::" in the name keeps this apart from Channel::setVolume, both when calls are
// counted and when results are scripted.
FMOD_RESULT ChannelGroup::setVolume(float volume) { return Record("ChannelGroup::setVolume", "%s %g", Group(this)->name.c_str(), volume); }
FMOD_RESULT System::setSoftwareFormat(int32_t rate, FMOD_SOUND_FORMAT, int32_t outputs, int32_t inputs)
{
    return Record("setSoftwareFormat", "%d %d %d", rate, outputs, inputs);
}
FMOD_RESULT System::setDSPBufferSize(uint32_t length, int32_t count) { return Record("setDSPBufferSize", "%u %d", length, count); }
FMOD_RESULT System::init(int32_t channels, FMOD_INITFLAGS, void*) { return Record("init", "%d", channels); }
FMOD_RESULT System::close() { return Record("close"); }
// Not recorded, so it can't be scripted to fail. The master group goes with the system, and
// handles to it end here too.
FMOD_RESULT System::release()
{
    delete static_cast<DoubleSystem*>(this);
    return FMOD_OK;
}
FMOD_RESULT System::update() { return Record("update"); }
FMOD_RESULT System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    // A missing name is listed as an empty text and missing extra info as type -1, so both cases
    // can be told from the recorded line.
    const FMOD_RESULT result = Record("createSound", "%s, 0x%x, type %d", name != nullptr ? name : "", mode,
                                      exinfo != nullptr ? static_cast<int>(exinfo->suggestedsoundtype) : -1);
    // Kept even when the call is scripted to fail, so a test can still read what was asked for.
    // This copies the structure only; whatever its pointers refer to remains the caller's.
    if (exinfo != nullptr)
        GetRecordingSoundEngine().lastCreateInfo = *exinfo;
    if (result != FMOD_OK)
    {
        *sound = nullptr;
        return result;
    }
    DoubleSound* made = new DoubleSound();
    // Taken over from the extra info at creation, so Sound::getUserData answers without a
    // setUserData call before it.
    made->userData = exinfo != nullptr ? exinfo->userdata : nullptr;
    *sound = made;
    return FMOD_OK;
}
// A new channel is made for each success, so two plays never share a handle. On failure the
// channel is null.
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound*, bool paused, Channel** channel)
{
    const FMOD_RESULT result = Record("playSound", "%d, paused %s", static_cast<int>(channelid), Bool(paused));
    *channel = result == FMOD_OK ? NewChannel() : nullptr;
    return result;
}
FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    const FMOD_RESULT result = Record("playDSP", "%d, %s, paused %s", static_cast<int>(channelid), NameOf(dsp).c_str(), Bool(paused));
    *channel = result == FMOD_OK ? NewChannel() : nullptr;
    return result;
}
// Both out pointers are optional, and they are written even when the result is scripted to be an
// error.
FMOD_RESULT System::getCurrentOutput(FMOD_OUTPUTTYPE* output, uint32_t* pluginhandle)
{
    if (output != nullptr)
        *output = FMOD_OUTPUTTYPE_PULL;
    if (pluginhandle != nullptr)
        *pluginhandle = 0;
    return Record("getCurrentOutput");
}
FMOD_RESULT System::switchOutput(FMOD_OUTPUTTYPE output, uint32_t pluginhandle)
{
    return Record("switchOutput", "%d, %u", static_cast<int>(output), pluginhandle);
}
// The names set by the test are the drivers: with three names the count is 3 and the valid ids are
// 0 to 2.
FMOD_RESULT System::getRecordNumDrivers(int32_t* numdrivers)
{
    *numdrivers = static_cast<int32_t>(GetRecordingSoundEngine().recordDriverNames.size());
    return Record("getRecordNumDrivers");
}
FMOD_RESULT System::getRecordDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid)
{
    const auto& engine = GetRecordingSoundEngine();
    // Recorded before the id is checked, so a query with an id out of range shows in the list as
    // well.
    if (const FMOD_RESULT result = Record("getRecordDriverInfo", "%d, %d", id, namelen); result != FMOD_OK)
        return result;
    if (id < 0 || static_cast<size_t>(id) >= engine.recordDriverNames.size())
        return FMOD_ERR_INVALID_PARAM;
    if (name != nullptr)
        std::snprintf(name, static_cast<size_t>(namelen), "%s", engine.recordDriverNames[id].c_str());
    // Built from id + 1, so driver 0 gets 1 and no driver has an all-zero GUID.
    // getRecordDriverInfoW builds the same value, which lets a caller match the two answers.
    if (guid != nullptr)
        *guid = FMOD_GUID{static_cast<uint32_t>(id + 1), 0, 0, {}};
    return FMOD_OK;
}
FMOD_RESULT System::getRecordDriverInfoW(int32_t id, int16_t* name, int32_t namelen, FMOD_GUID* guid)
{
    const auto& engine = GetRecordingSoundEngine();
    if (const FMOD_RESULT result = Record("getRecordDriverInfoW", "%d, %d", id, namelen); result != FMOD_OK)
        return result;
    if (id < 0 || static_cast<size_t>(id) >= engine.recordDriverNames.size())
        return FMOD_ERR_INVALID_PARAM;
    std::u16string wide;
    // A wide name set for this id wins. Otherwise the narrow name is widened one char at a time,
    // which fits plain ASCII; a name with other characters needs its own entry in wideRecordNames.
    if (static_cast<size_t>(id) < engine.wideRecordNames.size())
        wide = engine.wideRecordNames[id];
    else
        wide.assign(engine.recordDriverNames[id].begin(), engine.recordDriverNames[id].end());
    // Lets a test make the wide query fail for one driver alone: an empty wide name fails here,
    // while getRecordDriverInfo still answers with the narrow one.
    if (wide.empty())
        return FMOD_ERR_INTERNAL;
    size_t units = 0;
    // Stops one unit early to leave room for the terminator: with namelen 4, "Mic 1" becomes "Mic"
    // and a zero. The terminator is written in any case, so namelen must be at least 1.
    for (; units < wide.size() && units + 1 < static_cast<size_t>(namelen); ++units)
        name[units] = static_cast<int16_t>(wide[units]);
    name[units] = 0;
    if (guid != nullptr)
        *guid = FMOD_GUID{static_cast<uint32_t>(id + 1), 0, 0, {}};
    return FMOD_OK;
}
FMOD_RESULT System::getRecordDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* minfrequency, int32_t* maxfrequency)
{
    // On a scripted error the outputs stay as the caller left them. On success caps must not be
    // null, while the two frequencies may be.
    if (const FMOD_RESULT result = Record("getRecordDriverCaps", "%d", id); result != FMOD_OK)
        return result;
    *caps = GetRecordingSoundEngine().recordCaps;
    if (minfrequency != nullptr)
        *minfrequency = 8000;
    if (maxfrequency != nullptr)
        *maxfrequency = 96000;
    return FMOD_OK;
}
FMOD_RESULT System::recordStart(int32_t id, Sound*, bool loop) { return Record("recordStart", "%d, loop %s", id, Bool(loop)); }
FMOD_RESULT System::recordStop(int32_t id) { return Record("recordStop", "%d", id); }
FMOD_RESULT System::getRecordPosition(int32_t id, uint32_t* position)
{
    *position = 0;
    return Record("getRecordPosition", "%d", id);
}
// Answers false even after recordStart, which only records; getRecordPosition likewise stays at 0.
FMOD_RESULT System::isRecording(int32_t id, bool* recording)
{
    *recording = false;
    return Record("isRecording", "%d", id);
}

FMOD_RESULT Sound::release()
{
    // Record uses nothing of the sound, so it may run after the delete. The handle is gone even if
    // the scripted result is an error.
    delete static_cast<DoubleSound*>(this);
    return Record("Sound::release");
}
FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, uint32_t*, bool*, bool*)
{
    auto& engine = GetRecordingSoundEngine();
    *openstate = engine.loadingQueries > 0 ? FMOD_OPENSTATE_LOADING : engine.openState;
    if (engine.loadingQueries > 0)
        --engine.loadingQueries;
    return Record("getOpenState");
}
FMOD_RESULT Sound::getNumSubSounds(int32_t* count)
{
    *count = 0;
    return Record("getNumSubSounds");
}
FMOD_RESULT Sound::getSubSound(int32_t, Sound** subsound)
{
    *subsound = nullptr;
    return Record("getSubSound");
}
FMOD_RESULT Sound::setUserData(void* userdata)
{
    static_cast<DoubleSound*>(this)->userData = userdata;
    return Record("Sound::setUserData");
}
// Not recorded, unlike Channel::getUserData, so reads of a sound's user data leave no trace in the
// list.
FMOD_RESULT Sound::getUserData(void** userdata)
{
    *userdata = static_cast<DoubleSound*>(this)->userData;
    return FMOD_OK;
}
FMOD_RESULT Sound::setLoopPoints(uint32_t start, FMOD_TIMEUNIT, uint32_t end, FMOD_TIMEUNIT)
{
    return Record("setLoopPoints", "%u, %u", start, end);
}
FMOD_RESULT Sound::getMemoryInfo(uint32_t, uint32_t, uint32_t* used, FMOD_MEMORY_USAGE_DETAILS*)
{
    *used = 1000;
    return Record("getMemoryInfo");
}
FMOD_RESULT Sound::getMusicNumChannels(int32_t* count)
{
    *count = 0;
    return Record("getMusicNumChannels");
}
// The length is 100 in whatever unit is asked for, so tests shouldn't expect milliseconds and
// samples to differ.
FMOD_RESULT Sound::getLength(uint32_t* length, FMOD_TIMEUNIT)
{
    *length = 100;
    return Record("getLength");
}
FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE*, FMOD_SOUND_FORMAT* format, int32_t* channels, int32_t* bits)
{
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCM16;
    if (channels != nullptr)
        *channels = 1;
    if (bits != nullptr)
        *bits = 16;
    return Record("getFormat");
}
// The same value that Channel::getFrequency gives, so a sound and its channel agree.
// Channel::setFrequency doesn't change it.
FMOD_RESULT Sound::getDefaults(float* frequency, float*, float*, int32_t*)
{
    *frequency = GetRecordingSoundEngine().channelFrequency;
    return Record("getDefaults");
}
FMOD_RESULT Sound::lock(uint32_t, uint32_t, void**, void**, uint32_t*, uint32_t*) { return Record("lock"); }
FMOD_RESULT Sound::unlock(void*, void*, uint32_t, uint32_t) { return Record("unlock"); }

FMOD_RESULT Channel::setUserData(void* userdata)
{
    Chan(this)->userData = userdata;
    // The text says only whether there is a pointer, not its address, so the recorded line is the
    // same in each run.
    return Record("setUserData", "%s", userdata != nullptr ? "record" : "NULL");
}
FMOD_RESULT Channel::getUserData(void** userdata)
{
    *userdata = Chan(this)->userData;
    return Record("getUserData");
}
FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    Chan(this)->callback = callback;
    return Record("setCallback");
}
FMOD_RESULT Channel::getFrequency(float* frequency)
{
    *frequency = GetRecordingSoundEngine().channelFrequency;
    return Record("getFrequency");
}
FMOD_RESULT Channel::setFrequency(float frequency) { return Record("setFrequency", "%g", frequency); }
FMOD_RESULT Channel::setVolume(float volume) { return Record("setVolume", "%g", volume); }
FMOD_RESULT Channel::setPaused(bool paused) { return Record("setPaused", "%s", Bool(paused)); }
FMOD_RESULT Channel::setMute(bool mute) { return Record("setMute", "%s", Bool(mute)); }
FMOD_RESULT Channel::setPan(float pan) { return Record("setPan", "%g", pan); }
FMOD_RESULT Channel::setPriority(int32_t priority) { return Record("setPriority", "%d", priority); }
// Only a mode of exactly FMOD_LOOP_NORMAL reads as "loop". The same flag combined with others is
// listed as "off".
FMOD_RESULT Channel::setMode(FMOD_MODE mode) { return Record("setMode", "%s", mode == FMOD_LOOP_NORMAL ? "loop" : "off"); }
FMOD_RESULT Channel::setPosition(uint32_t position, FMOD_TIMEUNIT unit)
{
    return Record("setPosition", "%u, %u", position, static_cast<uint32_t>(unit));
}
FMOD_RESULT Channel::getPosition(uint32_t* position, FMOD_TIMEUNIT)
{
    *position = 0;
    return Record("getPosition");
}
FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE type, uint32_t hi, uint32_t lo)
{
    return Record("setDelay", "%d, %u, %u", static_cast<int>(type), hi, lo);
}
// Null means the master group and is listed so. The group's own channel list isn't touched;
// PutDoubleChannelInGroup does that.
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group) { return Record("setChannelGroup", "%s", group != nullptr ? "group" : "master"); }
FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR*)
{
    // Only x is listed. A null position gives "set3DAttributes(0)", the same text as a position
    // with x at 0.
    return Record("set3DAttributes", "%g", pos != nullptr ? pos->x : 0.0f);
}
FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation) { return Record("set3DConeOrientation", "%g", orientation->x); }
FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation)
{
    if (orientation != nullptr)
        *orientation = FMOD_VECTOR{0.5f, 0.0f, 0.0f};
    return Record("get3DConeOrientation");
}
FMOD_RESULT Channel::set3DConeSettings(float inside, float outside, float volume)
{
    return Record("set3DConeSettings", "%g, %g, %g", inside, outside, volume);
}
FMOD_RESULT Channel::set3DMinMaxDistance(float minimum, float maximum) { return Record("set3DMinMaxDistance", "%g, %g", minimum, maximum); }
FMOD_RESULT Channel::set3DPanLevel(float level) { return Record("set3DPanLevel", "%g", level); }
FMOD_RESULT Channel::set3DSpread(float angle) { return Record("set3DSpread", "%g", angle); }
FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    return Record("setReverbProperties", "%d", prop != nullptr ? prop->Room : 0);
}
FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES*) { return Record("getReverbProperties"); }
// One flag answers for all channels, so a test can't have one playing and another stopped. The
// flag is written even when the query is scripted to fail.
FMOD_RESULT Channel::isPlaying(bool* playing)
{
    *playing = GetRecordingSoundEngine().channelsPlaying;
    return Record("isPlaying");
}
FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    *isvirtual = false;
    return Record("isVirtual");
}
FMOD_RESULT Channel::addDSP(DSP*, DSPConnection**) { return Record("addDSP"); }
// "stop()" is recorded before the callback runs, so calls made by the callback come after it in
// the list. The callback also runs when stop is scripted to fail.
FMOD_RESULT Channel::stop()
{
    DoubleChannel* self = Chan(this);
    const FMOD_RESULT result = Record("stop");
    // The engine runs the end callback inside stop; the channel handle then ends.
    if (self->callback != nullptr)
        self->callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(self)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    return result;
}

// The rate and channel count come from the engine's settings, not from an earlier
// setSoftwareFormat. Null outputs are skipped, and on a scripted error none is written.
FMOD_RESULT System::getSoftwareFormat(int32_t* samplerate, FMOD_SOUND_FORMAT* format, int32_t* numoutputchannels, int32_t* maxinputchannels)
{
    auto& engine = GetRecordingSoundEngine();
    const FMOD_RESULT result = Record("getSoftwareFormat");
    if (result != FMOD_OK)
        return result;
    if (samplerate != nullptr)
        *samplerate = engine.sampleRate;
    if (format != nullptr)
        *format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if (numoutputchannels != nullptr)
        *numoutputchannels = engine.outputChannels;
    if (maxinputchannels != nullptr)
        *maxinputchannels = 6;
    return FMOD_OK;
}
FMOD_RESULT System::getDSPBufferSize(uint32_t* bufferlength, int32_t* numbuffers)
{
    const FMOD_RESULT result = Record("getDSPBufferSize");
    if (result != FMOD_OK)
        return result;
    if (bufferlength != nullptr)
        *bufferlength = GetRecordingSoundEngine().bufferLength;
    if (numbuffers != nullptr)
        *numbuffers = 4;
    return FMOD_OK;
}
// The clock stands still at 0 and the query isn't recorded, so code that waits for it to advance
// would never finish.
FMOD_RESULT System::getDSPClock(uint32_t* hi, uint32_t* lo)
{
    *hi = 0;
    *lo = 0;
    return FMOD_OK;
}
// The new group has no parent, not even the master, until addGroup links it. A null name is listed
// as "NULL" but stored as an empty text.
FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    const FMOD_RESULT result = Record("createChannelGroup", "%s", name != nullptr ? name : "NULL");
    *channelgroup = nullptr;
    if (result != FMOD_OK)
        return result;
    DoubleGroup* group = new DoubleGroup();
    group->name = name != nullptr ? name : "";
    // The ends take the group's name: a group "sfx" has "sfx.head" and "sfx.mix", with
    // "sfx.head.out" as the link out of its head.
    group->head.name = group->name + ".head";
    group->mix.name = group->name + ".mix";
    // Only the head gets the link back to the group. The mix has none, so getInput and getOutput
    // on a mix end in FMOD_ERR_INVALID_PARAM.
    group->head.group = group;
    group->head.out.name = group->name + ".head.out";
    ++g_LiveGroups;
    *channelgroup = group;
    return FMOD_OK;
}
FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    const FMOD_RESULT result = Record("createDSP", "%s", description->name);
    *dsp = nullptr;
    if (result != FMOD_OK)
        return result;
    DoubleDSP* unit = new DoubleDSP();
    unit->name = description->name;
    unit->description = *description;
    unit->userData = description->userdata;
    // The instance and the user data have to be in place before the create callback runs, as it
    // receives this state and may use the handle to ask for its user data.
    unit->state.instance = reinterpret_cast<FMOD_DSP*>(static_cast<FMOD::DSP*>(unit));
    unit->out.name = unit->name + ".out";
    ++g_LiveUnits;
    // Any error from the create callback becomes FMOD_ERR_PLUGIN. The unit is then deleted without
    // its release callback, so the create callback must clean up after itself, and the live count
    // goes back to what it was.
    if (description->create != nullptr && description->create(&unit->state) != FMOD_OK)
    {
        --g_LiveUnits;
        delete unit;
        return FMOD_ERR_PLUGIN;
    }
    *dsp = unit;
    return FMOD_OK;
}
FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    const FMOD_RESULT result = Record("createDSPByType", "%d", static_cast<int>(type));
    *dsp = nullptr;
    if (result != FMOD_OK)
        return result;
    // The description stays empty, so this unit has no callbacks to run at release. Its name comes
    // from the number of the type: value 7 gives "type7".
    DoubleDSP* unit = new DoubleDSP();
    unit->name = "type" + std::to_string(static_cast<int>(type));
    unit->out.name = unit->name + ".out";
    ++g_LiveUnits;
    *dsp = unit;
    return FMOD_OK;
}

// Only for groups from createChannelGroup, as the master is part of its system. The group ends
// even if the scripted result is an error.
FMOD_RESULT ChannelGroup::release()
{
    DoubleGroup* self = Group(this);
    const FMOD_RESULT result = Record("ChannelGroup::release", "%s", self->name.c_str());
    Detach(self);
    // Children and units outlive the group and would otherwise point at freed memory. They end up
    // with no parent or chain rather than moving to this group's parent, and the caller still has
    // to release them.
    for (DoubleGroup* child : self->children)
        child->parent = nullptr;
    for (DoubleDSP* unit : self->units)
        unit->group = nullptr;
    --g_LiveGroups;
    delete self;
    return result;
}
FMOD_RESULT ChannelGroup::addGroup(ChannelGroup* group)
{
    const FMOD_RESULT result = Record("addGroup", "%s <- %s", Group(this)->name.c_str(), NameOf(group).c_str());
    if (result != FMOD_OK || group == nullptr)
        return result != FMOD_OK ? result : FMOD_ERR_INVALID_PARAM;
    // A group has at most one parent, so the old link goes first. Adding a group again to the same
    // parent moves it to the end of the list.
    Detach(Group(group));
    Group(group)->parent = Group(this);
    Group(this)->children.push_back(Group(group));
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::addDSP(DSP* dsp, DSPConnection** connection)
{
    const FMOD_RESULT result = Record("ChannelGroup::addDSP", "%s <- %s", Group(this)->name.c_str(), NameOf(dsp).c_str());
    if (connection != nullptr)
        *connection = nullptr;
    if (result != FMOD_OK || dsp == nullptr)
        return result;
    // Taken out of its old chain first, so a unit is never in two chains. It then goes to the end
    // of the list, next to the head: adding a and then b gives mix, a, b, head.
    RemoveFromChain(Unit(dsp));
    Unit(dsp)->group = Group(this);
    Group(this)->units.push_back(Unit(dsp));
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getParentGroup(ChannelGroup** group)
{
    *group = Group(this)->parent;
    return FMOD_OK;
}
// Fills the buffer with silence, so a caller can read it whatever the result is. getSpectrum does
// the same.
FMOD_RESULT ChannelGroup::getWaveData(float* wavearray, int32_t numvalues, int32_t)
{
    for (int32_t i = 0; i < numvalues; ++i)
        wavearray[i] = 0.0f;
    return Record("getWaveData", "%s, %d", Group(this)->name.c_str(), static_cast<int>(numvalues));
}
FMOD_RESULT ChannelGroup::getSpectrum(float* spectrumarray, int32_t numvalues, int32_t, FMOD_DSP_FFT_WINDOW)
{
    for (int32_t i = 0; i < numvalues; ++i)
        spectrumarray[i] = 0.0f;
    return Record("getSpectrum", "%s, %d", Group(this)->name.c_str(), static_cast<int>(numvalues));
}
FMOD_RESULT ChannelGroup::getDSPHead(DSP** dsp)
{
    *dsp = &Group(this)->head;
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getNumGroups(int32_t* numgroups)
{
    *numgroups = static_cast<int32_t>(Group(this)->children.size());
    return FMOD_OK;
}
// The index must be below the count from getNumGroups. at() throws std::out_of_range for another
// one instead of returning an FMOD error; getChannel works the same way.
FMOD_RESULT ChannelGroup::getGroup(int32_t index, ChannelGroup** group)
{
    *group = Group(this)->children.at(static_cast<size_t>(index));
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getNumChannels(int32_t* numchannels)
{
    *numchannels = static_cast<int32_t>(Group(this)->channels.size());
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::getChannel(int32_t index, Channel** channel)
{
    *channel = Group(this)->channels.at(static_cast<size_t>(index));
    return FMOD_OK;
}
// Looks at the group's own channels first and then goes down maxdepth levels: 0 asks only this
// group, 1 also its children. The search ends at the first playing channel, so later ones leave no
// "isPlaying()" line. The flag is cleared again at the end because a failed query may have left it
// true.
FMOD_RESULT ChannelGroup::isPlayingBelow(int32_t maxdepth, bool* isplaying)
{
    // Each channel's own query, so that the calls show which channels were asked.
    *isplaying = false;
    for (Channel* channel : Group(this)->channels)
        if (channel->isPlaying(isplaying) == FMOD_OK && *isplaying)
            return FMOD_OK;
    if (maxdepth > 0)
        for (ChannelGroup* child : Group(this)->children)
            if (child->isPlayingBelow(maxdepth - 1, isplaying) == FMOD_OK && *isplaying)
                return FMOD_OK;
    *isplaying = false;
    return FMOD_OK;
}
FMOD_RESULT ChannelGroup::setMute(bool mute) { return Record("ChannelGroup::setMute", "%s, %s", Group(this)->name.c_str(), Bool(mute)); }
FMOD_RESULT ChannelGroup::setPitch(float pitch) { return Record("ChannelGroup::setPitch", "%s, %g", Group(this)->name.c_str(), pitch); }
FMOD_RESULT ChannelGroup::setAudibilityFactor(float factor)
{
    return Record("setAudibilityFactor", "%s, %g", Group(this)->name.c_str(), factor);
}

FMOD_RESULT ChannelGroup::setUserData(void* userdata)
{
    // The address is part of the text and can differ between runs, so tests should match on the
    // part before it.
    const FMOD_RESULT result = Record("ChannelGroup::setUserData", "%s, %p", Group(this)->name.c_str(), userdata);
    if (result == FMOD_OK)
        Group(this)->userData = userdata;
    return result;
}

FMOD_RESULT ChannelGroup::getUserData(void** userdata)
{
    const FMOD_RESULT result = Record("ChannelGroup::getUserData", "%s", Group(this)->name.c_str());
    if (userdata != nullptr)
        *userdata = result == FMOD_OK ? Group(this)->userData : nullptr;
    return result;
}

// Only for units from createDSP or createDSPByType; a head or mix belongs to its group. The name
// is recorded and the release callback runs while the unit still exists, and the unit is freed
// even if the scripted result is an error.
FMOD_RESULT DSP::release()
{
    DoubleDSP* self = Unit(this);
    const FMOD_RESULT result = Record("DSP::release", "%s", self->name.c_str());
    if (self->description.release != nullptr)
        self->description.release(&self->state);
    RemoveFromChain(self);
    --g_LiveUnits;
    delete self;
    return result;
}
FMOD_RESULT DSP::getSystemObject(System** system)
{
    // One system shared by all units, not the one that created them. Its calls land in the same
    // list, but it is static and must not be released.
    static DoubleSystem unitSystem;
    *system = &unitSystem;
    return FMOD_OK;
}
FMOD_RESULT DSP::getInput(int32_t index, DSP** input, DSPConnection** inputconnection)
{
    DoubleDSP* self = Unit(this);
    const FMOD_RESULT result = Record("getInput", "%s, %d", self->name.c_str(), static_cast<int>(index));
    *input = nullptr;
    if (inputconnection != nullptr)
        *inputconnection = nullptr;
    if (result != FMOD_OK || self->group == nullptr)
        return result != FMOD_OK ? result : FMOD_ERR_INVALID_PARAM;
    auto& units = self->group->units;
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i] == self)
        {
            // The first unit is fed by the group's mix, a later one by the unit before it. The
            // link is the feeding unit's own out: in the chain {a, b}, b's input is a over
            // "a.out".
            DoubleDSP* before = i == 0 ? &self->group->mix : units[i - 1];
            *input = before;
            if (inputconnection != nullptr)
                *inputconnection = &before->out;
        }
    return FMOD_OK;
}
FMOD_RESULT DSP::getOutput(int32_t index, DSP** output, DSPConnection** outputconnection)
{
    DoubleDSP* self = Unit(this);
    const FMOD_RESULT result = Record("getOutput", "%s, %d", self->name.c_str(), static_cast<int>(index));
    // Stands in for a missing output pointer, so the code below can write through output without
    // testing it each time.
    DSP* unused = nullptr;
    if (output == nullptr)
        output = &unused;
    *output = nullptr;
    if (outputconnection != nullptr)
        *outputconnection = nullptr;
    if (result != FMOD_OK || self->group == nullptr)
        return result != FMOD_OK ? result : FMOD_ERR_INVALID_PARAM;
    // A group's head feeds its parent's mix.
    if (self == &self->group->head)
    {
        *output = self->group->parent != nullptr ? &self->group->parent->mix : nullptr;
        if (outputconnection != nullptr)
            *outputconnection = &self->out;
        return FMOD_OK;
    }
    // The last unit feeds the head, an earlier one the unit after it: in {a, b}, a leads to b and
    // b to the head. The link is the unit's own out in both cases.
    auto& units = self->group->units;
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i] == self)
        {
            *output = i + 1 < units.size() ? units[i + 1] : &self->group->head;
            if (outputconnection != nullptr)
                *outputconnection = &self->out;
        }
    return FMOD_OK;
}
FMOD_RESULT DSP::addInput(DSP* target, DSPConnection** connection)
{
    DoubleDSP* self = Unit(this);
    const FMOD_RESULT result = Record("addInput", "%s <- %s", self->name.c_str(), NameOf(target).c_str());
    if (connection != nullptr)
        *connection = nullptr;
    if (result != FMOD_OK)
        return result;
    // An extra feed beside the chain: the link is named after its source, as in "dry(a)", and is
    // not found by getInput. The unit owns it, so the pointer handed out is valid only until the
    // unit is released.
    self->inputs.push_back(std::make_unique<DoubleConnection>());
    self->inputs.back()->name = "dry(" + NameOf(target) + ")";
    if (connection != nullptr)
        *connection = self->inputs.back().get();
    return FMOD_OK;
}
FMOD_RESULT DSP::setBypass(bool bypass)
{
    const FMOD_RESULT result = Record("setBypass", "%s, %s", Unit(this)->name.c_str(), Bool(bypass));
    // Changes only on success, so DoubleUnitBypassed shows what the library would have accepted.
    // setActive, in contrast, stores its value whatever the result is.
    if (result == FMOD_OK)
        Unit(this)->bypass = bypass;
    return result;
}
FMOD_RESULT DSP::getBypass(bool* bypass)
{
    *bypass = Unit(this)->bypass;
    return Record("getBypass", "%s", Unit(this)->name.c_str());
}
FMOD_RESULT DSP::setActive(bool active)
{
    Unit(this)->active = active;
    return Record("setActive", "%s, %s", Unit(this)->name.c_str(), Bool(active));
}
FMOD_RESULT DSP::getActive(bool* active)
{
    *active = Unit(this)->active;
    return Record("getActive", "%s", Unit(this)->name.c_str());
}
FMOD_RESULT DSP::setParameter(int32_t index, float value)
{
    return Record("setParameter", "%s, %d, %g", Unit(this)->name.c_str(), static_cast<int>(index), value);
}
FMOD_RESULT DSP::getParameter(int32_t index, float* value, char*, int32_t)
{
    if (value != nullptr)
        *value = 0.0f;
    return Record("getParameter", "%s, %d", Unit(this)->name.c_str(), static_cast<int>(index));
}
// Takes the unit out of its chain but keeps it alive and counted; it can be added again and still
// needs DSP::release.
FMOD_RESULT DSP::remove()
{
    const FMOD_RESULT result = Record("DSP::remove", "%s", Unit(this)->name.c_str());
    if (result == FMOD_OK)
        RemoveFromChain(Unit(this));
    return result;
}
FMOD_RESULT DSP::setUserData(void* userdata)
{
    Unit(this)->userData = userdata;
    return FMOD_OK;
}
FMOD_RESULT DSP::getUserData(void** userdata)
{
    *userdata = Unit(this)->userData;
    return FMOD_OK;
}
FMOD_RESULT DSPConnection::setMix(float volume)
{
    static_cast<DoubleConnection*>(this)->mix = volume;
    // Listed under the link's name, so a test can tell a dry feed from a chain link:
    // "setMix(dry(a), 0.5)" against "setMix(a.out, 0.5)".
    return Record("setMix", "%s, %g", static_cast<DoubleConnection*>(this)->name.c_str(), volume);
}
// Stays 0 even after addInput, so code that loops over inputs by this count does nothing.
FMOD_RESULT DSP::getNumInputs(int32_t* numinputs)
{
    *numinputs = 0;
    return Record("getNumInputs", "%s", Unit(this)->name.c_str());
}
FMOD_RESULT DSP::getInfo(char* name, uint32_t*, int32_t*, int32_t*, int32_t*)
{
    // FMOD asks callers for a name buffer of 32 chars, so a longer name is cut to 31 and the
    // terminator.
    if (name != nullptr)
        std::snprintf(name, 32, "%s", Unit(this)->name.c_str());
    return FMOD_OK;
}
// Only recorded: the chain and the links from addInput stay as they were.
FMOD_RESULT DSP::disconnectAll(bool inputs, bool outputs)
{
    return Record("disconnectAll", "%s, %d, %d", Unit(this)->name.c_str(), inputs ? 1 : 0, outputs ? 1 : 0);
}
// Has no state of its own. Properties are kept in the shared engine, so two reverbs read back
// whichever set was stored last.
struct DoubleReverb : Reverb
{
};
FMOD_RESULT System::createReverb(Reverb** reverb)
{
    const FMOD_RESULT result = Record("createReverb");
    *reverb = result == FMOD_OK ? new DoubleReverb() : nullptr;
    return result;
}
FMOD_RESULT Reverb::release()
{
    // Record doesn't use the reverb, so it can follow the delete. The handle ends whatever the
    // scripted result is.
    delete static_cast<DoubleReverb*>(this);
    return Record("Reverb::release");
}
FMOD_RESULT Reverb::set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance)
{
    return Record("Reverb::set3DAttributes", "%g %g %g, %g, %g", position->x, position->y, position->z, mindistance, maxdistance);
}
FMOD_RESULT Reverb::get3DAttributes(FMOD_VECTOR*, float*, float*) { return Record("Reverb::get3DAttributes"); }
FMOD_RESULT Reverb::setProperties(const FMOD_REVERB_PROPERTIES* properties)
{
    // The whole structure is kept, though the text lists only two of its fields, so a test can
    // check the others in the engine. It is stored even when the call is scripted to fail.
    GetRecordingSoundEngine().reverbProperties = *properties;
    return Record("Reverb::setProperties", "%d, %d", properties->Environment, properties->Room);
}
FMOD_RESULT Reverb::getProperties(FMOD_REVERB_PROPERTIES* properties)
{
    *properties = GetRecordingSoundEngine().reverbProperties;
    return Record("Reverb::getProperties");
}
FMOD_RESULT Reverb::setActive(bool active) { return Record("Reverb::setActive", "%d", active ? 1 : 0); }
FMOD_RESULT Reverb::getActive(bool*) { return Record("Reverb::getActive"); }
} // namespace FMOD
