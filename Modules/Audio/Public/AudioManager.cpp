/*
 * Owns the FMOD system and drives it through its life: InitFMOD builds the output, master unit and
 * channel groups, and CloseFMOD takes them down while keeping the system object for another start.
 * ResetSoundSystem joins the two and brings back filter units, listeners and reverb zones. Each
 * frame Update runs mixers, newly scheduled sources, listeners, sources and zones, and then the
 * system itself. Device changes arrive in a callback from FMOD, so they only leave flags that
 * Update acts on once the system's own update has returned. Source scheduling and the DSP time
 * share one count of paused ticks, which starts again with each new output.
 */
#include "Modules/Audio/Public/AudioManager.h"

#include <cstdio>

#include <cstring>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Modules/Audio/Public/AudioEffectDefinition.h"
#include "Modules/Audio/Public/AudioScriptCache.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
namespace
{
// A NaN fails both comparisons and is returned unchanged. The low limit must not exceed the high
// one.
template<typename T>
T Clamped(T value, T low, T high)
{
    return value < low ? low : (value > high ? high : value);
}

// Null tells NameOutput that this output has no fixed name here and that the sound system has to
// be asked.
const char* OutputName(FMOD_OUTPUTTYPE output)
{
    switch (output)
    {
        case FMOD_OUTPUTTYPE_OSS: return "OSS";
        case FMOD_OUTPUTTYPE_ALSA: return "ALSA";
        case FMOD_OUTPUTTYPE_ESD: return "ESD";
        case FMOD_OUTPUTTYPE_PULSEAUDIO: return "PulseAudio";
        case FMOD_OUTPUTTYPE_NOSOUND: return "NoSound";
        default: return nullptr;
    }
}

// The output in use by its name, for the start's log line: the named outputs above, any other
// SDL driver (dummy, disk, pipewire ...) as "SDL <driver>", else the sound system's own name of
// it ("Unknown" without one).
void NameOutput(FMOD::System* system, FMOD_OUTPUTTYPE output, char* name, size_t capacity)
{
    if (const char* named = OutputName(output))
    {
        std::snprintf(name, capacity, "%s", named);
        return;
    }
    char own[64] = {};
    // A failed query and an empty answer are treated alike, so the log line never shows a blank
    // output name.
    if (system->getOutputName(own, sizeof(own)) != FMOD_OK || own[0] == '\0')
        std::snprintf(name, capacity, "Unknown");
    else if (output == FMOD_OUTPUTTYPE_SDL_DUMMY || output == FMOD_OUTPUTTYPE_SDL_DISK || output == FMOD_OUTPUTTYPE_SDL_OTHER)
        std::snprintf(name, capacity, "SDL %s", own);
    else
        std::snprintf(name, capacity, "%s", own);
}
} // namespace

// The pass-through unit at the master group's head: it counts the frames mixed.
FMOD_RESULT AudioManagerMasterDSPRead(FMOD_DSP_STATE* state, float* inbuffer, float* outbuffer, uint32_t length, int32_t inchannels,
                                      int32_t outchannels)
{
    // The host state arrives as the unit's user data, set in InitFMOD. The count is atomic because
    // other threads may read it while the mixer runs; relaxed order is enough, since the addition
    // publishes no other data. It comes before the buffer checks, so a block without buffers is
    // still counted.
    void* user = nullptr;
    if (state != nullptr && reinterpret_cast<FMOD::DSP*>(state->instance)->getUserData(&user) == FMOD_OK && user != nullptr)
        static_cast<AudioHostState*>(user)->mixClock.fetch_add(length, std::memory_order_relaxed);
    if (inbuffer == nullptr || outbuffer == nullptr || outchannels <= 0)
        return FMOD_OK;
    // With equal counts the interleaved samples have the same layout on both sides, so one copy
    // moves the block: 1024 frames of 2 channels are 8192 bytes.
    if (inchannels == outchannels)
    {
        // When the unit is run in place both pointers are the same; the samples are already where
        // they belong, and memcpy must not be given overlapping ranges.
        if (inbuffer != outbuffer)
            std::memcpy(outbuffer, inbuffer, sizeof(float) * length * static_cast<size_t>(outchannels));
        return FMOD_OK;
    }
    // Unequal counts: the shared channels, silence in the rest.
    for (uint32_t frame = 0; frame < length; ++frame)
        for (int32_t channel = 0; channel < outchannels; ++channel)
            outbuffer[frame * outchannels + channel] = channel < inchannels ? inbuffer[frame * inchannels + channel] : 0.0f;
    return FMOD_OK;
}

