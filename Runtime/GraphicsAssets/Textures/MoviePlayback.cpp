#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <thread>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Memory/RefCountedObject.h"
#include "Foundation/Utilities/TestFaults.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/GameManagers/TimeManager.h"
#include "Runtime/GraphicsAssets/Textures/BaseVideoTexture.h"
#include "Runtime/GraphicsAssets/Textures/StreamedDataSource.h"
#include "Runtime/GraphicsAssets/Textures/TheoraDecoderLibrary.h"
#include "Runtime/GraphicsFormats/Formats/TextureFormat.h"

namespace morix
{
// The libraries' state, in the order the decoder uses it; the Theora decoder's functions once a
// load found the library.
struct MovieCodecState
{
    const TheoraDecoderFunctions* theora;
    ogg_sync_state sync;
    ogg_page page;
    ogg_stream_state theoraStream;
    theora_info theoraInfo;
    theora_comment theoraComment;
    theora_state theoraState;
    ogg_stream_state vorbisStream;
    vorbis_info vorbisInfo;
    vorbis_comment vorbisComment;
    vorbis_dsp_state vorbisDsp;
    vorbis_block vorbisBlock;
};

namespace
{
constexpr int32_t kMovieReadWindow = 4096;
constexpr int32_t kMovieAudioBufferBytes = 16384;
// The bytes a stream needs before its headers are read.
constexpr int32_t kMovieStreamMinimumBytes = 16384;
// The capacity of the clip's queue the audio clock subtracts (one full queue still to play).
constexpr double kMovieClipQueueBytes = 65536.0;
constexpr double kMovieClockMaximumStep = 0.1;
// The next loop's start kept for a looping movie: what a full clip queue, the clip's bytes past
// it and a waiting chunk hold, the most the sound can run ahead of the pictures.
constexpr int32_t kMovieLoopStartBytes =
    static_cast<int32_t>(kMovieClipQueueBytes) + static_cast<int32_t>(kMovieClipAheadBytes) + kMovieAudioBufferBytes;

const AudioModuleInterface* MovieAudio() { return GetAudioInterface(); }

#if MORIX_TEST_FAULTS
MovieRewindStall g_RewindStall = nullptr;
void* g_RewindStallUser = nullptr;
constexpr auto kPlantedRewindStall = std::chrono::milliseconds(200);
MovieRewindStall g_ChunkHandedOn = nullptr;
void* g_ChunkHandedOnUser = nullptr;
#endif

// The decoder starved on purpose at a looping movie's rewind, in builds with tests only.
void StallAtRewindForTests()
{
#if MORIX_TEST_FAULTS
    if (g_RewindStall != nullptr)
        g_RewindStall(g_RewindStallUser);
    else if (TestFaultTakesEffect(kTestFaultMovieRewindStall))
        std::this_thread::sleep_for(kPlantedRewindStall);
#endif
}

// "%f" of a comment's text, as the duration.
bool ParseDuration(const char* text, float& duration)
{
    float value = 0.0f;
    if (text == nullptr || std::sscanf(text, "%f", &value) != 1)
        return false;
    duration = value;
    return true;
}
} // namespace

#if MORIX_TEST_FAULTS
void SetMovieRewindStallForTests(MovieRewindStall stall, void* user)
{
    g_RewindStall = stall;
    g_RewindStallUser = user;
}
void SetMovieChunkHandedOnForTests(MovieRewindStall hook, void* user)
{
    g_ChunkHandedOn = hook;
    g_ChunkHandedOnUser = user;
}
#endif

int32_t MovieAudioChunkSize(int32_t channels)
{
    if (channels <= 0)
        return 0;
    const int32_t frameBytes = channels * 2;
    return frameBytes * (kMovieAudioBufferBytes / frameBytes);
}

MoviePlayback::MoviePlayback(BaseVideoTexture* texture) : m_Texture(texture)
{
    m_Codec = MORIX_NEW(MovieCodecState, kMemVideo);
    std::memset(m_Codec, 0, sizeof(MovieCodecState));
    m_AudioBuffer = static_cast<int16_t*>(MORIX_MALLOC_ALIGNED(kMemAudioData, kMovieAudioBufferBytes, 16));
    ogg_sync_init(&m_Codec->sync);
}

MoviePlayback::~MoviePlayback()
{
    if (m_Loaded)
        Cleanup();
    DetachAudioClip();
    MORIX_FREE(kMemAudioData, m_AudioBuffer);
    MORIX_FREE(kMemAudioData, m_LoopStart);
    ogg_sync_clear(&m_Codec->sync);
    if (m_Stream != nullptr)
        m_Stream->Release();
    MORIX_DELETE(m_Codec, kMemVideo);
    ReleaseChannel();
}

double MoviePlayback::ClockNow() const
{
    const TimeManager* time = TimeManagerInstance();
    return time != nullptr ? time->SecondsSinceStart() : 0.0;
}

void MoviePlayback::Cleanup()
{
    MovieCodecState& codec = *m_Codec;
    if (m_VorbisReady)
    {
        vorbis_block_clear(&codec.vorbisBlock);
        vorbis_dsp_clear(&codec.vorbisDsp);
    }
    if (m_HasVorbisStream)
        ogg_stream_clear(&codec.vorbisStream);
    if (m_TheoraReady)
        codec.theora->clear(&codec.theoraState);
    if (m_HasTheoraStream)
        ogg_stream_clear(&codec.theoraStream);
    // The libraries' clears of comments and info are safe on cleared (or initialised) records;
    // a load runs only once the Theora decoder was found.
    vorbis_comment_clear(&codec.vorbisComment);
    vorbis_info_clear(&codec.vorbisInfo);
    if (codec.theora != nullptr)
    {
        codec.theora->commentClear(&codec.theoraComment);
        codec.theora->infoClear(&codec.theoraInfo);
    }
    m_Loaded = false;
    m_VorbisReady = false;
    m_HasVorbisStream = false;
    m_TheoraReady = false;
    m_HasTheoraStream = false;
}

int32_t MoviePlayback::ReadData()
{
    const int64_t left = static_cast<int64_t>(m_DataSize) - m_ReadPosition;
    const int32_t count = static_cast<int32_t>(std::clamp<int64_t>(left, 0, kMovieReadWindow));
    if (count == 0 || m_Data == nullptr)
        return 0;
    char* window = ogg_sync_buffer(&m_Codec->sync, kMovieReadWindow);
    if (window == nullptr)
        return 0;
    std::memcpy(window, m_Data + m_ReadPosition, static_cast<size_t>(count));
    ogg_sync_wrote(&m_Codec->sync, count);
    m_ReadPosition += count;
    return count;
}

void MoviePlayback::QueuePage()
{
    // Each stream takes only the pages of its own serial number.
    if (m_HasTheoraStream)
    {
        ogg_stream_pagein(&m_Codec->theoraStream, &m_Codec->page);
        // The last picture's place, for a looping movie's sound (PicturesEndWithTheTrack).
        if (ogg_page_serialno(&m_Codec->page) == m_Codec->theoraStream.serialno)
            m_VideoEndGranule = std::max<int64_t>(m_VideoEndGranule, ogg_page_granulepos(&m_Codec->page));
    }
    if (m_HasVorbisStream)
        ogg_stream_pagein(&m_Codec->vorbisStream, &m_Codec->page);
}

bool MoviePlayback::ScanHeaders()
{
    MovieCodecState& codec = *m_Codec;
    m_ReadPosition = 0;
    for (;;)
    {
        if (ReadData() == 0)
            return false;
        while (ogg_sync_pageout(&codec.sync, &codec.page) > 0)
        {
            if (!ogg_page_bos(&codec.page))
            {
                QueuePage();
                return true;
            }
            ogg_stream_state test;
            std::memset(&test, 0, sizeof(test));
            if (ogg_stream_init(&test, ogg_page_serialno(&codec.page)) != 0)
                return false;
            ogg_packet packet;
            if (ogg_stream_pagein(&test, &codec.page) != 0 || ogg_stream_packetout(&test, &packet) != 1)
            {
                ogg_stream_clear(&test);
                return false;
            }
            if (!m_HasTheoraStream && codec.theora->decodeHeader(&codec.theoraInfo, &codec.theoraComment, &packet) >= 0)
            {
                std::memcpy(&codec.theoraStream, &test, sizeof(test));
                m_TheoraHeaderCount = 1;
                m_HasTheoraStream = true;
            }
            else if (!m_HasVorbisStream && vorbis_synthesis_headerin(&codec.vorbisInfo, &codec.vorbisComment, &packet) >= 0)
            {
                std::memcpy(&codec.vorbisStream, &test, sizeof(test));
                m_VorbisHeaderCount = 1;
                m_HasVorbisStream = true;
            }
            else
            {
                // A Theora stream whose first header the decoder refuses (a picture outside its
                // coded frame, say) is left out: the movie plays without it, and says why.
                if (!m_HasTheoraStream && packet.bytes >= 7 && std::memcmp(packet.packet, "\x80theora", 7) == 0)
                    MORIX_LOG_INFO("Error parsing Theora stream headers; corrupt stream?\n");
                ogg_stream_clear(&test);
            }
        }
    }
}

bool MoviePlayback::ReadRemainingHeaders()
{
    MovieCodecState& codec = *m_Codec;
    ogg_packet packet;
    while ((m_HasTheoraStream && m_TheoraHeaderCount < 3) || (m_HasVorbisStream && m_VorbisHeaderCount < 3))
    {
        while (m_HasTheoraStream && m_TheoraHeaderCount < 3)
        {
            const int result = ogg_stream_packetout(&codec.theoraStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || codec.theora->decodeHeader(&codec.theoraInfo, &codec.theoraComment, &packet) < 0)
            {
                MORIX_LOG_INFO("Error parsing Theora stream headers; corrupt stream?\n");
                return false;
            }
            ++m_TheoraHeaderCount;
        }
        while (m_HasVorbisStream && m_VorbisHeaderCount < 3)
        {
            const int result = ogg_stream_packetout(&codec.vorbisStream, &packet);
            if (result == 0)
                break;
            if (result < 0 || vorbis_synthesis_headerin(&codec.vorbisInfo, &codec.vorbisComment, &packet) < 0)
            {
                MORIX_LOG_INFO("Error parsing Vorbis stream headers; corrupt stream?\n");
                return false;
            }
            ++m_VorbisHeaderCount;
        }
        if (!((m_HasTheoraStream && m_TheoraHeaderCount < 3) || (m_HasVorbisStream && m_VorbisHeaderCount < 3)))
            break;
        if (ogg_sync_pageout(&codec.sync, &codec.page) > 0)
            QueuePage();
        else if (ReadData() == 0)
        {
            // Through the log rather than straight to the standard error stream, as the others.
            MORIX_LOG_INFO("End of file while searching for codec headers.\n");
            return false;
        }
    }
    return true;
}

bool MoviePlayback::LoadMovieData(const uint8_t* data, int32_t size)
{
    if (m_Loaded)
        Cleanup();
    if (data == nullptr)
    {
        MORIX_LOG_ERROR("MoviePlayback::LoadMovieData got NULL!");
        return false;
    }
    MovieCodecState& codec = *m_Codec;
    // The decoder's library is opened by the first movie; without it (said once) no movie loads.
    codec.theora = GetTheoraDecoder();
    if (codec.theora == nullptr)
    {
        MORIX_LOG_ERROR("MoviePlayback::LoadMovieData: the movie is not loaded: its Theora decoder is not available");
        return false;
    }
    codec.theora->infoInit(&codec.theoraInfo);
    codec.theora->commentInit(&codec.theoraComment);
    vorbis_info_init(&codec.vorbisInfo);
    vorbis_comment_init(&codec.vorbisComment);
    // The kept start of the loop is of these bytes only (a rewind loads the same ones again).
    if (data != m_Data || size != m_DataSize)
        m_LoopStartFill = 0;
    m_LeadInQueued = 0;
    m_SkipFrames = 0;
    m_LoopFrames = 0;
    m_TrackEnded = false;
    m_VideoEndGranule = -1;
    m_Data = data;
    m_DataSize = size;
    m_Loaded = true;
    m_TheoraHeaderCount = 0;
    m_VorbisHeaderCount = 0;
    // Bytes of an earlier load may still sit in the sync layer.
    ogg_sync_reset(&codec.sync);
    if (!ScanHeaders() || !ReadRemainingHeaders())
    {
        Cleanup();
        return false;
    }

    if (m_HasTheoraStream)
    {
        if (codec.theora->decodeInit(&codec.theoraState, &codec.theoraInfo) != 0)
        {
            MORIX_LOG_INFO("Error parsing Theora stream headers; corrupt stream?\n");
            Cleanup();
            return false;
        }
        ParseDuration(codec.theora->commentQuery(&codec.theoraComment, const_cast<char*>("DURATION"), 0), m_Duration);
        m_TheoraReady = true;
    }
    else
    {
        codec.theora->infoClear(&codec.theoraInfo);
        codec.theora->commentClear(&codec.theoraComment);
    }

    if (m_HasVorbisStream)
    {
        vorbis_synthesis_init(&codec.vorbisDsp, &codec.vorbisInfo);
        vorbis_block_init(&codec.vorbisDsp, &codec.vorbisBlock);
        // The Vorbis comment overrides the Theora one; the tag is matched exactly.
        static constexpr char kTag[] = "DURATION=";
        for (int i = 0; i < codec.vorbisComment.comments; ++i)
        {
            const char* comment = codec.vorbisComment.user_comments[i];
            const int length = codec.vorbisComment.comment_lengths[i];
            if (comment != nullptr && length >= static_cast<int>(sizeof(kTag) - 1) && std::strncmp(comment, kTag, sizeof(kTag) - 1) == 0)
            {
                ParseDuration(comment + sizeof(kTag) - 1, m_Duration);
                break;
            }
        }
        m_VorbisReady = true;
        m_AudioBufferSize = MovieAudioChunkSize(codec.vorbisInfo.channels);
        const int32_t frameBytes = codec.vorbisInfo.channels * 2;
        if (m_LoopStart == nullptr)
            m_LoopStart = static_cast<int16_t*>(MORIX_MALLOC_ALIGNED(kMemAudioData, kMovieLoopStartBytes, 16));
        const int32_t loopStartSize = frameBytes * (kMovieLoopStartBytes / frameBytes);
        if (loopStartSize != m_LoopStartSize)
            m_LoopStartFill = 0;
        m_LoopStartSize = loopStartSize;
    }
    else
    {
        vorbis_info_clear(&codec.vorbisInfo);
        vorbis_comment_clear(&codec.vorbisComment);
        m_AudioBufferSize = 0;
    }

    m_PlaybackStarted = false;
    m_VideoFrameReady = false;
    m_AudioBufferReady = false;
    m_EndOfData = false;
    m_AudioBufferFill = 0;
    m_AudioGranulePos = -1;
    m_VideoFrameTime = 0.0;
    m_LastTime = 0.0;
    m_AudioDecodeTime = 0.0;
    m_AudioHeldBytes = 0;

    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioClip != nullptr && m_VorbisReady && codec.vorbisInfo.channels > 0 && audio != nullptr &&
        audio->IsClipReadyToPlay != nullptr && !audio->IsClipReadyToPlay(*m_AudioClip))
    {
        if (audio->InitClipMovieSound != nullptr)
            audio->InitClipMovieSound(*m_AudioClip, *this);
        return audio->IsClipReadyToPlay(*m_AudioClip);
    }
    return true;
}

