#include "PlatformLayers/SoundEngine/Decoding/SoundDecoder.h"

#include <fcntl.h>
#include <libopenmpt/libopenmpt.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Platform/FirstUseLibrary.h"
#include "PlatformLayers/SoundEngine/Base/SoundMemory.h"

namespace morix::sound
{
namespace
{
// libopenmpt is opened by the first sound libsndfile does not read (a tracker module's or a
// damaged one's); a game without such sounds never loads it.
struct OpenMptFunctions
{
    decltype(&openmpt_probe_file_header_from_stream) probeHeader;
    decltype(&openmpt_module_create2) create;
    decltype(&openmpt_module_destroy) destroy;
    decltype(&openmpt_free_string) freeString;
    decltype(&openmpt_module_get_metadata) getMetadata;
    decltype(&openmpt_module_select_subsong) selectSubsong;
    decltype(&openmpt_module_get_num_channels) getChannelCount;
    decltype(&openmpt_module_get_duration_seconds) getDurationSeconds;
    decltype(&openmpt_module_read_interleaved_float_stereo) readStereo;
    decltype(&openmpt_module_set_position_seconds) setPositionSeconds;
    decltype(&openmpt_log_func_silent) logSilent;
    decltype(&openmpt_error_func_store) errorStore;
};
constinit FirstUseLibrary<OpenMptFunctions> s_OpenMpt(
    "libopenmpt.so.0", "Tracker module playback",
    {MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_probe_file_header_from_stream, probeHeader),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_create2, create),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_destroy, destroy),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_free_string, freeString),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_get_metadata, getMetadata),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_select_subsong, selectSubsong),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_get_num_channels, getChannelCount),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_get_duration_seconds, getDurationSeconds),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_read_interleaved_float_stereo, readStereo),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_module_set_position_seconds, setPositionSeconds),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_log_func_silent, logSilent),
     MORIX_FIRST_USE_FUNCTION(OpenMptFunctions, openmpt_error_func_store, errorStore)});

// The library of a decoder that holds a module (which only an opened library made).
const OpenMptFunctions& OpenMpt() { return *s_OpenMpt.Get(); }

// The bytes libsndfile may see: [base, base + size) of a file or of memory. Every read is
// bounded by size, so a header that points past the range reads nothing.
struct ByteRange
{
    int fd = -1;
    const uint8_t* memory = nullptr;
    // A file of the caller's: its callbacks, handle and where its own position stands.
    SoundFileCallbacks callbacks;
    void* handle = nullptr;
    void* userData = nullptr;
    uint64_t handlePosition = 0;
    uint64_t base = 0;
    uint64_t size = 0;
    uint64_t position = 0;
    // A read gave fewer bytes than the range holds: the file ended before its size said.
    bool cutShort = false;
};

sf_count_t RangeLength(void* user) { return static_cast<sf_count_t>(static_cast<ByteRange*>(user)->size); }

sf_count_t RangeSeek(sf_count_t offset, int whence, void* user)
{
    ByteRange& range = *static_cast<ByteRange*>(user);
    int64_t target = offset;
    if (whence == SEEK_CUR)
        target += static_cast<int64_t>(range.position);
    else if (whence == SEEK_END)
        target += static_cast<int64_t>(range.size);
    if (target < 0)
        return -1;
    // Positions past the end are kept (reads there give nothing), as lseek does.
    range.position = static_cast<uint64_t>(target);
    return static_cast<sf_count_t>(range.position);
}

sf_count_t RangeRead(void* destination, sf_count_t count, void* user)
{
    ByteRange& range = *static_cast<ByteRange*>(user);
    if (count <= 0 || range.position >= range.size)
        return 0;
    uint64_t wanted = static_cast<uint64_t>(count);
    if (wanted > range.size - range.position)
        wanted = range.size - range.position;
    if (range.memory != nullptr)
    {
        std::memcpy(destination, range.memory + range.position, wanted);
        range.position += wanted;
        return static_cast<sf_count_t>(wanted);
    }
    if (range.handle != nullptr)
    {
        const uint64_t at = range.base + range.position;
        if (at != range.handlePosition)
        {
            if (at > UINT32_MAX || range.callbacks.seek(range.handle, static_cast<uint32_t>(at), range.userData) != FMOD_OK)
                return 0;
            range.handlePosition = at;
        }
        // The callback's count is trusted no further than what was asked; an early end of file
        // gives the bytes there were, and the decoder finds the data short.
        uint32_t got = 0;
        const FMOD_RESULT result = range.callbacks.read(range.handle, destination, static_cast<uint32_t>(wanted), &got, range.userData);
        if (result != FMOD_OK && result != FMOD_ERR_FILE_EOF)
            got = 0;
        if (got > wanted)
            got = static_cast<uint32_t>(wanted);
        if (got < wanted)
            range.cutShort = true;
        range.handlePosition += got;
        range.position += got;
        return static_cast<sf_count_t>(got);
    }
    uint64_t done = 0;
    while (done < wanted)
    {
        const ssize_t got = pread(range.fd, static_cast<uint8_t*>(destination) + done, wanted - done,
                                  static_cast<off_t>(range.base + range.position + done));
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
    }
    if (done < wanted)
        range.cutShort = true;
    range.position += done;
    return static_cast<sf_count_t>(done);
}

