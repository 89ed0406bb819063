/*
 * Counts its users, so that only the first one brings the image conversion layer up and only the
 * last one takes it down.
 */
#include "Modules/ScreenCapture/ScreenCaptureLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Modules/ImageConversion/ImageConversionLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeScreenCaptureLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeImageConversionLayer(argc, argv);
}

void CleanupScreenCaptureLayer()
{
    if (!s_Users.Release())
        return;
    CleanupImageConversionLayer();
}
} // namespace morix
