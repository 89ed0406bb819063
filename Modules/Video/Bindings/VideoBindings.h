#pragma once
// The video module's internal calls: the VideoPlayer's and the VideoClip's, each registered
// under "MorixEngine.Video.<class>::<method>", then the video clip playable's under
// "MorixEngine.Experimental.Video.VideoClipPlayable::<method>". The name tables (null-terminated) are open for the
// check that every managed internal call has its native entry.
//
// Main thread.

namespace morix
{
void RegisterVideoPlayerBindings();
void RegisterVideoClipBindings();
void RegisterVideoClipPlayableBindings();
const char* const* GetVideoPlayerBindingNames();
const char* const* GetVideoClipBindingNames();
const char* const* GetVideoClipPlayableBindingNames();
} // namespace morix
