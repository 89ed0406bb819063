/*
 * Starts the foundation and then the virtual file system when the shared user count grants it, and
 * tears both down in reverse, so the file system goes first.
 */
#include "Runtime/Files/FilesLayer.h"

#include "Foundation/Startup/FoundationLayer.h"
#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Files/VirtualFileSystem.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeFilesLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeFoundationLayer(argc, argv);
    VirtualFileSystem::Create();
}

void CleanupFilesLayer()
{
    if (!s_Users.Release())
        return;
    VirtualFileSystem::Destroy();
    CleanupFoundationLayer();
}
} // namespace morix
