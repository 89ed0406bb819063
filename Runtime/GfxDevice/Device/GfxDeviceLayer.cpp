/*
 * Brings the graphics device layer's parts up in dependency order and takes them down in exact
 * reverse. s_Users decides whether a call does anything: when Acquire or Release answers false the
 * function returns at once, so start-up and clean-up calls must pair.
 */
#include "Runtime/GfxDevice/Device/GfxDeviceLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Settings/SettingsLayer.h"
#include "Runtime/Diagnostics/DiagnosticsLayer.h"
#include "Runtime/GfxDevice/Base/ProfilerGraphicsServices.h"
#include "Runtime/GfxDevice/Geometry/GeometryParts.h"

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
    InstallGfxDeviceGeometryParts();
    InitializeSettingsLayer(argc, argv);
    InitializeDiagnosticsLayer(argc, argv);
    InstallProfilerGraphicsServices();
}

void CleanupGfxDeviceLayer()
{
    if (!s_Users.Release())
        return;
    RemoveProfilerGraphicsServices();
    CleanupDiagnosticsLayer();
    CleanupSettingsLayer();
    RemoveGfxDeviceGeometryParts();
}
} // namespace morix