sf_count_t RangeWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t RangeTell(void* user) { return static_cast<sf_count_t>(static_cast<ByteRange*>(user)->position); }

FMOD_SOUND_TYPE TypeOf(int format)
{
    switch (format & SF_FORMAT_TYPEMASK)
    {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return FMOD_SOUND_TYPE_WAV;
        case SF_FORMAT_AIFF: return FMOD_SOUND_TYPE_AIFF;
        case SF_FORMAT_FLAC: return FMOD_SOUND_TYPE_FLAC;
        case SF_FORMAT_OGG: return FMOD_SOUND_TYPE_OGGVORBIS;
        case SF_FORMAT_MPEG: return FMOD_SOUND_TYPE_MPEG;
        default: return FMOD_SOUND_TYPE_UNKNOWN;
    }
}

// What a sound keeps: integer PCM and float as stored, everything compressed as 16-bit.
FMOD_SOUND_FORMAT StoredFormatOf(int format)
{
    switch (format & SF_FORMAT_SUBMASK)
    {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: return FMOD_SOUND_FORMAT_PCM8;
        case SF_FORMAT_PCM_24: return FMOD_SOUND_FORMAT_PCM24;
        case SF_FORMAT_PCM_32: return FMOD_SOUND_FORMAT_PCM32;
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: return FMOD_SOUND_FORMAT_PCMFLOAT;
        default: return FMOD_SOUND_FORMAT_PCM16;
    }
}

constexpr uint64_t kChunkFrames = 4096;
// A decoded sample larger than this is taken for a hostile header.
constexpr uint64_t kMaxDecodedBytes = uint64_t(1) << 31;
// A module of a few bytes may play for hours (a hostile one is made to); as a sample it holds at
// most this much, streams play any length.
constexpr uint64_t kMaxModuleSampleSeconds = 30 * 60;
} // namespace

class SoundDecoder
{
public:
    ByteRange range;
    SNDFILE* file = nullptr;
    DecodedFormat format;
    bool damaged = false;
    // Lossy codecs decode to floats, which are rounded to 16 bits here with clipping (libsndfile's
    // own short reads of them wrap past full scale).
    bool lossy = false;
    // Scratch of one chunk for the conversions to the stored form.
    int32_t* scratch = nullptr;
    // A tracker module in place of file, rendered at musicRate.
    openmpt_module* module = nullptr;
    int32_t musicRate = 0;
    // A caller's sound read through its callbacks in place of file, at userFrame.
    FMOD_SOUND* userSound = nullptr;
    decltype(FMOD_CREATESOUNDEXINFO::pcmreadcallback) userRead = nullptr;
    decltype(FMOD_CREATESOUNDEXINFO::pcmsetposcallback) userSeek = nullptr;
    uint64_t userFrame = 0;
    // The last read stopped where the caller's reader had nothing yet (FMOD_ERR_NOTREADY).
    bool userWaiting = false;
};

