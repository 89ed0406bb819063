#pragma once
// The loading layer's start-up (see Runtime/Foundation/Startup/LayerUsers.h): the scene
// content, then the loading module (AssetsModule.h), which installs its records in the
// layers below. Its clean-up removes them, stops the loading thread and releases the scene
// content.
//
// Main thread only.

namespace morix
{
void InitializeAssetsLayer(int argc, const char* const* argv);
void CleanupAssetsLayer();
} // namespace morix