bool MoviePlayback::LoadMovieDataFromStream(StreamedDataSource* stream)
{
    HoldStreamedDataSource(m_Stream, stream);
    if (m_Stream == nullptr)
        return LoadMovieData(nullptr, 0);
    m_Stream->Lock();
    const int64_t available = m_Stream->GetDataSize();
    if (available < kMovieStreamMinimumBytes)
    {
        m_Stream->Unlock();
        return false;
    }
    const bool loaded = LoadMovieData(m_Stream->GetData(), static_cast<int32_t>(std::min<int64_t>(available, INT32_MAX)));
    m_Stream->Unlock();
    return loaded;
}

void MoviePlayback::SetAudioClip(Object* clip)
{
    m_AudioClip = clip;
    const AudioModuleInterface* audio = MovieAudio();
    if (clip != nullptr && audio != nullptr && audio->SetClipMoviePlayback != nullptr)
        audio->SetClipMoviePlayback(*clip, this);
}

void MoviePlayback::DetachAudioClip()
{
    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioClip != nullptr && audio != nullptr && audio->GetClipMoviePlayback != nullptr && audio->SetClipMoviePlayback != nullptr &&
        audio->GetClipMoviePlayback(*m_AudioClip) == this)
        audio->SetClipMoviePlayback(*m_AudioClip, nullptr);
    m_AudioClip = nullptr;
}

