/*
 * Brings the graphics device layer up on top of the settings and diagnostics layers and takes it
 * down again. The work runs only in the calls where s_Users.Acquire or Release returns true, so
 * other callers return at once and their arguments go unused.
 */
#include "Runtime/GfxDevice/GfxDeviceLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/Diagnostics/DiagnosticsLayer.h"
#include "Runtime/GfxDevice/Client/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GeometryJobTasks.h"
#include "Runtime/GfxDevice/ProfilerGraphicsServices.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeGfxDeviceLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeSettingsLayer(argc, argv);
    InitializeDiagnosticsLayer(argc, argv);
    InstallProfilerGraphicsServices();
    // Geometry jobs of a forwarding client map the back end's buffers behind its records.
    SetGeometryJobBufferResolver(&ResolveClientGeometryJobBuffer);
}

void CleanupGfxDeviceLayer()
{
    if (!s_Users.Release())
        return;
    // Undoes the set-up in reverse order, so the hooks are gone before the layers beneath them.
    SetGeometryJobBufferResolver(nullptr);
    RemoveProfilerGraphicsServices();
    CleanupDiagnosticsLayer();
    CleanupSettingsLayer();
}
} // namespace morix
