// The run-time part of AudioClip: clips whose sound comes from a script's samples, from a
// download or from a movie, with the byte queue and the callbacks the sound engine makes on its
// own threads.
#include "Modules/Audio/Public/AudioClip.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "Foundation/Logging/Log.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedMethodCall.h"
#include "Runtime/Mono/Runtime/ManagedRuntime.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Runtime/ScriptingThreads.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioScriptCache.h"
#include "Modules/Audio/Public/AudioStreamSource.h"
#include "Modules/Audio/Public/ScriptSampleArrays.h"
#include "Modules/Audio/Public/sound/SoundCommon.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
namespace
{
constexpr const char kNonLegacyMessage[] = "Trying to call %s on non-legacy AudioClip!";
// One byte more than kClipQueueLimit (0xFFFF, 65535), so a queue filled to its limit fits the
// reserved storage without allocating again.
constexpr uint32_t kStreamQueueReserve = 65536;

// One lock for the queues of every clip: the movie's update pushes on the main thread while the
// engine's stream thread pulls. Made on first use (any thread), never destroyed.
Mutex& QueueLock()
{
    // Placement into static storage means no destructor runs at exit, so a sound thread still
    // pulling then does not meet a destroyed mutex. The initialization of the local static is
    // itself thread-safe.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* lock = ::new (storage) Mutex();
    return *lock;
}

// Judges the type of a download; the recorded m_IsTrackerFormat plays no part here.
bool IsTrackerType(FMOD_SOUND_TYPE type)
{
    return type == FMOD_SOUND_TYPE_IT || type == FMOD_SOUND_TYPE_MOD || type == FMOD_SOUND_TYPE_S3M || type == FMOD_SOUND_TYPE_XM;
}

// The extension of the URL's last path component (after its last "."), lower-cased; empty
// without one.
std::string UrlExtension(const char* url)
{
    if (url == nullptr)
        return std::string();
    // Stops at a query or fragment, so dots in there do not count: "music/Theme.OGG?v=1.2" gives
    // "ogg". Without either mark the end is the end of the string.
    const char* end = url + std::strcspn(url, "?#");
    const char* dot = nullptr;
    // A slash forgets the dot seen before it, so "v1.2/theme" gives an empty extension and not
    // "2/theme". Of several dots in the last component the final one wins: "a.tar.ogg" gives
    // "ogg".
    for (const char* at = url; at < end; ++at)
        if (*at == '.')
            dot = at;
        else if (*at == '/')
            dot = nullptr;
    std::string extension = dot != nullptr ? std::string(dot + 1, end) : std::string();
    // Converts ASCII letters alone, which keeps the result independent of the process locale.
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

SoundManager* RuntimeSoundManager() { return GetAudioManager().GetSoundManager(); }
} // namespace

LegacyClipData::LegacyClipData() : queue(kMemAudioData), ahead(kMemAudioData) {}

// Gives back the reference InitStream took. Code that releases the source earlier clears the
// pointer, so it is not released twice.
LegacyClipData::~LegacyClipData()
{
    if (streamSource != nullptr)
        streamSource->Release();
}

void AudioClip::FreeLegacyData()
{
    if (m_LegacyData == nullptr)
        return;
    {
        // The stream thread may be inside a queue read of this block.
        MutexLock lock(QueueLock());
        delete m_LegacyData;
        m_LegacyData = nullptr;
    }
}

// Starts over: an existing block goes with its queue, flags and source reference.
// EnsureLegacyData, in contrast, keeps a block that is already there.
void AudioClip::CreateLegacyData()
{
    FreeLegacyData();
    m_LegacyData = new LegacyClipData();
}

void AudioClip::EnsureLegacyData()
{
    if (m_LegacyData == nullptr)
        m_LegacyData = new LegacyClipData();
}

// Records what the sound engine's callbacks need to enter managed code: the domain their thread
// attaches to, and the methods they call. It must run before a script-generated sound is created.
void AudioClip::BindScriptCallbacks()
{
    if (IsAudioDisabledForClips())
        return;
    EnsureLegacyData();
    m_LegacyData->managedDomain = GetCurrentManagedDomain();
    MonoObject* managed = GetOrCreateManagedObject(this);
    // Without a managed object the method pointers stay as they were. While they are null, the
    // callbacks return success without calling a script.
    if (managed == nullptr)
        return;
    // A method is kept only when the clip's managed object has it: an object of another class
    // (the audio module's assembly not mapped) would have the sound engine's threads call a
    // method on the wrong type.
    auto ownMethod = [managed](MonoMethod* method) -> MonoMethod* {
        // mono_object_isinst returns null when the object is not of the method's class, so such a
        // method is stored as null.
        return method != nullptr && g_ScriptingRuntime.mono_object_isinst(managed, g_ScriptingRuntime.mono_method_get_class(method)) != nullptr
                   ? method
                   : nullptr;
    };
    if (const AudioScriptCache* cache = GetAudioScriptCache())
    {
        m_LegacyData->readerMethod = ownMethod(cache->pcmReaderCallback);
        m_LegacyData->setPositionMethod = ownMethod(cache->pcmSetPositionCallback);
    }
}

bool AudioClip::InitUserSound(const char* name, int32_t lengthSamples, int32_t channels, int32_t frequency, bool stream)
{
    if (IsAudioDisabledForClips())
        return false;
    // The sound's byte length is 32 bits: a layout past it would make a shorter sound than asked.
    const uint64_t bytes = static_cast<uint64_t>(lengthSamples > 0 ? lengthSamples : 0) * 4u * static_cast<uint64_t>(channels > 0 ? channels : 0);
    if (lengthSamples <= 0 || channels <= 0 || frequency <= 0 || bytes > UINT32_MAX)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "A clip of %d samples, %d channels at %d Hz cannot be made", lengthSamples, channels, frequency);
        return false;
    }
    EnsureLegacyData();
    // Has to come before the layout fields are written below, so that nothing it sets can replace
    // the new values.
    Reset();
    if (SoundManager* manager = RuntimeSoundManager())
    {
        // Lets go of the previous sound while the clip still has its old layout. A clip with a
        // resource path is unloaded from the manager as well.
        m_Sound.Release();
        if (!m_Resource.m_Source.empty())
            manager->UnloadClip(this);
    }
    m_Frequency = frequency;
    m_Channels = channels;
    m_BitsPerSample = 32;
    // The flag that sends CreateSound to CreateLegacySound. It also makes IsReadyToPlay answer
    // true without polling.
    m_LegacyData->userSound = true;
    m_LegacyData->lengthSamples = lengthSamples;
    m_LegacyData->stream = stream;
    // Four bytes a sample, the size that the byte count above, CreateLegacySound and the read
    // callback all use.
    m_LegacyData->soundFormat = FMOD_SOUND_FORMAT_PCMFLOAT;
    // Set before the sound is created, because CreateLegacySound passes the clip's name on to it.
    SetName(name != nullptr ? name : "");
    // Bound before CreateSound: a sound that is not streamed is filled through the read callback
    // while it is being created, and would find no reader method otherwise.
    BindScriptCallbacks();
    m_Sound = CreateSound();
    // True means the layout was accepted. A sound that could not be created is logged by
    // CreateLegacySound and shows as an invalid m_Sound.
    return true;
}

