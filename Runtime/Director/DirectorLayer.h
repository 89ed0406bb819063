#pragma once
// The playables' start-up (see Foundation/Startup/LayerUsers.h): the object model,
// whose start-up entries include the handle pools' clean-up. Its clean-up releases the object
// model.
//
// Main thread only.

namespace morix
{
void InitializeDirectorLayer(int argc, const char* const* argv);
void CleanupDirectorLayer();
} // namespace morix
