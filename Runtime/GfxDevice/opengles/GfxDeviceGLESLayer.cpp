#include "Runtime/GfxDevice/opengles/GfxDeviceGLESLayer.h"

#include "Runtime/Foundation/Startup/LayerUsers.h"
#include "Runtime/Platform/Linux/PlatformLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeGfxDeviceGLESLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializePlatformLayer(argc, argv);
}

void CleanupGfxDeviceGLESLayer()
{
    if (!s_Users.Release())
        return;
    CleanupPlatformLayer();
}
} // namespace morix
