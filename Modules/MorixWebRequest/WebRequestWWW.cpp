/*
 * Forwards the two legacy calls to the makers of audio clips and movie textures, turning a null
 * clip name into an empty string on the way.
 */
#include "Modules/MorixWebRequest/WebRequestWWW.h"

#include "Modules/MorixWebRequest/DownloadHandlerAudioClip.h"
#include "Modules/MorixWebRequest/DownloadHandlerMovieTexture.h"

namespace morix::WebRequestWWW
{
Object* CreateAudioClip(DownloadHandler* handler, const char* name, bool stream, bool compressed, int32_t audioType)
{
    return CreateAudioClipFromDownload(handler, name != nullptr ? name : "", stream, compressed, audioType);
}

Object* CreateMovieTexture(DownloadHandler* handler) { return CreateMovieTextureFromDownload(handler); }
} // namespace morix::WebRequestWWW
