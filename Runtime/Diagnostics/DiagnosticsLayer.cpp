/*
 * Passes start-up and cleanup down to the two lower layers only when Acquire or Release reports
 * true; files come up first and go down last, so objects never outlive them.
 */
#include "Runtime/Diagnostics/DiagnosticsLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Files/FilesLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeDiagnosticsLayer(int argc, const char* const* argv, LayerClassRegistration registerClasses)
{
    if (!s_Users.Acquire())
        return;
    InitializeFilesLayer(argc, argv);
    InitializeObjectsLayer(argc, argv, registerClasses);
}

void CleanupDiagnosticsLayer()
{
    if (!s_Users.Release())
        return;
    CleanupObjectsLayer();
    CleanupFilesLayer();
}
} // namespace morix
