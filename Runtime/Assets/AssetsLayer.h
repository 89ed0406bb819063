#pragma once
// The loading layer's start-up (see Foundation/Startup/LayerUsers.h): the settings
// (with the scene content below them), then the loading module (AssetsModule.h), which installs its records in the
// layers below. Its clean-up removes them, stops the loading thread and releases the
// settings.
//
// Main thread only.

namespace morix
{
void InitializeAssetsLayer(int argc, const char* const* argv);
void CleanupAssetsLayer();
} // namespace morix
