#pragma once
// The legacy download calls: an audio clip or a movie texture made over any download handler's
// body, a fresh one on every call (nothing is kept, unlike the handlers' own getters), so each
// legacy download object owns the assets it made.
//
// Threads: main thread.

#include <cstdint>

#include "Runtime/Objects/BaseObject/Object.h"

namespace morix
{
class DownloadHandler;

namespace WebRequestWWW
{
// A new AudioClip named name over handler's body, with the flags and audio type given; null for a
// null handler, without the audio module, or when the clip cannot be made from the body.
Object* CreateAudioClip(DownloadHandler* handler, const char* name, bool stream, bool compressed, int32_t audioType);
// A new MovieTexture over handler's body; null for a null handler or without the audio module.
Object* CreateMovieTexture(DownloadHandler* handler);
} // namespace WebRequestWWW
} // namespace morix
