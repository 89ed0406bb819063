/*
 * Counts references to sounds, starts channels on them and moves sample data in and out as floats.
 * Handles to one instance share a record; when one lets go, the instance is asked to dispose
 * itself if nothing refers to it any more. Playing goes from the handle to its instance, which may
 * open a sibling sound and switch the handle to it, and a channel that cannot start yet waits on
 * the instance's lists. Queries run through the view that operator-> refreshes and answer zero,
 * false or kNone for an empty handle. The thread checks only log, so keeping to the main thread is
 * the caller's duty.
 */
#include "Modules/Audio/Public/sound/SoundHandle.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Audio/Public/sound/SampleClip.h"
#include "Modules/Audio/Public/sound/SoundChannel.h"
#include "Modules/Audio/Public/sound/SoundManager.h"

namespace morix
{
namespace
{
// Drops a reference and lets the old target dispose itself when it was the last handle.
void LetGo(SoundHandleRecord* record)
{
    if (record == nullptr)
        return;
    // The target is read first because Release may free the record. The instance is asked only
    // after the count has dropped, so this handle no longer counts, and it may be gone when the
    // call returns.
    SoundHandle::Instance* target = record->GetTarget();
    record->Release();
    if (target != nullptr)
        target->ReleaseIfNotReferenced();
}

const char* OwnerName(const SoundHandle::Instance& instance)
{
    const SampleClip* clip = instance.GetOwnerClip();
    return clip != nullptr ? clip->GetName() : "[UNLOADED]";
}

int32_t ReadSigned(const uint8_t* bytes, int bits)
{
    if (bits == 8)
        return static_cast<int8_t>(bytes[0]);
    if (bits == 16)
        return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
    // Builds the little-endian 24-bit value, then shifts it up so that its sign bit lands in bit
    // 31 and back down to spread that sign. Bytes FF FF FF give 0x00FFFFFF, then 0xFFFFFF00, then
    // -1.
    const uint32_t raw = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) | (static_cast<uint32_t>(bytes[2]) << 16);
    return static_cast<int32_t>(raw << 8) >> 8;
}

// Stored samples to floats: 8, 16 and 24-bit integers scaled by 2^-(bits-1), floats copied.
void ConvertToFloat(const void* source, uint32_t bytes, float* destination, FMOD_SOUND_FORMAT format, int bits)
{
    if (format == FMOD_SOUND_FORMAT_PCMFLOAT)
    {
        // Rounds down to whole floats: 10 bytes copy 8.
        std::memcpy(destination, source, bytes / 4 * 4);
        return;
    }
    if (format != FMOD_SOUND_FORMAT_PCM8 && format != FMOD_SOUND_FORMAT_PCM16 && format != FMOD_SOUND_FORMAT_PCM24)
    {
        MORIX_LOG_ERROR("Conversion from this format NOT supported");
        return;
    }
    // The width is a divisor below, so bits must be at least 8. A trailing partial sample is
    // dropped: 7 bytes of 24-bit data give 2 floats.
    const uint32_t width = static_cast<uint32_t>(bits / 8);
    // Full negative scale maps to exactly -1 and full positive scale stays just under 1: in 8
    // bits, -128 becomes -1.0 and 127 becomes 0.9921875.
    const float scale = bits == 8 ? 0.0078125f : bits == 16 ? 3.0517578125e-05f : 1.1920928955078125e-07f;
    const uint8_t* in = static_cast<const uint8_t*>(source);
    for (uint32_t i = 0; i < bytes / width; ++i)
        destination[i] = static_cast<float>(ReadSigned(in + i * width, bits)) * scale;
}

// Floats to stored samples: value x 2^(bits-1) truncated toward zero, low bits kept (1.0 wraps
// to the most negative value). NaN stores 0; values beyond 32 bits saturate first, so the
// conversion is always defined.
int64_t ToInteger(float value, float scale)
{
    if (std::isnan(value))
        return 0;
    // Works in double because the limit 2147483647 has no exact float value. Infinities pass
    // through the multiplication and are caught by the two limits.
    const double scaled = static_cast<double>(value) * static_cast<double>(scale);
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483648LL;
    return static_cast<int64_t>(scaled);
}

// Here bytes counts the stored side, the destination, just as it counts the source in
// ConvertToFloat; source must hold one float for each whole sample that fits. The sample width
// follows from format, not from bits.
void ConvertFromFloat(const float* source, uint32_t bytes, void* destination, FMOD_SOUND_FORMAT format, int bits)
{
    if (format == FMOD_SOUND_FORMAT_PCMFLOAT)
    {
        std::memcpy(destination, source, bytes / 4 * 4);
        return;
    }
    uint8_t* out = static_cast<uint8_t*>(destination);
    // Going through an unsigned type makes the masking of negative values well defined: -0.5
    // scales to -64 and is stored as 0xC0.
    if (format == FMOD_SOUND_FORMAT_PCM8)
        for (uint32_t i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t>(static_cast<uint64_t>(ToInteger(source[i], 128.0f)) & 0xFFu);
    else if (format == FMOD_SOUND_FORMAT_PCM16)
        for (uint32_t i = 0; i < bytes / 2; ++i)
        {
            // The low byte goes first whatever the machine's byte order, matching ReadSigned: 0.5
            // scales to 16384, or 0x4000, and is stored as 00 40.
            const uint64_t value = static_cast<uint64_t>(ToInteger(source[i], 32768.0f));
            out[i * 2] = static_cast<uint8_t>(value & 0xFFu);
            out[i * 2 + 1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
        }
    else if (format == FMOD_SOUND_FORMAT_PCM24)
        for (uint32_t i = 0; i < bytes / 3; ++i)
        {
            const uint64_t value = static_cast<uint64_t>(ToInteger(source[i], 8388608.0f));
            out[i * 3] = static_cast<uint8_t>(value & 0xFFu);
            out[i * 3 + 1] = static_cast<uint8_t>((value >> 8) & 0xFFu);
            out[i * 3 + 2] = static_cast<uint8_t>((value >> 16) & 0xFFu);
        }
    (void)bits;
}

bool IsAcceptedFormat(FMOD_SOUND_FORMAT format)
{
    // These are the formats both converters handle. A format added here needs a branch in each of
    // them, or ConvertFromFloat would write nothing for it without a message.
    return format == FMOD_SOUND_FORMAT_PCM8 || format == FMOD_SOUND_FORMAT_PCM16 || format == FMOD_SOUND_FORMAT_PCM24 ||
           format == FMOD_SOUND_FORMAT_PCMFLOAT;
}
} // namespace

// ---- Handle -------------------------------------------------------------------------------

SoundHandle::SoundHandle(const SoundHandle& other) : m_Record(other.m_Record)
{
    if (m_Record != nullptr)
        m_Record->Retain();
}

SoundHandle::SoundHandle(Instance* instance)
{
    // Joins the record the instance already has instead of making a second one, so that all its
    // handles share one count and one target.
    if (instance != nullptr && instance->m_HandleRecord != nullptr)
    {
        m_Record = instance->m_HandleRecord;
        m_Record->Retain();
    }
}

SoundHandle::~SoundHandle()
{
    // An empty handle leaves before the thread check, so destroying one on another thread logs
    // nothing.
    if (m_Record == nullptr)
        return;
    SoundCheckMainThread(kSoundSignatureHandleDestruct);
    SoundHandleRecord* record = m_Record;
    // Emptied before LetGo, so that code run by the instance's disposal finds this handle already
    // empty.
    m_Record = nullptr;
    LetGo(record);
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    SoundCheckMainThread(kSoundSignatureHandleAssign);
    // Covers self-assignment and two handles to the same record; neither needs the count to
    // change.
    if (other.m_Record == m_Record)
        return *this;
    // The new record is retained and stored before the old one is let go. Letting go can dispose
    // the old instance, and if that teardown destroyed other, its record would still be held here.
    if (other.m_Record != nullptr)
        other.m_Record->Retain();
    SoundHandleRecord* old = m_Record;
    m_Record = other.m_Record;
    LetGo(old);
    return *this;
}

void SoundHandle::Release()
{
    SoundCheckMainThread(kSoundSignatureHandleRelease);
    SoundHandleRecord* old = m_Record;
    m_Record = nullptr;
    LetGo(old);
}

SoundHandle::Instance* SoundHandle::GetInstance() const { return m_Record != nullptr ? m_Record->GetTarget() : nullptr; }

SoundHandleAPI* SoundHandle::operator->() const
{
    SoundCheckMainThread(kSoundSignatureHandleArrow);
    // The view is part of the handle and is refreshed on each use, so the returned pointer is
    // never null and lives as long as the handle. A kept pointer goes on naming the instance found
    // here until the next arrow call, so fetch it afresh each time.
    m_View.m_Instance = GetInstance();
    return &m_View;
}

SoundChannel SoundHandle::CreateChannel(bool paused)
{
    SoundCheckMainThread(kSoundSignatureHandleCreateChannel);
    Instance* instance = GetInstance();
    if (instance == nullptr || instance->m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    // Passes this handle by reference because the instance may point it at a sibling; after the
    // call the handle may name another instance than before.
    return instance->CreateChannel(*this, paused);
}

SoundChannel SoundHandle::Instance::CreateChannel(SoundHandle& handle, bool paused)
{
    SoundCheckMainThread(kSoundSignatureInstanceCreateChannel);
    if (m_LoadState == SoundHandleShared::kFailed)
        return SoundChannel();
    if (m_Disposed)
    {
        MORIX_LOG_ERROR("Error: Trying to play disposed sound!\n");
        return SoundChannel();
    }
    SoundManager* manager = GetSoundManager();
    // A sound flagged this way carries one channel at a time. The first play uses this instance; a
    // second one, while the first is still listed, opens the same source again as a sibling.
    // Waiting channels count too, since they are put on m_Channels as well.
    if ((m_Flags & kSoundFlagNotShareable) != 0 && !m_Channels.IsEmpty())
    {
        Instance* sibling = nullptr;
        SoundHandle opened;
        // Without a manager, or when opening fails, opened stays empty and the null target below
        // ends the call with an empty channel.
        if (manager != nullptr &&
            CreateSoundInstance(&sibling, m_Resource.m_Source.c_str(), m_Mode, GetOwnerClip(), static_cast<uint32_t>(m_Resource.m_Size),
                                static_cast<uint32_t>(m_Resource.m_Offset), nullptr) == FMOD_OK)
            opened = manager->IntegrateFMODSound(sibling, m_Resource, m_Flags, m_SubsoundIndex, SoundHandleShared::kLoadingBank);
        Instance* target = opened.GetInstance();
        if (target == nullptr)
            return SoundChannel();
        target->JoinSiblingRingAfter(*this);
        if (target->m_LoadState == SoundHandleShared::kFailed)
        {
            // The manager cannot be null here, as a target comes only from its IntegrateFMODSound.
            // The caller's handle has not been touched yet, so after a failure it still names this
            // instance.
            manager->DisposeSound(target);
            return SoundChannel();
        }
        // The assignment lets go of this instance, which may dispose itself if that was its last
        // reference. The rest of the branch therefore uses only target and handle, no members of
        // this object.
        handle = opened;
        // The sibling was just opened and has no channels of its own, so this nested call takes
        // the direct route below and does not open another one.
        if (target->m_LoadState == SoundHandleShared::kLoaded)
            return target->CreateChannel(handle, paused);
        SoundChannel channel = SoundChannel::Create(handle, paused);
        SoundChannelInstance* waiting = channel.GetInstance();
        target->m_PendingChannels.PushBack(waiting->m_PendingLink);
        target->m_Channels.PushBack(waiting->m_SoundLink);
        return channel;
    }
    // The instance is made before the engine is asked for a channel, so the caller can have a
    // valid handle even when playback has to wait.
    SoundChannel channel = SoundChannel::Create(handle, paused);
    SoundChannelInstance* created = channel.GetInstance();
    if (created == nullptr)
        return SoundChannel();
    if (m_LoadState != SoundHandleShared::kLoaded)
    {
        // Goes on two lists: the pending one marks it as waiting for the engine, and m_Channels
        // makes it count as a user of this sound.
        m_PendingChannels.PushBack(created->m_PendingLink);
        m_Channels.PushBack(created->m_SoundLink);
        return channel;
    }
    FMOD::System* system = GetSoundLayerSystem();
    FMOD::Channel* fmodChannel = nullptr;
    // Starts paused, so nothing is heard before SetFMODChannel has applied the buffered
    // parameters, volume and pitch and settled the real pause state. A missing system becomes an
    // error code and takes the same failure route as a refused play.
    const FMOD_RESULT result =
        system != nullptr ? system->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &fmodChannel) : FMOD_ERR_UNINITIALIZED;
    const int32_t ownerID = GetOwnerInstanceID();
    if (result == FMOD_OK && fmodChannel != nullptr)
    {
        created->SetFMODChannel(fmodChannel);
        m_Channels.PushBack(created->m_SoundLink);
        return channel;
    }
    // The engine being busy is not a failure: the channel waits just like one on a sound that is
    // still loading, and the caller gets a valid handle.
    if (result == FMOD_ERR_NOTREADY)
    {
        MORIX_LOG_WARNING_OBJECT(ownerID, "Streaming system overload -- deferring playback. FMOD Error: %s", FMOD_ErrorString(result));
        m_PendingChannels.PushBack(created->m_PendingLink);
        m_Channels.PushBack(created->m_SoundLink);
        return channel;
    }
    if (result == FMOD_ERR_CHANNEL_ALLOC)
        MORIX_LOG_WARNING_OBJECT(ownerID, "Ran out of virtual channels. Sound will not be played.");
    else
        MORIX_LOG_ERROR_OBJECT(ownerID, "Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
    // No engine channel is attached, so Stop destroys the instance at once and created must not be
    // used after it. It was not yet put on any list here.
    created->Stop();
    return SoundChannel();
}

// ---- Queries ------------------------------------------------------------------------------

SoundHandleShared::LoadState SoundHandleAPI::GetLoadState() const
{
    SoundCheckMainThread(kSoundSignatureApiGetLoadState);
    return m_Instance != nullptr ? m_Instance->m_LoadState : SoundHandleShared::kNone;
}

int SoundHandleAPI::GetMusicChannelCount() const
{
    SoundCheckMainThread(kSoundSignatureApiGetMusicChannelCount);
    // Unlike the length and format queries, this one does not ask for a loaded sound and does not
    // log a failed engine call; it just answers 0.
    if (m_Instance == nullptr || m_Instance->m_Sound == nullptr)
        return 0;
    int32_t count = 0;
    return m_Instance->m_Sound->getMusicNumChannels(&count) == FMOD_OK ? count : 0;
}

uint32_t SoundHandleAPI::GetLengthPCM() const
{
    SoundCheckMainThread(kSoundSignatureApiGetLengthPCM);
    // Zero can mean an empty handle, a sound not loaded yet or a failed call, so callers should
    // not read it as proof of an empty clip. Only the failed call is logged.
    if (m_Instance == nullptr || m_Instance->m_LoadState != SoundHandleShared::kLoaded || m_Instance->m_Sound == nullptr)
        return 0;
    uint32_t length = 0;
    if (MORIX_SOUND_MANAGER_CHECK(m_Instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM),
                                  "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_PCM)") != FMOD_OK)
        return 0;
    return length;
}

float SoundHandleAPI::GetLengthMS() const
{
    SoundCheckMainThread(kSoundSignatureApiGetLengthMS);
    if (m_Instance == nullptr || m_Instance->m_LoadState != SoundHandleShared::kLoaded || m_Instance->m_Sound == nullptr)
        return 0.0f;
    uint32_t length = 0;
    if (MORIX_SOUND_MANAGER_CHECK(m_Instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS),
                                  "instance->m_Sound->getLength(&length, FMOD_TIMEUNIT_MS)") != FMOD_OK)
        return 0.0f;
    // The engine reports whole milliseconds, so the float carries no finer fraction.
    return static_cast<float>(length);
}

int SoundHandleAPI::GetNumChannels() const
{
    SoundCheckMainThread(kSoundSignatureApiGetNumChannels);
    if (m_Instance == nullptr || m_Instance->m_LoadState != SoundHandleShared::kLoaded || m_Instance->m_Sound == nullptr)
        return 0;
    int32_t channels = 0;
    if (MORIX_SOUND_MANAGER_CHECK(m_Instance->m_Sound->getFormat(nullptr, nullptr, &channels, nullptr),
                                  "instance->m_Sound->getFormat(NULL, NULL, &channels, NULL)") != FMOD_OK)
        return 0;
    return channels;
}

int SoundHandleAPI::GetBitsPerSample() const
{
    SoundCheckMainThread(kSoundSignatureApiGetBitsPerSample);
    if (m_Instance == nullptr || m_Instance->m_LoadState != SoundHandleShared::kLoaded || m_Instance->m_Sound == nullptr)
        return 0;
    int32_t bits = 0;
    if (MORIX_SOUND_MANAGER_CHECK(m_Instance->m_Sound->getFormat(nullptr, nullptr, nullptr, &bits),
                                  "instance->m_Sound->getFormat(NULL, NULL, NULL, &bits)") != FMOD_OK)
        return 0;
    return bits;
}

float SoundHandleAPI::GetFrequency() const
{
    SoundCheckMainThread(kSoundSignatureApiGetFrequency);
    if (m_Instance == nullptr || m_Instance->m_LoadState != SoundHandleShared::kLoaded || m_Instance->m_Sound == nullptr)
        return 0.0f;
    float frequency = 0.0f;
    // This is the sound's default rate; a pitch set on one of its channels does not show here.
    if (MORIX_SOUND_MANAGER_CHECK(m_Instance->m_Sound->getDefaults(&frequency, nullptr, nullptr, nullptr),
                                  "instance->m_Sound->getDefaults(&frequency, NULL, NULL, NULL)") != FMOD_OK)
        return 0.0f;
    return frequency;
}

uint32_t SoundHandleAPI::GetMemoryInfo(bool all) const
{
    SoundCheckMainThread(kSoundSignatureApiGetMemoryInfo);
    if (m_Instance == nullptr)
        return 0;
    const SoundHandle::Instance* instance = m_Instance;
    if (!all)
        return instance->GetMemoryInfoInternal(false);
    uint32_t total = 0;
    const SoundHandle::Instance* walk = instance;
    // Siblings form a ring, and the walk ends on coming back to its start. An instance without
    // siblings must therefore link to itself. Testing last counts the starting instance once:
    // three siblings of 100 bytes each give 300.
    do
    {
        total += walk->GetMemoryInfoInternal(false);
        walk = walk->m_NextSibling;
    } while (walk != instance);
    return total;
}

// Counts and offsets are in frames, one sample for each channel, so destination needs room for
// frames times the channel count: 200 stereo frames need 400 floats.
bool SoundHandleAPI::GetData(float* destination, uint32_t frames, uint32_t frameOffset) const
{
    SoundCheckMainThread(kSoundSignatureApiGetData);
    if (m_Instance == nullptr || m_Instance->m_Sound == nullptr || destination == nullptr)
        return false;
    const SoundHandle::Instance& instance = *m_Instance;
    FMOD::Sound* sound = instance.m_Sound;
    const int32_t ownerID = instance.GetOwnerInstanceID();
    if ((instance.m_Mode & FMOD_CREATESTREAM) != 0)
    {
        MORIX_LOG_ERROR_OBJECT(ownerID, "Cannot get data from streamed samples. If the AudioClip was created via AudioClip.Create and no "
                                        "PCM read callback was provided, the 'stream' argument must be false. For a disk-based AudioClip "
                                        "changing the load type to DecompressOnLoad on the AudioClip will allow modification of the data.");
        return false;
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    int32_t bits = 0;
    // A failed query is turned into the NONE format, so it leaves through the same refusal as a
    // compressed sound.
    if (MORIX_SOUND_MANAGER_CHECK(sound->getFormat(nullptr, &format, &channels, &bits),
                                  "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)") != FMOD_OK)
        format = FMOD_SOUND_FORMAT_NONE;
    if (!IsAcceptedFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(
            ownerID, "Cannot get data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.");
        return false;
    }
    uint32_t clipFrames = 0;
    if (MORIX_SOUND_MANAGER_CHECK(sound->getLength(&clipFrames, FMOD_TIMEUNIT_PCM),
                                  "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)") != FMOD_OK)
        clipFrames = 0;
    if (frames > clipFrames)
    {
        MORIX_LOG_WARNING("Data longer than the AudioClip: %s. %i sample(s) copied", OwnerName(instance), static_cast<int>(clipFrames));
        frames = clipFrames;
    }
    uint32_t totalBytes = 0;
    MORIX_SOUND_MANAGER_CHECK(sound->getLength(&totalBytes, FMOD_TIMEUNIT_PCMBYTES),
                              "instance->m_Sound->getLength(&totalLengthBytes, FMOD_TIMEUNIT_PCMBYTES)");
    const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
    const uint32_t bytesPerFrame = bytesPerSample * static_cast<uint32_t>(channels);
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
    const uint32_t lengthBytes = frames * bytesPerFrame;
    // The engine works in bytes and may return two parts when the range runs past the end and
    // wraps to the start. With 1000 frames of 16-bit stereo, 200 frames from offset 900 ask for
    // 800 bytes at 3600: 400 bytes up to the end, then 400 from the start.
    if (MORIX_SOUND_MANAGER_CHECK(sound->lock(frameOffset * bytesPerFrame, lengthBytes, &ptr1, &ptr2, &len1, &len2),
                                  "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") != FMOD_OK)
        return false;
    if (ptr2 == nullptr)
        ConvertToFloat(ptr1, len1, destination, format, bits);
    else if (lengthBytes < len1 + len2)
        MORIX_LOG_WARNING("Array can not hold the number of samples (%d)", static_cast<int>(len1 + len2 - lengthBytes));
    else
    {
        ConvertToFloat(ptr1, len1, destination, format, bits);
        // The second part continues after the samples of the first, counted in floats and not in
        // bytes: 400 bytes of 16-bit data move the destination on by 200.
        ConvertToFloat(ptr2, len2, destination + len1 / bytesPerSample, format, bits);
    }
    // A successful lock must be paired with this unlock, given the same pointers and lengths. That
    // is why none of the branches above returns early.
    MORIX_SOUND_MANAGER_CHECK(sound->unlock(ptr1, ptr2, len1, len2), "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
    return true;
}

bool SoundHandleAPI::SetData(const float* source, uint32_t frames, uint32_t frameOffset)
{
    SoundCheckMainThread(kSoundSignatureApiSetData);
    if (m_Instance == nullptr || m_Instance->m_Sound == nullptr || source == nullptr)
        return false;
    const SoundHandle::Instance& instance = *m_Instance;
    FMOD::Sound* sound = instance.m_Sound;
    const int32_t ownerID = instance.GetOwnerInstanceID();
    if ((instance.m_Mode & FMOD_CREATESTREAM) != 0)
    {
        MORIX_LOG_ERROR_OBJECT(ownerID, "Cannot set data on streamed samples. If the AudioClip was created via AudioClip.Create and no PCM "
                                        "read callback was provided, the 'stream' argument must be false. For a disk-based AudioClip "
                                        "changing the load type to DecompressOnLoad on the AudioClip will allow modification of the data.");
        return false;
    }
    // CreateChannel opens separate siblings of such a sound for overlapping plays, so a write here
    // would change one copy and leave the others as they were.
    if ((instance.m_Flags & kSoundFlagNotShareable) != 0)
    {
        MORIX_LOG_ERROR_OBJECT(ownerID, "Cannot set data on shared sample");
        return false;
    }
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_NONE;
    int32_t channels = 0;
    int32_t bits = 0;
    if (MORIX_SOUND_MANAGER_CHECK(sound->getFormat(nullptr, &format, &channels, &bits),
                                  "instance->m_Sound->getFormat(NULL, &format, &numChannels, &bitsPerSample)") != FMOD_OK)
        format = FMOD_SOUND_FORMAT_NONE;
    if (!IsAcceptedFormat(format))
    {
        MORIX_LOG_ERROR_OBJECT(
            ownerID, "Cannot set data on compressed samples. Changing the load type to DecompressOnLoad on the AudioClip will fix this.");
        return false;
    }
    uint32_t clipFrames = 0;
    if (MORIX_SOUND_MANAGER_CHECK(sound->getLength(&clipFrames, FMOD_TIMEUNIT_PCM),
                                  "instance->m_Sound->getLength(&clipSampleCount, FMOD_TIMEUNIT_PCM)") != FMOD_OK)
        clipFrames = 0;
    if (frames > clipFrames)
    {
        // Logged before frames is cut, since the message needs the difference: 1200 frames for a
        // clip of 1000 report 200 discarded. GetData reports the number copied instead.
        MORIX_LOG_WARNING("Data too long to fit the audioclip: %s. %i sample(s) discarded", OwnerName(instance),
                          static_cast<int>(frames - clipFrames));
        frames = clipFrames;
    }
    uint32_t totalBytes = 0;
    MORIX_SOUND_MANAGER_CHECK(sound->getLength(&totalBytes, FMOD_TIMEUNIT_PCMBYTES),
                              "instance->m_Sound->getLength(&totalLengthBytes, FMOD_TIMEUNIT_PCMBYTES)");
    const uint32_t bytesPerSample = static_cast<uint32_t>(bits / 8);
    const uint32_t bytesPerFrame = bytesPerSample * static_cast<uint32_t>(channels);
    void* ptr1 = nullptr;
    void* ptr2 = nullptr;
    uint32_t len1 = 0;
    uint32_t len2 = 0;
    if (MORIX_SOUND_MANAGER_CHECK(sound->lock(frameOffset * bytesPerFrame, frames * bytesPerFrame, &ptr1, &ptr2, &len1, &len2),
                                  "result = instance->m_Sound->lock(offsetBytes, lengthBytes, &ptr1, &ptr2, &len1, &len2)") != FMOD_OK)
        return false;
    ConvertFromFloat(source, len1, ptr1, format, bits);
    // The source moves on by whole samples already written in the first part. The test for zero
    // guards the division.
    if (ptr2 != nullptr && bytesPerSample != 0)
        ConvertFromFloat(source + len1 / bytesPerSample, len2, ptr2, format, bits);
    MORIX_SOUND_MANAGER_CHECK(sound->unlock(ptr1, ptr2, len1, len2), "instance->m_Sound->unlock(ptr1, ptr2, len1, len2)");
    return true;
}

bool IsStreamedFromResource(const SoundHandle& handle)
{
    const SoundHandle::Instance* instance = handle.GetInstance();
    // Both conditions are needed: a stream with no resource size recorded, or a resource that is
    // not opened as a stream, answers false.
    return instance != nullptr && (instance->m_Mode & FMOD_CREATESTREAM) != 0 && instance->m_Resource.m_Size != 0;
}

void ReleaseOwnerClipHandle(const SoundHandle& handle)
{
    const SoundHandle::Instance* instance = handle.GetInstance();
    if (instance == nullptr)
        return;
    // The temporary copy holds its own count during the call. If the clip drops its handle there,
    // even when that is the one passed in, the instance is not let go for the last time until the
    // call is over.
    if (SampleClip* clip = instance->GetOwnerClip())
        clip->ReleaseSoundIfCurrent(SoundHandle(handle));
}
} // namespace morix
