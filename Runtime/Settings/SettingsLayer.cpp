#include "Runtime/Settings/SettingsLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Objects/ObjectsLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeSettingsLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeFilesLayer(argc, argv);
    InitializeObjectsLayer(argc, argv);
}

void CleanupSettingsLayer()
{
    if (!s_Users.Release())
        return;
    CleanupObjectsLayer();
    CleanupFilesLayer();
}
} // namespace morix