bool AudioClip::InitFromSoundInstance(SoundHandle::Instance* instance)
{
    if (IsAudioDisabledForClips())
        return false;
    EnsureLegacyData();
    SoundManager* manager = RuntimeSoundManager();
    if (manager != nullptr)
    {
        // The clip gives up the sound it had before it takes on the new instance.
        m_Sound.Release();
        if (!m_Resource.m_Source.empty())
            manager->UnloadClip(this);
    }
    BindScriptCallbacks();
    if (manager != nullptr)
        m_Sound = manager->GetHandleFromFMODSound(instance, 0, this);
    // The sound came ready-made, so IsReadyToPlay has nothing to poll for.
    m_LegacyData->state = 0;
    return true;
}

// Works in two halves, the download first and then the movie. A refused download returns before
// the movie is looked at. Given both, the movie wins, since SetMoviePlayback drops the stream
// source stored in the first half.
bool AudioClip::InitStream(AudioStreamSource* source, const char* url, MoviePlayback* movie, bool streamWhileDownloading, bool keepCompressed,
                           int32_t soundType)
{
    EnsureLegacyData();
    if (source != nullptr)
    {
        const std::string extension = UrlExtension(url);
        // A nonzero argument is taken as the FMOD type itself and overrides the extension. With
        // zero, a URL without a known extension ends in the error below.
        m_LegacyData->soundType =
            soundType != 0 ? static_cast<FMOD_SOUND_TYPE>(soundType) : DetectAudioTypeFromExtension(extension.c_str());
        if (m_LegacyData->soundType == FMOD_SOUND_TYPE_UNKNOWN)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Unable to determine the audio type from the URL (%s) . Please specify the type.",
                                   url != nullptr ? url : "");
            return false;
        }
        if (streamWhileDownloading && IsTrackerType(m_LegacyData->soundType))
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully "
                                                    "downloaded before they can play.");
            return false;
        }
        if (m_LegacyData->soundType == FMOD_SOUND_TYPE_MPEG)
        {
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(), "Streaming of '%s' on this platform is not supported", extension.c_str());
            return false;
        }
        // The new reference is taken before the old one is dropped. If the same source is passed
        // again, the opposite order could destroy it in between.
        source->AddRef();
        if (m_LegacyData->streamSource != nullptr)
            m_LegacyData->streamSource->Release();
        m_LegacyData->streamSource = source;
        m_LegacyData->externalSource = true;
        m_LegacyData->streamWhileDownloading = streamWhileDownloading;
        m_LegacyData->keepCompressed = keepCompressed;
        {
            // Reserving may move the queue's storage, which the stream thread could be reading.
            // The maximum keeps a queue that has already grown larger from asking for less.
            MutexLock lock(QueueLock());
            m_LegacyData->queue.reserve(std::max<size_t>(kStreamQueueReserve, m_LegacyData->queue.capacity()));
        }
        // For a download that must complete first this usually makes no sound yet. The state stays
        // nonzero, and IsReadyToPlay repeats the attempt.
        LoadSoundNow();
    }
    if (IsAudioDisabledForClips())
    {
        if (movie != nullptr)
        {
            m_LegacyData->externalSource = true;
            LoadSoundNow();
        }
        return true;
    }
    // Stored even when null, so that a clip used again loses its former movie.
    m_LegacyData->movie = movie;
    if (movie == nullptr)
        return true;
    SetMoviePlayback(movie);
    m_LegacyData->externalSource = true;
    // The movie may not be able to give a sound yet; IsReadyToPlay then goes on trying.
    LoadSoundNow();
    return true;
}

