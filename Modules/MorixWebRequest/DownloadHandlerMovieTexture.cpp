/*
 * Builds a movie texture over a body that may still be downloading and estimates how long the rest
 * will take. GetMovieTexture remembers the texture by instance ID and goes through
 * CreateMovieTextureFromDownload when that ID finds nothing. That function wraps the handler in a
 * counted data source and passes it to the audio module.
 */
#include "Modules/MorixWebRequest/DownloadHandlerMovieTexture.h"

#include <algorithm>
#include <limits>
#include <new>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Time/Clocks.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Modules/MorixWebRequest/DownloadHandlerDataSource.h"

namespace morix
{
DownloadHandlerMovieTexture* DownloadHandlerMovieTexture::Create(void* managed)
{
    void* memory = MORIX_MALLOC_ALIGNED(kMemWebRequest, sizeof(DownloadHandlerMovieTexture), 16);
    if (memory == nullptr)
        return nullptr;
    DownloadHandlerMovieTexture* handler = new (memory) DownloadHandlerMovieTexture();
    if (managed != nullptr)
        handler->OnBindScriptingObject(managed);
    return handler;
}

Object* DownloadHandlerMovieTexture::GetMovieTexture()
{
    if (Object* kept = FindInInstanceIDMap(m_MovieTextureID, false))
        return kept;
    Object* texture = CreateMovieTextureFromDownload(this);
    // A failed creation stores 0, so the next call tries again.
    m_MovieTextureID = texture != nullptr ? texture->GetInstanceID() : 0;
    return texture;
}

// With 1000 bytes announced and 250 received in 5 seconds, the rate is 50 bytes per second and the
// remaining 750 take 15 seconds.
double DownloadHandlerMovieTexture::GetEstimatedTimeRemaining()
{
    const uint64_t announced = GetAnnouncedLength();
    if (announced == 0 || IsDone())
        return DownloadHandlerBuffer::GetEstimatedTimeRemaining();
    const uint64_t received = GetReceivedBytes();
    if (received >= announced)
        return 0.0;
    if (received == 0)
        return std::numeric_limits<double>::infinity();
    // The floor of 0.1 seconds avoids a division by zero just after the start.
    const double elapsed = std::max(0.1, SecondsSinceLaunch() - GetStartTime());
    return static_cast<double>(announced - received) / (static_cast<double>(received) / elapsed);
}

Object* CreateMovieTextureFromDownload(DownloadHandler* handler)
{
    const AudioModuleInterface* audio = GetAudioInterface();
    if (handler == nullptr || audio == nullptr || audio->CreateMovieTexture == nullptr)
        return nullptr;
    DownloadHandlerDataSource* source = DownloadHandlerDataSource::Create(handler);
    if (source == nullptr)
        return nullptr;
    // The texture keeps its own reference on the source while it reads the body.
    Object* texture = audio->CreateMovieTexture(static_cast<StreamedDataSource*>(source));
    // Drops the maker's reference whether or not a texture came back, so a failed creation leaks
    // nothing.
    source->Release();
    return texture;
}
} // namespace morix
