// The audio manager's stream sounds: sounds read from a stream source (a download) through file
// callbacks of their own, with the source named in the sound's name.
#include "Modules/Audio/Public/AudioManager.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

#include "Foundation/Memory/MemorySystem.h"
#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioStreamSource.h"
#include "Modules/Audio/Public/sound/SoundHandle.h"

namespace morix
{
namespace
{
// What a stream file keeps between its callbacks.
struct StreamFilePosition
{
    AudioStreamSource* source;
    uint64_t position;
    uint64_t fileSize;
};

constexpr const char* kStreamSourceNamePrefix = "stream-source:";

// The lock held for the length of a callback.
struct StreamSourceLock
{
    explicit StreamSourceLock(AudioStreamSource& locked) : source(locked) { source.Lock(); }
    ~StreamSourceLock() { source.Unlock(); }
    AudioStreamSource& source;
};
} // namespace

void FormatStreamSourceName(const AudioStreamSource* source, char (&name)[64])
{
    std::snprintf(name, sizeof(name), "%s%" PRIxPTR, kStreamSourceNamePrefix, reinterpret_cast<uintptr_t>(source));
}

AudioStreamSource* ParseStreamSourceName(const char* name)
{
    const size_t prefix = std::strlen(kStreamSourceNamePrefix);
    if (name == nullptr || std::strncmp(name, kStreamSourceNamePrefix, prefix) != 0)
        return nullptr;
    uintptr_t address = 0;
    if (std::sscanf(name + prefix, "%" SCNxPTR, &address) != 1)
        return nullptr;
    return reinterpret_cast<AudioStreamSource*>(address);
}

FMOD_RESULT StreamSourceOpen(const char* name, int32_t, uint32_t* filesize, void** handle, void** userdata)
{
    AudioStreamSource* source = ParseStreamSourceName(name);
    if (source == nullptr || handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamSourceLock lock(*source);
    if (source->GetAvailableSize() == 0)
        return FMOD_ERR_NOTREADY;
    StreamFilePosition* position = MORIX_NEW(StreamFilePosition, kMemAudio);
    if (position == nullptr)
        return FMOD_ERR_MEMORY;
    const uint64_t total = source->GetTotalSize();
    *position = {source, 0, total};
    if (filesize != nullptr)
        *filesize = total > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(total);
    *handle = source;
    *userdata = position;
    return FMOD_OK;
}

FMOD_RESULT StreamSourceClose(void* handle, void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamFilePosition* position = static_cast<StreamFilePosition*>(userdata);
    MORIX_DELETE(position, kMemAudio);
    return FMOD_OK;
}

FMOD_RESULT StreamSourceRead(void* handle, void* buffer, uint32_t sizebytes, uint32_t* bytesread, void* userdata)
{
    if (bytesread != nullptr)
        *bytesread = 0;
    if (handle == nullptr || userdata == nullptr || buffer == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamFilePosition& file = *static_cast<StreamFilePosition*>(userdata);
    StreamSourceLock lock(*file.source);
    const uint64_t available = file.source->GetAvailableSize();
    if (available < file.position)
    {
        // A source that shrank below the position has nothing more to give.
        return available == 0 ? FMOD_ERR_NOTREADY : FMOD_ERR_FILE_EOF;
    }
    const uint64_t left = available - file.position;
    const uint64_t count = left < sizebytes ? left : sizebytes;
    if (count > 0)
        std::memcpy(buffer, file.source->GetData() + file.position, static_cast<size_t>(count));
    file.position += count;
    if (bytesread != nullptr)
        *bytesread = static_cast<uint32_t>(count);
    return count < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
}

FMOD_RESULT StreamSourceSeek(void* handle, uint32_t target, void* userdata)
{
    if (handle == nullptr || userdata == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    StreamFilePosition& file = *static_cast<StreamFilePosition*>(userdata);
    StreamSourceLock lock(*file.source);
    if (target > file.source->GetAvailableSize() || target > file.fileSize)
        return FMOD_ERR_FILE_COULDNOTSEEK;
    file.position = target;
    return FMOD_OK;
}

FMOD_SOUND_TYPE DetectAudioTypeFromExtension(const char* extension)
{
    if (extension == nullptr)
        return FMOD_SOUND_TYPE_UNKNOWN;
    char lower[8] = {};
    const size_t length = std::strlen(extension);
    if (length >= sizeof(lower))
        return FMOD_SOUND_TYPE_UNKNOWN;
    for (size_t i = 0; i < length; ++i)
        lower[i] = static_cast<char>(extension[i] >= 'A' && extension[i] <= 'Z' ? extension[i] - 'A' + 'a' : extension[i]);
    struct Row
    {
        const char* extension;
        int32_t type;
    };
    static constexpr Row kRows[] = {{"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10}, {"xm", 21}, {"s3m", 17}, {"mod", 12}};
    for (const Row& row : kRows)
        if (std::strcmp(lower, row.extension) == 0)
            return static_cast<FMOD_SOUND_TYPE>(row.type);
    return FMOD_SOUND_TYPE_UNKNOWN;
}

bool IsStreamableAudioExtension(const char* extension)
{
    const FMOD_SOUND_TYPE type = DetectAudioTypeFromExtension(extension);
    return type != FMOD_SOUND_TYPE_UNKNOWN && type != FMOD_SOUND_TYPE_MPEG;
}

bool IsStreamableAudioURL(const char* url)
{
    if (url == nullptr)
        return false;
    // The extension of the URL's path: after its last dot, before a query or a fragment.
    const char* end = url + std::strcspn(url, "?#");
    const char* dot = nullptr;
    for (const char* at = url; at < end; ++at)
        if (*at == '.')
            dot = at;
        else if (*at == '/')
            dot = nullptr;
    return IsStreamableAudioExtension(std::string(dot != nullptr ? dot + 1 : url, end).c_str());
}

FMOD_MODE StreamSoundMode(FMOD_SOUND_TYPE type, bool streaming, bool compressed)
{
    FMOD_MODE mode = FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    mode |= type == FMOD_SOUND_TYPE_MPEG ? FMOD_MPEGSEARCH : FMOD_IGNORETAGS;
    mode |= streaming ? FMOD_CREATESTREAM : (compressed ? FMOD_CREATECOMPRESSEDSAMPLE : FMOD_CREATESAMPLE);
    if (type == FMOD_SOUND_TYPE_RAW)
        mode |= FMOD_OPENRAW;
    return mode;
}

SoundHandle::Instance* AudioManager::CreateStreamSound(void* userData, FMOD_SOUND_TYPE type, FMOD_SOUND_FORMAT format, int32_t frequency,
                                                       int32_t channels, AudioStreamSource* stream, bool streaming, bool compressed,
                                                       SampleClip* clip)
{
    if (m_System == nullptr || stream == nullptr)
        return nullptr;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    info.decodebuffersize = 16384;
    info.numchannels = channels;
    info.defaultfrequency = frequency;
    info.format = format;
    info.suggestedsoundtype = type;
    info.userdata = userData;
    info.useropen = &StreamSourceOpen;
    info.userclose = &StreamSourceClose;
    info.userread = &StreamSourceRead;
    info.userseek = &StreamSourceSeek;
    char name[64];
    FormatStreamSourceName(stream, name);
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateSoundInstanceForResource(&instance, name, StreamSoundMode(type, streaming, compressed), clip, 0, 0, &info);
    if (result != FMOD_OK)
    {
        m_LastError = result;
        m_LastErrorText = FMOD_ErrorString(result);
        return nullptr;
    }
    return instance;
}

SoundHandle::Instance* AudioManager::CreateMovieSound(AudioClip& clip)
{
    const MoviePlayback* movie = clip.GetMovieIfAttached();
    if (m_System == nullptr || movie == nullptr)
        return nullptr;
    const int32_t channels = movie->GetMovieAudioChannelCount();
    const int32_t frequency = movie->GetMovieAudioRate();
    if (channels <= 0 || frequency <= 0)
        return nullptr;
    FMOD_CREATESOUNDEXINFO info = {};
    info.cbsize = sizeof(FMOD_CREATESOUNDEXINFO);
    info.length = 0xFFFFFFFFu;
    info.decodebuffersize = 4096;
    info.numchannels = channels;
    info.defaultfrequency = frequency;
    info.format = FMOD_SOUND_FORMAT_PCM16;
    info.pcmreadcallback = &AudioClip::moviepcmread;
    const FMOD_MODE mode = FMOD_IGNORETAGS | FMOD_OPENUSER | FMOD_CREATESTREAM | FMOD_SOFTWARE | FMOD_3D | FMOD_LOOP_OFF;
    SoundHandle::Instance* instance = nullptr;
    const FMOD_RESULT result = CreateSoundInstanceForResource(&instance, clip.GetName(), mode, &clip, 0, 0, &info);
    if (result != FMOD_OK)
    {
        m_LastError = result;
        m_LastErrorText = FMOD_ErrorString(result);
        return nullptr;
    }
    return instance;
}
} // namespace morix
