#pragma once
// The image conversion module's start-up (see Foundation/Startup/LayerUsers.h): the
// scripting layer it builds on. Its clean-up releases it.
//
// Main thread only.

namespace morix
{
void InitializeImageConversionLayer(int argc, const char* const* argv);
void CleanupImageConversionLayer();
} // namespace morix
