#pragma once
// The settings layer's start-up (see Runtime/Foundation/Startup/LayerUsers.h): the file
// system (the preferences live in the user's folders), then the object model, whose start-up
// entries include this layer's own. Its clean-up releases them in reverse.
//
// Main thread only.

namespace morix
{
void InitializeSettingsLayer(int argc, const char* const* argv);
void CleanupSettingsLayer();
} // namespace morix