// Changes the description of the clip and makes no sound itself. An existing sound stays in
// m_Sound until LoadSoundNow releases it.
void AudioClip::SetMoviePlayback(MoviePlayback* movie)
{
    if (IsAudioDisabledForClips())
        return;
    EnsureLegacyData();
    m_LegacyData->movie = movie;
    if (movie == nullptr)
        return;
    m_LegacyData->externalSource = true;
    // CreateLegacySound looks at the stream source before the movie, so a source left here would
    // keep the movie's sound from being made.
    if (m_LegacyData->streamSource != nullptr)
    {
        m_LegacyData->streamSource->Release();
        m_LegacyData->streamSource = nullptr;
    }
    // 16-bit samples of the movie's layout (none while the movie has no audio).
    m_Channels = movie->GetMovieAudioChannelCount();
    m_Frequency = movie->GetMovieAudioRate();
    m_BitsPerSample = 16;
    m_LegacyData->soundFormat = FMOD_SOUND_FORMAT_PCM16;
    m_LegacyData->soundType = FMOD_SOUND_TYPE_RAW;
    // Marks the sound as still to be made, even if an earlier one had set the state to 0, so that
    // IsReadyToPlay calls LoadSoundNow.
    m_LegacyData->state = 3;
}

// Picks the first that applies: a stream source, a movie, the sound already held, or a
// script-generated sound. It dereferences the legacy block without a test, which CreateSound has
// done before calling.
SoundHandle AudioClip::CreateLegacySound()
{
    LegacyClipData& legacy = *m_LegacyData;
    SoundManager* manager = RuntimeSoundManager();
    if (legacy.externalSource)
    {
        if (legacy.streamSource != nullptr)
        {
            // An unfinished download is no error: the empty handle makes LoadSoundNow report
            // false, and a later poll comes back here. Streaming while downloading skips the wait.
            if (!legacy.streamWhileDownloading && !legacy.streamSource->IsReady(this))
                return SoundHandle();
            SoundInstance* instance =
                GetAudioManager().CreateStreamSound(nullptr, legacy.soundType, legacy.soundFormat, m_Frequency, m_Channels, legacy.streamSource,
                                                    legacy.streamWhileDownloading, legacy.keepCompressed, this);
            if (instance == nullptr || manager == nullptr)
                return SoundHandle();
            return manager->GetHandleFromFMODSound(instance, 0, this);
        }
        if (legacy.movie != nullptr)
        {
            // The movie may have read its headers since it was attached.
            m_Channels = legacy.movie->GetMovieAudioChannelCount();
            m_Frequency = legacy.movie->GetMovieAudioRate();
            SoundInstance* instance = GetAudioManager().CreateMovieSound(*this);
            if (instance == nullptr || manager == nullptr)
                return SoundHandle();
            return manager->GetHandleFromFMODSound(instance, 0, this);
        }
        // An external clip with neither source nor movie has nothing to build from, so it keeps
        // the handle it has. After LoadSoundNow that is an empty one.
        return m_Sound;
    }
    if (manager == nullptr)
        return SoundHandle();
    FMOD_CREATESOUNDEXINFO exinfo;
    // FMOD reads a zero field as not given, and uses cbsize to tell which layout of the structure
    // the caller was built with. Both must be right before the other fields count.
    std::memset(&exinfo, 0, sizeof(exinfo));
    exinfo.cbsize = sizeof(exinfo);
    // The length is in bytes over all channels: 44100 samples in stereo give 352800. InitUserSound
    // refused layouts whose product passes 32 bits, so this one does not wrap.
    exinfo.length = static_cast<uint32_t>(legacy.lengthSamples) * 4u * static_cast<uint32_t>(m_Channels);
    exinfo.numchannels = m_Channels;
    exinfo.defaultfrequency = m_Frequency;
    exinfo.format = legacy.soundFormat;
    exinfo.suggestedsoundtype = legacy.soundType;
    exinfo.pcmreadcallback = &AudioClip::ScriptPCMReadCallback;
    exinfo.pcmsetposcallback = &AudioClip::ScriptPCMSetPositionCallback;
    // FMOD_OPENUSER means there is no file and the samples come from the read callback. A stream
    // asks for them in blocks as it plays, a sample asks for the whole sound at creation.
    const FMOD_MODE mode = FMOD_OPENUSER | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_NORMAL | (legacy.stream ? FMOD_CREATESTREAM : FMOD_CREATESAMPLE);
    const FMOD_RESULT result = manager->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this);
    if (result != FMOD_OK)
        MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", "Modules/Audio/Public/AudioClip", __LINE__,
                        "GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this)", FMOD_ErrorString(result));
    return m_Sound;
}

