/*
 * Starts the layers below in the order they build on each other and stops them in reverse;
 * s_Users, shared by both calls, decides whether a call does the work or returns at once.
 */
#include "Runtime/Serialization/SerializationLayer.h"

#include "Foundation/Startup/LayerUsers.h"
#include "Runtime/Files/AsyncReadManager.h"
#include "Runtime/Files/FilesLayer.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"

namespace morix
{
namespace
{
// Constant-initialized, so it is ready before any dynamic initializer runs.
constinit LayerUsers s_Users;
} // namespace

void InitializeSerializationLayer(int argc, const char* const* argv, LayerClassRegistration registerClasses)
{
    if (!s_Users.Acquire())
        return;
    InitializeFilesLayer(argc, argv);
    InitializeObjectsLayer(argc, argv, registerClasses);
    InitializeAsyncReadManager();
    ResolveAwakeOrderClasses();
}

void InitializeSerializationLayer(int argc, const char* const* argv) { InitializeSerializationLayer(argc, argv, nullptr); }

void CleanupSerializationLayer()
{
    if (!s_Users.Release())
        return;
    CleanupAsyncReadManager();
    CleanupObjectsLayer();
    CleanupFilesLayer();
}
} // namespace morix
