#pragma once
// The settings layer's start-up (see Foundation/Startup/LayerUsers.h): the scene
// content (the managers' bases), which brings up the file system (the preferences live in the
// user's folders) and the object model, whose start-up entries include this layer's own and whose
// Core class registration takes this layer's classes through their static entries. Its
// clean-up releases the scene content.
//
// Main thread only.

namespace morix
{
void InitializeSettingsLayer(int argc, const char* const* argv);
void CleanupSettingsLayer();
} // namespace morix