// Takes a block whole or not at all, so after a false the caller can offer the same bytes again.
bool AudioClip::QueueAudioData(const void* data, uint32_t size)
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), kNonLegacyMessage, "bool AudioClip::QueueAudioData(const void*, unsigned int)");
        return false;
    }
    MutexLock lock(QueueLock());
    dynamic_array<uint8_t>& queue = m_LegacyData->queue;
    // With 65000 bytes queued, a block of 535 fills the queue to exactly 65535 and is taken; a
    // block of 536 is refused.
    if (queue.size() + size > kClipQueueLimit)
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    queue.insert(queue.end(), bytes, bytes + size);
    return true;
}

namespace
{
// Moves what waits past the queue into it, as far as the queue holds. Under the queue lock.
void TopUpQueue(LegacyClipData& legacy)
{
    dynamic_array<uint8_t>& queue = legacy.queue;
    dynamic_array<uint8_t>& ahead = legacy.ahead;
    // The inner minimum keeps the subtraction from wrapping if the queue were past its limit; the
    // room is then 0. With 65000 bytes queued and 1000 waiting, 535 move and 465 stay behind.
    const size_t moved = std::min<size_t>(ahead.size(), kClipQueueLimit - std::min<size_t>(queue.size(), kClipQueueLimit));
    if (moved == 0)
        return;
    queue.insert(queue.end(), ahead.data(), ahead.data() + moved);
    // Source and destination overlap, so this must be memmove and not memcpy. The remaining bytes
    // slide to the front and keep their order.
    std::memmove(ahead.data(), ahead.data() + moved, ahead.size() - moved);
    ahead.resize_uninitialized(ahead.size() - moved);
}
} // namespace

bool AudioClip::QueueAudioDataAhead(const void* data, uint32_t size)
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return false;
    MutexLock lock(QueueLock());
    LegacyClipData& legacy = *m_LegacyData;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Once something waits, new data must line up behind it even if the queue has room, or it
    // would be heard too early. A block that does not fit goes past the queue whole: with 65530
    // bytes queued, a block of 10 waits, and the next top-up moves its first 5 bytes.
    if (legacy.ahead.empty() && legacy.queue.size() + size <= kClipQueueLimit)
        legacy.queue.insert(legacy.queue.end(), bytes, bytes + size);
    else if (legacy.ahead.size() + size <= kMovieClipAheadBytes)
        legacy.ahead.insert(legacy.ahead.end(), bytes, bytes + size);
    else
        return false;
    return true;
}

