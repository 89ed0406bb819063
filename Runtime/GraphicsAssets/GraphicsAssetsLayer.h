#pragma once
// The graphics assets' start-up (see Foundation/Startup/LayerUsers.h): the loading
// layer, then the graphics device layer. Its clean-up releases them in reverse.
//
// Main thread only.

namespace morix
{
void InitializeGraphicsAssetsLayer(int argc, const char* const* argv);
void CleanupGraphicsAssetsLayer();
} // namespace morix
