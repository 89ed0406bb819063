#pragma once
// MovieTexture (class 152): the texture asset that plays an Ogg movie (Theora video, Vorbis
// audio) in place. Its pixels are the movie's current picture; its sound plays through an
// AudioClip that an AudioSource plays like any other clip. The bytes are the asset's own
// ("m_MovieData") or a download that is still running (InitStream).
//
// Awake (after a load, or after InitStream) lists the texture, links the clip and reads the
// headers, so the texture has its movie's size before it plays; data that does not parse
// leaves it 16 x 16 and black, never playing. A download is loaded once it holds 16384 bytes,
// retried on each Play and IsReadyToPlay.
//
// Stored form, after the Texture part: "m_Loop" (align), "m_AudioClip" (PPtr<AudioClip>),
// "m_MovieData" (align), "m_ColorSpace".
//
// Threads: main thread; the transfers where the object store runs them.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/GraphicsAssets/Textures/BaseVideoTexture.h"
#include "Runtime/GraphicsAssets/Textures/MoviePlayback.h"

namespace morix
{
class StreamedDataSource;

// The AudioClip's persistent class ID: the movie texture names the clip's class by it, the
// clip's class living in the audio module above this layer.
inline constexpr int32_t kAudioClipClassID = 83;

// A reference to the movie's AudioClip as the transfer kinds see a PPtr<AudioClip>.
struct MovieAudioClipReference
{
    InstanceID instanceID = 0;

    static constexpr bool kIsObjectReference = true;
    static constexpr size_t kMinimumStoredBytes = 12;
    // The clip's class record, Object's when no audio module registered it.
    static const TypeRecord* GetReferencedTypeRecord();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class MovieTexture : public BaseVideoTexture
{
public:
    explicit MovieTexture(MemoryLabel label);
    ~MovieTexture() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void UnloadFromGfxDevice(bool force) override;
    // After the device was recreated: the texture made again from the frame buffer (the last
    // picture stays on show), or a new black one when the size changed.
    void UploadToGfxDevice() override;
    void Update() override;
    void Play() override;
    void Pause() override;
    void Stop() override;
    bool IsPlaying() const override;
    TextureFormat GetBufferTextureFormat() const override { return kTexFormatRGBA32; }
    int32_t GetVideoTextureKind() const override { return 4; }

    // The movie's bytes (a serialized movie texture's; kept while it lives).
    void SetMovieData(const uint8_t* data, size_t size);
    const dynamic_array<uint8_t>& GetMovieData() const { return m_MovieData; }
    // A movie read from a download: the stream is referenced and a new clip made for its sound;
    // null only clears the clip. The maker then runs AwakeFromLoad (mode 4).
    void InitStream(StreamedDataSource* stream);
    // Whether the movie can play to its end: always once loaded from memory; from a download,
    // when 1.1 x its duration (estimated from the bytes and the bit rate when the movie does not
    // say) exceeds the download's remaining time.
    bool IsReadyToPlay();
    float GetDuration() const { return m_MoviePlayback.GetDuration(); }
    bool GetLoop() const { return m_MoviePlayback.GetLoop(); }
    void SetLoop(bool loop) { m_MoviePlayback.SetLoop(loop); }
    // The clip of "m_AudioClip", found or loaded; null for none.
    Object* GetAudioClip() const;
    InstanceID GetAudioClipInstanceID() const { return m_AudioClip.instanceID; }
    void SetAudioClipInstanceID(InstanceID clip) { m_AudioClip.instanceID = clip; }
    MoviePlayback& GetMoviePlayback() { return m_MoviePlayback; }
    const MoviePlayback& GetMoviePlayback() const { return m_MoviePlayback; }
    // The movie loaded with audio or video.
    bool HasMovie() const { return m_MoviePlayback.MovieHasAudio() || m_MoviePlayback.MovieHasVideo(); }

private:
    void Load();

    dynamic_array<uint8_t> m_MovieData;
    MoviePlayback m_MoviePlayback;
    MovieAudioClipReference m_AudioClip;
    StreamedDataSource* m_Stream = nullptr;
};

// Class 152 of the Core module, registered by the audio module's class list; its managed class
// ships in the audio module's assembly. Main thread, before type indices are assigned.
void RegisterClass_MovieTexture();
} // namespace morix