void MoviePlayback::ReleaseChannel()
{
    if (m_AudioChannel != nullptr)
        m_AudioChannel->Release();
    m_AudioChannel = nullptr;
}

void MoviePlayback::SetAudioChannel(RefCountedObject* channel)
{
    if (channel != nullptr)
        channel->Retain();
    ReleaseChannel();
    m_AudioChannel = channel;
    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioChannel != nullptr && audio != nullptr && audio->SetMovieChannelLoop != nullptr)
        audio->SetMovieChannelLoop(*m_AudioChannel, m_Loop);
}

void MoviePlayback::Play()
{
    m_IsPlaying = true;
    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioChannel != nullptr && audio != nullptr && audio->SetMovieChannelPaused != nullptr)
        audio->SetMovieChannelPaused(*m_AudioChannel, false);
}

void MoviePlayback::Pause()
{
    m_IsPlaying = false;
    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioChannel != nullptr && audio != nullptr && audio->SetMovieChannelPaused != nullptr)
        audio->SetMovieChannelPaused(*m_AudioChannel, true);
}

void MoviePlayback::SetLoop(bool loop)
{
    m_Loop = loop;
    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioChannel != nullptr && audio != nullptr && audio->SetMovieChannelLoop != nullptr)
        audio->SetMovieChannelLoop(*m_AudioChannel, loop);
}

