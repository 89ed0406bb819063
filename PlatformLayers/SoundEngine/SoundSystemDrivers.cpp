// The drivers a system may open (SDL's output devices), their identities and formats, the
// speaker mode, and what the system answers about itself before and after init.
#include "PlatformLayers/SoundEngine/SoundSystemObject.h"

#include <algorithm>
#include <cstring>

#include "Foundation/Memory/MemorySystem.h"

using namespace morix;
using namespace morix::sound;

namespace
{
bool DeviceOutput(const SystemImpl* system)
{
    return system->outputType == FMOD_OUTPUTTYPE_AUTODETECT || system->outputType == FMOD_OUTPUTTYPE_SDL;
}

// A plug-in's answers before its init: a state without its data.
FMOD_OUTPUT_STATE g_QueryState = {};

// Plug-in handles are one-based, so handle 1 is plugins[0] and 0 means none. The result points
// into the plugins vector, which registerOutput may reallocate: use it at once and don't keep it.
const OutputPlugin* ChosenPlugin(const SystemImpl* system)
{
    return system->outputType == FMOD_OUTPUTTYPE_PLUGIN && system->plugin != 0 ? &system->plugins[system->plugin - 1] : nullptr;
}

// The drivers there are: SDL's devices for the device outputs, the plug-in's for a plug-in,
// none for the others.
int32_t DriverCount(SystemImpl* system)
{
    if (const OutputPlugin* plugin = ChosenPlugin(system))
    {
        int32_t count = 0;
        // A plug-in without this callback, or one that fails, counts as having no drivers. The
        // callers then refuse ids from 0 up, apart from setDriver's driver 0.
        if (plugin->description.getnumdrivers == nullptr || plugin->description.getnumdrivers(&g_QueryState, &count) != FMOD_OK)
            return 0;
        // A negative count from the plug-in is read as zero.
        return count > 0 ? count : 0;
    }
    // SDL's devices are counted only after SdlAudioOpen has succeeded; a failure reads as zero
    // drivers, not as an error.
    if (!DeviceOutput(system) || !SdlAudioOpen(&system->sdlAudio))
        return 0;
    return SdlDeviceCount();
}

// The driver's name into the buffer; "" when there is none.
void DriverName(SystemImpl* system, int32_t id, char* name, size_t capacity)
{
    // Emptied first, so a missing callback or a missing device leaves a valid empty string. The
    // capacity must be at least 1.
    name[0] = '\0';
    if (const OutputPlugin* plugin = ChosenPlugin(system))
    {
        if (plugin->description.getdrivername != nullptr)
            plugin->description.getdrivername(&g_QueryState, id, name, static_cast<int32_t>(capacity));
        // Ends the string even if the plug-in filled the whole buffer.
        name[capacity - 1] = '\0';
        return;
    }
    const char* device = SdlDeviceName(id);
    if (device == nullptr)
        return;
    // Keeps one byte for the terminator: a 256-byte buffer takes at most 255 characters of the
    // name.
    const size_t length = std::min(std::strlen(device), capacity - 1);
    std::memcpy(name, device, length);
    name[length] = '\0';
}

// The 64-bit FNV-1a hash: XOR in a byte, then multiply by the prime, wrapping modulo 2^64. The
// seed is a parameter so that getDriverInfo can draw two different hashes from one name.
uint64_t Fnv1a(const char* text, uint64_t seed)
{
    uint64_t hash = seed;
    for (; *text != '\0'; ++text)
    {
        // The cast stops sign extension where char is signed: byte 0xE9 would otherwise set all
        // the upper bits of the hash operand.
        hash ^= static_cast<uint8_t>(*text);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

// Counts without a mode of their own, such as 3 or 7, come back as RAW.
FMOD_SPEAKERMODE ModeOfChannels(int32_t channels)
{
    switch (channels)
    {
        case 1: return FMOD_SPEAKERMODE_MONO;
        case 2: return FMOD_SPEAKERMODE_STEREO;
        case 4: return FMOD_SPEAKERMODE_QUAD;
        case 5: return FMOD_SPEAKERMODE_SURROUND;
        case 6: return FMOD_SPEAKERMODE_5POINT1;
        case 8: return FMOD_SPEAKERMODE_7POINT1;
        default: return FMOD_SPEAKERMODE_RAW;
    }
}
} // namespace

namespace morix::sound
{
// An explicitly requested channel count wins over the speaker mode.
int32_t OutputChannelsOf(const SystemImpl* system)
{
    if (system->requestedChannels > 0)
        return system->requestedChannels;
    // Indexed by FMOD_SPEAKERMODE, so the order must follow that enum: 5POINT1 gives 6, and RAW,
    // which names no layout, gives 2. setSpeakerMode's range check keeps the index inside the
    // table.
    static constexpr int32_t kChannels[FMOD_SPEAKERMODE_MAX] = {2, 1, 2, 4, 5, 6, 8, 2};
    return kChannels[system->speakerMode];
}

// Compares the device count with the one last seen and tells the system callback when they differ.
// It doesn't open SDL itself; without a callback or an open SDL it does nothing.
void CheckDevices(SystemImpl* system)
{
    if (system->systemCallback == nullptr || !DeviceOutput(system) || !system->sdlAudio)
        return;
    const int32_t count = SdlDeviceCount();
    // A stored -1 means no count has been taken yet, so the first one is only recorded: -1 to 2 is
    // silent, 2 to 3 is reported.
    const bool changed = system->deviceCount >= 0 && count != system->deviceCount;
    // Stored before the callback runs, so a check made from inside it doesn't report the same
    // change again, and a setCallback made there keeps its own starting count.
    system->deviceCount = count;
    if (changed)
        system->systemCallback(reinterpret_cast<FMOD_SYSTEM*>(system->handle),
                               FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
}
} // namespace morix::sound

FMOD_RESULT FMOD::System::getVersion(uint32_t* version)
{
    if (version == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *version = FMOD_VERSION;
    return FMOD_OK;
}

// Succeeds with 0 when the output has no drivers or can't be asked.
FMOD_RESULT FMOD::System::getNumDrivers(int32_t* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = DriverCount(Impl(this));
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDriverInfo(int32_t id, char* name, int32_t namelen, FMOD_GUID* guid)
{
    SystemImpl* self = Impl(this);
    // The name length matters only when a name is wanted, so a caller after the GUID alone may
    // pass null and 0.
    if (id < 0 || id >= DriverCount(self) || (name != nullptr && namelen < 1))
        return FMOD_ERR_INVALID_PARAM;
    // The name is fetched into a local buffer first, so the GUID is hashed from the same text
    // however short the caller's buffer is.
    char device[256];
    DriverName(self, id, device, sizeof(device));
    if (name != nullptr)
    {
        // Cuts the name to fit with its terminator: "Speakers" with a namelen of 5 becomes "Spea".
        const size_t length = std::min(std::strlen(device), static_cast<size_t>(namelen) - 1);
        std::memcpy(name, device, length);
        name[length] = '\0';
    }
    if (guid != nullptr)
    {
        // The GUID is derived from the name alone, so a driver keeps its identity when its index
        // changes. Changing the seeds or the hash would change every GUID a caller has stored.
        const uint64_t high = Fnv1a(device, 0xcbf29ce484222325ull);
        const uint64_t low = Fnv1a(device, 0x84222325cbf29ce4ull);
        guid->Data1 = static_cast<uint32_t>(high);
        // The first hash fills the leading fields, low 32 bits first, then the next 16 and the top
        // 16. The second fills Data4 from its lowest byte up.
        guid->Data2 = static_cast<uint16_t>(high >> 32);
        guid->Data3 = static_cast<uint16_t>(high >> 48);
        for (int i = 0; i < 8; ++i)
            guid->Data4[i] = static_cast<uint8_t>(low >> (8 * i));
    }
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getDriverCaps(int32_t id, FMOD_CAPS* caps, int32_t* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    SystemImpl* self = Impl(this);
    if (id < 0 || id >= DriverCount(self))
        return FMOD_ERR_INVALID_PARAM;
    // Zero marks a value as unknown; the rate and the channels fall back separately, so SDL may
    // supply one and the system the other.
    int32_t rate = 0;
    int32_t channels = 0;
    // Where SDL cannot say (its own drivers), the format the system would open it with.
    if (!SdlDeviceFormat(id, &rate, &channels) || channels <= 0)
        channels = OutputChannelsOf(self);
    if (rate <= 0)
        rate = self->sampleRate;
    // SDL converts every sample format to the device's.
    if (caps != nullptr)
        *caps = FMOD_CAPS_OUTPUT_FORMAT_PCM8 | FMOD_CAPS_OUTPUT_FORMAT_PCM16 | FMOD_CAPS_OUTPUT_FORMAT_PCM24 | FMOD_CAPS_OUTPUT_FORMAT_PCM32 |
                FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT;
    if (controlpaneloutputrate != nullptr)
        *controlpaneloutputrate = rate;
    // Turned back from a channel count: 6 reports 5POINT1, 3 reports RAW.
    if (controlpanelspeakermode != nullptr)
        *controlpanelspeakermode = ModeOfChannels(channels);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setDriver(int32_t driver)
{
    SystemImpl* self = Impl(this);
    // The driver is fixed once the system is initialised.
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    // Driver 0 is SDL's default device, there even when SDL lists none.
    if (driver < 0 || (driver > 0 && driver >= DriverCount(self)))
        return FMOD_ERR_INVALID_PARAM;
    self->driver = driver;
    return FMOD_OK;
}

// Returns the stored index without checking that the driver is still there.
FMOD_RESULT FMOD::System::getDriver(int32_t* driver)
{
    if (driver == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *driver = Impl(this)->driver;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    // OutputChannelsOf uses the mode as a table index, so nothing outside the enum may be stored.
    if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode >= FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    self->speakerMode = speakermode;
    // Keeps outputChannels in step with the mode; with a requested channel count in force it stays
    // at that count.
    self->outputChannels = OutputChannelsOf(self);
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode)
{
    if (speakermode == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *speakermode = Impl(this)->speakerMode;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setStreamBufferSize(uint32_t filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    // The size must be non-zero and its unit one of these four. Both are stored as given, so the
    // number means nothing without its unit.
    if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_MS && filebuffersizetype != FMOD_TIMEUNIT_PCM &&
                                filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES && filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES))
        return FMOD_ERR_INVALID_PARAM;
    self->streamBufferSize = filebuffersize;
    self->streamBufferUnit = filebuffersizetype;
    return FMOD_OK;
}

// Either pointer may be null to skip that half of the pair.
FMOD_RESULT FMOD::System::getStreamBufferSize(uint32_t* filebuffersize, FMOD_TIMEUNIT* filebuffersizetype)
{
    if (filebuffersize != nullptr)
        *filebuffersize = Impl(this)->streamBufferSize;
    if (filebuffersizetype != nullptr)
        *filebuffersizetype = Impl(this)->streamBufferUnit;
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    SystemImpl* self = Impl(this);
    self->systemCallback = callback;
    // Forgets the count taken for the previous callback, so the new one isn't told of changes from
    // before it was set.
    self->deviceCount = -1;
    // Counting now gives CheckDevices a starting point. If SDL can't be opened the count stays -1,
    // and the first later check sets it.
    if (callback != nullptr && DeviceOutput(self) && SdlAudioOpen(&self->sdlAudio))
        self->deviceCount = SdlDeviceCount();
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                        FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                                        FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int32_t blockalign)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    const bool none = useropen == nullptr && userclose == nullptr && userread == nullptr && userseek == nullptr;
    const bool all = useropen != nullptr && userclose != nullptr && userread != nullptr && userseek != nullptr;
    // The four callbacks come as a set: all given installs them, all null clears them, and a mix
    // such as three of four is refused. The asynchronous callbacks must be null.
    if ((!none && !all) || userasyncread != nullptr || userasynccancel != nullptr || blockalign < -1)
        return FMOD_ERR_INVALID_PARAM;
    self->files = {useropen, userclose, userread, userseek};
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::registerOutput(const FMOD_OUTPUT_DESCRIPTION* description, uint32_t* handle)
{
    // Cleared before the checks, so a failed registration leaves 0, which setOutputByPlugin
    // refuses.
    if (handle != nullptr)
        *handle = 0;
    // Only descriptions with polling set to 0 are accepted.
    if (description == nullptr || handle == nullptr || description->name == nullptr || description->polling != 0)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    // Zeroed first, so the copy below, which stops one byte short, always leaves plugin.name
    // terminated; a longer name is cut.
    OutputPlugin plugin = {};
    plugin.description = *description;
    std::strncpy(plugin.name, description->name, sizeof(plugin.name) - 1);
    // The caller's name need not outlive the call: the kept copy names it by plugin.name.
    plugin.description.name = nullptr;
    // push_back may move the stored plug-ins, so the list grows under the lock.
    MutexLock lock(self->mixLock);
    self->plugins.push_back(plugin);
    *handle = static_cast<uint32_t>(self->plugins.size());
    return FMOD_OK;
}

FMOD_RESULT FMOD::System::setOutputByPlugin(uint32_t handle)
{
    SystemImpl* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    // Handles run from 1 to the number of registered plug-ins.
    if (handle == 0 || handle > self->plugins.size())
        return FMOD_ERR_INVALID_PARAM;
    // ChosenPlugin needs both the handle and the output type, so the two are set together.
    self->plugin = handle;
    self->outputType = FMOD_OUTPUTTYPE_PLUGIN;
    return FMOD_OK;
}

// Gives 0 while another output type is selected, even if a plug-in handle is still stored.
FMOD_RESULT FMOD::System::getOutputByPlugin(uint32_t* handle)
{
    if (handle == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SystemImpl* self = Impl(this);
    *handle = self->outputType == FMOD_OUTPUTTYPE_PLUGIN ? self->plugin : 0;
    return FMOD_OK;
}
