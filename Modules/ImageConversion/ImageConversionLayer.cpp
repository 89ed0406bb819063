/*
 * Brings the scripting layer up and down on behalf of counted users, so that a further user's
 * start and clean-up leave the running layer alone.
 */
#include "Modules/ImageConversion/ImageConversionLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Mono/MonoLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeImageConversionLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeMonoLayer(argc, argv);
}

void CleanupImageConversionLayer()
{
    if (!s_Users.Release())
        return;
    CleanupMonoLayer();
}
} // namespace morix
