#pragma once
// The screen capture module's start-up (see Foundation/Startup/LayerUsers.h): the image
// conversion module, whose encoder writes the screenshots. Its clean-up releases it.
//
// Main thread only.

namespace morix
{
void InitializeScreenCaptureLayer(int argc, const char* const* argv);
void CleanupScreenCaptureLayer();
} // namespace morix