void MoviePlayback::StopChannel()
{
    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioChannel != nullptr && audio != nullptr && audio->StopMovieChannel != nullptr)
        audio->StopMovieChannel(*m_AudioChannel);
    ReleaseChannel();
    if (m_AudioClip != nullptr && audio != nullptr && audio->ClearClipQueue != nullptr)
        audio->ClearClipQueue(*m_AudioClip);
}

void MoviePlayback::Stop()
{
    m_IsPlaying = false;
    StopChannel();
    Rewind();
}

void MoviePlayback::Rewind()
{
    if (m_Loaded)
        Cleanup();
    ogg_sync_reset(&m_Codec->sync);
    if (m_Stream != nullptr)
    {
        m_Stream->Lock();
        const int64_t available = m_Stream->GetDataSize();
        const uint8_t* data = m_Stream->GetData();
        if (data != nullptr)
            LoadMovieData(data, static_cast<int32_t>(std::clamp<int64_t>(available, 0, INT32_MAX)));
        m_Stream->Unlock();
    }
    else if (m_Data != nullptr)
        LoadMovieData(m_Data, m_DataSize);
    const TimeManager* time = TimeManagerInstance();
    m_StartTime = time != nullptr ? time->GetCurrentTime() : 0.0;
}

bool MoviePlayback::IsAudioPlaying() const
{
    const AudioModuleInterface* audio = MovieAudio();
    return m_AudioClip != nullptr && m_AudioChannel != nullptr && audio != nullptr && audio->IsMovieChannelPlaying != nullptr &&
           audio->IsMovieChannelPlaying(*m_AudioChannel);
}

double MoviePlayback::GetMovieTime(bool audioPlaying)
{
    double result = 0.0;
    if (m_VorbisReady && audioPlaying)
    {
        if (m_PlaybackStarted)
        {
            const double rate = static_cast<double>(m_Codec->vorbisInfo.rate);
            const double channels = static_cast<double>(m_Codec->vorbisInfo.channels);
            // What the clip held of this pass then, past a full queue too, was still to play.
            const double ahead = std::max(kMovieClipQueueBytes, static_cast<double>(m_AudioHeldBytes));
            result = std::max(0.0, static_cast<double>(m_AudioGranulePos) / rate) - ahead / (rate * 2.0 * channels) +
                     (ClockNow() - m_StartTime - m_AudioDecodeTime);
        }
    }
    else if (m_PlaybackStarted)
    {
        // Before the decoders have primed the clock stands at 0, as the sound's does: the origin
        // the rewind set is the frame's game time, which need not be on this clock, and a
        // picture decoded while priming could read as late and be dropped.
        const TimeManager* time = TimeManagerInstance();
        const double clock = time == nullptr ? 0.0 : (time->GetCaptureFrameRate() > 0 ? time->GetCurrentTime() : time->SecondsSinceStart());
        double t = clock - m_StartTime;
        if (t > m_LastTime + kMovieClockMaximumStep || t < m_LastTime)
        {
            const double shift = t - m_LastTime - kMovieClockMaximumStep;
            m_StartTime += shift;
            // From the new origin, as the next query computes it: a second query in the same
            // frame then reads the same time rather than one rounded a little below it (which
            // would count as running backwards and step again).
            t = clock - m_StartTime;
        }
        result = t;
    }
    m_LastTime = result;
    return result;
}

int16_t MoviePlayback::ConvertSample(float sample)
{
    float value = sample * 32767.0f + 0.5f;
    if (value < 0.0f)
        value -= 0.99999994f;
    // A NaN from a damaged stream becomes silence; the clamp comes before the conversion.
    if (!(value == value))
        return 0;
    value = std::clamp(value, -32768.0f, 32767.0f);
    return static_cast<int16_t>(static_cast<int32_t>(value));
}

