/*
 * Brings the object model up and down in a fixed order, guarded by a user count: the steps run
 * only in calls where Acquire or Release returns true. Clean-up runs the class callbacks first,
 * before the message table is cleared and the start-up entries are undone.
 */
#include "Runtime/Objects/ObjectsLayer.h"

#include "Foundation/Startup/FoundationLayer.h"
#include "Foundation/Startup/LayerUsers.h"
#include "Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
constinit LayerUsers s_Users;
} // namespace

void InitializeObjectsLayer(int argc, const char* const* argv, LayerClassRegistration registerClasses)
{
    if (!s_Users.Acquire())
        return;
    InitializeFoundationLayer(argc, argv);
    ExecuteInitializations();

    TypeRegistry& registry = GetTypeRegistry();
    if (registerClasses != nullptr)
        registerClasses();
    else
        registry.RegisterPseudoTypes();
    registry.AssignTypeIndices();
    // RegisterHandler refuses classes without a type index and messages without a message index,
    // so both are assigned before the class callbacks run.
    GetMessageHandlerTable().Initialize(Object::GetStaticTypeRecord());
    InitializeManagerContextTypes();
    registry.RunInitializeClass();
    registry.RunPostInitializeClass();
    // A handler registered after this would be absent from the mask.
    GetMessageHandlerTable().BuildMessageMask();
}

void InitializeObjectsLayer(int argc, const char* const* argv) { InitializeObjectsLayer(argc, argv, nullptr); }

void CleanupObjectsLayer()
{
    if (!s_Users.Release())
        return;
    GetTypeRegistry().RunCleanupClass();
    GetMessageHandlerTable().Clear();
    ExecuteCleanup();
    CleanupFoundationLayer();
}
} // namespace morix
