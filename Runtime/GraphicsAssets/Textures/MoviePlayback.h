#pragma once
// MoviePlayback: the decoder of one movie held in memory as an Ogg file with at most one Theora
// video stream and one Vorbis audio stream, embedded in its movie texture. Once per frame
// (Update) it decodes ahead until the next picture is due, converts the due picture into the
// texture's CPU buffer and hands decoded audio, as interleaved 16-bit PCM in chunks of up to
// 16384 bytes, to the queue of the movie's AudioClip, which a sound channel plays; past the
// queue's 65535 bytes the clip holds up to kMovieClipAheadBytes more, moved into the queue as
// the sound engine reads it, so that the sound plays on while the main thread is held up (its
// frames late, a rewind long). Pictures follow the audio while the clip's channel plays (the
// sound decoded, less what the clip held then, a full queue at least), else the game clock: that
// clock never runs backwards and never jumps more than 0.1 s per query (a stall moves the
// origin instead), and stands at 0 until the decoders have primed. After a picture is shown the
// next one is decoded at once, reading the pages its packet needs.
// A looping movie's sound runs on over the rewind without a hole: the partly filled last chunk
// of the data goes to the clip before any sound of the next loop, and once the track's last
// sample is queued and the data read to its end (the pictures ending with the track) the next
// loop's first samples follow it into the clip's queue, from a copy of the loop's start kept as
// it was first decoded, while the pictures (which run all that is queued behind the sound) play out
// to their end; after the rewind the decoder skips what went ahead. A pass that finds the clip
// empty (its channel starting, or run dry) hands its sound to the clip whole at its end, so that
// the channel never starts on a chunk whose next one a held-up thread has not decoded yet.
//
// The bytes are either the texture's own (LoadMovieData) or a download that may still grow
// (LoadMovieDataFromStream: nothing loads before 16384 bytes arrived). A download is read only
// between its Lock and Unlock.
//
// The audio side is reached through the audio module's interface (the clip's queue and movie
// link, the channel a source made from the clip); without the module the movie plays pictures
// only. The channel is a counted record of the sound layer, held here by one reference.
//
// Bad input: corrupt or truncated headers log and leave the playback unloaded; packets the
// decoders refuse during playback are skipped; nothing is read past the bytes given.
//
// Threads: main thread only. The clip's queue is read on the sound engine's thread, under the
// clip's queue lock.

#include <cstdint>
#include <vector>

namespace morix
{
class Object;
class BaseVideoTexture;
class RefCountedObject;
class StreamedDataSource;
struct MovieCodecState;

class MoviePlayback
{
public:
    explicit MoviePlayback(BaseVideoTexture* texture);
    ~MoviePlayback();
    MoviePlayback(const MoviePlayback&) = delete;
    MoviePlayback& operator=(const MoviePlayback&) = delete;

    // Reads the headers of the movie in data (kept, not copied); false with a logged message
    // when they do not parse. With a clip attached and audio in the movie, the clip's sound is
    // set up; the answer is then whether the clip is ready to play.
    bool LoadMovieData(const uint8_t* data, int32_t size);
    // Keeps (and references) the stream; false until it holds 16384 bytes.
    bool LoadMovieDataFromStream(StreamedDataSource* stream);

    void SetAudioClip(Object* clip);
    Object* GetAudioClip() const { return m_AudioClip; }
    void DetachAudioClip();
    // The channel an audio source made from the clip's sound: referenced, looped as the movie.
    void SetAudioChannel(RefCountedObject* channel);
    RefCountedObject* GetAudioChannel() const { return m_AudioChannel; }

    void Play();
    void Pause();
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    // Stops the sound, empties the clip's queue and rewinds.
    void Stop();
    // Loads the movie again from its first byte and restarts the clock; the playing flag stays.
    void Rewind();
    // Once per frame while playing: true when a new picture was written into the texture.
    bool Update();
    // Seconds into the movie (see the header's paragraph on clocks); stored as the last time.
    double GetMovieTime(bool audioPlaying);
    // Releases the decoders; the data pointer is kept.
    void Cleanup();

    bool IsPlaying() const { return m_IsPlaying; }
    bool IsLoaded() const { return m_Loaded; }
    // The decoders have primed and the clock runs.
    bool IsPlaybackStarted() const { return m_PlaybackStarted; }
    bool MovieHasAudio() const { return m_VorbisReady; }
    bool MovieHasVideo() const { return m_TheoraReady; }
    int32_t GetMovieWidth() const;
    int32_t GetMovieHeight() const;
    int32_t GetMovieAudioRate() const;
    int32_t GetMovieAudioChannelCount() const;
    // Bits per second of both streams (500000 for a video stream that names none).
    int32_t GetMovieBitrate() const;
    float GetDuration() const { return m_Duration; }
    void SetDuration(float duration) { m_Duration = duration; }
    int32_t GetAudioBufferSize() const { return m_AudioBufferSize; }
    StreamedDataSource* GetStream() const { return m_Stream; }