void MoviePlayback::ConvertPicture()
{
    MovieCodecState& codec = *m_Codec;
    yuv_buffer yuv;
    if (codec.theora->decodeYUVOut(&codec.theoraState, &yuv) != 0)
        return;
    const int32_t width = static_cast<int32_t>(codec.theoraInfo.frame_width);
    const int32_t height = static_cast<int32_t>(codec.theoraInfo.frame_height);
    const int32_t offsetX = static_cast<int32_t>(codec.theoraInfo.offset_x);
    const int32_t offsetY = static_cast<int32_t>(codec.theoraInfo.offset_y);
    uint8_t* buffer = reinterpret_cast<uint8_t*>(m_Texture->GetImageBuffer());
    // The buffer must be the picture's: a texture of another size (its buffer not made for this
    // movie) is left alone, as is a decoded frame that does not hold the picture.
    if (buffer == nullptr || width <= 0 || height <= 0 || m_Texture->GetDataWidth() != width || m_Texture->GetDataHeight() != height ||
        offsetX < 0 || offsetY < 0 || offsetX + width > yuv.y_width || offsetY + height > yuv.y_height || yuv.y == nullptr ||
        yuv.u == nullptr || yuv.v == nullptr || (offsetX + width + 1) / 2 > yuv.uv_width || (offsetY + height + 1) / 2 > yuv.uv_height)
        return;
    const TextureFormat format = m_Texture->GetBufferTextureFormat();
    const int32_t rowBytes = GetRowBytes(width, format);
    // Red, green and blue: bytes 0..2 of an RGBA32 pixel, 1..3 of an ARGB32 one; alpha stays.
    const int32_t first = format == kTexFormatRGBA32 ? 0 : 1;
    const VideoYCbCrTables& tables = GetVideoYCbCrTables();
    auto lumaRow = [&](int32_t row) {
        // The row after an odd picture's last comes from the frame when it has one.
        const int32_t frameRow = std::min(offsetY + row, yuv.y_height - 1);
        return yuv.y + static_cast<ptrdiff_t>(frameRow) * yuv.y_stride + offsetX;
    };
    auto writePixel = [&](uint8_t* pixel, uint8_t y, uint8_t cb, uint8_t cr) {
        const VideoRGB rgb = ConvertYCbCrToRGB(tables, y, cb, cr);
        pixel[first] = rgb.r;
        pixel[first + 1] = rgb.g;
        pixel[first + 2] = rgb.b;
    };
    for (int32_t i = 0; i < height; i += 2)
    {
        const int32_t chromaRow = std::min(offsetY / 2 + i / 2, yuv.uv_height - 1);
        const uint8_t* cbRow = yuv.u + static_cast<ptrdiff_t>(chromaRow) * yuv.uv_stride + offsetX / 2;
        const uint8_t* crRow = yuv.v + static_cast<ptrdiff_t>(chromaRow) * yuv.uv_stride + offsetX / 2;
        const uint8_t* top = lumaRow(i);
        const uint8_t* bottom = lumaRow(i + 1);
        // Source row r lands in buffer row height - 1 - r; row height is the spare row before
        // the image.
        uint8_t* topOut = buffer + static_cast<ptrdiff_t>(height - 1 - i) * rowBytes;
        uint8_t* bottomOut = buffer + static_cast<ptrdiff_t>(height - 2 - i) * rowBytes;
        for (int32_t x = 0; x < width; x += 2)
        {
            const uint8_t cb = cbRow[x / 2];
            const uint8_t cr = crRow[x / 2];
            writePixel(topOut + x * 4, top[x], cb, cr);
            writePixel(bottomOut + x * 4, bottom[x], cb, cr);
            if (x + 1 < width)
            {
                writePixel(topOut + (x + 1) * 4, top[x + 1], cb, cr);
                writePixel(bottomOut + (x + 1) * 4, bottom[x + 1], cb, cr);
            }
        }
    }
}

void MoviePlayback::DecodeNextPicture(bool audioPlaying)
{
    // Until a picture is not yet due; late pictures are decoded (later ones depend on them) and
    // dropped.
    MovieCodecState& codec = *m_Codec;
    ogg_packet packet;
    while (m_TheoraReady && !m_VideoFrameReady && ogg_stream_packetout(&codec.theoraStream, &packet) > 0)
    {
        const int decoded = codec.theora->decodePacketIn(&codec.theoraState, &packet);
        m_VideoFrameTime = codec.theora->granuleTime(&codec.theoraState, codec.theoraState.granulepos);
        if (decoded == 0 && m_VideoFrameTime >= GetMovieTime(audioPlaying))
            m_VideoFrameReady = true;
    }
}

