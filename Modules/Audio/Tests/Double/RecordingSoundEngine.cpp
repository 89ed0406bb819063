#include "Modules/Audio/Tests/Double/RecordingSoundEngine.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace morix::test
{
RecordingSoundEngine& GetRecordingSoundEngine()
{
    static RecordingSoundEngine engine;
    return engine;
}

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

FMOD_RESULT Record(const char* name, const char* format = nullptr, ...) __attribute__((format(printf, 2, 3)));
FMOD_RESULT Record(const char* name, const char* format, ...)
{
    char arguments[256] = "";
    if (format != nullptr)
    {
        va_list list;
        va_start(list, format);
        std::vsnprintf(arguments, sizeof(arguments), format, list);
        va_end(list);
    }
    auto& engine = GetRecordingSoundEngine();
    engine.calls.push_back(std::string(name) + "(" + arguments + ")");
    auto found = engine.scripted.find(name);
    if (found == engine.scripted.end() || found->second.empty())
        return FMOD_OK;
    const FMOD_RESULT result = found->second.front();
    found->second.pop_front();
    return result;
}

struct DoubleSystem : FMOD::System
{
};
struct DoubleSound : FMOD::Sound
{
    void* userData = nullptr;
};
struct DoubleChannel : FMOD::Channel
{
    void* userData = nullptr;
    FMOD_CHANNEL_CALLBACK callback = nullptr;
};
struct DoubleDSP : FMOD::DSP
{
};

// Channel handles stay valid for the program's length, as a released one would answer calls.
DoubleChannel* NewChannel()
{
    static std::vector<std::unique_ptr<DoubleChannel>> channels;
    channels.push_back(std::make_unique<DoubleChannel>());
    return channels.back().get();
}

DoubleChannel* Chan(FMOD::Channel* channel) { return static_cast<DoubleChannel*>(channel); }
const char* Bool(bool value) { return value ? "1" : "0"; }
} // namespace

namespace morix::test
{
FMOD::Channel* MakeLooseDoubleChannel() { return new DoubleChannel(); }
void FreeLooseDoubleChannel(FMOD::Channel* channel) { delete Chan(channel); }
} // namespace morix::test

const char* FMOD_ErrorString(FMOD_RESULT result)
{
    switch (result)
    {
        case FMOD_OK: return "No errors.";
        case FMOD_ERR_CHANNEL_ALLOC: return "Error trying to allocate a channel. ";
        case FMOD_ERR_FORMAT: return "Unsupported file or audio format. ";
        case FMOD_ERR_INVALID_PARAM: return "An invalid parameter was passed to this function. ";
        case FMOD_ERR_NOTREADY: return "Operation could not be performed because specified sound/DSP connection is not ready. ";
        default: return "Unknown error.";
    }
}

namespace FMOD
{
FMOD_RESULT System_Create(System** system)
{
    *system = new DoubleSystem();
    return Record("System_Create");
}
FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE) { return FMOD_OK; }
FMOD_RESULT System::setSoftwareFormat(int32_t, FMOD_SOUND_FORMAT, int32_t, int32_t) { return FMOD_OK; }
FMOD_RESULT System::setDSPBufferSize(uint32_t, int32_t) { return FMOD_OK; }
FMOD_RESULT System::init(int32_t, FMOD_INITFLAGS, void*) { return FMOD_OK; }
FMOD_RESULT System::close() { return Record("close"); }
FMOD_RESULT System::release()
{
    delete static_cast<DoubleSystem*>(this);
    return FMOD_OK;
}
FMOD_RESULT System::update() { return Record("update"); }
FMOD_RESULT System::createSound(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    const FMOD_RESULT result = Record("createSound", "%s, 0x%x, type %d", name != nullptr ? name : "", mode,
                                      exinfo != nullptr ? static_cast<int>(exinfo->suggestedsoundtype) : -1);
    if (result != FMOD_OK)
    {
        *sound = nullptr;
        return result;
    }
    DoubleSound* made = new DoubleSound();
    made->userData = exinfo != nullptr ? exinfo->userdata : nullptr;
    *sound = made;
    return FMOD_OK;
}
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound*, bool paused, Channel** channel)
{
    const FMOD_RESULT result = Record("playSound", "%d, paused %s", static_cast<int>(channelid), Bool(paused));
    *channel = result == FMOD_OK ? NewChannel() : nullptr;
    return result;
}
FMOD_RESULT System::recordStart(int32_t, Sound*, bool) { return Record("recordStart"); }

FMOD_RESULT Sound::release()
{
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
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* group) { return Record("setChannelGroup", "%s", group != nullptr ? "group" : "master"); }
FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR*)
{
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
FMOD_RESULT Channel::isPlaying(bool* playing)
{
    *playing = true;
    return Record("isPlaying");
}
FMOD_RESULT Channel::isVirtual(bool* isvirtual)
{
    *isvirtual = false;
    return Record("isVirtual");
}
FMOD_RESULT Channel::addDSP(DSP*, DSPConnection**) { return Record("addDSP"); }
FMOD_RESULT Channel::stop()
{
    DoubleChannel* self = Chan(this);
    const FMOD_RESULT result = Record("stop");
    // The engine runs the end callback inside stop; the channel handle then ends.
    if (self->callback != nullptr)
        self->callback(reinterpret_cast<FMOD_CHANNEL*>(static_cast<FMOD::Channel*>(self)), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    return result;
}

FMOD_RESULT DSP::release() { return Record("DSP::release"); }
} // namespace FMOD