    // A decoded float sample as the 16-bit value queued.
    static int16_t ConvertSample(float sample);

private:
    // One window of up to 4096 bytes into the Ogg layer; the count copied.
    int32_t ReadData();
    void QueuePage();
    bool ScanHeaders();
    bool ReadRemainingHeaders();
    bool MovieUpdate();
    bool MovieUpdatePass();
    // The sound a pass gathered for an empty clip, to the clip in one piece.
    void HandOnGathered();
    // Hands the chunk, as far as it is filled, to the clip; false when the clip has no room.
    bool QueueAudioChunk();
    // Bytes of sound to the clip: into its queue or past it (what the audio module's clip holds
    // decoded ahead); false when it has no room.
    bool QueueToClip(const void* data, uint32_t size);
    // Sound was decoded now: its time, and the bytes of this pass the clip then held.
    void NoteAudioDecoded();
    // The end of a looping movie's data: Rewind, with the sound decoded so far kept for the clip
    // and the frames the lead-in queued of the next loop skipped.
    void RewindKeepingSound();
    // Keeps the decoded frames of the loop's start, from frame `first` of the loop on, as far as
    // the copy holds them.
    void KeepLoopStart(const int16_t* samples, int64_t first, int32_t frames);
    // Queues the next loop's start behind the track's end, as far as the clip takes it.
    void QueueLoopLeadIn();
    // True when the pictures end with the sound's track (within a picture) or there are none:
    // a track that ends earlier leaves its pictures the silence after it.
    bool PicturesEndWithTheTrack() const;
    void DecodeAudioChunk(bool audioPlaying);
    void DecodeNextPicture(bool audioPlaying);
    bool IsAudioPlaying() const;
    void ConvertPicture();
    void StopChannel();
    void ReleaseChannel();
    double ClockNow() const;

    MovieCodecState* m_Codec = nullptr;
    bool m_PlaybackStarted = false;
    bool m_VideoFrameReady = false;
    double m_VideoFrameTime = 0.0;
    int32_t m_AudioBufferSize = 0;
    int32_t m_AudioBufferFill = 0;
    bool m_AudioBufferReady = false;
    int16_t* m_AudioBuffer = nullptr;
    int64_t m_AudioGranulePos = -1;
    double m_AudioDecodeTime = 0.0;
    uint32_t m_AudioHeldBytes = 0;
    bool m_EndOfData = false;
    const uint8_t* m_Data = nullptr;
    int32_t m_DataSize = 0;
    int64_t m_ReadPosition = 0;
    double m_StartTime = 0.0;
    double m_LastTime = 0.0;
    bool m_IsPlaying = false;
    bool m_Loop = false;
    bool m_Loaded = false;
    bool m_VorbisReady = false;
    bool m_HasVorbisStream = false;
    bool m_TheoraReady = false;
    bool m_HasTheoraStream = false;
    float m_Duration = -1.0f;
    BaseVideoTexture* m_Texture = nullptr;
    Object* m_AudioClip = nullptr;
    StreamedDataSource* m_Stream = nullptr;
    RefCountedObject* m_AudioChannel = nullptr;
    // The next loop's start for a looping movie with sound (allocated at its load): the first
    // bytes of the track as decoded, up to a full clip queue and a chunk; how many are kept, how
    // many of them went to the clip behind this loop's end, and the frames of this loop decoded
    // (skipped ones too) and still to skip.
    int16_t* m_LoopStart = nullptr;
    int32_t m_LoopStartSize = 0;
    int32_t m_LoopStartFill = 0;
    int64_t m_LeadInQueued = 0;
    bool m_TrackEnded = false;
    int64_t m_VideoEndGranule = -1; // the greatest granule position of the pictures' pages read
    int64_t m_LoopFrames = 0;
    int64_t m_SkipFrames = 0;
    int32_t m_TheoraHeaderCount = 0;
    int32_t m_VorbisHeaderCount = 0;
    // The sound of a pass that found the clip empty, handed on at the pass's end.
    bool m_Gathering = false;
    std::vector<uint8_t> m_Gathered;
};

// The chunk bytes for a channel count: the largest multiple of channels x 2 not above 16384.
int32_t MovieAudioChunkSize(int32_t channels);

#if MORIX_TEST_FAULTS
// Tests only: called on the decoding thread at each rewind of a looping movie, in place of the
// 200 ms sleep the planted test fault "movie-rewind-stall" makes there (the decoder starved
// while the sound plays on); null restores that.
using MovieRewindStall = void (*)(void* user);
void SetMovieRewindStallForTests(MovieRewindStall stall, void* user);
// Tests only: called on the decoding thread after each chunk of sound the decoder hands on (to
// the clip, or to what a pass gathers for it), as a thread held up inside its pass; null for none.
void SetMovieChunkHandedOnForTests(MovieRewindStall hook, void* user);
#endif
} // namespace morix
