#include "Modules/Video/Playback/VideoPlaybackService.h"

namespace morix::VideoPlaybackService
{
// No playbacks exist yet: nothing to schedule, pause or stop.
void Update() {}
void Pause() {}
void Resume() {}
void Shutdown() {}
} // namespace morix::VideoPlaybackService