namespace
{
// libsndfile trims a sample chunk that runs past the bytes there are to what exists and notes
// the size it should have had in its log ("data : 2000 (should be 956)"). Such a file was cut
// short: it is refused rather than played shortened.
bool HeaderSaysTruncated(SNDFILE* file)
{
    char log[8192] = {};
    sf_command(file, SFC_GET_LOG_INFO, log, sizeof(log) - 1);
    for (const char* line = log; *line != '\0';)
    {
        const char* end = std::strchr(line, '\n');
        const size_t length = end != nullptr ? static_cast<size_t>(end - line) : std::strlen(line);
        const bool sampleChunk = std::strncmp(line, "data :", 6) == 0 || std::strncmp(line, "SSND :", 6) == 0;
        if (sampleChunk && std::string_view(line, length).find("should be") != std::string_view::npos)
            return true;
        line += length;
        if (*line == '\n')
            ++line;
    }
    return false;
}

// libopenmpt reads the range as libsndfile does.
size_t ModuleRead(void* user, void* destination, size_t bytes)
{
    const sf_count_t got = RangeRead(destination, static_cast<sf_count_t>(bytes > INT64_MAX ? INT64_MAX : bytes), user);
    return got > 0 ? static_cast<size_t>(got) : 0;
}
int ModuleSeek(void* user, int64_t offset, int whence) { return RangeSeek(offset, whence, user) >= 0 ? 0 : -1; }
int64_t ModuleTell(void* user) { return static_cast<int64_t>(static_cast<ByteRange*>(user)->position); }

// The module kinds FMOD plays; libopenmpt knows many more, which are refused.
FMOD_SOUND_TYPE ModuleTypeOf(std::string_view type)
{
    if (type == "it" || type == "mptm")
        return FMOD_SOUND_TYPE_IT;
    if (type == "mod")
        return FMOD_SOUND_TYPE_MOD;
    if (type == "s3m")
        return FMOD_SOUND_TYPE_S3M;
    if (type == "xm")
        return FMOD_SOUND_TYPE_XM;
    return FMOD_SOUND_TYPE_UNKNOWN;
}

uint32_t BigEndian16(const uint8_t* bytes) { return static_cast<uint32_t>(bytes[0]) << 8 | bytes[1]; }

// The bytes a 31-sample MOD must hold: its header, the patterns its orders name and the
// samples its headers announce; 0 when its tag names no layout known here. libopenmpt plays a
// module cut short with silence where the data is missing; such a file is refused instead.
uint64_t ModBytesAnnounced(ByteRange& range)
{
    uint8_t header[1084];
    range.position = 0;
    if (RangeRead(header, sizeof(header), &range) != static_cast<sf_count_t>(sizeof(header)))
        return sizeof(header);
    const uint8_t* tag = header + 1080;
    auto digit = [](uint8_t c) { return c >= '0' && c <= '9'; };
    uint32_t channels = 0;
    if (std::memcmp(tag, "M.K.", 4) == 0 || std::memcmp(tag, "M!K!", 4) == 0 || std::memcmp(tag, "FLT4", 4) == 0 ||
        std::memcmp(tag, "4CHN", 4) == 0)
        channels = 4;
    else if (std::memcmp(tag, "FLT8", 4) == 0 || std::memcmp(tag, "OKTA", 4) == 0 || std::memcmp(tag, "CD81", 4) == 0)
        channels = 8;
    else if (digit(tag[0]) && std::memcmp(tag + 1, "CHN", 3) == 0)
        channels = tag[0] - '0';
    else if (digit(tag[0]) && digit(tag[1]) && tag[2] == 'C' && tag[3] == 'H')
        channels = (tag[0] - '0') * 10u + (tag[1] - '0');
    if (channels == 0)
        return 0;
    // Only the orders the song plays count: some files leave other entries past the stored patterns.
    const uint32_t songLength = header[950] < 128 ? header[950] : 128;
    uint32_t patterns = 0;
    for (uint32_t order = 0; order < songLength; ++order)
        patterns = header[952 + order] + 1u > patterns ? header[952 + order] + 1u : patterns;
    uint64_t bytes = sizeof(header) + static_cast<uint64_t>(patterns) * 64 * channels * 4;
    for (uint32_t sample = 0; sample < 31; ++sample)
        bytes += 2 * static_cast<uint64_t>(BigEndian16(header + 20 + 30 * sample + 22));
    return bytes;
}

enum class ModuleOpen : uint8_t
{
    kOpened,
    kNotAModule,
    kRefused, // a module, damaged or of a kind not played; the reason is logged
};

// The range as a tracker module, when it is one.
ModuleOpen OpenModule(SoundDecoder* decoder, const char* name, int32_t musicRate)
{
    // Without the library (said once) no sound is taken for a module.
    const OpenMptFunctions* mpt = s_OpenMpt.Get();
    if (mpt == nullptr)
        return ModuleOpen::kNotAModule;
    ByteRange& range = decoder->range;
    const openmpt_stream_callbacks callbacks = {ModuleRead, ModuleSeek, ModuleTell};
    range.position = 0;
    int error = 0;
    const int probe = mpt->probeHeader(OPENMPT_PROBE_FILE_HEADER_FLAGS_MODULES, callbacks, &range, mpt->logSilent, nullptr, mpt->errorStore,
                                       nullptr, &error, nullptr);
    if (probe != OPENMPT_PROBE_FILE_HEADER_RESULT_SUCCESS)
        return ModuleOpen::kNotAModule;
    range.position = 0;
    range.cutShort = false;
    const char* message = nullptr;
    // The render ends where the song does, without libopenmpt's fade: a looping sound then goes
    // back to its start seamlessly, and the render is as long as the song's announced length.
    const openmpt_module_initial_ctl controls[] = {{"play.at_end", "stop"}, {nullptr, nullptr}};
    decoder->module = mpt->create(callbacks, &range, mpt->logSilent, nullptr, mpt->errorStore, nullptr, &error, &message, controls);
    if (decoder->module == nullptr)
    {
        MORIX_LOG_ERROR("Tracker module '%s' could not be loaded: %s", name, message != nullptr ? message : "unknown error");
        mpt->freeString(message);
        return ModuleOpen::kRefused;
    }
    mpt->freeString(message);
    const char* kind = mpt->getMetadata(decoder->module, "type");
    const FMOD_SOUND_TYPE type = ModuleTypeOf(kind != nullptr ? kind : "");
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
        MORIX_LOG_ERROR("Tracker module '%s' is of a kind not played (%s): only IT, MOD, S3M and XM are", name, kind != nullptr ? kind : "?");
    mpt->freeString(kind);
    if (type == FMOD_SOUND_TYPE_UNKNOWN)
        return ModuleOpen::kRefused;
    const bool cut = range.cutShort;
    const uint64_t announced = type == FMOD_SOUND_TYPE_MOD ? ModBytesAnnounced(range) : 0;
    if (cut || range.size < announced)
    {
        MORIX_LOG_ERROR("Tracker module '%s' is truncated: %llu bytes, its headers announce %llu", name,
                        static_cast<unsigned long long>(range.size), static_cast<unsigned long long>(cut ? range.size + 1 : announced));
        return ModuleOpen::kRefused;
    }
    // Music plays from the first order, as a game's music starts; orders that only a jump
    // elsewhere reaches (libopenmpt's further sub-songs) are not played.
    mpt->selectSubsong(decoder->module, 0);
    const int32_t musicChannels = mpt->getChannelCount(decoder->module);
    const double seconds = mpt->getDurationSeconds(decoder->module);
    if (musicChannels <= 0 || !(seconds > 0.0))
    {
        MORIX_LOG_ERROR("Tracker module '%s' holds no music to play", name);
        return ModuleOpen::kRefused;
    }
    decoder->musicRate = musicRate;
    decoder->format.type = type;
    decoder->format.format = FMOD_SOUND_FORMAT_PCM16;
    decoder->format.channels = 2;
    decoder->format.frequency = musicRate;
    decoder->format.frames = static_cast<uint64_t>(std::llround(seconds * musicRate));
    decoder->format.musicChannels = musicChannels;
    return ModuleOpen::kOpened;
}

FMOD_RESULT OpenOnRange(const ByteRange& range, const char* name, SoundDecoder** out, DecodedFormat* format, int32_t musicRate)
{
    *out = nullptr;
    SoundDecoder* decoder = MORIX_NEW(SoundDecoder, SoundLabel(SoundMemory::kStreamFile));
    decoder->range = range;
    SF_VIRTUAL_IO io = {RangeLength, RangeSeek, RangeRead, RangeWrite, RangeTell};
    SF_INFO info = {};
    decoder->file = sf_open_virtual(&io, SFM_READ, &info, &decoder->range);
    if (decoder->file == nullptr)
    {
        char reason[256];
        std::snprintf(reason, sizeof(reason), "%s", sf_strerror(nullptr));
        const ModuleOpen module = OpenModule(decoder, name, musicRate);
        if (module == ModuleOpen::kOpened)
        {
            decoder->scratch = static_cast<int32_t*>(MORIX_MALLOC(SoundLabel(SoundMemory::kStreamFile), kChunkFrames * sizeof(float) * 2));
            *format = decoder->format;
            *out = decoder;
            return FMOD_OK;
        }
        if (module == ModuleOpen::kNotAModule)
            MORIX_LOG_ERROR("Sound file '%s' could not be decoded: %s", name, reason);
        CloseDecoder(decoder);
        return FMOD_ERR_FORMAT;
    }
    if (info.channels <= 0 || info.channels > kMaxDecodedChannels || info.samplerate <= 0 || info.samplerate > kMaxDecodedFrequency ||
        info.frames < 0)
    {
        MORIX_LOG_ERROR("Sound file '%s' has a damaged header (%d channels, %d Hz)", name, info.channels, info.samplerate);
        CloseDecoder(decoder);
        return FMOD_ERR_FORMAT;
    }
    if (HeaderSaysTruncated(decoder->file))
    {
        MORIX_LOG_ERROR("Sound file '%s' is truncated: its sample data ends before its header says", name);
        CloseDecoder(decoder);
        return FMOD_ERR_FORMAT;
    }
    // Decoded floats past full scale (Vorbis overshoots) clip when read as integers.
    sf_command(decoder->file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    decoder->lossy = subtype == SF_FORMAT_VORBIS || subtype == SF_FORMAT_OPUS || subtype == SF_FORMAT_MPEG_LAYER_I ||
                     subtype == SF_FORMAT_MPEG_LAYER_II || subtype == SF_FORMAT_MPEG_LAYER_III;
    decoder->format.type = TypeOf(info.format);
    decoder->format.format = StoredFormatOf(info.format);
    decoder->format.channels = info.channels;
    decoder->format.frequency = info.samplerate;
    decoder->format.frames = static_cast<uint64_t>(info.frames);
    decoder->scratch = static_cast<int32_t*>(MORIX_MALLOC(SoundLabel(SoundMemory::kStreamFile), kChunkFrames * sizeof(int32_t) * static_cast<size_t>(info.channels)));
    *format = decoder->format;
    *out = decoder;
    return FMOD_OK;
}

void NoteDamage(SoundDecoder* decoder)
{
    if (sf_error(decoder->file) != SF_ERR_NO_ERROR)
        decoder->damaged = true;
}
} // namespace

FMOD_RESULT OpenFileDecoder(const char* path, uint64_t offset, uint64_t length, SoundDecoder** decoder, DecodedFormat* format,
                            const SoundFileCallbacks* callbacks, int32_t musicRate)
{
    *decoder = nullptr;
    if (callbacks != nullptr && callbacks->open != nullptr && callbacks->close != nullptr && callbacks->read != nullptr &&
        callbacks->seek != nullptr)
    {
        ByteRange range;
        range.callbacks = *callbacks;
        uint32_t size = 0;
        const FMOD_RESULT opened = callbacks->open(path, 0, &size, &range.handle, &range.userData);
        if (opened != FMOD_OK || range.handle == nullptr)
        {
            MORIX_LOG_ERROR("Sound file '%s' could not be opened", path);
            return opened != FMOD_OK ? opened : FMOD_ERR_FILE_NOTFOUND;
        }
        if (size < offset)
        {
            MORIX_LOG_ERROR("Sound file '%s' holds no range at offset %llu", path, static_cast<unsigned long long>(offset));
            callbacks->close(range.handle, range.userData);
            return FMOD_ERR_FORMAT;
        }
        range.base = offset;
        const uint64_t available = size - offset;
        range.size = length == 0 || length > available ? available : length;
        return OpenOnRange(range, path, decoder, format, musicRate);
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        MORIX_LOG_ERROR("Sound file '%s' could not be opened", path);
        return FMOD_ERR_FILE_NOTFOUND;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || static_cast<uint64_t>(status.st_size) < offset)
    {
        MORIX_LOG_ERROR("Sound file '%s' holds no range at offset %llu", path, static_cast<unsigned long long>(offset));
        ::close(fd);
        return FMOD_ERR_FORMAT;
    }
    ByteRange range;
    range.fd = fd;
    range.base = offset;
    const uint64_t available = static_cast<uint64_t>(status.st_size) - offset;
    range.size = length == 0 || length > available ? available : length;
    return OpenOnRange(range, path, decoder, format, musicRate);
}

FMOD_RESULT OpenMemoryDecoder(const void* bytes, size_t size, SoundDecoder** decoder, DecodedFormat* format, int32_t musicRate)
{
    ByteRange range;
    range.memory = static_cast<const uint8_t*>(bytes);
    range.size = bytes != nullptr ? size : 0;
    return OpenOnRange(range, "(memory)", decoder, format, musicRate);
}

SoundDecoder* OpenUserDecoder(FMOD_SOUND* sound, const FMOD_CREATESOUNDEXINFO& info, uint64_t frames)
{
    if (info.pcmreadcallback == nullptr || info.numchannels < 1 || info.numchannels > kMaxDecodedChannels ||
        (info.format != FMOD_SOUND_FORMAT_PCMFLOAT && info.format != FMOD_SOUND_FORMAT_PCM16))
        return nullptr;
    SoundDecoder* decoder = MORIX_NEW(SoundDecoder, SoundLabel(SoundMemory::kStreamFile));
    decoder->format.type = FMOD_SOUND_TYPE_USER;
    decoder->format.format = info.format;
    decoder->format.channels = info.numchannels;
    decoder->format.frequency = info.defaultfrequency;
    decoder->format.frames = frames;
    decoder->userSound = sound;
    decoder->userRead = info.pcmreadcallback;
    decoder->userSeek = info.pcmsetposcallback;
    decoder->scratch = static_cast<int32_t*>(
        MORIX_MALLOC(SoundLabel(SoundMemory::kStreamFile), kChunkFrames * static_cast<size_t>(info.numchannels) * sizeof(int32_t)));
    return decoder;
}

void CloseDecoder(SoundDecoder* decoder)
{
    if (decoder == nullptr)
        return;
    if (decoder->file != nullptr)
        sf_close(decoder->file);
    if (decoder->module != nullptr)
        OpenMpt().destroy(decoder->module);
    if (decoder->range.fd >= 0)
        ::close(decoder->range.fd);
    if (decoder->range.handle != nullptr)
        decoder->range.callbacks.close(decoder->range.handle, decoder->range.userData);
    MORIX_FREE(SoundLabel(SoundMemory::kStreamFile), decoder->scratch);
    MORIX_DELETE(decoder, SoundLabel(SoundMemory::kStreamFile));
}

namespace
{
// Floats to 16 bits, rounded half up and clipped, shifted positive so that truncation floors; a
// NaN becomes silence.
void RoundToPCM16(const float* decoded, uint64_t count, int16_t* target)
{
    for (uint64_t i = 0; i < count; ++i)
    {
        float shifted = decoded[i] * 32768.0f + 32768.5f;
        shifted = shifted >= 0.0f ? (shifted > 65535.0f ? 65535.0f : shifted) : (shifted < 0.0f ? 0.0f : 32768.0f);
        target[i] = static_cast<int16_t>(static_cast<int32_t>(shifted) - 32768);
    }
}

uint64_t RenderModule(SoundDecoder* decoder, float* destination, uint64_t frames)
{
    uint64_t done = 0;
    while (done < frames)
    {
        const size_t got =
            OpenMpt().readStereo(decoder->module, decoder->musicRate, static_cast<size_t>(frames - done), destination + done * 2);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}
} // namespace

uint64_t ReadStoredFrames(SoundDecoder* decoder, void* destination, uint64_t frames)
{
    const uint64_t channels = static_cast<uint64_t>(decoder->format.channels);
    uint8_t* out = static_cast<uint8_t*>(destination);
    if (decoder->module != nullptr)
    {
        uint64_t done = 0;
        float* rendered = reinterpret_cast<float*>(decoder->scratch);
        while (done < frames)
        {
            const uint64_t chunk = frames - done < kChunkFrames ? frames - done : kChunkFrames;
            const uint64_t got = RenderModule(decoder, rendered, chunk);
            RoundToPCM16(rendered, got * 2, reinterpret_cast<int16_t*>(out) + done * 2);
            done += got;
            if (got < chunk)
                break;
        }
        return done;
    }
    // Forms libsndfile gives as they are stored are read in one call, as it would read them itself.
    const FMOD_SOUND_FORMAT stored = decoder->format.format;
    if ((stored == FMOD_SOUND_FORMAT_PCM16 && !decoder->lossy) || stored == FMOD_SOUND_FORMAT_PCMFLOAT || stored == FMOD_SOUND_FORMAT_PCM32)
    {
        sf_count_t got = 0;
        if (stored == FMOD_SOUND_FORMAT_PCM16)
            got = sf_readf_short(decoder->file, reinterpret_cast<short*>(out), static_cast<sf_count_t>(frames));
        else if (stored == FMOD_SOUND_FORMAT_PCMFLOAT)
            got = sf_readf_float(decoder->file, reinterpret_cast<float*>(out), static_cast<sf_count_t>(frames));
        else
            got = sf_readf_int(decoder->file, reinterpret_cast<int*>(out), static_cast<sf_count_t>(frames));
        NoteDamage(decoder);
        return got > 0 ? static_cast<uint64_t>(got) : 0;
    }
    uint64_t done = 0;
    while (done < frames)
    {
        const sf_count_t chunk = static_cast<sf_count_t>(frames - done < kChunkFrames ? frames - done : kChunkFrames);
        sf_count_t got = 0;
        switch (decoder->format.format)
        {
            case FMOD_SOUND_FORMAT_PCM16:
            {
                // Lossy streams, rounded to 16 bits.
                float* decoded = reinterpret_cast<float*>(decoder->scratch);
                got = sf_readf_float(decoder->file, decoded, chunk);
                const uint64_t count = got > 0 ? static_cast<uint64_t>(got) * channels : 0;
                RoundToPCM16(decoded, count, reinterpret_cast<int16_t*>(out + done * channels * 2));
                break;
            }
            case FMOD_SOUND_FORMAT_PCM8:
            case FMOD_SOUND_FORMAT_PCM24:
            {
                // Integers come from libsndfile left-aligned in 32 bits; 8 and 24-bit samples
                // are their top bytes, exactly.
                got = sf_readf_int(decoder->file, decoder->scratch, chunk);
                const uint64_t count = got > 0 ? static_cast<uint64_t>(got) * channels : 0;
                if (decoder->format.format == FMOD_SOUND_FORMAT_PCM8)
                {
                    int8_t* target = reinterpret_cast<int8_t*>(out + done * channels);
                    for (uint64_t i = 0; i < count; ++i)
                        target[i] = static_cast<int8_t>(decoder->scratch[i] >> 24);
                }
                else
                {
                    uint8_t* target = out + done * channels * 3;
                    for (uint64_t i = 0; i < count; ++i)
                    {
                        const uint32_t value = static_cast<uint32_t>(decoder->scratch[i]) >> 8;
                        target[3 * i] = static_cast<uint8_t>(value);
                        target[3 * i + 1] = static_cast<uint8_t>(value >> 8);
                        target[3 * i + 2] = static_cast<uint8_t>(value >> 16);
                    }
                }
                break;
            }
            default: break;
        }
        if (got <= 0)
            break;
        done += static_cast<uint64_t>(got);
        if (got < chunk)
            break;
    }
    NoteDamage(decoder);
    return done;
}

namespace
{
// The caller's reader fills whole chunks; 16-bit samples are widened to floats here. A reader
// that has nothing yet (FMOD_ERR_NOTREADY: a movie's queue short of a chunk) gives nothing: the
// read stops there and the chunk is asked for again later, rather than played as silence.
uint64_t ReadUserFrames(SoundDecoder* decoder, float* destination, uint64_t frames)
{
    const uint64_t channels = static_cast<uint64_t>(decoder->format.channels);
    const uint64_t left = decoder->format.frames > decoder->userFrame ? decoder->format.frames - decoder->userFrame : 0;
    frames = frames < left ? frames : left;
    decoder->userWaiting = false;
    uint64_t done = 0;
    while (done < frames)
    {
        const uint64_t chunk = frames - done < kChunkFrames ? frames - done : kChunkFrames;
        float* out = destination + done * channels;
        FMOD_RESULT result = FMOD_OK;
        if (decoder->format.format == FMOD_SOUND_FORMAT_PCMFLOAT)
            result = decoder->userRead(decoder->userSound, out, static_cast<uint32_t>(chunk * channels * sizeof(float)));
        else
        {
            int16_t* pcm = reinterpret_cast<int16_t*>(decoder->scratch);
            std::memset(pcm, 0, chunk * channels * sizeof(int16_t));
            result = decoder->userRead(decoder->userSound, pcm, static_cast<uint32_t>(chunk * channels * sizeof(int16_t)));
            if (result != FMOD_ERR_NOTREADY)
                for (uint64_t i = 0; i < chunk * channels; ++i)
                    out[i] = static_cast<float>(pcm[i]) / 32768.0f;
        }
        if (result == FMOD_ERR_NOTREADY)
        {
            decoder->userWaiting = true;
            break;
        }
        done += chunk;
    }
    decoder->userFrame += done;
    return done;
}
} // namespace

uint64_t ReadFloatFrames(SoundDecoder* decoder, float* destination, uint64_t frames)
{
    if (decoder->userRead != nullptr)
        return ReadUserFrames(decoder, destination, frames);
    if (decoder->module != nullptr)
        return RenderModule(decoder, destination, frames);
    const sf_count_t got = sf_readf_float(decoder->file, destination, static_cast<sf_count_t>(frames));
    NoteDamage(decoder);
    return got > 0 ? static_cast<uint64_t>(got) : 0;
}

bool SeekFrame(SoundDecoder* decoder, uint64_t frame)
{
    if (decoder->userRead != nullptr)
    {
        if (frame > decoder->format.frames)
            return false;
        decoder->userFrame = frame;
        if (decoder->userSeek != nullptr)
            decoder->userSeek(decoder->userSound, 0, static_cast<uint32_t>(frame), FMOD_TIMEUNIT_PCM);
        return true;
    }
    // A module seeks by song time; libopenmpt places it on the nearest row it can reach.
    if (decoder->module != nullptr)
        return OpenMpt().setPositionSeconds(decoder->module, static_cast<double>(frame) / decoder->musicRate) >= 0.0;
    return sf_seek(decoder->file, static_cast<sf_count_t>(frame), SEEK_SET) >= 0;
}

bool DecoderSawDamage(const SoundDecoder* decoder) { return decoder->damaged; }

bool DecoderWaits(const SoundDecoder* decoder) { return decoder->userWaiting; }

namespace
{
FMOD_RESULT DecodeAll(SoundDecoder* decoder, const DecodedFormat& format, const char* name, DecodedSample* sample)
{
    const uint64_t frameBytes = static_cast<uint64_t>(BytesPerSample(format.format)) * static_cast<uint64_t>(format.channels);
    const bool module = format.musicChannels > 0;
    const uint64_t limit = module ? kMaxModuleSampleSeconds * static_cast<uint64_t>(format.frequency) : kMaxDecodedBytes / frameBytes;
    if (module && format.frames > limit)
    {
        MORIX_LOG_ERROR("Tracker module '%s' plays %llu s, longer than a sample of it may hold (%llu s); open it as a stream", name,
                        static_cast<unsigned long long>(format.frames / static_cast<uint64_t>(format.frequency)),
                        static_cast<unsigned long long>(kMaxModuleSampleSeconds));
        CloseDecoder(decoder);
        return FMOD_ERR_FORMAT;
    }
    if (format.frames > limit)
    {
        MORIX_LOG_ERROR("Sound file '%s' announces %llu frames, more than a sound may hold", name,
                        static_cast<unsigned long long>(format.frames));
        CloseDecoder(decoder);
        return FMOD_ERR_FORMAT;
    }
    // The header's frame count only sizes the first block, and no further than the range's
    // bytes could plausibly expand to: decoding decides how many frames exist.
    const uint64_t plausible = decoder->range.size / frameBytes * 16 + kChunkFrames;
    uint64_t capacity = format.frames > 0 ? (format.frames < plausible ? format.frames : plausible) : kChunkFrames;
    uint8_t* data = static_cast<uint8_t*>(MORIX_MALLOC(SoundLabel(SoundMemory::kSample), capacity * frameBytes));
    uint64_t frames = 0;
    bool tooLong = false;
    for (;;)
    {
        if (frames == capacity)
        {
            if (module && capacity < limit)
                capacity = capacity * 2 < limit ? capacity * 2 : limit;
            else if (!module && capacity * 2 <= limit)
                capacity *= 2;
            else
            {
                // A module whose render runs past its announced song (and the limit) is refused.
                int16_t probe[2];
                tooLong = module && ReadStoredFrames(decoder, probe, 1) > 0;
                break;
            }
            data = static_cast<uint8_t*>(MORIX_REALLOC_ALIGNED(SoundLabel(SoundMemory::kSample), data, capacity * frameBytes, 16));
        }
        const uint64_t got = ReadStoredFrames(decoder, data + frames * frameBytes, capacity - frames);
        frames += got;
        if (got == 0)
            break;
    }
    // A module's announced length is its song time, which the render only approximates.
    const bool damaged = DecoderSawDamage(decoder) || (frames < format.frames && !module) || frames == 0 || tooLong;
    CloseDecoder(decoder);
    if (damaged)
    {
        MORIX_LOG_ERROR("Sound file '%s' is damaged or truncated: %llu of %llu frames decoded", name,
                        static_cast<unsigned long long>(frames), static_cast<unsigned long long>(format.frames));
        MORIX_FREE(SoundLabel(SoundMemory::kSample), data);
        return FMOD_ERR_FORMAT;
    }
    sample->format = format;
    sample->format.frames = frames;
    sample->data = data;
    sample->frames = frames;
    return FMOD_OK;
}
} // namespace

FMOD_RESULT DecodeWholeFile(const char* path, uint64_t offset, uint64_t length, DecodedSample* sample, const SoundFileCallbacks* callbacks,
                            int32_t musicRate)
{
    SoundDecoder* decoder = nullptr;
    DecodedFormat format;
    const FMOD_RESULT result = OpenFileDecoder(path, offset, length, &decoder, &format, callbacks, musicRate);
    if (result != FMOD_OK)
        return result;
    return DecodeAll(decoder, format, path, sample);
}

FMOD_RESULT DecodeWholeMemory(const void* bytes, size_t size, DecodedSample* sample, int32_t musicRate)
{
    SoundDecoder* decoder = nullptr;
    DecodedFormat format;
    const FMOD_RESULT result = OpenMemoryDecoder(bytes, size, &decoder, &format, musicRate);
    if (result != FMOD_OK)
        return result;
    return DecodeAll(decoder, format, "(memory)", sample);
}

void FreeDecodedSample(DecodedSample* sample)
{
    MORIX_FREE(SoundLabel(SoundMemory::kSample), sample->data);
    sample->data = nullptr;
    sample->frames = 0;
}
} // namespace morix::sound
