#pragma once
// The file system's start-up (see Foundation/Startup/LayerUsers.h): the foundation,
// then the virtual file system. Its clean-up destroys the file system and releases the
// foundation.
//
// Main thread only.

namespace morix
{
void InitializeFilesLayer(int argc, const char* const* argv);
void CleanupFilesLayer();
} // namespace morix