uint32_t AudioClip::GetAheadAudioBytes() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return 0;
    MutexLock lock(QueueLock());
    return static_cast<uint32_t>(m_LegacyData->ahead.size());
}

// Both sizes are read under one lock. Otherwise a top-up between the two reads could have bytes
// counted twice or missed.
uint32_t AudioClip::GetHeldAudioBytes() const
{
    if (IsAudioDisabledForClips() || m_LegacyData == nullptr)
        return 0;
    MutexLock lock(QueueLock());
    return static_cast<uint32_t>(m_LegacyData->queue.size() + m_LegacyData->ahead.size());
}

bool AudioClip::GetQueuedAudioData(void** buffer, uint32_t size)
{
    if (IsAudioDisabledForClips())
        return false;
    if (m_LegacyData == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), kNonLegacyMessage, "bool AudioClip::GetQueuedAudioData(void**, unsigned int)");
        return false;
    }
    MutexLock lock(QueueLock());
    dynamic_array<uint8_t>& queue = m_LegacyData->queue;
    // Topping up first lets bytes waiting past the queue serve this very read.
    TopUpQueue(*m_LegacyData);
    // No partial reads: with too few bytes the queue stays as it is and the same request can be
    // repeated. A request above 65535 bytes cannot be met, since the queue does not grow beyond
    // that.
    if (buffer == nullptr || *buffer == nullptr || queue.size() < size)
        return false;
    std::memcpy(*buffer, queue.data(), size);
    std::memmove(queue.data(), queue.data() + size, queue.size() - size);
    queue.resize_uninitialized(queue.size() - size);
    // Refills the space the read has freed. After 4096 bytes are taken from a full queue, up to
    // 4096 waiting bytes move in at once.
    TopUpQueue(*m_LegacyData);
    return true;
}

void AudioClip::ClearQueue()
{
    if (IsAudioDisabledForClips())
        return;
    if (m_LegacyData == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), kNonLegacyMessage, "void AudioClip::ClearQueue()");
        return;
    }
    MutexLock lock(QueueLock());
    // Both parts are emptied under the same lock. Bytes left past the queue would be moved in by
    // the next read and play after the clear.
    m_LegacyData->queue.clear();
    m_LegacyData->ahead.clear();
}

// Logs an error for a clip without legacy data. Queries that also serve asset clips use
// GetMovieIfAttached, which answers null silently.
MoviePlayback* AudioClip::GetMoviePlayback() const
{
    if (IsAudioDisabledForClips())
        return nullptr;
    if (m_LegacyData == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(GetInstanceID(), kNonLegacyMessage, "MoviePlayback* AudioClip::GetMoviePlayback() const");
        return nullptr;
    }
    return m_LegacyData->movie;
}

MoviePlayback* AudioClip::GetMovieIfAttached() const
{
    return IsAudioDisabledForClips() || m_LegacyData == nullptr ? nullptr : m_LegacyData->movie;
}

AudioClip* FindClipOfSound(FMOD_SOUND* sound)
{
    if (sound == nullptr)
        return nullptr;
    void* userData = nullptr;
    // FMOD's C handle and its C++ object are the same pointer, so the cast reaches the member
    // functions.
    if (reinterpret_cast<FMOD::Sound*>(sound)->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return nullptr;
    const SoundUserDataRecord* record = static_cast<const SoundUserDataRecord*>(userData);
    // The tag is compared before the object pointer is used, so a record of another kind is not
    // cast to a sound instance.
    if (record->tag != SoundInstanceUserDataTag() || record->object == nullptr)
        return nullptr;
    // AudioClip is the only kind of SampleClip; the owner reference is null once it is destroyed.
    return static_cast<AudioClip*>(static_cast<SoundHandle::Instance*>(record->object)->GetOwnerClip());
}

// Feeds a movie clip's sound from its queue. When too few bytes are there, the engine is told "not
// ready" and the queued bytes stay for its next request.
FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND* sound, void* data, uint32_t length)
{
    AudioClip* clip = FindClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    // Needs no return of its own: GetQueuedAudioData refuses a clip without the block, which ends
    // in the same "not ready".
    if (clip->m_LegacyData == nullptr)
        MORIX_LOG_ERROR_OBJECT(clip->GetInstanceID(), kNonLegacyMessage, "static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND*, void*, unsigned int)");
    return clip->GetQueuedAudioData(&data, length) ? FMOD_OK : FMOD_ERR_NOTREADY;
}

