/*
 * Adapts the audio classes to one constant table of plain function pointers, so that callers who
 * hold only an Object, a counted channel record or an opaque handle can drive the manager, clips,
 * filters and movie sound. The small functions check or cast what they are given and forward it;
 * they keep no state of their own. Control enters through RegisterAudioModule, which files three
 * callbacks. Initialisation publishes the table before the frame slots, the slot functions look
 * the table up again on each call, and clean-up takes the slots away before the table. Class
 * registration takes a separate path, through the static entry at the end.
 */
#include "Modules/Audio/AudioModule.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Managers/ModuleFrameSlots.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Runtime/GraphicsAssets/Textures/StreamedDataSource.h"
#include "Runtime/GraphicsAssets/Textures/WebCamTexture.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Modules/Audio/Public/AudioBehaviour.h"
#include "Modules/Audio/Public/AudioChorusFilter.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioDistortionFilter.h"
#include "Modules/Audio/Public/AudioEchoFilter.h"
#include "Modules/Audio/Public/AudioHighPassFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioLowPassFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioMixerGroup.h"
#include "Modules/Audio/Public/AudioReverbFilter.h"
#include "Modules/Audio/Public/AudioReverbZone.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/AudioStreamSource.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Public/ScriptBindings/AudioBindingTables.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
namespace
{
// The interface's operations: each fetches the manager from the table when it runs.
void SetListenerPause(bool paused) { GetAudioManager().SetListenerPause(paused); }
void SetAudioPause(bool paused) { GetAudioManager().SetAudioPause(paused); }
void FixedUpdateAudio() { GetAudioManager().FixedUpdate(); }
void UpdateAudio()
{
    // Without a time manager both steps are 0, so the manager is still updated but sees no time
    // pass. The second argument is the unscaled step.
    const TimeManager* time = TimeManagerInstance();
    AudioManager& manager = GetAudioManager();
    manager.Update(time != nullptr ? time->GetDeltaTime() : 0.0f, time != nullptr ? time->GetDynamicTime().unscaledDeltaTime : 0.0f);
    // Asked for after the manager's update, so a sound layer that appears or goes away during that
    // update is seen in its new state. With none there is nothing more to do.
    if (SoundManager* sounds = manager.GetSoundManager())
        sounds->Update();
}
// This and the next two getters read one atomic each with relaxed order. A single value is never
// torn, but values from two calls, such as the clock and the sample rate, may belong to different
// moments.
uint64_t AudioDSPClock() { return GetAudioManager().GetHostState().mixClock.load(std::memory_order_relaxed); }
uint32_t AudioOutputSampleRate() { return GetAudioManager().GetHostState().sampleRate.load(std::memory_order_relaxed); }
uint32_t AudioDSPBufferSize() { return GetAudioManager().GetHostState().bufferLength.load(std::memory_order_relaxed); }
int32_t SetDSPBypass(void* dsp, bool bypass)
{
    // The cast is unchecked, so the handle must really be an FMOD::DSP. A null handle gets an FMOD
    // error code, which lets the caller treat it like a failure of setBypass itself.
    return dsp != nullptr ? static_cast<FMOD::DSP*>(dsp)->setBypass(bypass) : FMOD_ERR_INVALID_PARAM;
}
// The script filters: the behaviour holds the filter as an opaque handle.
void* CreateCustomFilter(Object& behaviour)
{
    // The class test has to come before the static_cast, which checks nothing. A behaviour of
    // another class gets a null handle, and the other filter functions accept null. A filter that
    // is made here stays alive until its handle is passed to DestroyCustomFilter.
    if (!behaviour.IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()))
        return nullptr;
    return MORIX_NEW(AudioCustomFilter, kMemAudio, static_cast<MonoBehaviour*>(&behaviour));
}
void* GetOrCreateCustomFilterDSP(void* filter)
{
    return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetOrCreateDSP() : nullptr;
}
void* GetCustomFilterDSP(void* filter) { return filter != nullptr ? static_cast<AudioCustomFilter*>(filter)->GetDSP() : nullptr; }
void DestroyCustomFilter(void* filter)
{
    // Cast back to the concrete type so that the right destructor runs, and released under the
    // label CreateCustomFilter allocated it with; the two labels must stay the same. Null is
    // ignored.
    if (filter != nullptr)
        MORIX_DELETE(static_cast<AudioCustomFilter*>(filter), kMemAudio);
}
void AwakeAudioManager(AwakeFromLoadMode awakeMode) { GetAudioManager().AwakeFromLoad(awakeMode); }
int32_t GetNumOutputDrivers()
{
    // Uses the pointer form of the getter so that the question can be put while no manager exists;
    // the answer is then 0 drivers.
    const AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetNumOutputDrivers() : 0;
}
bool IsAudioDisabled()
{
    // No manager counts as disabled audio, so this too can be asked early. It reads the setting,
    // whereas AudioOutputAvailable asks the manager for its own state and needs a manager to be
    // there.
    const AudioManager* manager = GetAudioManagerPtr();
    return manager == nullptr || manager->GetSettings().disableAudio;
}
void SetRecordDeviceGUID(const GUID* device)
{
    static_assert(sizeof(GUID) == sizeof(FMOD_GUID), "device identities are 16 bytes");
    // GUID and FMOD_GUID are unrelated types, so the bytes are copied rather than the pointer
    // cast; the assertion above guarantees that the copy fills the whole identity.
    FMOD_GUID identity = {};
    if (device != nullptr)
        std::memcpy(&identity, device, sizeof(identity));
    // A null device is passed on as null and not as the zeroed local, which keeps "no device"
    // distinct from an identity. The pointer is to a local and is valid only during this call.
    GetAudioManager().SetRecordDeviceGUID(device != nullptr ? &identity : nullptr);
}
bool AudioOutputAvailable() { return !GetAudioManager().IsAudioDisabled(); }
// A new clip over the download; deleted again when the URL or its type cannot stream.
Object* CreateStreamedAudioClip(void* download, const char* url, bool streamWhileDownloading, bool keepCompressed, int32_t soundType)
{
    AudioClip* clip = static_cast<AudioClip*>(
        ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (clip == nullptr)
        return nullptr;
    clip->EnsureLegacyData();
    clip->Reset();
    // The movie argument is null because the sound comes from the download; InitClipMovieSound
    // does the reverse and passes only a movie. The download handle is cast unchecked and must be
    // an AudioStreamSource.
    if (!clip->InitStream(static_cast<AudioStreamSource*>(download), url, nullptr, streamWhileDownloading, keepCompressed, soundType))
    {
        // The clip was created in registering mode, so it is given up through Object::Delete and
        // not by freeing its memory directly. The caller gets null, as when no clip could be made
        // at all.
        Object::Delete(clip);
        return nullptr;
    }
    return clip;
}

// A movie texture over a download: reset, the stream attached (with a new clip for its sound),
// then awoken as made from code.
Object* CreateMovieTexture(void* movieStream)
{
    MovieTexture* texture = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    // The handle is cast unchecked and must be a StreamedDataSource, whereas
    // CreateStreamedAudioClip expects an AudioStreamSource. The stream goes in before the awake
    // call, so the texture already has it when it awakes.
    texture->InitStream(static_cast<StreamedDataSource*>(movieStream));
    texture->AwakeFromLoad(kAwakeModeClone);
    return texture;
}

// The movie playback's calls on its clip; an object of another class is refused.
AudioClip* MovieClip(Object& clip)
{
    // The callers below turn the null of a refused object into their own neutral answer: nothing
    // done, null, false or 0. This lets the table take any Object without its users knowing
    // AudioClip.
    return clip.IsDerivedFrom(AudioClip::GetStaticTypeRecord()) ? static_cast<AudioClip*>(&clip) : nullptr;
}
void SetClipMoviePlayback(Object& object, MoviePlayback* movie)
{
    if (AudioClip* clip = MovieClip(object))
        clip->SetMoviePlayback(movie);
}
MoviePlayback* GetClipMoviePlayback(Object& object)
{
    AudioClip* clip = MovieClip(object);
    return clip != nullptr ? clip->GetMovieIfAttached() : nullptr;
}
bool InitClipMovieSound(Object& object, MoviePlayback& movie)
{
    AudioClip* clip = MovieClip(object);
    // Only the movie is given; with no download and no URL, the streaming flags and the sound type
    // are passed as false and 0. False means either an object that is not a clip or a stream that
    // could not be set up.
    return clip != nullptr && clip->InitStream(nullptr, nullptr, &movie, false, false, 0);
}
bool IsClipReadyToPlay(Object& object)
{
    AudioClip* clip = MovieClip(object);
    return clip != nullptr && clip->IsReadyToPlay();
}
bool QueueClipAudioData(Object& object, const void* data, uint32_t size)
{
    AudioClip* clip = MovieClip(object);
    // False covers both a refused object and data the clip did not take, so the caller cannot tell
    // the two apart from the result.
    return clip != nullptr && clip->QueueAudioData(data, size);
}
bool QueueClipAudioDataAhead(Object& object, const void* data, uint32_t size)
{
    AudioClip* clip = MovieClip(object);
    return clip != nullptr && clip->QueueAudioDataAhead(data, size);
}
uint32_t ClipHeldAudioBytes(Object& object)
{
    AudioClip* clip = MovieClip(object);
    // A refused object reports 0 bytes, the same as a clip that holds nothing.
    return clip != nullptr ? clip->GetHeldAudioBytes() : 0;
}
void ClearClipQueue(Object& object)
{
    if (AudioClip* clip = MovieClip(object))
        clip->ClearQueue();
}
Object* CreateMovieAudioClip()
{
    AudioClip* clip = static_cast<AudioClip*>(
        ProduceObject(AudioClip::GetStaticTypeRecord(), AudioClip::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // The clip is returned without any stream; a movie is attached later through
    // InitClipMovieSound. The test is needed because production can yield null, which is then
    // handed on to the caller.
    if (clip != nullptr)
        clip->Reset();
    return clip;
}
// The channel a source handed to the movie: the sound layer's counted record.
SoundChannelInstance* MovieChannel(RefCountedObject& channel) { return static_cast<SoundChannelRecord&>(channel).GetTarget(); }
bool IsMovieChannelPlaying(RefCountedObject& channel)
{
    // Starts as false because two paths leave it unwritten: a record with no target any more, and
    // an isPlaying call that fails. The FMOD result is not looked at, so both read as "not
    // playing".
    bool playing = false;
    if (SoundChannelInstance* instance = MovieChannel(channel))
        instance->isPlaying(&playing);
    return playing;
}
void SetMovieChannelLoop(RefCountedObject& channel, bool loop)
{
    // A record can outlive the channel it points to. With a null target this call, like the pause
    // and stop calls below, does nothing.
    if (SoundChannelInstance* instance = MovieChannel(channel))
        instance->SetLoop(loop);
}
void SetMovieChannelPaused(RefCountedObject& channel, bool paused)
{
    if (SoundChannelInstance* instance = MovieChannel(channel))
    {
        // The flag must be stored first: UpdatePauseState takes no argument and works from what
        // the instance holds.
        instance->m_Paused = paused;
        instance->UpdatePauseState();
    }
}
void StopMovieChannel(RefCountedObject& channel)
{
    if (SoundChannelInstance* instance = MovieChannel(channel))
        instance->Stop();
}

// Designated initialisers must follow the order in which the interface declares its members, so a
// new entry belongs at its declared place and not at the end. There is one such table, and
// AudioModuleCleanup recognises it by its address. The video texture entries point straight at
// static functions of BaseVideoTexture and need no adapter.
const AudioModuleInterface kAudioInterface = {.SetAudioListenerPause = &SetListenerPause,
                                              .SetAudioPause = &SetAudioPause,
                                              .FixedUpdateAudio = &FixedUpdateAudio,
                                              .UpdateAudio = &UpdateAudio,
                                              .GetDSPClock = &AudioDSPClock,
                                              .GetOutputSampleRate = &AudioOutputSampleRate,
                                              .GetDSPBufferSize = &AudioDSPBufferSize,
                                              .RecreateVideoTextures = &BaseVideoTexture::StopVideoTextures,
                                              .UpdateVideoTextures = &BaseVideoTexture::UpdateVideoTextures,
                                              .PauseVideoTextures = &BaseVideoTexture::PauseVideoTextures,
                                              .RunVideoTextureHookA = &BaseVideoTexture::RunVideoTextureHookA,
                                              .RunVideoTextureHookB = &BaseVideoTexture::RunVideoTextureHookB,
                                              .CreateMovieTexture = &CreateMovieTexture,
                                              .CreateStreamedAudioClip = &CreateStreamedAudioClip,
                                              .IsStreamableAudioURL = &IsStreamableAudioURL,
                                              .GetOrCreateCustomFilterDSP = &GetOrCreateCustomFilterDSP,
                                              .CreateCustomFilter = &CreateCustomFilter,
                                              .DestroyCustomFilter = &DestroyCustomFilter,
                                              .GetCustomFilterDSP = &GetCustomFilterDSP,
                                              .SetDSPBypass = &SetDSPBypass,
                                              .AwakeAudioManager = &AwakeAudioManager,
                                              .SetRecordDeviceGUID = &SetRecordDeviceGUID,
                                              .GetNumOutputDrivers = &GetNumOutputDrivers,
                                              .IsAudioDisabled = &IsAudioDisabled,
                                              .IsAudioOutputAvailable = &AudioOutputAvailable,
                                              .SetAudioOutputTarget = &SetAudioPlayableOutputTarget,
                                              .SetClipMoviePlayback = &SetClipMoviePlayback,
                                              .GetClipMoviePlayback = &GetClipMoviePlayback,
                                              .InitClipMovieSound = &InitClipMovieSound,
                                              .IsClipReadyToPlay = &IsClipReadyToPlay,
                                              .QueueClipAudioData = &QueueClipAudioData,
                                              .QueueClipAudioDataAhead = &QueueClipAudioDataAhead,
                                              .ClipHeldAudioBytes = &ClipHeldAudioBytes,
                                              .ClearClipQueue = &ClearClipQueue,
                                              .CreateMovieAudioClip = &CreateMovieAudioClip,
                                              .IsMovieChannelPlaying = &IsMovieChannelPlaying,
                                              .SetMovieChannelLoop = &SetMovieChannelLoop,
                                              .SetMovieChannelPaused = &SetMovieChannelPaused,
                                              .StopMovieChannel = &StopMovieChannel};

// The three frame positions; each reaches the module through its interface.
const ModuleFrameSlots* FrameSlots() { return GetFrameSlotsInterface(); }
// Any missing link means no step: without the frame slots, or without their playing test, it
// cannot be known whether the world was playing, and the answer is taken as no.
// AudioVideoTexturesSlot takes the opposite default.
void AudioFixedUpdateSlot()
{
    const ModuleFrameSlots* frame = FrameSlots();
    const AudioModuleInterface* audio = GetAudioInterface();
    if (audio != nullptr && frame != nullptr && frame->WasPlayingAtFrameStart != nullptr && frame->WasPlayingAtFrameStart())
        audio->FixedUpdateAudio();
}
void AudioFrameUpdateSlot()
{
    // Goes through the installed interface instead of calling UpdateAudio directly, so the
    // callback does nothing once the interface has been removed.
    if (const AudioModuleInterface* audio = GetAudioInterface())
        audio->UpdateAudio();
}
void AudioVideoTexturesSlot()
{
    const ModuleFrameSlots* frame = FrameSlots();
    // A missing frame table or a missing test counts as rendering enabled. With no frame table but
    // a valid device, for example, the textures are still updated; with the test present and
    // answering false they are not.
    const bool rendering = frame == nullptr || frame->IsFrameRenderingEnabled == nullptr || frame->IsFrameRenderingEnabled();
    GfxDevice* device = GetMainGfxDevice();
    const AudioModuleInterface* audio = GetAudioInterface();
    // The device is tested for null before its state is asked for, and the update is skipped for
    // this frame if either test fails.
    if (audio != nullptr && rendering && device != nullptr && device->IsValidState())
        audio->UpdateVideoTextures();
}

// Pairs a place in the player loop with the function that runs there.
struct AudioSlot
{
    PlayerLoopPosition position;
    PlayerLoopCallback callback;
};
// Initialisation and clean-up both walk this one list, so a position added here is installed and
// also removed without further changes.
constexpr AudioSlot kAudioSlots[] = {{kPlayerLoopAudioFixedUpdate, &AudioFixedUpdateSlot},
                                     {kPlayerLoopAudioFrameUpdate, &AudioFrameUpdateSlot},
                                     {kPlayerLoopAudioRenderUpdate, &AudioVideoTexturesSlot}};

void AudioDomainCreated() { GetAudioManager().OnScriptingDomainCreated(); }
void AudioDomainUnloading() { GetAudioManager().OnScriptingDomainUnloading(); }

void RegisterAudioClasses()
{
// The included list is expanded with this macro: a line MORIX_AUDIO_CLASS(AudioChorusFilter)
// becomes the call RegisterClass_AudioChorusFilter();. Adding a class to the list therefore
// requires a function of exactly that name. The macro is undefined afterwards so that the list can
// be expanded differently elsewhere.
#define MORIX_AUDIO_CLASS(name) RegisterClass_##name();
#include "Modules/Audio/AudioClasses.inc"
#undef MORIX_AUDIO_CLASS
}
} // namespace

// Returns the module's own table whether or not it is installed, whereas GetAudioInterface gives
// whatever is installed at the moment, possibly null.
const AudioModuleInterface& GetAudioModuleInterface() { return kAudioInterface; }

void AudioModuleInitialize()
{
    // The interface first: the frame positions written below reach the module through it.
    SetAudioInterface(&kAudioInterface);
    // The script sample arrays belong to the scripting domain of the moment.
    RegisterDomainCallbacks(&AudioDomainCreated, &AudioDomainUnloading);
    // Without a frame table, or one that cannot set callbacks, the interface stays installed and
    // usable; only the per-frame updates are not hooked up.
    if (const ModuleFrameSlots* frame = FrameSlots(); frame != nullptr && frame->SetFrameCallback != nullptr)
        for (const AudioSlot& slot : kAudioSlots)
            frame->SetFrameCallback(slot.position, slot.callback);
}

// The main table first, then the mixer's classes, the movie and webcam textures', then the
// playables'.
void AudioModuleRegisterBindings()
{
    RegisterAudioMainBindings();
    RegisterAudioMixerBindings();
    RegisterAudioMixerSnapshotBindings();
    RegisterAudioMixerGroupBindings();
    RegisterMovieTextureBindings();
    RegisterWebCamTextureBindings();
    RegisterAudioPlayableOutputBindings();
    RegisterAudioClipPlayableBindings();
    RegisterAudioMixerPlayableBindings();
    RegisterAudioPlayableGraphExtensionsBindings();
    RegisterAudioRendererBindings();
}

// Takes back only what still belongs to this module. A frame position is cleared if it still holds
// the callback from kAudioSlots; if another callback has replaced it, that one stays.
void AudioModuleCleanup()
{
    // The positions first, then the sound system, then the interface they reach.
    if (const ModuleFrameSlots* frame = FrameSlots(); frame != nullptr && frame->SetFrameCallback != nullptr && frame->GetFrameCallback != nullptr)
        for (const AudioSlot& slot : kAudioSlots)
            if (frame->GetFrameCallback(slot.position) == slot.callback)
                frame->SetFrameCallback(slot.position, nullptr);
    // Runs with the positions already cleared, so no frame update can enter the sound system while
    // it goes down. The interface is still installed at this point and can be reached during the
    // shutdown.
    GetAudioManager().ShutdownSoundSystem();
    // Compared by address, so an interface that someone else has installed in the meantime is not
    // removed.
    if (GetAudioInterface() == &kAudioInterface)
        SetAudioInterface(nullptr);
}

void RegisterAudioModule()
{
    // Only files the three callbacks; none of them runs here. The classes do not depend on this
    // call, since the static entry below brings them in.
    RegisterModuleCallbacks(GetModuleCallbackLists(), &AudioModuleInitialize, &AudioModuleRegisterBindings, &AudioModuleCleanup);
}
} // namespace morix

// One entry for the whole list, named after its first class, so that the classes register in
// the list's order rather than by name.
static ::morix::ClassRegistrationEntry s_AudioClassRegistrationEntry("AudioManager", &::morix::RegisterAudioClasses, "Audio");
