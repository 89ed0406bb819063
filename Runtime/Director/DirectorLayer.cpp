/*
 * Passes start-up and clean-up on to the object model only when s_Users lets the call through, so
 * callers must pair the two.
 */
#include "Runtime/Director/DirectorLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Objects/ObjectsLayer.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeDirectorLayer(int argc, const char* const* argv)
{
    if (!s_Users.Acquire())
        return;
    InitializeObjectsLayer(argc, argv);
}

void CleanupDirectorLayer()
{
    if (!s_Users.Release())
        return;
    CleanupObjectsLayer();
}
} // namespace morix
