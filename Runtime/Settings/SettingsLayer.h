#pragma once
// The settings layer's start-up (see Runtime/Foundation/Startup/LayerUsers.h): the scene
// content with the layers below it, whose start-up entries include this layer's own and whose
// Core class registration takes this layer's classes through their static entries. Its
// clean-up releases the scene content.
//
// Main thread only.

namespace morix
{
void InitializeSettingsLayer(int argc, const char* const* argv);
void CleanupSettingsLayer();
} // namespace morix
