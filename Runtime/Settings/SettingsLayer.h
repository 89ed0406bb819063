#pragma once
// The settings layer's start-up (see Runtime/Foundation/Startup/LayerUsers.h): the object
// model, whose start-up entries include this layer's own. Its clean-up releases the object
// model.
//
// Main thread only.

namespace morix
{
void InitializeSettingsLayer(int argc, const char* const* argv);
void CleanupSettingsLayer();
} // namespace morix
