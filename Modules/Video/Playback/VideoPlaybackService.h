#pragma once
// The playback service: the stateless entry through which the video module creates, updates,
// pauses and releases playbacks, and classifies a path or URL into a media kind. It makes the
// one decode scheduler on the first creation and destroys it at shutdown; the video manager
// drives it once per frame and through the player's pause.
//
// Main thread, except GetMediaKind and IsWebMSource (any thread).
//
// Sound behaviour beyond the plain rules: a query part (from the first '?') is cut off before
// the extension is taken, so "clip.webm?v=1.2" is WebM rather than the "2" inside the query.

#include <cstdint>

#include "Modules/Video/Media/VideoMediaDescription.h"
#include "Modules/Video/Playback/VideoPlayback.h"

namespace morix
{
class VideoPlaybackScheduler;

// The kinds a path classifies into: a platform container (or a remote URL of any other
// extension), Ogg, WebM, and "decide from the path" for local paths of other extensions.
inline constexpr VideoMediaKind kVideoMediaKindPlatform = static_cast<VideoMediaKind>(0);
inline constexpr VideoMediaKind kVideoMediaKindOgg = static_cast<VideoMediaKind>(3);

namespace VideoPlaybackService
{
// The error callback is kept for its callers and not used.
VideoPlayback* CreateForClip(const char* path, const char* secondPath, uint64_t offset, uint64_t size, VideoMediaKind kind,
                             bool renderTexture, bool splitAlpha, VideoPlaybackCallbackFunction errorCallback,
                             VideoPlaybackCallbackFunction firstServiceCallback, VideoPlaybackCallbackFunction endCallback, void* userData);
VideoPlayback* CreateForUrl(const char* url, bool renderTexture, VideoPlaybackCallbackFunction errorCallback,
                            VideoPlaybackCallbackFunction firstServiceCallback, VideoPlaybackCallbackFunction endCallback, void* userData);
// A playback still preparing is only flagged: its preparation completes the release.
void ReleasePlayback(VideoPlayback* playback);
void Update();
void Pause();
void Resume();
void Shutdown();
VideoMediaKind GetMediaKind(const char* path);
bool IsWebMSource(const char* path);

// The scheduler, null until the first creation.
VideoPlaybackScheduler* GetScheduler();
} // namespace VideoPlaybackService
} // namespace morix