// Sound until the chunk is full: the frames the rewind skips are decoded and dropped, the rest
// converted into the chunk; at the track's end the chunk is ready as far as it is filled.
void MoviePlayback::DecodeAudioChunk(bool audioPlaying)
{
    MovieCodecState& codec = *m_Codec;
    const int32_t channels = m_VorbisReady ? codec.vorbisInfo.channels : 0;
    ogg_packet packet;
    while (m_VorbisReady && audioPlaying && !m_AudioBufferReady)
    {
        float** pcm = nullptr;
        const int available = vorbis_synthesis_pcmout(&codec.vorbisDsp, &pcm);
        if (available > 0 && m_SkipFrames > 0)
        {
            // The lead-in queued these before the rewind: decoded again, not queued twice.
            const int count = static_cast<int>(std::min<int64_t>(available, m_SkipFrames));
            vorbis_synthesis_read(&codec.vorbisDsp, count);
            m_SkipFrames -= count;
            m_LoopFrames += count;
            if (codec.vorbisDsp.granulepos >= 0)
                m_AudioGranulePos = codec.vorbisDsp.granulepos - available + count;
            else
                m_AudioGranulePos += count;
            NoteAudioDecoded();
        }
        else if (available > 0)
        {
            const int count = std::min(available, ((m_AudioBufferSize - m_AudioBufferFill) / 2) / channels);
            int16_t* const first = m_AudioBuffer + m_AudioBufferFill / 2;
            int16_t* out = first;
            for (int frame = 0; frame < count; ++frame)
                for (int channel = 0; channel < channels; ++channel)
                    *out++ = ConvertSample(pcm[channel][frame]);
            vorbis_synthesis_read(&codec.vorbisDsp, count);
            KeepLoopStart(first, m_LoopFrames, count);
            m_LoopFrames += count;
            m_AudioBufferFill += count * channels * 2;
            if (m_AudioBufferFill >= m_AudioBufferSize)
                m_AudioBufferReady = true;
            if (codec.vorbisDsp.granulepos >= 0)
                m_AudioGranulePos = codec.vorbisDsp.granulepos - available + count;
            else
                m_AudioGranulePos += count;
            NoteAudioDecoded();
        }
        else if (ogg_stream_packetout(&codec.vorbisStream, &packet) > 0)
        {
            if (vorbis_synthesis(&codec.vorbisBlock, &packet) == 0)
                vorbis_synthesis_blockin(&codec.vorbisDsp, &codec.vorbisBlock);
        }
        else
        {
            // The track's last sample is decoded: the chunk is ready as far as it is filled,
            // and queued now rather than at the rewind, while the pictures (paced a full
            // queue behind the sound) still run to their end; until the clip takes it the
            // data does not end.
            if (ogg_stream_eos(&codec.vorbisStream) != 0)
            {
                m_TrackEnded = true;
                if (m_AudioBufferFill > 0)
                    m_AudioBufferReady = true;
            }
            return;
        }
    }
}

bool MoviePlayback::MovieUpdate()
{
    // A pass that finds the clip empty (its channel starting, or run dry) gathers its sound and
    // hands it on whole at its end: chunk by chunk, the channel would start on the first and
    // break off wherever the thread was held up before the next.
    const AudioModuleInterface* audio = MovieAudio();
    m_Gathering = m_VorbisReady && m_AudioClip != nullptr && audio != nullptr && audio->QueueClipAudioDataAhead != nullptr &&
                  audio->ClipHeldAudioBytes != nullptr && audio->ClipHeldAudioBytes(*m_AudioClip) == 0;
    const bool shown = MovieUpdatePass();
    HandOnGathered();
    return shown;
}

void MoviePlayback::HandOnGathered()
{
    m_Gathering = false;
    if (m_Gathered.empty())
        return;
    // The clip was empty and only its channel took from it since: it has room for it all.
    if (!QueueToClip(m_Gathered.data(), static_cast<uint32_t>(m_Gathered.size())))
        MORIX_LOG_ERROR("A movie's clip refused %u bytes of sound gathered for it; they are dropped.",
                        static_cast<unsigned>(m_Gathered.size()));
    m_Gathered.clear();
}

bool MoviePlayback::MovieUpdatePass()
{
    if (m_Data == nullptr || (!m_VorbisReady && !m_TheoraReady))
        return false;
    MovieCodecState& codec = *m_Codec;
    const bool audioPlaying = IsAudioPlaying();
    // Once a picture is shown the pass goes on for the sound alone, as far as the clip takes it:
    // the sound is decoded ahead of the frames rather than a chunk a frame, so that a late
    // frame finds it queued.
    bool shownThisPass = false;
    for (;;)
    {
        DecodeAudioChunk(audioPlaying);
        DecodeNextPicture(audioPlaying);
        if (!m_VideoFrameReady && (!m_AudioBufferReady || !audioPlaying) && m_ReadPosition >= m_DataSize)
        {
            // Pages of the last window may still wait in the sync layer (all of a small movie
            // after its headers): they are the movie's end, not past it.
            bool queued = false;
            while (ogg_sync_pageout(&codec.sync, &codec.page) > 0)
            {
                QueuePage();
                queued = true;
            }
            if (queued)
                continue;
            m_EndOfData = true;
            return shownThisPass;
        }
        bool needsInput = (!m_VideoFrameReady && m_TheoraReady) || (audioPlaying && m_VorbisReady && !m_AudioBufferReady);
        bool readNothing = false;
        if (needsInput)
        {
            readNothing = ReadData() == 0;
            while (ogg_sync_pageout(&codec.sync, &codec.page) > 0)
            {
                QueuePage();
                m_EndOfData = false;
            }
        }
        const bool startedBefore = m_PlaybackStarted;
        bool pictureShown = false;
        if (m_PlaybackStarted)
        {
            // A full chunk, or the last one of the previous loop (filled as far as its sound went).
            if (m_VorbisReady && audioPlaying && m_AudioBufferReady)
                QueueAudioChunk();
            if (!shownThisPass && m_VideoFrameReady && GetMovieTime(audioPlaying) >= m_VideoFrameTime)
            {
                if (m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr)
                    ConvertPicture();
                m_VideoFrameReady = false;
                pictureShown = true;
            }
        }
        needsInput = (!m_VideoFrameReady && m_TheoraReady) || (audioPlaying && m_VorbisReady && !m_AudioBufferReady);
        if (!m_PlaybackStarted && (!needsInput || m_ReadPosition >= m_DataSize))
        {
            m_PlaybackStarted = true;
            m_StartTime = ClockNow();
            // The clock starts at 0 from the new origin: a last time left from the old one would
            // read as running backwards, which the game clock's rule turns into a step forward.
            m_LastTime = 0.0;
        }
        if (pictureShown)
        {
            // The next picture is decoded now, while it is still ahead of the clock: decoded only
            // in the frame it falls due, a movie played at the game's own frame rate would find
            // every other picture already late and drop it. Its packet may lie in pages not yet
            // read (a key frame's is large): they are read for it now, as far as the data goes.
            DecodeNextPicture(audioPlaying);
            while (m_TheoraReady && !m_VideoFrameReady && m_ReadPosition < m_DataSize && ReadData() != 0)
            {
                while (ogg_sync_pageout(&codec.sync, &codec.page) > 0)
                {
                    QueuePage();
                    m_EndOfData = false;
                }
                DecodeNextPicture(audioPlaying);
            }
            shownThisPass = true;
        }
        if (shownThisPass)
        {
            if (!(audioPlaying && m_VorbisReady && !m_AudioBufferReady) || readNothing)
                return true;
            continue;
        }
        // Nothing more arrives this frame once the bytes ran out: waiting here for a picture
        // that is not due yet would spin until it is.
        if (startedBefore && (!needsInput || readNothing))
            return false;
    }
}