// Fills the engine's block by having the script write into a shared managed array and copying that
// out piece by piece. Once the thread is attached, each early end merely leaves the loop, so the
// detach below still runs.
FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND* sound, void* data, uint32_t length)
{
    AudioClip* clip = FindClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_EOF;
    const LegacyClipData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(clip->GetInstanceID(), kNonLegacyMessage,
                               "static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND*, void*, unsigned int)");
        return FMOD_ERR_FILE_EOF;
    }
    // A clip without a reader is no error to the engine; the block is left as it was passed in.
    if (legacy->readerMethod == nullptr)
        return FMOD_OK;
    // Managed code may run only on a thread the runtime knows, and this one belongs to the sound
    // engine. The domain was recorded by BindScriptCallbacks.
    AttachThreadToScripting(legacy->managedDomain);
    {
        ScriptSampleArrays& arrays = GetAudioManager().GetScriptSampleArrays();
        MonoObject* target = GetOrCreateManagedObject(clip);
        float* out = static_cast<float*>(data);
        // The engine counts bytes, the script floats: 40000 bytes are 10000 floats.
        const int64_t total = length / 4;
        // The shared array holds 4096 floats: a longer block is served in pieces of it, the lock
        // held per piece so the reads of other clips interleave.
        for (int64_t done = 0; target != nullptr && done < total;)
        {
            MutexLock lock(arrays.ClipLock());
            // Read under the lock, together with the array it describes. A capacity of 0 must
            // leave the loop, since a piece of 0 floats would make no progress.
            const int32_t capacity = arrays.GetClipCapacity();
            if (capacity <= 0)
                break;
            // With 10000 floats wanted and a capacity of 4096, the pieces are 4096, 4096 and 1808.
            const int32_t count = static_cast<int32_t>(std::min<int64_t>(total - done, capacity));
            MonoArray* array = arrays.GetClipArray(count);
            if (array == nullptr)
                break;
            ManagedMethodCall call;
            call.InitInstance(target, legacy->readerMethod);
            call.Arguments().AddArray(array);
            call.SetInstanceID(clip->GetInstanceID());
            MonoException* exception = nullptr;
            call.InvokeForObject(&exception);
            // An exception drops this piece and ends the block. Pieces already copied stay, the
            // rest of the buffer is not written, and the engine still gets FMOD_OK.
            if (exception != nullptr)
                break;
            // Copied while the lock is held, because the next holder has its own script write into
            // the same array.
            std::memcpy(out + done, ManagedArrayElementAddress(array, 0, sizeof(float)), static_cast<size_t>(count) * sizeof(float));
            done += count;
        }
    }
    DetachThreadFromScripting();
    return FMOD_OK;
}

// Tells the script where the engine moves to, so that its reader can continue from there. Just one
// integer crosses over, so the shared sample array and its lock are not needed.
FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND* sound, int32_t subsound, uint32_t position, FMOD_TIMEUNIT postype)
{
    (void)subsound;
    (void)postype;
    AudioClip* clip = FindClipOfSound(sound);
    if (clip == nullptr)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    const LegacyClipData* legacy = clip->m_LegacyData;
    if (legacy == nullptr)
    {
        MORIX_LOG_ERROR_OBJECT(clip->GetInstanceID(), kNonLegacyMessage,
                               "static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND*, int, unsigned int, FMOD_TIMEUNIT)");
        return FMOD_ERR_FILE_COULDNOTSEEK;
    }
    // A script without a position handler accepts each seek, so rewinding or looping the clip does
    // not fail.
    if (legacy->setPositionMethod == nullptr)
        return FMOD_OK;
    AttachThreadToScripting(legacy->managedDomain);
    if (MonoObject* target = GetOrCreateManagedObject(clip))
    {
        ManagedMethodCall call;
        call.InitInstance(target, legacy->setPositionMethod);
        call.Arguments().AddInt(static_cast<int32_t>(position));
        call.SetInstanceID(clip->GetInstanceID());
        call.InvokeForObject();
    }
    // Pairs with the attach above, also when the clip has no managed object and no call was made.
    DetachThreadFromScripting();
    return FMOD_OK;
}
} // namespace morix
