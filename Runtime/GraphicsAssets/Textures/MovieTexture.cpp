/*
 * Turns an Ogg movie, held in the asset's own bytes or arriving through a stream, into a texture
 * whose pixels are replaced as pictures are decoded. The texture owns the bytes, the stream
 * reference and the clip's ID, while the embedded playback decodes and holds the loop flag, the
 * duration and the playing state. Loading runs on awake and again from Play or IsReadyToPlay as
 * long as no audio or video has been found. After that, Update uploads the frame buffer when the
 * playback reports a new picture. The clip has to be linked before loading, because the playback
 * sets up its sound while it reads the headers.
 */
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"

#include <cmath>
#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Foundation/Utilities/TransferMetaFlags.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Textures/StreamedDataSource.h"

namespace morix
{
namespace
{
// The reference's meta flag in type trees (16) and the movie bytes' (1).
constexpr TransferMetaFlags kMovieClipReferenceFlags = kMetaFlagDimension;
constexpr TransferMetaFlags kMovieDataFlags = kMetaFlagHiddenPart;
} // namespace

const TypeRecord* MovieAudioClipReference::GetReferencedTypeRecord()
{
    const TypeRecord* clip = FindTypeByClassID(kAudioClipClassID);
    return clip != nullptr ? clip : Object::GetStaticTypeRecord();
}

template<class TransferFunction>
void MovieAudioClipReference::Transfer(TransferFunction& transfer)
{
    TransferObjectReference(transfer, instanceID, GetReferencedTypeRecord());
}

MORIX_IMPLEMENT_TYPE_RECORD(MovieTexture);

MovieTexture::MovieTexture(MemoryLabel label) : BaseVideoTexture(label), m_MovieData(label), m_MoviePlayback(this)
{
    // Clamping keeps filtering at a picture's border from blending in the opposite edge.
    m_TextureSettings.wrapU = kTexWrapClamp;
    m_TextureSettings.wrapV = kTexWrapClamp;
    m_TextureSettings.wrapW = kTexWrapClamp;
}

MovieTexture::~MovieTexture()
{
    if (m_Stream != nullptr)
        m_Stream->Release();
    m_Stream = nullptr;
}

template<class TransferFunction>
void MovieTexture::Transfer(TransferFunction& transfer)
{
    Texture::Transfer(transfer);
    // Reference remapping needs the clip's ID alone. The other kinds carry every field in stored
    // order, so moving a line here would make existing assets misread.
    if constexpr (kIsReferenceRemapKind<TransferFunction>)
        transfer.Transfer(m_AudioClip, "m_AudioClip", kMovieClipReferenceFlags);
    else
    {
        // The flag lives in the playback, so it passes through a local and is written back on
        // reading alone.
        bool loop = m_MoviePlayback.GetLoop();
        transfer.Transfer(loop, "m_Loop");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
            m_MoviePlayback.SetLoop(loop);
        transfer.Transfer(m_AudioClip, "m_AudioClip", kMovieClipReferenceFlags);
        transfer.Transfer(m_MovieData, "m_MovieData", kMovieDataFlags);
        transfer.Align();
        transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    }
}
MORIX_IMPLEMENT_OBJECT_TRANSFER(MovieTexture);

void MovieTexture::SetMovieData(const uint8_t* data, size_t size)
{
    // Copies the caller's bytes. The playback keeps a pointer into this array once loaded, so set
    // them before loading and leave the array alone while a movie is loaded.
    m_MovieData.assign(data, data + size);
}

void MovieTexture::MainThreadCleanup()
{
    if (m_MoviePlayback.IsLoaded())
        m_MoviePlayback.Cleanup();
    m_MoviePlayback.DetachAudioClip();
    BaseVideoTexture::MainThreadCleanup();
}

Object* MovieTexture::GetAudioClip() const
{
    if (m_AudioClip.instanceID == 0)
        return nullptr;
    Object* clip = PPtr<Object>::FromInstanceID(m_AudioClip.instanceID).Get();
    const TypeRecord* clipType = FindTypeByClassID(kAudioClipClassID);
    // The ID is resolved as a plain Object, so its class is checked here: an ID naming another
    // kind of object, or an unregistered clip class, gives null.
    return clip != nullptr && clipType != nullptr && clip->IsDerivedFrom(clipType) ? clip : nullptr;
}

void MovieTexture::Load()
{
    // A stream takes precedence over the asset's own bytes. The load's result is not used; callers
    // ask HasMovie afterwards, and a movie with sound alone gets no video memory.
    if (m_Stream != nullptr)
        m_MoviePlayback.LoadMovieDataFromStream(m_Stream);
    else
        m_MoviePlayback.LoadMovieData(m_MovieData.empty() ? nullptr : m_MovieData.data(), static_cast<int32_t>(m_MovieData.size()));
    if (HasMovie() && m_MoviePlayback.MovieHasVideo())
        InitVideoMemory(m_MoviePlayback.GetMovieWidth(), m_MoviePlayback.GetMovieHeight());
}

void MovieTexture::AwakeFromLoad(AwakeFromLoadMode awakeMode)
{
    BaseVideoTexture::AwakeFromLoad(awakeMode);
    if (Object* clip = GetAudioClip())
        m_MoviePlayback.SetAudioClip(clip);
    Load();
}

void MovieTexture::InitStream(StreamedDataSource* stream)
{
    HoldStreamedDataSource(m_Stream, stream);
    if (stream == nullptr)
    {
        m_AudioClip.instanceID = 0;
        return;
    }
    const AudioModuleInterface* audio = GetAudioInterface();
    Object* clip = audio != nullptr && audio->CreateMovieAudioClip != nullptr ? audio->CreateMovieAudioClip() : nullptr;
    // Without an audio module the ID becomes 0, and the later awake finds no clip to link.
    m_AudioClip.instanceID = clip != nullptr ? clip->GetInstanceID() : 0;
    if (clip != nullptr)
        m_MoviePlayback.SetAudioClip(clip);
}

void MovieTexture::UnloadFromGfxDevice(bool force)
{
    (void)force;
    if (!HasMovie())
        return;
    if (GfxDevice* device = CurrentOrMainGfxDevice(); device != nullptr && m_TexID != 0)
        device->DeleteTexture(m_TexID);
}

void MovieTexture::UploadToGfxDevice()
{
    if (!HasMovie())
        return;
    const int32_t width = m_MoviePlayback.GetMovieWidth();
    const int32_t height = m_MoviePlayback.GetMovieHeight();
    if (GetImageBuffer() != nullptr && width == GetDataWidth() && height == GetDataHeight())
        RecreateDeviceTexture();
    else
    {
        ReleaseVideoMemory();
        InitVideoMemory(width, height);
    }
    UploadTextureData();
}

void MovieTexture::Update()
{
    // HasMovie is tested first, so an unloaded playback is never advanced.
    if (HasMovie() && m_MoviePlayback.Update())
        UploadTextureData();
}

void MovieTexture::Play()
{
    // Retries the load, since a download may have been too short at awake. If it still fails, the
    // playing state is left untouched.
    if (!HasMovie())
    {
        Load();
        if (!HasMovie())
            return;
    }
    m_MoviePlayback.Play();
    m_IsPlaying = true;
}

void MovieTexture::Pause()
{
    if (!HasMovie())
        return;
    m_MoviePlayback.Pause();
    m_IsPlaying = false;
}

void MovieTexture::Stop()
{
    if (!HasMovie())
        return;
    m_MoviePlayback.Stop();
    m_IsPlaying = false;
}

// Answers from the playback's flag, not from m_IsPlaying.
bool MovieTexture::IsPlaying() const { return HasMovie() && m_MoviePlayback.IsPlaying(); }

bool MovieTexture::IsReadyToPlay()
{
    if (!HasMovie())
    {
        Load();
        if (!HasMovie())
            return false;
    }
    if (m_Stream == nullptr)
        return true;
    float duration = m_MoviePlayback.GetDuration();
    if (duration <= 0.0f)
    {
        // The size and the progress are read under one lock so that both describe the same moment
        // of the download.
        m_Stream->Lock();
        const int64_t received = m_Stream->GetDataSize();
        const float progress = m_Stream->GetProgress();
        const int32_t bitrate = m_MoviePlayback.GetMovieBitrate();
        m_Stream->Unlock();
        // Without progress (or a bit rate) there is nothing to estimate from yet: not ready, and
        // the estimate is tried again on the next query.
        if (!(progress > 0.0f) || bitrate <= 0)
            return false;
        // Total size from the share received: 1000000 bytes at progress 0.25 give 4000000. At
        // 800000 bits per second, or 100000 bytes, that is 40 seconds.
        const float expected = static_cast<float>(received) / progress;
        // Converting a float outside the int32 range is undefined, so infinite, NaN or too large
        // values become INT32_MAX.
        const int32_t expectedBytes = std::isfinite(expected) && std::fabs(expected) < 2147483520.0f ? static_cast<int32_t>(expected) : INT32_MAX;
        duration = static_cast<float>(expectedBytes / (static_cast<double>(bitrate) * 0.125));
        // Stored, so later queries skip the estimate and compare against this duration.
        m_MoviePlayback.SetDuration(duration);
    }
    // With 40 seconds estimated, the movie is ready once less than about 44 seconds of download
    // remain.
    return static_cast<double>(duration * 1.1f) > m_Stream->GetEstimatedTimeRemaining();
}

void RegisterClass_MovieTexture()
{
    RegisterClass<MovieTexture>({.className = "MovieTexture", .classID = 152, .base = &BaseVideoTexture::s_TypeRecord});
}
} // namespace morix