bool MoviePlayback::QueueToClip(const void* data, uint32_t size)
{
    const AudioModuleInterface* audio = MovieAudio();
    if (m_AudioClip == nullptr || audio == nullptr)
        return false;
    if (m_Gathering)
    {
        // What the clip takes past its queue in one piece, the most a pass gathers.
        if (m_Gathered.size() + size > kMovieClipAheadBytes)
            return false;
        const uint8_t* bytes = static_cast<const uint8_t*>(data);
        m_Gathered.insert(m_Gathered.end(), bytes, bytes + size);
        return true;
    }
    if (audio->QueueClipAudioDataAhead != nullptr)
        return audio->QueueClipAudioDataAhead(*m_AudioClip, data, size);
    return audio->QueueClipAudioData != nullptr && audio->QueueClipAudioData(*m_AudioClip, data, size);
}

void MoviePlayback::NoteAudioDecoded()
{
    m_AudioDecodeTime = ClockNow() - m_StartTime;
    const AudioModuleInterface* audio = MovieAudio();
    const int64_t held =
        (m_AudioClip != nullptr && audio != nullptr && audio->ClipHeldAudioBytes != nullptr ? audio->ClipHeldAudioBytes(*m_AudioClip) : 0) +
        static_cast<int64_t>(m_Gathered.size());
    // Of this pass: the next loops' sound the lead-in queued past its end plays after it.
    m_AudioHeldBytes = static_cast<uint32_t>(std::max<int64_t>(0, held - m_LeadInQueued));
}

bool MoviePlayback::QueueAudioChunk()
{
    if (m_AudioBufferFill <= 0 || !QueueToClip(m_AudioBuffer, static_cast<uint32_t>(m_AudioBufferFill)))
        return false;
    m_AudioBufferFill = 0;
    m_AudioBufferReady = false;
#if MORIX_TEST_FAULTS
    if (g_ChunkHandedOn != nullptr)
        g_ChunkHandedOn(g_ChunkHandedOnUser);
#endif
    return true;
}

void MoviePlayback::KeepLoopStart(const int16_t* samples, int64_t first, int32_t frames)
{
    const int64_t frameBytes = static_cast<int64_t>(m_Codec->vorbisInfo.channels) * 2;
    const int64_t begin = first * frameBytes;
    const int64_t end = std::min<int64_t>((first + frames) * frameBytes, m_LoopStartSize);
    // Only a copy that runs on from what it holds: the decoded frames are the same each loop.
    if (m_LoopStart == nullptr || begin > m_LoopStartFill || end <= m_LoopStartFill)
        return;
    std::memcpy(reinterpret_cast<uint8_t*>(m_LoopStart) + m_LoopStartFill,
                reinterpret_cast<const uint8_t*>(samples) + (m_LoopStartFill - begin), static_cast<size_t>(end - m_LoopStartFill));
    m_LoopStartFill = static_cast<int32_t>(end);
}

bool MoviePlayback::PicturesEndWithTheTrack() const
{
    if (!m_TheoraReady || m_VideoEndGranule < 0)
        return true;
    const MovieCodecState& codec = *m_Codec;
    const double trackEnd = static_cast<double>(m_LoopFrames) / codec.vorbisInfo.rate;
    const double picture =
        codec.theoraInfo.fps_numerator > 0 ? static_cast<double>(codec.theoraInfo.fps_denominator) / codec.theoraInfo.fps_numerator : 0.0;
    return m_Codec->theora->granuleTime(&m_Codec->theoraState, m_VideoEndGranule) <= trackEnd + picture;
}

