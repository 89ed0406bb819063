#pragma once
// A buffer download handler whose body becomes a MovieTexture that can start playing while the
// body still arrives. The first GetMovieTexture asks the audio module for a movie texture over
// the growing body (read through a counted adapter that holds this handler, so the body outlives
// the managed handler while the texture plays) and keeps it; without the audio module nothing is
// kept and a later call tries again. The texture is kept by instance ID: one the engine destroyed
// since is never handed out again (a fresh one is made instead).
// CreateMovieTextureFromDownload makes a fresh texture over any handler on every call.
//
// Threads: the body grows on the transfer thread; Create and GetMovieTexture on the main thread.

#include "Runtime/Objects/BaseObject/Object.h"
#include "Modules/MorixWebRequest/DownloadHandlerBuffer.h"

namespace morix
{
class DownloadHandlerMovieTexture : public DownloadHandlerBuffer
{
public:
    // Bound to managed (when not null), one reference the caller owns.
    static DownloadHandlerMovieTexture* Create(void* managed);

    // The movie texture (a MovieTexture), or null.
    Object* GetMovieTexture();
    // Seconds until the announced length has arrived, at the rate so far (infinite before the
    // first byte); without an announced length, or once done, the base estimate. A movie decides
    // by it whether it can play to its end before the bytes run out: measured against the bytes
    // received, as the base does, it would always be 0 for a body kept in memory.
    double GetEstimatedTimeRemaining() override;

protected:
    DownloadHandlerMovieTexture() = default;
    ~DownloadHandlerMovieTexture() override = default;

private:
    InstanceID m_MovieTextureID = 0;
};

// A new MovieTexture over handler's body (reset, streamed, awoken as made from code); null when
// the handler is null or the audio module is absent.
Object* CreateMovieTextureFromDownload(DownloadHandler* handler);
} // namespace morix