namespace
{

// The sound engine's blocks through the engine's memory system, labelled by their type.
void* SoundMemoryAllocate(uint32_t size, FMOD_MEMORY_TYPE type, const char*)
{
    // Allocation, reallocation and release each derive the label from the type again, so
    // MemoryLabelOfSoundMemoryType has to give the same answer for a type at all times. The
    // 16-byte alignment is repeated in the reallocation so that a moved block keeps it.
    return MORIX_MALLOC_ALIGNED(MemoryLabelOfSoundMemoryType(type), size, 16);
}
void* SoundMemoryReallocate(void* block, uint32_t size, FMOD_MEMORY_TYPE type, const char*)
{
    return MORIX_REALLOC_ALIGNED(MemoryLabelOfSoundMemoryType(type), block, size, 16);
}
void SoundMemoryFree(void* block, FMOD_MEMORY_TYPE type, const char*) { MORIX_FREE(MemoryLabelOfSoundMemoryType(type), block); }

// Sounds made from names read through the engine's file system (its mounts, archives and
// memory files).
FMOD_RESULT SoundFileOpen(const char* name, int32_t, uint32_t* filesize, void** handle, void**)
{
    // On success the handle owns this object until SoundFileClose deletes it. On failure no handle
    // is given out, so it is deleted here.
    VfsFile* file = MORIX_NEW(VfsFile, kMemAudio);
    if (file == nullptr)
        return FMOD_ERR_MEMORY;
    const String path = ResolveFileSystemPath(String(name != nullptr ? name : ""));
    if (path.empty() || !file->OpenPath(path.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
    {
        MORIX_DELETE(file, kMemAudio);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    // FMOD takes the size as 32 bits. A larger file is reported as 4294967295 bytes, where a plain
    // cast would keep just the low 32 bits and could make a huge file look tiny.
    const uint64_t size = file->Size();
    *filesize = size > 0xffffffffull ? 0xffffffffu : static_cast<uint32_t>(size);
    *handle = file;
    return FMOD_OK;
}
FMOD_RESULT SoundFileClose(void* handle, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    VfsFile* file = static_cast<VfsFile*>(handle);
    // The result is kept before the object is deleted. A failed close still frees it, since the
    // handle can't be used again.
    const bool closed = file->Close();
    MORIX_DELETE(file, kMemAudio);
    return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
}
FMOD_RESULT SoundFileRead(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    uint64_t read = 0;
    // The count is passed on whether or not the read succeeded. With 1000 bytes left and 4096
    // asked for, the caller gets 1000 bytes together with FMOD_ERR_FILE_EOF, which marks the end
    // and not a fault.
    const bool ok = static_cast<VfsFile*>(handle)->Read(sizebytes, buffer, &read);
    if (bytesread != nullptr)
        *bytesread = static_cast<uint32_t>(read);
    if (!ok)
        return FMOD_ERR_FILE_BAD;
    return read < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}
FMOD_RESULT SoundFileSeek(void* handle, uint32_t position, void*)
{
    if (handle == nullptr)
        return FMOD_ERR_INTERNAL;
    // The position is absolute from the start of the file, not relative to the last read.
    return static_cast<VfsFile*>(handle)->Seek(position, kVfsSeekStart) ? FMOD_OK : FMOD_ERR_FILE_BAD;
}

const char* const kAudioManagerReportFile = "Modules/Audio/Public/AudioManager";

} // namespace

// Device changes: the output is chosen again (a reset at the next frame when that fails).
FMOD_RESULT AudioManagerSystemCallback(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* commandData2)
{
    if (type == FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
    {
        int32_t drivers = 0;
        // A failed count goes back to FMOD as the callback's result. With no driver left there is
        // nothing to switch to, so the present output is kept.
        if (FMOD_RESULT result = reinterpret_cast<FMOD::System*>(system)->getNumDrivers(&drivers); result != FMOD_OK)
            return result;
        AudioManager* manager = GetAudioManagerPtr();
        if (drivers == 0 || manager == nullptr)
            return FMOD_OK;
        manager->OnOutputDeviceListChanged();
        return FMOD_OK;
    }
    if (static_cast<int32_t>(type) == 7)
        return commandData2 != nullptr ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
    return FMOD_OK;
}
MemoryLabel MemoryLabelOfSoundMemoryType(FMOD_MEMORY_TYPE type)
{
    // Types 1 to 8; every other type is the engine's general memory.
    static constexpr MemoryLabel kLabels[8] = {kMemFMODStream, kMemFMODStream, kMemFMOD, kMemFMODSample,
                                               kMemFMOD,       kMemFMOD,       kMemFMOD, kMemFMODExtraDSP};
    // The kind sits in the low 16 bits, and higher bits are ignored. Type 4 picks kLabels[3], the
    // sample label; 0 and 9 lie outside the table and take kMemFMOD.
    const uint32_t kind = type & 0xffffu;
    return kind >= 1 && kind <= 8 ? kLabels[kind - 1] : kMemFMOD;
}

// FMOD calls this for the gain of a 3D channel. The distance it passes is ignored, because the
// channel instance holds its own rolloff gain. Wherever no instance can be found the answer is 1,
// so the channel plays without attenuation instead of falling silent.
float AudioManagerRolloffCallback(FMOD_CHANNEL* channel, float)
{
    FMOD::Channel* fmodChannel = reinterpret_cast<FMOD::Channel*>(channel);
    void* userData = nullptr;
    if (fmodChannel == nullptr || fmodChannel->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return 1.0f;
    // The record is cleared before its instance goes, so a tagged record names a live instance.
    const SoundUserDataRecord* record = static_cast<const SoundUserDataRecord*>(userData);
    // The tag is checked before the object is cast: user data of some other kind would otherwise
    // be read as a SoundChannelInstance.
    if (record->tag != SoundChannelUserDataTag() || record->object == nullptr)
        return 1.0f;
    return static_cast<const SoundChannelInstance*>(record->object)->GetRolloffGain();
}

// The call is passed as text so that the log names the operation that failed. Nothing is thrown or
// returned, and the caller decides whether to go on.
void LogFMODCallError(FMOD_RESULT result, int line, const char* call)
{
    MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", kAudioManagerReportFile, line, call, FMOD_ErrorString(result));
}

void AudioSettings::CheckConsistency()
{
    volume = Clamped(volume, 0.0f, 1.0f);
    rolloffScale = Clamped(rolloffScale, 0.0f, 10.0f);
    dopplerFactor = Clamped(dopplerFactor, 0.0f, 10.0f);
    speakerMode = Clamped<int32_t>(speakerMode, 1, 7);
    // Zero stays legal for the sample rate and the buffer size, where InitSystem takes it as a
    // request for the engine's own value. The two voice counts start at 1 instead, since they are
    // passed to FMOD as they are.
    sampleRate = Clamped<int32_t>(sampleRate, 0, 96000);
    dspBufferSize = Clamped<int32_t>(dspBufferSize, 0, 8192);
    virtualVoiceCount = Clamped<int32_t>(virtualVoiceCount, 1, 4095);
    realVoiceCount = Clamped<int32_t>(realVoiceCount, 1, 255);
}

bool AudioManager::StartSoundSystem(FMOD_OUTPUTTYPE output, int32_t maxChannels)
{
    // A running system is kept with its present output and format, and the arguments are ignored.
    // ShutdownSoundSystem has to come first for another output to take effect.
    if (m_System != nullptr)
        return true;
    // The fixed format callers of a given output (tests, benchmarks) have always mixed at.
    m_ForcedOutput = output;
    if (output != FMOD_OUTPUTTYPE_AUTODETECT)
    {
        m_Settings.sampleRate = 48000;
        m_Settings.dspBufferSize = 1024;
        m_Settings.realVoiceCount = 255;
    }
    // InitSystem clamps this count before using it, so asking for 5000 channels gives 4095.
    m_Settings.virtualVoiceCount = maxChannels;
    // A failed start leaves disableAudio set, and InitSystem would then choose the null output.
    // Clearing it makes an explicit start a real attempt.
    m_Settings.disableAudio = false;
    return InitFMOD();
}

// Returns false in all cases, so that a failing step can log, record the error and leave its
// function in one statement. The error stays in m_LastError and m_LastErrorText after the log
// line.
bool AudioManager::ReportInitError(FMOD_RESULT result, const char* message)
{
    m_LastError = result;
    m_LastErrorText = FMOD_ErrorString(result);
    MORIX_LOG_ERROR("%s%s", message, m_LastErrorText);
    return false;
}

bool AudioManager::InitFMOD()
{
    FMOD_RESULT result = FMOD_OK;
    // The DSP clock starts again at 0 with the output: paused time counted on the old clock
    // would put every scheduled start and the DSP time off.
    m_PausedTicks = 0;
    // Zero here means that no pause is being timed; UpdatePauseState relies on that.
    m_PauseStartClock = 0;
    // This engine has no debug output: a level it answers and refuses to change is reported.
    constexpr FMOD_DEBUGLEVEL kWantedDebugLevel = 0x10000 | 0x20000;
    FMOD_DEBUGLEVEL level = 0;
    if (FMOD::Debug_GetLevel(&level) == FMOD_OK && level != kWantedDebugLevel &&
        FMOD::Debug_SetLevel(kWantedDebugLevel) == FMOD_ERR_UNSUPPORTED)
        MORIX_LOG_ERROR("This version of FMOD does not support debug output. Please rebuild Morix with the Debug (-D postfixed) version of "
                        "the FMOD libraries, or turn off the FMOD logging switches.");
    // CloseFMOD keeps the system object, so a reset arrives here with one already made. Creation,
    // memory routing and the file callbacks belong to the object and are done once for each.
    if (m_System == nullptr)
    {
        // Refused (and harmless) while another system lives: it keeps the routing it started with.
        FMOD::Memory_Initialize(nullptr, 0, &SoundMemoryAllocate, &SoundMemoryReallocate, &SoundMemoryFree, FMOD_MEMORY_ALL);
        result = FMOD::System_Create(&m_System);
        if (result != FMOD_OK || m_System == nullptr)
        {
            // A null m_System is how the other methods know that there is no sound system, so a
            // failed creation must not leave a stray pointer.
            m_System = nullptr;
            return ReportInitError(result != FMOD_OK ? result : FMOD_ERR_INTERNAL, "FMOD failed to initialize ... ");
        }
        // A forced output (tests, tools) from the start: the device-change watch below then opens
        // no device.
        if (m_ForcedOutput != FMOD_OUTPUTTYPE_AUTODETECT)
            m_System->setOutput(m_ForcedOutput);
        // Without a file system (tools, tests of the layers below) names are read from the disk.
        if (HasVirtualFileSystem())
            m_System->setFileSystem(&SoundFileOpen, &SoundFileClose, &SoundFileRead, &SoundFileSeek, nullptr, nullptr, -1);
    }
    uint32_t version = 0;
    if ((result = m_System->getVersion(&version)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to initialize ... ");
    // The output recorder's output, once per system (the system keeps it across closes).
    if (m_RecorderOutputHandle == 0 &&
        (result = m_System->registerOutput(&GetAudioRecorderOutputDescription(), &m_RecorderOutputHandle)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to register internal output recorder ... ");
    if ((result = m_System->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to initialize ... ");
    if ((result = m_System->setCallback(&AudioManagerSystemCallback)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to setup system callbacks ... ");
    if ((result = m_System->set3DRolloffCallback(&AudioManagerRolloffCallback)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to setup channel callbacks ... ");
    if (!InitSystem())
    {
        // A failed output start disables audio for the rest of the run.
        CloseFMOD();
        // The object goes as well as the output, unlike in a reset. The recorder handle was issued
        // by this object and is cleared with it, so that a later system registers the recorder
        // output again.
        m_System->release();
        m_System = nullptr;
        m_RecorderOutputHandle = 0;
        m_Settings.disableAudio = true;
        return false;
    }
    if ((result = m_System->getMasterChannelGroup(&m_GroupMaster)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to setup channel groups ... ");
    int32_t outputRate = 0;
    uint32_t bufferLength = 0;
    uint32_t clockHigh = 0, clockLow = 0;
    // The host state is filled from what FMOD reports, not from the settings: a setting may be 0
    // for the default, or may have been replaced by a fallback in InitSystem.
    m_System->getSoftwareFormat(&outputRate, nullptr, nullptr, nullptr);
    m_System->getDSPBufferSize(&bufferLength, nullptr);
    m_System->getDSPClock(&clockHigh, &clockLow);
    m_HostState.sampleRate.store(static_cast<uint32_t>(outputRate));
    m_HostState.bufferLength.store(bufferLength);
    // FMOD splits its 64-bit clock into two words. High 1 and low 5 make 4294967301. Starting from
    // this value lets the master unit go on counting from the system's clock.
    m_HostState.mixClock.store((static_cast<uint64_t>(clockHigh) << 32) | clockLow);
    // The zeroed description supplies the name's terminator, since the copy stops one character
    // short of the array. The user data is the address of a member, so the unit must be released
    // before this manager goes.
    FMOD_DSP_DESCRIPTION master = {};
    std::strncpy(master.name, "MasterDSP", sizeof(master.name) - 1);
    master.read = &AudioManagerMasterDSPRead;
    master.userdata = &m_HostState;
    // Failing to make or attach the unit is only logged: sound works without it, and just the
    // count of mixed frames stops. A failure in the channel groups below ends the start.
    if ((result = m_System->createDSP(&master, &m_MasterDSP)) != FMOD_OK)
        LogFMODCallError(result, __LINE__, "m_System->createDSP(&masterDSPDescription, &m_MasterDSP)");
    else if ((result = m_GroupMaster->addDSP(m_MasterDSP, nullptr)) != FMOD_OK)
        LogFMODCallError(result, __LINE__, "m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL)");
    struct GroupStep
    {
        const char* name;
        FMOD::ChannelGroup** group;
    };
    // What plays in a UseVol group takes the listener volume and then passes through its IgnoreVol
    // parent, while what plays in the parent itself escapes that volume. Units at the head of
    // FX_IgnoreVol therefore process both FX groups and neither of the NoFX ones.
    const GroupStep groups[] = {{"FX_IgnoreVol", &m_GroupFXIgnoreVolume},
                                {"FX_UseVol", &m_GroupFXUseVolume},
                                {"NoFX_IgnoreVol", &m_GroupNoFXIgnoreVolume},
                                {"NoFX_UseVol", &m_GroupNoFXUseVolume}};
    for (const GroupStep& step : groups)
        if ((result = m_System->createChannelGroup(step.name, step.group)) != FMOD_OK)
            return ReportInitError(result, "FMOD failed to setup channel groups ... ");
    // The tree: master <- FX_IgnoreVol <- FX_UseVol, master <- NoFX_IgnoreVol <- NoFX_UseVol.
    if ((result = m_GroupMaster->addGroup(m_GroupFXIgnoreVolume)) != FMOD_OK ||
        (result = m_GroupFXIgnoreVolume->addGroup(m_GroupFXUseVolume)) != FMOD_OK ||
        (result = m_GroupMaster->addGroup(m_GroupNoFXIgnoreVolume)) != FMOD_OK ||
        (result = m_GroupNoFXIgnoreVolume->addGroup(m_GroupNoFXUseVolume)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to setup channel groups ... ");
    // The listener volume lives on the two "UseVol" groups: a restart keeps it.
    for (FMOD::ChannelGroup* group : {m_GroupFXUseVolume, m_GroupNoFXUseVolume})
        if ((result = group->setVolume(m_ListenerVolume)) != FMOD_OK)
            LogFMODCallError(result, __LINE__, "group->setVolume(m_ListenerVolume)");
    // The master group must already have its unit and child groups, because the re-routing finds
    // its way by walking the inputs below the master's head.
    RerouteSFXReverb();
    // The wanted values are recorded, replacing the speaker mode InitSystem may have lowered.
    // AwakeFromSettings compares the settings with these; against a lowered mode, a 5.1 setting on
    // a stereo device would differ at each awake and restart the system every time.
    m_ActiveConfig.speakerMode = m_Settings.speakerMode;
    m_ActiveConfig.sampleRate = m_Settings.sampleRate;
    m_ActiveConfig.dspBufferSize = m_Settings.dspBufferSize;
    m_ActiveConfig.virtualVoiceCount = m_Settings.virtualVoiceCount;
    m_ActiveConfig.realVoiceCount = m_Settings.realVoiceCount;
    // Created only once the output runs, and deleted by CloseFMOD before the output closes, so it
    // lives for one start of the system.
    m_SoundManager = MORIX_NEW(SoundManager, kMemAudio);
    AllocateScriptSampleArrays();
    // The game's native plug-ins were loaded before the managers: their effects join the
    // registry the mixers, spatializers and decoders are found in.
    RefreshAudioEffectRegistry();
    return true;
}

bool AudioManager::InitSystem()
{
    // StartSoundSystem writes the settings directly, so the limits are applied here, before any of
    // the values reach FMOD.
    m_Settings.CheckConsistency();
    FMOD_RESULT result = FMOD_OK;
    // Repeated although InitFMOD sets it on a new system: the object may have been kept from an
    // earlier start that fell back to the null output.
    if (m_ForcedOutput != FMOD_OUTPUTTYPE_AUTODETECT)
        m_System->setOutput(m_ForcedOutput);
    int32_t drivers = 0;
    if ((result = m_System->getNumDrivers(&drivers)) != FMOD_OK)
    {
        // This failure doesn't end the start. The error is recorded, and the start goes on with
        // the null output.
        ReportInitError(result, "FMOD failed to get number of drivers ... ");
        m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
    }
    else if ((drivers == 0 && m_ForcedOutput == FMOD_OUTPUTTYPE_AUTODETECT) || m_Settings.disableAudio)
    {
        if ((result = m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND)) != FMOD_OK)
            return ReportInitError(result, "FMOD failed to initialize nosound device ... ");
        // With the count at 0 the driver queries below are skipped, which is needed when audio is
        // disabled on a machine that does have devices.
        drivers = 0;
    }
    int32_t driver = 0;
    // Starting from the wanted mode means that, without a driver to ask, the comparison below
    // finds nothing to lower.
    FMOD_SPEAKERMODE driverSpeakerMode = static_cast<FMOD_SPEAKERMODE>(m_Settings.speakerMode);
    // The null and pulled outputs list no driver: they take the wanted mode.
    if (drivers > 0)
    {
        FMOD_CAPS caps = 0;
        if ((result = m_System->getDriver(&driver)) != FMOD_OK ||
            (result = m_System->getDriverCaps(driver, &caps, nullptr, &driverSpeakerMode)) != FMOD_OK)
            return ReportInitError(result, "FMOD failed to get driver capabilities ... ");
        m_DriverCapsSpeakerMode = driverSpeakerMode;
    }
    m_ActiveConfig.sampleRate = m_Settings.sampleRate;
    m_ActiveConfig.virtualVoiceCount = m_Settings.virtualVoiceCount;
    m_ActiveConfig.dspBufferSize = m_Settings.dspBufferSize;
    m_ActiveConfig.realVoiceCount = m_Settings.realVoiceCount;
    // The mode is only ever lowered. Wanting 5.1 on a stereo device gives stereo; wanting stereo
    // on a 5.1 device stays stereo.
    m_ActiveConfig.speakerMode = m_Settings.speakerMode;
    // A device with fewer speakers than wanted is mixed for its own (the matrix mode excepted).
    if (driverSpeakerMode < m_Settings.speakerMode && m_Settings.speakerMode != FMOD_SPEAKERMODE_STEREO_MATRIX)
        m_ActiveConfig.speakerMode = driverSpeakerMode;
    // A refused mode is not fatal. Stereo is tried next, and only its refusal ends the start.
    if (m_System->setSpeakerMode(static_cast<FMOD_SPEAKERMODE>(m_ActiveConfig.speakerMode)) != FMOD_OK)
    {
        MORIX_LOG_WARNING("FMOD could not set speaker mode to the one specified in the project settings. Falling back to stereo.");
        if ((result = m_System->setSpeakerMode(FMOD_SPEAKERMODE_STEREO)) != FMOD_OK)
            return ReportInitError(result, "FMOD failed to set speaker mode ... ");
    }
    int32_t bufferCount = 0;
    // The default length is read once, before the first setDSPBufferSize. Read later it would be
    // the length last set, and going from a setting of 256 back to 0 would keep 256 instead of
    // returning to the engine's default.
    if (m_DefaultDSPBufferLength == 0 && (result = m_System->getDSPBufferSize(&m_DefaultDSPBufferLength, nullptr)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to get number of DSP buffers");
    // The number of buffers is read only to be handed back unchanged, as FMOD sets length and
    // count in one call.
    if ((result = m_System->getDSPBufferSize(nullptr, &bufferCount)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to get number of DSP buffers");
    const uint32_t bufferLength =
        m_Settings.dspBufferSize != 0 ? static_cast<uint32_t>(m_Settings.dspBufferSize) : m_DefaultDSPBufferLength;
    if ((result = m_System->setDSPBufferSize(bufferLength, bufferCount)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to set DSP Buffer size ... ");
    int32_t engineRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    if ((result = m_System->getSoftwareFormat(&engineRate, &format, nullptr, nullptr)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to get driver capabilities ... ");
    const int32_t rate = m_ActiveConfig.sampleRate != 0 ? m_ActiveConfig.sampleRate : engineRate;
    // A rate the engine rejects as a bad parameter is replaced by the engine's own and tried once
    // more. Other errors end the start at once.
    result = m_System->setSoftwareFormat(rate, format, 0, 8);
    if (result == FMOD_ERR_INVALID_PARAM)
        result = m_System->setSoftwareFormat(engineRate, format, 0, 8);
    if (result != FMOD_OK)
        return ReportInitError(result, "FMOD failed to get driver capabilities ... ");
    // Two different limits: this one bounds the voices really mixed, while the count given to init
    // bounds all playing channels, the virtual ones included. Like the speaker mode, buffer size
    // and format above, it has to be set before init.
    if ((result = m_System->setSoftwareChannels(m_Settings.realVoiceCount)) != FMOD_OK)
        return ReportInitError(result, "FMOD failed to set software channel count ... ");
    if (m_System->init(m_Settings.virtualVoiceCount, FMOD_INIT_NORMAL, nullptr) != FMOD_OK)
    {
        MORIX_LOG_ERROR("FMOD failed to initialize the output device, attempting to initialize the null output.");
        // If the device can't be opened the game still gets a working, silent system: clocks,
        // channels and groups behave as usual. Only when the null output fails too does the start
        // fail.
        m_System->setOutput(FMOD_OUTPUTTYPE_NOSOUND);
        if ((result = m_System->init(m_Settings.virtualVoiceCount, FMOD_INIT_NORMAL, nullptr)) != FMOD_OK)
            return ReportInitError(result, "FMOD failed to initialize ... ");
    }
    FMOD_OUTPUTTYPE output = FMOD_OUTPUTTYPE_AUTODETECT;
    m_System->getOutput(&output);
    // Static storage keeps 8 KB off the stack, at the price of one buffer shared by all calls, so
    // two starts must not run at once.
    static char driverName[8192];
    driverName[0] = '\0';
    // A failed query may leave part of a name behind. It is emptied, and the log line then ends
    // after the colon.
    if (m_System->getDriverInfo(driver, driverName, sizeof(driverName), nullptr) != FMOD_OK)
        driverName[0] = '\0';
    char outputName[96];
    NameOutput(m_System, output, outputName, sizeof(outputName));
    LogPrintf("AudioManager: Using %s: %s\n", outputName, driverName);
    // The null output plays nothing: said once, with why, so that a silent game is explained.
    if (output == FMOD_OUTPUTTYPE_NOSOUND)
        LogPrintf(m_ForcedOutput == FMOD_OUTPUTTYPE_NOSOUND ? "AudioManager: the null output was asked for: sound is off\n"
                                                            : "AudioManager: no audio device: sound is off\n");
    return true;
}

// Null entries are skipped, so this also works after a start that stopped halfway through building
// the tree. Pointers are cleared after release, which makes a second call do nothing.
void AudioManager::ReleaseChannelGroups()
{
    FMOD::ChannelGroup** groups[] = {&m_GroupFXIgnoreVolume, &m_GroupNoFXIgnoreVolume, &m_GroupFXUseVolume, &m_GroupNoFXUseVolume};
    for (FMOD::ChannelGroup** group : groups)
    {
        if (*group != nullptr)
            (*group)->release();
        *group = nullptr;
    }
    if (m_MasterDSP != nullptr)
        m_MasterDSP->release();
    m_MasterDSP = nullptr;
    // The master group was obtained from the system and not created here, so it is only forgotten
    // and never released.
    m_GroupMaster = nullptr;
}

// Takes down whatever depends on the output, in an order that lets each user go before what it
// uses, and then closes the output. The system object itself stays; ShutdownSoundSystem and the
// failure path of InitFMOD release it.
void AudioManager::CloseFMOD()
{
    if (m_System == nullptr)
        return;
    // A capture ends with the outputs it switched between.
    m_CaptureRecording = false;
    m_RecorderRunning = false;
    ReleaseScriptSampleArrays();
    UnloadMixerRuntimes();
    ReleaseChannelGroups();
    // Filter units die with the system: their holders let them go first.
    m_FilterUnitsToRestore.Clear();
    m_FilterUnitHolders.ForEach<AudioFilterUnitHolder>([&](AudioFilterUnitHolder* holder) {
        holder->ReleaseUnitBeforeClose();
        // The holders are queued here so that ResetSoundSystem can ask each one to make its unit
        // again in the new output. The queue is emptied beforehand, so holders left from an
        // earlier close aren't mixed in.
        m_FilterUnitsToRestore.PushFront(holder->m_UnitNode);
    });
    // Must come before the sound manager is deleted and the output closed, while the things these
    // objects let go of still exist.
    ReleaseAudioObjectsBeforeClose();
    if (m_SoundManager != nullptr)
    {
        // Every clip's sound goes back first (no clip: every sound without a live owner).
        m_SoundManager->UnloadClip(nullptr);
        SoundManager* manager = m_SoundManager;
        MORIX_DELETE(manager, kMemAudio);
        m_SoundManager = nullptr;
    }
    m_System->close();
}

// Restarts the output with the present settings, then rebuilds in order of dependence: audio
// objects, filter units, and last the listeners and zones. InitFMOD can release the system and
// leave it null, so each later step tests the pointer again.
void AudioManager::ResetSoundSystem()
{
    CloseFMOD();
    if (!m_Settings.disableAudio)
        InitFMOD();
    if (m_System != nullptr)
        ReloadAudioObjectsAfterStart();
    // The units have to exist before the listeners are told of the start, because a listener
    // answers by moving its filter units to the head of FX_IgnoreVol.
    if (m_System != nullptr)
        m_FilterUnitsToRestore.ForEach<AudioFilterUnitHolder>([](AudioFilterUnitHolder* holder) { holder->RestoreUnitAfterStart(); });
    // Cleared even when the start failed, so that no holder stays queued for a system that never
    // came up.
    m_FilterUnitsToRestore.Clear();
    if (m_System != nullptr)
    {
        m_Listeners.ForEach<AudioFrameMember>([](AudioFrameMember* member) { member->AfterSoundSystemStart(); });
        m_ReverbZones.ForEach<AudioFrameMember>([](AudioFrameMember* member) { member->AfterSoundSystemStart(); });
    }
    m_ConfigChangedPending = true;
    InvokeOnAudioConfigurationChanged();
}

void AudioManager::InvokeOnAudioConfigurationChanged()
{
    // Both flags are taken and cleared before anyone is called. A handler that changes the device
    // or configuration sets them afresh, and that change is reported instead of being wiped out
    // afterwards.
    const bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    m_ConfigChangedPending = false;
    ++m_ConfigChangeDepth;
    // A handler may call SetConfiguration, which restarts the system and comes back here. The
    // first call runs at depth 1 and one made from its handlers at depth 2; a third is logged and
    // refused, which ends an endless loop of restarts.
    if (m_ConfigChangeDepth > 2)
    {
        MORIX_LOG_ERROR("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted "
                        "after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in "
                        "response to device changes.");
        --m_ConfigChangeDepth;
        return;
    }
    // Engine-side listeners hear of the change before scripts do, so script handlers run against
    // engine state that has already been told.
    GetEngineCallbacks().audioConfigurationChanged.Invoke();
    ::morix::InvokeOnAudioConfigurationChanged(deviceWasChanged);
    --m_ConfigChangeDepth;
}

bool AudioManager::SetConfiguration(const AudioConfiguration& configuration)
{
    if (m_System == nullptr)
        return false;
    m_Settings.speakerMode = configuration.speakerMode;
    m_Settings.dspBufferSize = configuration.dspBufferSize;
    m_Settings.sampleRate = configuration.sampleRate;
    m_Settings.realVoiceCount = configuration.realVoiceCount;
    m_Settings.virtualVoiceCount = configuration.virtualVoiceCount;
    // Clamped before the restart, so out-of-range requests are adjusted and not refused: 500 real
    // voices become 255. The caller can read the outcome through GetConfiguration.
    m_Settings.CheckConsistency();
    ResetSoundSystem();
    // The update serves as a probe: only FMOD_ERR_UNINITIALIZED, the sign of an output that didn't
    // start, counts as failure here.
    return m_System != nullptr && m_System->update() != FMOD_ERR_UNINITIALIZED;
}

AudioConfiguration AudioManager::GetConfiguration() const
{
    AudioConfiguration configuration;
    if (m_System == nullptr)
        return configuration;
    configuration.speakerMode = m_ActiveConfig.speakerMode;
    configuration.realVoiceCount = m_ActiveConfig.realVoiceCount;
    configuration.virtualVoiceCount = m_ActiveConfig.virtualVoiceCount;
    // Length and rate are asked of FMOD, since the recorded settings may hold 0 for the default,
    // and callers need the real numbers.
    uint32_t length = 0;
    if (FMOD_RESULT result = m_System->getDSPBufferSize(&length, nullptr); result != FMOD_OK)
        LogFMODCallError(result, __LINE__, "m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers)");
    configuration.dspBufferSize = static_cast<int32_t>(length);
    // Preset with the recorded rate, which is what gets returned if the query fails.
    int32_t rate = m_ActiveConfig.sampleRate;
    if (FMOD_RESULT result = m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr); result != FMOD_OK)
        LogFMODCallError(result, __LINE__, "m_FMODSystem->getSoftwareFormat(&sampleRate, NULL, NULL, NULL, NULL, NULL)");
    configuration.sampleRate = rate;
    return configuration;
}

void AudioManager::AwakeFromSettings()
{
    if (m_Settings.disableAudio)
        return;
    if (m_System == nullptr)
    {
        // The first awake with audio enabled starts the system. The listener pause is dropped with
        // it, because InitFMOD has just cleared the pause clocks.
        InitFMOD();
        m_ListenerPaused = false;
        if (m_System == nullptr)
            return;
    }
    // Only these five values are fixed when the output starts, so only a difference in them is
    // worth a restart, which cuts off what is playing. Volume and rolloff are applied to the
    // running system below.
    if (m_Settings.sampleRate != m_ActiveConfig.sampleRate || m_Settings.dspBufferSize != m_ActiveConfig.dspBufferSize ||
        m_Settings.speakerMode != m_ActiveConfig.speakerMode || m_Settings.virtualVoiceCount != m_ActiveConfig.virtualVoiceCount ||
        m_Settings.realVoiceCount != m_ActiveConfig.realVoiceCount)
    {
        ResetSoundSystem();
        if (m_System == nullptr)
            return;
    }
    m_ListenerVolume = m_Settings.volume;
    if (m_GroupFXUseVolume != nullptr)
        m_GroupFXUseVolume->setVolume(m_ListenerVolume);
    if (m_GroupNoFXUseVolume != nullptr)
        m_GroupNoFXUseVolume->setVolume(m_ListenerVolume);
    // The first argument is FMOD's own Doppler scale; 0 turns its pitch shift off. The second
    // makes one scene unit one metre.
    m_System->set3DSettings(0.0f, 1.0f, m_Settings.rolloffScale);
}

namespace
{
// The sound layer's host: whichever manager runs at the call.
FMOD::System* SoundLayerSystemOfManager() { return GetAudioManager().GetFMODSystem(); }
SoundManager* SoundLayerManagerOfManager() { return GetAudioManager().GetSoundManager(); }
const AudioEffectDefinition* SoundLayerAmbisonicDecoderOfManager(int32_t kindFlags)
{
    return GetAudioManager().FindAmbisonicDecoderDefinition(kindFlags);
}
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(AudioManager);

AudioManager::AudioManager(MemoryLabel label) : GlobalGameManager(label)
{
    // Plain functions are registered, not this object. They look the manager up at each call, so
    // the host doesn't hold a pointer to a manager that may be destroyed.
    SetSoundLayerHost(SoundLayerHost{.getSystem = &SoundLayerSystemOfManager,
                                     .getSoundManager = &SoundLayerManagerOfManager,
                                     .findAmbisonicDecoder = &SoundLayerAmbisonicDecoderOfManager});
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // The names and their order are the stored form of the settings. Renaming or moving one
    // changes how existing data is read, even where the spelling differs from the members.
    transfer.Transfer(m_Settings.volume, "m_Volume");
    transfer.Transfer(m_Settings.rolloffScale, "Rolloff Scale");
    transfer.Transfer(m_Settings.dopplerFactor, "Doppler Factor");
    transfer.Transfer(m_Settings.speakerMode, "Default Speaker Mode");
    transfer.Transfer(m_Settings.sampleRate, "m_SampleRate");
    transfer.Transfer(m_Settings.dspBufferSize, "m_DSPBufferSize");
    transfer.Transfer(m_Settings.virtualVoiceCount, "m_VirtualVoiceCount");
    transfer.Transfer(m_Settings.realVoiceCount, "m_RealVoiceCount");
    transfer.Transfer(m_Settings.spatializerPlugin, "m_SpatializerPlugin");
    transfer.Transfer(m_Settings.ambisonicDecoderPlugin, "m_AmbisonicDecoderPlugin");
    transfer.Transfer(m_Settings.disableAudio, "m_DisableAudio");
    transfer.Transfer(m_Settings.virtualizeEffects, "m_VirtualizeEffects");
    // The two flags before this take a byte each; aligning pads the stream so that whatever
    // follows starts on its boundary.
    transfer.Align();
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioManager);

void AudioManager::Reset()
{
    GlobalGameManager::Reset();
    // Only the settings return to their defaults. A running system keeps its format and volume
    // until AwakeFromSettings compares and applies them.
    m_Settings = AudioSettings();
}

void AudioManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    m_Settings.CheckConsistency();
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    GlobalGameManager::AwakeFromLoad(awakeMode);
    AwakeFromSettings();
}

void AudioManager::CleanupBeforeDestroy()
{
    // The lists are emptied before the system is shut down, so closing it doesn't meet sources,
    // listeners or zones that are still linked.
    UnloadMixerRuntimes();
    m_Mixers.Clear();
    m_Sources.Clear();
    m_PendingSources.Clear();
    m_Listeners.Clear();
    m_ReverbZones.Clear();
    ShutdownSoundSystem();
    GlobalGameManager::CleanupBeforeDestroy();
}

void AudioManager::ShutdownSoundSystem()
{
    if (m_System == nullptr)
        return;
    CloseFMOD();
    m_System->release();
    m_System = nullptr;
    m_RecorderOutputHandle = 0;
    // A forced output holds for one life of the system. Forgetting it lets the next start look for
    // a real device again.
    m_ForcedOutput = FMOD_OUTPUTTYPE_AUTODETECT;
}

void AudioManager::Update(float deltaTime, float unscaledDeltaTime)
{
    if (m_System == nullptr)
        return;
    // The managed sample arrays need the corlib class table, which may not exist when the system
    // first starts. The request then waits in the flag until a frame finds the table.
    if (m_ScriptSampleArraysPending && !m_Disabled && GetCorlibClassTable() != nullptr)
    {
        m_ScriptSampleArraysPending = false;
        AllocateScriptSampleArrays();
    }
    if (!IsAudioDisabled())
        UpdateMixers(deltaTime, unscaledDeltaTime);
    // Runs before the sources are updated: a source scheduled since the last frame joins the
    // active list here and gets its update in this same frame.
    ProcessPendingSources();
    // From the earliest-linked listener: the one enabled last writes the sound system's listener last.
    m_Listeners.ForEachFromBack<AudioFrameMember>([](AudioFrameMember* member) { member->AudioUpdate(); });
    m_Sources.ForEach<AudioFrameMember>([](AudioFrameMember* member) { member->AudioUpdate(); });
    m_ReverbZones.ForEach<AudioFrameMember>([](AudioFrameMember* member) { member->AudioUpdate(); });
    // Read again each frame, since a change of device can bring another rate, and the host state
    // has to follow it.
    int32_t rate = 0;
    if (m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr) == FMOD_OK)
        m_HostState.sampleRate.store(static_cast<uint32_t>(rate), std::memory_order_relaxed);
    uint32_t flags = m_HostState.flags.load(std::memory_order_relaxed);
    // Bit 0 is always set, bit 1 mirrors the pause, and the higher bits keep their values: 6
    // becomes 5 when running and 7 when paused.
    flags = (flags & ~3u) | 1u | (m_Paused ? 2u : 0u);
    m_HostState.flags.store(flags, std::memory_order_relaxed);
    // Comes after the members have handed over their new positions, so that FMOD works with this
    // frame's values. FMOD may run the system callback inside this call, which is why the flags
    // are tested only afterwards.
    m_System->update();
    if (m_ResetPending)
    {
        // Cleared before the reset, so a request raised during it is kept for the next frame. The
        // reset reports the configuration change itself and clears that flag, so the test below
        // doesn't report the same change twice.
        m_ResetPending = false;
        if (m_System != nullptr)
            ResetSoundSystem();
    }
    if (m_ConfigChangedPending)
        InvokeOnAudioConfigurationChanged();
    InvokeOnAudioManagerUpdate();
}

// The fixed step serves listeners and sources whose velocity follows physics. Reverb zones and the
// system's own update are left to the frame.
void AudioManager::FixedUpdate()
{
    if (m_System == nullptr)
        return;
    m_Listeners.ForEachFromBack<AudioFrameMember>([](AudioFrameMember* member) { member->AudioFixedUpdate(); });
    m_Sources.ForEach<AudioFrameMember>([](AudioFrameMember* member) { member->AudioFixedUpdate(); });
}

void AudioManager::ProcessPendingSources()
{
    if (m_PendingSources.IsEmpty() || m_System == nullptr)
        return;
    // One clock reading serves the whole batch. Two sources given the same delay in one frame
    // therefore get the same start tick and begin together.
    const uint64_t clock = GetDSPClock();
    m_PendingSources.ForEach<AudioFrameMember>([&](AudioFrameMember* member) {
        AudioSourceMember* source = static_cast<AudioSourceMember*>(member);
        // The sign carries the meaning: 0 starts at once, a positive time is absolute, a negative
        // one is a delay. At 48000 Hz, -0.5 with the clock at 96000 gives tick 120000, and 2.0
        // with 24000 paused ticks also gives 120000.
        const double time = source->m_PendingTime;
        source->m_PendingNode.Unlink();
        if (time != 0.0)
        {
            const double rate = static_cast<double>(GetOutputSampleRate());
            // Absolute on the audio clock without paused time, or a delay from now.
            const double ticks =
                time > 0.0 ? static_cast<double>(m_PausedTicks) + rate * time : static_cast<double>(clock) + (-time) * rate;
            // Converting a double beyond the range of uint64_t is undefined in C++. The limit is
            // the largest double below 2 to the power 64, so anything that large is pinned to the
            // maximum before the cast.
            const uint64_t start = ticks >= 18446744073709549568.0 ? UINT64_MAX : static_cast<uint64_t>(ticks);
            if (FMOD_RESULT result = source->SetStartDelay(start); result != FMOD_OK)
                LogFMODCallError(result, __LINE__, "m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, hi, lo)");
            source->m_HasScheduledStart = true;
        }
        m_Sources.PushFront(source->m_FrameNode);
        // Applied last, when the start tick is in place and the source is in the active list. A
        // source scheduled while audio is paused thus takes up the pause, and later pause changes
        // reach it through that list.
        source->ApplyPauseState();
    });
    m_PendingSources.Clear();
}

void AudioManager::RemoveActiveSource(AudioSourceMember& source)
{
    // A source has one node for each list and may be in either, both or neither. Testing each node
    // first makes removal harmless for a source that isn't registered.
    if (source.m_FrameNode.IsIn(m_Sources))
        source.m_FrameNode.Unlink();
    if (source.m_PendingNode.IsIn(m_PendingSources))
        source.m_PendingNode.Unlink();
}

void AudioManager::SchedulePendingSource(AudioSourceMember& source, double time)
{
    // Nothing starts here. The time is kept on the source until the next Update turns it into a
    // tick; scheduling again before then replaces it.
    source.m_PendingTime = time;
    m_PendingSources.PushFront(source.m_PendingNode);
}

// Moves FMOD's reverb units from beside the master group's head to below it, so that their output
// passes through the master's chain with the rest of the sound.
void AudioManager::RerouteSFXReverb()
{
    if (m_System == nullptr || m_GroupMaster == nullptr)
        return;
    // A failed step is logged; a missing unit ends the re-routing quietly.
    // The unit is read through its address: the call that fills it runs first.
    auto found = [](FMOD_RESULT result, int line, const char* call, FMOD::DSP* const* dsp) {
        if (result != FMOD_OK)
            LogFMODCallError(result, line, call);
        return result == FMOD_OK && *dsp != nullptr;
    };
    // Lets FMOD carry out the connections queued while the groups were built, so that the walk
    // below sees the finished graph.
    if (FMOD_RESULT result = m_System->update(); result != FMOD_OK)
        LogFMODCallError(result, __LINE__, "m_FMODSystem->update()");
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspBelow = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    // From the master's head the walk goes one step up, to the unit whose inputs are searched, and
    // two steps down along input 0, to the unit that takes the reverb in. The || stops at the
    // first failure, so no null unit is followed.
    if (!found(m_GroupMaster->getDSPHead(&dspMaster), __LINE__, "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)", &dspMaster) ||
        !found(dspMaster->getOutput(0, &dspMasterParent, nullptr), __LINE__, "dspMaster->getOutput(0, &dspMasterParent, 0)",
               &dspMasterParent) ||
        !found(dspMaster->getInput(0, &dspBelow, nullptr), __LINE__, "dspMaster->getInput(0, &dspBelow, 0)", &dspBelow) ||
        !found(dspBelow->getInput(0, &dspTarget, nullptr), __LINE__, "dspBelow->getInput(0, &dspTarget, 0)", &dspTarget))
        return;
    int32_t inputs = 0;
    if (FMOD_RESULT result = dspMasterParent->getNumInputs(&inputs); result != FMOD_OK)
    {
        LogFMODCallError(result, __LINE__, "dspMasterParent->getNumInputs(&numInputs)");
        return;
    }
    // From the last input: each move takes one out of the parent's list.
    for (int32_t n = inputs - 1; n >= 0; --n)
    {
        FMOD::DSP* dsp = nullptr;
        if (!found(dspMasterParent->getInput(n, &dsp, nullptr), __LINE__, "dspMasterParent->getInput(n, &dsp, 0)", &dsp))
            continue;
        char name[32] = {};
        if (FMOD_RESULT result = dsp->getInfo(name, nullptr, nullptr, nullptr, nullptr); result != FMOD_OK)
        {
            LogFMODCallError(result, __LINE__, "dsp->getInfo(name, 0, 0, 0, 0)");
            continue;
        }
        if (std::strcmp(name, "SFX Reverb") != 0)
            continue;
        // The arguments keep the unit's inputs and cut its outputs: the reverb goes on receiving
        // its sends and only loses its old destination before it is joined to the new one.
        if (FMOD_RESULT result = dsp->disconnectAll(false, true); result != FMOD_OK)
            LogFMODCallError(result, __LINE__, "dsp->disconnectAll(false, true)");
        if (FMOD_RESULT result = dspTarget->addInput(dsp, nullptr); result != FMOD_OK)
            LogFMODCallError(result, __LINE__, "dspTarget->addInput(dsp, 0)");
    }
}

void AudioManager::RemoveListener(AudioFrameMember& listener)
{
    // The membership test makes it harmless to remove a listener that was never added or has
    // already gone.
    if (listener.m_FrameNode.IsIn(m_Listeners))
        listener.m_FrameNode.Unlink();
}

void AudioManager::RemoveReverbZone(AudioFrameMember& zone)
{
    if (zone.m_FrameNode.IsIn(m_ReverbZones))
        zone.m_FrameNode.Unlink();
}

AudioFrameMember* AudioManager::GetActiveListener() const
{
    const AudioRegistryNode* front = m_Listeners.Front();
    return front != nullptr ? static_cast<AudioFrameMember*>(front->owner) : nullptr;
}

void AudioManager::SetAudioPause(bool paused)
{
    // Returning on an unchanged value spares a walk over all sources. The two pause flags are
    // independent, and sound runs only while both are off.
    if (m_Paused == paused)
        return;
    m_Paused = paused;
    UpdatePauseState();
}

void AudioManager::SetListenerPause(bool paused)
{
    if (m_ListenerPaused == paused)
        return;
    m_ListenerPaused = paused;
    UpdatePauseState();
}

void AudioManager::UpdatePauseState()
{
    if (m_System == nullptr)
        return;
    const uint64_t clock = GetDSPClock();
    const bool paused = m_Paused || m_ListenerPaused;
    // A pause is timed from the moment either flag goes up until both are down. Pausing at tick
    // 48000 and resuming at 96000 adds 48000; a second flag raised in between finds the start
    // already recorded and leaves it, so overlapping pauses aren't counted twice.
    if (!paused && m_PauseStartClock != 0)
    {
        m_PausedTicks += clock - m_PauseStartClock;
        m_PauseStartClock = 0;
    }
    else if (paused && m_PauseStartClock == 0)
        m_PauseStartClock = clock;
    // Sources are told of every change, including one that leaves the combined state as it was,
    // since a source may treat the two pauses differently.
    m_Sources.ForEach<AudioFrameMember>([](AudioFrameMember* member) { static_cast<AudioSourceMember*>(member)->ApplyPauseState(); });
}

void AudioManager::SetVolume(float volume)
{
    if (m_System == nullptr)
        return;
    for (FMOD::ChannelGroup* group : {m_GroupFXUseVolume, m_GroupNoFXUseVolume})
        if (group != nullptr)
            if (FMOD_RESULT result = group->setVolume(volume); result != FMOD_OK)
                LogFMODCallError(result, __LINE__, "group->setVolume(volume)");
    // Kept apart from m_Settings, so the stored project volume is untouched. InitFMOD reads it to
    // put the same volume on the groups after a restart.
    m_ListenerVolume = volume;
}

void AudioManager::Set3DListenerAttributes(const FMOD_VECTOR& position, const FMOD_VECTOR& velocity, const FMOD_VECTOR& up,
                                           const FMOD_VECTOR& forward)
{
    if (m_System == nullptr)
        return;
    // FMOD expects forward before up, the reverse of this method's parameters. Both are unnamed
    // vectors of one type, so a swap would compile and turn the listener's ear.
    if (FMOD_RESULT result = m_System->set3DListenerAttributes(0, &position, &velocity, &forward, &up); result != FMOD_OK)
        LogFMODCallError(result, __LINE__, "m_FMODSystem->set3DListenerAttributes(0, &pos, &vel, &forward, &up)");
}

int32_t AudioManager::GetAutomaticUpdateMode(const GameObject* gameObject)
{
    // Looked up once: the physics module registers the class when it is part of the player.
    static const TypeRecord* const rigidbody = FindTypeByName("Rigidbody");
    if (rigidbody == nullptr || gameObject == nullptr)
        return 2;
    // The search starts at the object itself and climbs to the root, because a Rigidbody on a
    // parent moves its children in the fixed step too. The first one found decides; without any,
    // the frame step is used.
    for (const Transform* transform = gameObject->QueryComponent<Transform>(); transform != nullptr; transform = transform->GetParent())
    {
        const GameObject* owner = transform->GetGameObjectPtr();
        if (owner != nullptr && owner->FindComponentOfType(rigidbody) != nullptr)
            return 1;
    }
    return 2;
}

bool AudioManager::SetOutputDevice(const FMOD_GUID* device)
{
    if (m_System == nullptr)
        return false;
    static constexpr FMOD_GUID kNoDevice = {};
    // No particular device is asked for, so driver 0 is taken and the remembered choice is
    // cleared.
    if (device == nullptr || std::memcmp(device, &kNoDevice, sizeof(FMOD_GUID)) == 0)
    {
        m_OutputDeviceGUID = kNoDevice;
        return m_System->setDriver(0) == FMOD_OK;
    }
    int32_t drivers = 0, current = 0;
    FMOD_GUID guid = {};
    char name[64];
    if (m_System->getNumDrivers(&drivers) != FMOD_OK || m_System->getDriver(&current) != FMOD_OK ||
        m_System->getDriverInfo(current, name, sizeof(name), &guid) != FMOD_OK)
        return false;
    // The wanted device is already in use: success, with no flags raised, so no configuration
    // change is reported for it.
    if (std::memcmp(&guid, device, sizeof(FMOD_GUID)) == 0)
        return true;
    bool changed = false;
    // Drivers are matched by GUID and not by index, since indices shift when devices come and go.
    for (int32_t driver = 0; driver < drivers && !changed; ++driver)
    {
        if (m_System->getDriverInfo(driver, name, sizeof(name), &guid) != FMOD_OK || std::memcmp(&guid, device, sizeof(FMOD_GUID)) != 0)
            continue;
        const FMOD_RESULT result = m_System->setDriver(driver);
        if (result == FMOD_ERR_OUTPUT_INIT)
        {
            // The device was found but couldn't be opened, so the former driver is selected again
            // and the caller is told of the failure.
            m_System->setDriver(current);
            return false;
        }
        changed = result == FMOD_OK;
    }
    if (!changed)
        return false;
    // Update reports the change at its next run. The flags are set only after a real switch.
    m_DeviceWasChanged = true;
    m_ConfigChangedPending = true;
    m_OutputDeviceGUID = *device;
    return true;
}

void AudioManager::OnOutputDeviceListChanged()
{
    // While the output is captured the change waits for the capture's stop.
    if (m_CaptureRecording)
    {
        // The device in use is noted along with the request, so that the choice can be taken up
        // when the capture ends.
        m_DeviceChangePending = true;
        m_PendingDeviceGUID = m_OutputDeviceGUID;
        return;
    }
    if (!SetOutputDevice(&m_OutputDeviceGUID))
    {
        MORIX_LOG_WARNING(
            "Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
        // Only requested here, because this runs inside FMOD's callback and a reset would close
        // the system that is still executing it. Update does the reset after its call into FMOD
        // has returned.
        m_ResetPending = true;
        return;
    }
    // Set here as well because SetOutputDevice also succeeds without raising them, when the chosen
    // device is still the current one. The list did change, and handlers are told so.
    m_DeviceWasChanged = true;
    m_ConfigChangedPending = true;
}

double AudioManager::GetDSPTime() const
{
    if (m_System == nullptr)
        return 0.0;
    const int32_t rate = GetOutputSampleRate();
    if (rate <= 0)
        return 0.0;
    // During a pause the clock is read as of the pause's start, so the time stands still though
    // FMOD's clock runs on. With 48000 paused ticks, clock 240000 at 48000 Hz gives 4 seconds.
    const uint64_t now = (m_Paused || m_ListenerPaused) ? m_PauseStartClock : GetDSPClock();
    return static_cast<double>(now - m_PausedTicks) / static_cast<double>(rate);
}

uint64_t AudioManager::GetDSPClock() const
{
    if (m_System == nullptr)
        return 0;
    uint32_t high = 0, low = 0;
    if (FMOD_RESULT result = m_System->getDSPClock(&high, &low); result != FMOD_OK)
    {
        // A failure is logged and answered with 0, which callers can't tell from a clock that has
        // just started.
        LogFMODCallError(result, __LINE__, "m_FMODSystem->getDSPClock(&hi, &lo)");
        return 0;
    }
    return (static_cast<uint64_t>(high) << 32) | low;
}

int32_t AudioManager::GetOutputSampleRate() const
{
    int32_t rate = 0;
    // Zero stands for an unknown rate; GetDSPTime tests for it before dividing.
    if (m_System == nullptr || m_System->getSoftwareFormat(&rate, nullptr, nullptr, nullptr) != FMOD_OK)
        return 0;
    return rate;
}

int32_t AudioManager::GetDSPBufferSize() const
{
    if (m_System == nullptr)
        return 0;
    uint32_t length = 0;
    if (FMOD_RESULT result = m_System->getDSPBufferSize(&length, nullptr); result != FMOD_OK)
    {
        LogFMODCallError(result, __LINE__, "m_FMODSystem->getDSPBufferSize(&bufferLength, &numBuffers)");
        return 0;
    }
    return static_cast<int32_t>(length);
}

int32_t AudioManager::GetNumOutputDrivers() const
{
    if (m_System == nullptr)
        return 0;
    int32_t drivers = 0;
    if (FMOD_RESULT result = m_System->getNumDrivers(&drivers); result != FMOD_OK)
    {
        LogFMODCallError(result, __LINE__, "m_FMODSystem->getNumDrivers(&numDrivers)");
        return 0;
    }
    return drivers;
}

int32_t AudioManager::GetSpeakerModeChannels() const
{
    if (m_System == nullptr)
        return 2;
    // Answers from the recorded configuration without asking FMOD; GetOutputSpeakerCount is the
    // one that reads the running format. Modes without a case here count as stereo.
    switch (m_ActiveConfig.speakerMode)
    {
        case FMOD_SPEAKERMODE_MONO: return 1;
        case FMOD_SPEAKERMODE_STEREO: return 2;
        case FMOD_SPEAKERMODE_QUAD: return 4;
        case FMOD_SPEAKERMODE_SURROUND: return 5;
        case FMOD_SPEAKERMODE_5POINT1: return 6;
        case FMOD_SPEAKERMODE_7POINT1: return 8;
        default: return 2;
    }
}

int32_t AudioManager::GetOutputSpeakerCount() const
{
    int32_t channels = 0;
    if (m_System == nullptr || m_System->getSoftwareFormat(nullptr, nullptr, &channels, nullptr) != FMOD_OK)
        return 2;
    // Only counts that belong to a known speaker layout are passed on. An output of 3 or 7
    // channels is answered as 2.
    switch (channels)
    {
        case 1:
        case 2:
        case 4:
        case 5:
        case 6:
        case 8: return channels;
        default: return 2;
    }
}

const AudioEffectDefinition* AudioManager::FindAmbisonicDecoderDefinition(int32_t kindFlags) const
{
    return GetAmbisonicDecoderDefinition(static_cast<AudioEffectDefinitionFlags>(kindFlags));
}

namespace
{
const AudioEffectDefinition* FindPluginDefinition(const String& name, AudioEffectDefinitionFlags kind)
{
    if (name.empty())
        return nullptr;
    const AudioEffectDefinition* definition = FindAudioEffectDefinition(name.c_str());
    // The name alone isn't enough: a plug-in of that name without one of the wanted kind's bits is
    // answered with null, so a plain effect can't be taken for a spatializer.
    return definition != nullptr && (definition->flags & kind) != 0 ? definition : nullptr;
}

const char* PluginName(const String& setting, String& cache, const AudioEffectDefinition* definition)
{
    // A setting that was resolved before is answered from the cache, even if its definition can't
    // be found now. The pointer refers to the cache's own characters, so callers shouldn't keep it
    // past a change of the setting.
    if (!setting.empty() && setting == cache)
        return cache.c_str();
    if (definition == nullptr)
        return "";
    cache = setting;
    return definition->name;
}
} // namespace

const AudioEffectDefinition* AudioManager::GetSpatializerDefinition() const
{
    return FindPluginDefinition(m_Settings.spatializerPlugin, kAudioEffectSpatializer);
}

const AudioEffectDefinition* AudioManager::GetAmbisonicDecoderDefinition(AudioEffectDefinitionFlags kind) const
{
    return FindPluginDefinition(m_Settings.ambisonicDecoderPlugin, kind);
}

const char* AudioManager::GetSpatializerPluginName()
{
    return PluginName(m_Settings.spatializerPlugin, m_CachedSpatializerName, GetSpatializerDefinition());
}

const char* AudioManager::GetAmbisonicDecoderPluginName(AudioEffectDefinitionFlags kind)
{
    return PluginName(m_Settings.ambisonicDecoderPlugin, m_CachedAmbisonicName, GetAmbisonicDecoderDefinition(kind));
}

dynamic_array<const AudioEffectDefinition*>& AudioManager::GetEffectDefinitions() { return GetAudioEffectRegistry(); }

size_t RefreshAudioEffectRegistry()
{
    // With audio disabled the registry isn't touched, and 0 is returned.
    if (GetAudioManager().GetSettings().disableAudio)
        return 0;
    return JoinPluginAudioEffectDefinitions();
}

AudioManager* GetAudioManagerPtr()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotAudioManager);
    // The slot is read unchecked, so the type is tested before the cast. An empty slot and an
    // object of another class both give null.
    if (manager == nullptr || !manager->IsDerivedFrom(AudioManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<AudioManager*>(manager);
}

AudioManager& GetAudioManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        return *manager;
    // Built on first use and kept until exit, for callers that run without registered game
    // managers. Once a manager fills the slot this function answers with that one, so a reference
    // taken earlier may be to a different object.
    static AudioManager standalone;
    return standalone;
}

void RegisterClass_AudioManager()
{
    RegisterClass<AudioManager>({.className = "AudioManager", .module = "Audio", .classID = 11, .base = &GlobalGameManager::s_TypeRecord});
}
} // namespace morix