void MoviePlayback::QueueLoopLeadIn()
{
    if (m_AudioClip == nullptr)
        return;
    const uint8_t* start = reinterpret_cast<const uint8_t*>(m_LoopStart);
    // A track the copy holds whole goes on from its start again: a movie shorter than the clip's
    // queue has its sound more than a loop ahead of its pictures.
    const int64_t frameBytes = static_cast<int64_t>(m_Codec->vorbisInfo.channels) * 2;
    const bool whole = m_LoopStartFill > 0 && m_LoopStartFill == m_LoopFrames * frameBytes;
    for (;;)
    {
        int64_t at = m_LeadInQueued;
        if (whole)
            at %= m_LoopStartFill;
        else if (at >= m_LoopStartFill)
            break;
        const int32_t piece = static_cast<int32_t>(std::min<int64_t>(m_AudioBufferSize, m_LoopStartFill - at));
        if (!QueueToClip(start + at, static_cast<uint32_t>(piece)))
            break;
        m_LeadInQueued += piece;
    }
}

void MoviePlayback::RewindKeepingSound()
{
    StallAtRewindForTests();
    // The data ended inside a chunk (a track without its end-of-stream page, or sound decoded
    // while its channel did not play): its sound goes to the clip now, the next loop's after it.
    // Reloading starts the chunk empty, so a chunk the clip has no room for yet is carried over
    // the rewind as a ready one and waits, as a full chunk does, stalling the next loop's audio
    // until the clip takes it.
    const bool keepChunk = m_AudioBufferFill > 0 && !QueueAudioChunk() && m_AudioClip != nullptr;
    const int32_t fill = m_AudioBufferFill;
    // What the lead-in queued of the next loop is skipped in it; beyond the track (its start
    // again, a movie shorter than the clip's queue) it is where the next lead-in goes on.
    const int64_t frameBytes = m_VorbisReady ? static_cast<int64_t>(m_Codec->vorbisInfo.channels) * 2 : 0;
    const int64_t skipped = m_TrackEnded ? std::min(m_LeadInQueued, m_LoopFrames * frameBytes) : 0;
    const int64_t carried = m_TrackEnded ? m_LeadInQueued - skipped : 0;
    Rewind();
    if (keepChunk && m_VorbisReady && fill <= m_AudioBufferSize)
    {
        m_AudioBufferFill = fill;
        m_AudioBufferReady = true;
    }
    if (m_VorbisReady && frameBytes > 0)
    {
        m_SkipFrames = skipped / frameBytes;
        m_LeadInQueued = carried;
    }
}

bool MoviePlayback::Update()
{
    if ((!m_VorbisReady && !m_TheoraReady) || !m_IsPlaying)
        return false;
    if (m_Stream != nullptr)
    {
        m_Stream->Lock();
        m_DataSize = static_cast<int32_t>(std::clamp<int64_t>(m_Stream->GetDataSize(), 0, INT32_MAX));
        m_Data = m_Stream->GetData();
    }
    const bool result = MovieUpdate() && m_Texture != nullptr && m_Texture->GetImageBuffer() != nullptr;
    // The track's last sample is queued and every byte of the movie read, so that what is left
    // of its pictures is decoded ahead, a queue behind the sound: a looping movie's next start
    // follows at once, so that the sound has it before the old end runs out, whenever the
    // pictures end. (A track that ends before its pictures leaves them their silence.)
    if (m_Loop && m_TrackEnded && m_VorbisReady && m_AudioBufferFill == 0 && !m_AudioBufferReady && m_ReadPosition >= m_DataSize &&
        (m_Stream == nullptr || m_Stream->IsDone()) && PicturesEndWithTheTrack() && IsAudioPlaying())
        QueueLoopLeadIn();
    bool finished = m_EndOfData;
    // The sound decoded ahead of a movie that ends (all of it, for sound alone) plays out
    // first: the channel stops once the clock reaches the last decoded sample.
    if (finished && !m_Loop && m_VorbisReady && m_PlaybackStarted && IsAudioPlaying() &&
        GetMovieTime(true) < static_cast<double>(m_AudioGranulePos) / m_Codec->vorbisInfo.rate)
        finished = false;
    if (m_Stream != nullptr)
    {
        m_Stream->Unlock();
        finished = finished && m_Stream->IsDone();
    }
    if (finished)
    {
        if (m_Loop)
            RewindKeepingSound();
        else
        {
            m_IsPlaying = false;
            StopChannel();
        }
    }
    return result;
}

int32_t MoviePlayback::GetMovieWidth() const { return m_TheoraReady ? static_cast<int32_t>(m_Codec->theoraInfo.frame_width) : 0; }
int32_t MoviePlayback::GetMovieHeight() const { return m_TheoraReady ? static_cast<int32_t>(m_Codec->theoraInfo.frame_height) : 0; }
int32_t MoviePlayback::GetMovieAudioRate() const { return m_VorbisReady ? static_cast<int32_t>(m_Codec->vorbisInfo.rate) : 0; }
int32_t MoviePlayback::GetMovieAudioChannelCount() const { return m_VorbisReady ? m_Codec->vorbisInfo.channels : 0; }

int32_t MoviePlayback::GetMovieBitrate() const
{
    int64_t bitrate = 0;
    if (m_TheoraReady)
        bitrate += m_Codec->theoraInfo.target_bitrate != 0 ? static_cast<int64_t>(m_Codec->theoraInfo.target_bitrate) : 500000;
    if (m_VorbisReady)
    {
        if (m_Codec->vorbisInfo.bitrate_nominal > 0)
            bitrate += m_Codec->vorbisInfo.bitrate_nominal;
        else if (m_Codec->vorbisInfo.bitrate_upper > 0)
            bitrate += m_Codec->vorbisInfo.bitrate_upper;
    }
    return static_cast<int32_t>(std::clamp<int64_t>(bitrate, INT32_MIN, INT32_MAX));
}
} // namespace morix
