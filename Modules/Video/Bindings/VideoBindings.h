#pragma once
// The video module's internal calls: the VideoPlayer's and the VideoClip's, each registered
// under "MorixEngine.Video.<class>::<method>". The name tables (null-terminated) are open for the
// check that every managed internal call has its native entry.
//
// Main thread.

namespace morix
{
void RegisterVideoPlayerBindings();
void RegisterVideoClipBindings();
const char* const* GetVideoPlayerBindingNames();
const char* const* GetVideoClipBindingNames();
} // namespace morix
