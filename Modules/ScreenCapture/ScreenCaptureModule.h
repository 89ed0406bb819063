#pragma once
// The screen capture module's registration: its bindings, a start hook that installs the
// module's interface and puts the frame hook into its frame position, and a shutdown hook
// that removes both and waits for the last screenshot file. Main thread, from the player's
// module list.

namespace morix
{
void RegisterScreenCaptureModule();
} // namespace morix
