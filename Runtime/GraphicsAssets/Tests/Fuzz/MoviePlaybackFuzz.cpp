// The movie decoder over hostile Ogg files: the bytes are the movie, loaded as a movie texture
// loads it and played for a few frames into a texture of the movie's size. What must hold: no
// read outside the bytes, no write outside the frame buffer (its spare row included), a movie
// without a stream to decode has no picture, and one with video is the texture's size.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Assets/Tests/Fuzz/WrittenFormCheck.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Textures/MovieTexture.h"
#include "Tools/TestSupport/TestClassRegistration.h"

namespace
{
using namespace morix;
using fuzz::CheckOrAbort;

constexpr size_t kMaxInputSize = 1 << 17;

// The video textures register with the audio module, which this program does not link.
void RegisterVideoTextures()
{
    RegisterClass_BaseVideoTexture();
    RegisterClass_MovieTexture();
}
test::TestClassRegistration s_VideoTextureRegistration(&RegisterVideoTextures);
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeGraphicsAssetsLayer);
    static NullGfxDevice s_Device(GfxDeviceRenderer::Null);
    SetMainGfxDevice(&s_Device);
    SetBackendGfxDevice(&s_Device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > kMaxInputSize)
        return 0;
    MovieTexture* movie = static_cast<MovieTexture*>(
        ProduceObject(MovieTexture::GetStaticTypeRecord(), MovieTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    movie->SetMovieData(data, size);
    movie->AwakeFromLoad(kAwakeModeDefault);
    const MoviePlayback& playback = movie->GetMoviePlayback();
    if (!movie->HasMovie())
        CheckOrAbort(playback.GetMovieWidth() == 0 && movie->GetImageBuffer() == nullptr);
    else if (playback.MovieHasVideo())
        CheckOrAbort(movie->GetDataWidth() == playback.GetMovieWidth() && movie->GetDataHeight() == playback.GetMovieHeight());
    movie->Play();
    for (int frame = 0; frame < 8 && movie->IsPlaying(); ++frame)
        movie->Update();
    movie->Stop();
    Object::Delete(movie);
    return 0;
}
