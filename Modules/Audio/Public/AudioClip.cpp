/*
 * Turns a clip's stored load settings and resource range into a sound of the sound layer, and
 * answers questions about the clip from that sound, a movie or the stored metadata.
 * GetSoundFromResource checks the range, has ComputeSoundMode build the FMOD flags and asks the
 * SoundManager for a handle. A preloading clip read from a file goes another way:
 * AwakeOnLoadingThread parks an instance in m_PreparedSound, and AwakeFromLoad later passes it to
 * the manager. Clips with legacy data branch off in CreateSound. m_Sound is the state these paths
 * share, and a first play through CreateChannel fills it when it is still empty.
 */
#include "Modules/Audio/Public/AudioClip.h"

#include <cmath>
#include <sys/stat.h>

#include "Foundation/Logging/Log.h"
#include "Runtime/Files/FileUtilities.h"
#include "Runtime/Files/VfsFile.h"
#include "Runtime/Files/VfsHandler.h"
#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioStreamSource.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
namespace
{
// Truncation toward zero that saturates: NaN is 0, values past the range take its bound.
uint32_t TruncToUInt32(float value)
{
    // Written as a negation so that NaN lands here too: each ordered comparison with NaN is false,
    // and casting NaN to an integer is undefined.
    if (!(value > 0.0f))
        return 0;
    // The bound is 2^32, which a float holds exactly; UINT32_MAX would round up to it. The largest
    // float that gets past is 4294967040, which fits.
    if (value >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}
int32_t TruncToInt32(float value)
{
    // Negative values are legal here, so NaN needs a test of its own; it would fail both
    // comparisons below and reach the cast.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// A mask, not a bit index: modes 2, 3 and 6 have it set, modes 1 and 4 do not.
constexpr uint32_t kAwakeModeFromFileBit = 2;

// The byte count of the resource's file through the file system the sound engine reads it
// with; false when it cannot be opened.
bool ResourceFileSize(const String& path, uint64_t& size)
{
    // The size is written on success alone, so a caller's initial value survives a failed lookup.
    if (HasVirtualFileSystem())
    {
        VfsFile file;
        const String resolved = ResolveFileSystemPath(path);
        if (resolved.empty() || !file.OpenPath(resolved.c_str(), kVfsOpenRead, kVfsOpenFlagsNone))
            return false;
        size = file.Size();
        file.Close();
        return true;
    }
    struct stat status;
    // A directory can be stat'ed too, but its st_size is no count of readable bytes, so anything
    // but a regular file counts as not found.
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    size = static_cast<uint64_t>(status.st_size);
    return true;
}

// A clip's data must lie wholly in its file: an empty range, or one past the file's end, would
// have the sound read other bytes (a length of 0 opens the whole file). Logged with the clip.
bool IsResourceRangeValid(const StreamedResource& resource, InstanceID clip)
{
    uint64_t fileSize = 0;
    if (!ResourceFileSize(resource.m_Source, fileSize))
        return true; // the sound layer reports the missing file itself
    // The offset is compared first so that the subtraction cannot wrap, and subtracting avoids an
    // overflowing offset + size. In a file of 1000 bytes, offset 900 with size 100 passes, size
    // 101 fails, and offset 1001 fails before the subtraction. The 32-bit bounds matter because
    // AwakeOnLoadingThread narrows both numbers.
    if (resource.m_Size != 0 && resource.m_Offset <= fileSize && resource.m_Size <= fileSize - resource.m_Offset &&
        resource.m_Size <= UINT32_MAX && resource.m_Offset <= UINT32_MAX)
        return true;
    MORIX_LOG_ERROR_OBJECT(clip, "The audio data of the clip (offset %llu, size %llu) does not lie within '%s' (%llu bytes)",
                           static_cast<unsigned long long>(resource.m_Offset), static_cast<unsigned long long>(resource.m_Size),
                           resource.m_Source.c_str(), static_cast<unsigned long long>(fileSize));
    return false;
}

// Looked up on each call instead of being kept. The result can be null, and callers then skip the
// sound layer's part.
SoundManager* ClipSoundManager() { return GetAudioManager().GetSoundManager(); }
} // namespace

bool IsAudioDisabledForClips() { return GetAudioManager().GetSettings().disableAudio; }

MORIX_IMPLEMENT_TYPE_RECORD(AudioClip);

AudioClip::AudioClip(MemoryLabel label) : SampleClip(label) {}

AudioClip::~AudioClip()
{
    // Still set if no awake took the sound over. AwakeFromLoad clears the field when it does, so
    // an instance is not deleted twice.
    if (m_PreparedSound != nullptr)
        DeleteSoundInstance(m_PreparedSound);
    FreeLegacyData();
}

// The order of the calls, Align included, is the stored layout, for reading and writing alike.
// Moving a field changes the format of clips already stored.
template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    SampleClip::Transfer(transfer);
    // The fields below are plain values and a resource range, so a pass that remaps object
    // references ends with the base class.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        return;
    else
    {
        transfer.Transfer(m_LoadType, "m_LoadType");
        transfer.Transfer(m_Channels, "m_Channels");
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
        transfer.Transfer(m_Length, "m_Length");
        transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
        transfer.Transfer(m_Ambisonic, "m_Ambisonic");
        transfer.Align();
        transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
        transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
        transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
        transfer.Transfer(m_Legacy3D, "m_Legacy3D");
        transfer.Align();
        transfer.Transfer(m_Resource, "m_Resource");
        transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
        transfer.Align();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(AudioClip);

// Built in three layers: the compression format picks hardware or software, the tracker flag picks
// the common flags, and load type, channels and length pick how the data is held.
FMOD_MODE AudioClip::ComputeSoundMode() const
{
    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? FMOD_HARDWARE : FMOD_SOFTWARE;
    if (m_IsTrackerFormat)
    {
        mode |= FMOD_ACCURATETIME | FMOD_3D | FMOD_LOOP_NORMAL;
        if (m_LoadInBackground)
            MORIX_LOG_ERROR_OBJECT(GetInstanceID(),
                                   "At present background loading of tracked music files is not supported and will therefore block the "
                                   "system. Consider changing the load type of the AudioClip such that it is loaded when the scene is "
                                   "initialized.");
    }
    else
    {
        mode |= FMOD_3D | FMOD_LOOP_NORMAL;
        // The open then returns before the data is there. A valid handle is therefore not yet a
        // playable one, which is why IsReadyToPlay also looks at the load state.
        if (m_LoadInBackground)
            mode |= FMOD_NONBLOCKING;
    }
    // The order of the tests decides. A stereo clip of 0.3 s set to streaming is caught here and
    // kept compressed in memory; at exactly 0.5 s it goes on to the streaming branch. A 6-channel
    // compressed-in-memory clip with a nonzero format becomes a stream in the second branch,
    // before the general compressed case can take it.
    if (m_Channels <= 2 && m_Length < 0.5f && m_LoadType == kAudioClipStreaming)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (m_Channels > 2 && m_CompressionFormat != 0 && m_LoadType == kAudioClipCompressedInMemory)
        mode |= FMOD_CREATESTREAM;
    else if (m_LoadType == kAudioClipCompressedInMemory)
        mode |= FMOD_CREATECOMPRESSEDSAMPLE;
    else if (m_LoadType == kAudioClipStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (m_LoadType == kAudioClipDecompressOnLoad)
        mode |= FMOD_CREATESAMPLE;
    return mode;
}

// Judges by the computed mode, not the load type, so the short streaming clip that
// ComputeSoundMode turned into a sample counts as not streamed. Both callers use the answer to
// mark the sound as not shareable.
bool AudioClip::IsStreamed(FMOD_MODE mode) const
{
    return (m_IsTrackerFormat && m_LoadType == kAudioClipCompressedInMemory) || (mode & FMOD_CREATESTREAM) != 0;
}

// Leaves m_Sound in one of three states: untouched when audio is off or there is no path or
// manager, empty when the range is bad, and otherwise whatever the manager returns.
void AudioClip::GetSoundFromResource()
{
    SoundManager* manager = ClipSoundManager();
    if (IsAudioDisabledForClips() || m_Resource.m_Source.empty() || manager == nullptr)
        return;
    if (!IsResourceRangeValid(m_Resource, GetInstanceID()))
    {
        // Drops a sound left from an earlier load, so that it does not go on playing for a
        // resource now rejected.
        m_Sound.Release();
        return;
    }
    const FMOD_MODE mode = ComputeSoundMode();
    m_Sound = manager->GetHandle(m_Resource, m_SubsoundIndex, mode, IsStreamed(mode) ? kSoundFlagNotShareable : 0u, this, false);
}

// True says the request was handled, not that a sound exists; IsReadyToPlay tells that.
bool AudioClip::LoadAudioData()
{
    if (IsAudioDisabledForClips())
        return true;
    GetSoundFromResource();
    if (!m_PreloadAudioData)
        if (SoundManager* manager = ClipSoundManager())
            manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::UnloadAudioData()
{
    if (IsAudioDisabledForClips())
        return true;
    return SampleClip::UnloadAudioData();
}

void AudioClip::ReloadFromDisk()
{
    SampleClip::ReloadFromDisk();
    if (IsPersistent())
        if (ObjectStore* store = GetObjectStorePtr())
            store->ReloadObjectFromDisk(this);
}

SoundChannel AudioClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (IsAudioDisabledForClips())
        return SoundChannel();
    // The lazy load: a clip that did not preload gets its sound at its first play. If that fails,
    // the next call tries again.
    if (!m_Sound.IsValid() && !m_Resource.m_Source.empty())
        GetSoundFromResource();
    if (!m_Sound.IsValid())
        return SoundChannel();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    // The start time is a 64-bit DSP clock value passed as high and low words: 0x100000010 becomes
    // 1 and 16. Zero means no schedule. If the delay cannot be set, the channel is still returned,
    // unscheduled.
    if (channel.IsValid() && startTime != 0)
        if (FMOD_RESULT result = channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, static_cast<uint32_t>(startTime >> 32),
                                                   static_cast<uint32_t>(startTime));
            result != FMOD_OK)
            MORIX_LOG_ERROR("%s(%d) : Error executing %s (%s)", "Modules/Audio/Public/AudioClip", __LINE__,
                            "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, startTime >> 32, startTime & 0xFFFFFFFF)",
                            FMOD_ErrorString(result));
    return channel;
}

// Legacy data alone does not choose the legacy path. A clip from InitFromSoundInstance may have
// neither flag set; it then goes through GetSoundFromResource, which leaves the adopted sound in
// place when there is no path.
SoundHandle AudioClip::CreateSound()
{
    if (IsAudioDisabledForClips())
        return SoundHandle();
    if (m_LegacyData != nullptr && (m_LegacyData->externalSource || m_LegacyData->userSound))
        return CreateLegacySound();
    GetSoundFromResource();
    return m_Sound;
}

bool AudioClip::LoadSoundNow()
{
    if (IsAudioDisabledForClips())
        return false;
    // The old sound is let go and unloaded first, so that CreateSound starts from an empty handle
    // and not from the one being replaced.
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = ClipSoundManager())
            manager->UnloadClip(this);
    m_Sound = CreateSound();
    // State 0 ends the polling in IsReadyToPlay. After a failure the state stays as it was, so a
    // waiting clip is tried again.
    if (m_LegacyData != nullptr && m_Sound.IsValid())
        m_LegacyData->state = 0;
    return m_Sound.IsValid();
}

void AudioClip::ReleaseSound()
{
    if (IsAudioDisabledForClips())
        return;
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = ClipSoundManager())
            manager->UnloadClip(this);
}

// More than a query: for a clip waiting on a download or movie, each call may create the sound.
bool AudioClip::IsReadyToPlay()
{
    if (m_LegacyData != nullptr && !IsAudioDisabledForClips())
    {
        // Ready without a poll are clips with nothing to wait for, script-generated sounds and
        // clips whose sound was already made.
        if ((m_LegacyData->streamSource == nullptr && m_LegacyData->movie == nullptr) || m_LegacyData->userSound || m_LegacyData->state == 0)
            return true;
        // Polled until the download is ready (or the movie's sound can be made).
        const bool made = LoadSoundNow();
        m_LegacyData->state = made ? 0u : 3u;
        return made;
    }
    return !IsAudioDisabledForClips() && m_Sound.IsValid() && m_Sound->GetLoadState() == SoundHandleShared::kLoaded;
}

bool AudioClip::SetData(const float* samples, uint32_t frames, uint32_t offset)
{
    if (IsAudioDisabledForClips() || !m_Sound->SetData(samples, frames, offset))
        return false;
    // Reached after a successful write alone; a refused one leaves the clip unregistered.
    if (SoundManager* manager = ClipSoundManager())
        manager->RegisterModifiedClip(this);
    return true;
}

bool AudioClip::GetData(float* buffer, uint32_t frames, uint32_t offset) const
{
    return !IsAudioDisabledForClips() && m_Sound->GetData(buffer, frames, offset);
}

namespace
{
// A movie clip is excluded because SetMoviePlayback copies the movie's layout into the clip's
// fields, and its length is asked of the movie directly.
bool AnswersFromItsSound(const AudioClip& clip)
{
    return clip.GetLegacyData() != nullptr && !IsAudioDisabledForClips() && clip.GetMovieIfAttached() == nullptr;
}
} // namespace

uint32_t AudioClip::GetSampleCount() const
{
    if (const MoviePlayback* movie = GetMovieIfAttached())
    {
        const float duration = movie->GetDuration();
        return duration < 0.0f ? 0u : TruncToUInt32(static_cast<float>(m_Frequency) * duration * static_cast<float>(m_Channels));
    }
    if (AnswersFromItsSound(*this))
        return m_Sound->GetLengthPCM();
    // In single precision, as the metadata was recorded; a frequency of 0 gives 0.
    return m_Frequency == 0 ? 0u : TruncToUInt32(static_cast<float>(m_Frequency) * m_Length);
}

int32_t AudioClip::GetChannelCount() const { return AnswersFromItsSound(*this) ? m_Sound->GetNumChannels() : m_Channels; }

uint32_t AudioClip::GetFrequency() const
{
    // The validity test lets a clip whose sound is not made yet answer with the rate in its field,
    // such as the one InitUserSound stored.
    if (AnswersFromItsSound(*this) && m_Sound.IsValid())
        return TruncToUInt32(m_Sound->GetFrequency());
    // A negative rate cast directly would wrap: -1 would become 4294967295.
    return m_Frequency < 0 ? 0u : static_cast<uint32_t>(m_Frequency);
}

int32_t AudioClip::GetBitsPerSample() const { return AnswersFromItsSound(*this) ? m_Sound->GetBitsPerSample() : m_BitsPerSample; }

float AudioClip::GetLengthSeconds() const
{
    if (const MoviePlayback* movie = GetMovieIfAttached())
        return movie->GetDuration();
    return AnswersFromItsSound(*this) ? m_Sound->GetLengthMS() * 0.001f : m_Length;
}

// A recorded length of 1.5 s gives 1500. Beyond about 2147483 s the result stays at INT32_MAX.
int32_t AudioClip::GetLengthMilliseconds() const
{
    if (const MoviePlayback* movie = GetMovieIfAttached())
        return TruncToInt32(1000.0f * movie->GetDuration());
    return AnswersFromItsSound(*this) ? TruncToInt32(m_Sound->GetLengthMS()) : TruncToInt32(1000.0f * m_Length);
}

uint32_t AudioClip::GetMemorySize() const { return IsAudioDisabledForClips() ? 0u : m_Sound->GetMemoryInfo(true); }

int32_t AudioClip::GetMusicChannelCount() const { return IsAudioDisabledForClips() ? 0 : m_Sound->GetMusicChannelCount(); }

// Opens the file away from the main thread and merely parks the result. The SoundManager is not
// involved until AwakeFromLoad runs.
void AudioClip::AwakeOnLoadingThread()
{
    SampleClip::AwakeOnLoadingThread();
    if (IsAudioDisabledForClips() || !m_PreloadAudioData || m_LoadType == kAudioClipStreaming || m_Resource.m_Source.empty())
        return;
    if (GetAudioManager().GetFMODSystem() == nullptr)
        return;
    // A second read before the awake would overwrite the pointer and leak the earlier instance.
    if (m_PreparedSound != nullptr)
    {
        DeleteSoundInstance(m_PreparedSound);
        m_PreparedSound = nullptr;
    }
    if (!IsResourceRangeValid(m_Resource, GetInstanceID()))
        return;
    SoundHandle::Instance* instance = nullptr;
    // A failure leaves the field null. The awake then makes no sound, and the first use goes
    // through GetSoundFromResource.
    if (CreateSoundInstanceForResource(&instance, m_Resource.m_Source.c_str(), ComputeSoundMode(), this,
                                       static_cast<uint32_t>(m_Resource.m_Size), static_cast<uint32_t>(m_Resource.m_Offset), nullptr) == FMOD_OK)
        m_PreparedSound = instance;
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    SampleClip::AwakeFromLoad(awakeMode);
    if (IsAudioDisabledForClips())
        return;
    if ((static_cast<uint32_t>(awakeMode) & kAwakeModeFromFileBit) != 0)
    {
        // Ownership moves to the local before anything else, so the destructor cannot delete an
        // instance the manager has taken.
        SoundHandle::Instance* prepared = m_PreparedSound;
        m_PreparedSound = nullptr;
        SoundManager* manager = ClipSoundManager();
        if (prepared == nullptr)
            return;
        // With no manager to take it over, the instance has no other owner and must be deleted
        // here.
        if (manager == nullptr)
        {
            DeleteSoundInstance(prepared);
            return;
        }
        // Reads the mode the instance was created with; computing it again would log the tracker
        // error a second time. The sound enters as still loading because a non-blocking open may
        // not have finished.
        m_Sound = manager->IntegrateFMODSound(prepared, m_Resource, IsStreamed(prepared->m_Mode) ? kSoundFlagNotShareable : 0u,
                                              m_SubsoundIndex, SoundHandleShared::kLoadingBank);
        return;
    }
    // Other awakes replace the sound at once, on the calling thread.
    if (m_PreloadAudioData && m_LoadType != kAudioClipStreaming)
        LoadSoundNow();
}

void AudioClip::CleanupBeforeDestroy()
{
    // The sound goes first, before the stream source and movie that feed it.
    ReleaseSound();
    if (m_LegacyData != nullptr)
    {
        if (m_LegacyData->streamSource != nullptr)
        {
            m_LegacyData->streamSource->Release();
            // Cleared because the legacy block outlives this call, and its destructor releases a
            // source that is still set.
            m_LegacyData->streamSource = nullptr;
        }
        // The movie must not feed (or ask) a clip that is gone.
        if (MoviePlayback* movie = m_LegacyData->movie)
        {
            // The clip's own link is cut before the movie is told, so a question the movie asks
            // during the call finds no movie attached.
            m_LegacyData->movie = nullptr;
            movie->SetAudioClip(nullptr);
        }
    }
    SampleClip::CleanupBeforeDestroy();
}

void RegisterClass_AudioClip()
{
    RegisterClass<AudioClip>({.className = "AudioClip", .module = "Audio", .classID = 83, .base = &SampleClip::s_TypeRecord});
}
} // namespace morix
