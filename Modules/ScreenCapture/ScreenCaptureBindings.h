#pragma once
// The internal calls of "MorixEngine.ScreenCapture": CaptureScreenshot (a null file name
// reads as an empty one) and CaptureScreenshotAsTexture. Main thread.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
void ScreenCapture_CaptureScreenshot(MonoString* filename, int32_t superSize);
MonoObject* ScreenCapture_CaptureScreenshotAsTexture(int32_t superSize);

// Registers the two, CaptureScreenshot first.
void RegisterScreenCaptureBindings();
} // namespace morix
