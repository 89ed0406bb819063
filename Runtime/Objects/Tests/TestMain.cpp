// The object-model test program starts as the player does: the command line is kept, the
// main thread recorded and the allocators built; then the start-up entries run (the object
// registry, the event manager, the message list and table, and the test classes'
// registrations), type indices are assigned, the message table is initialised, the
// manager table's types are looked up and the class callbacks run, before any test.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

int main(int argc, char** argv)
{
    morix::SetupCommandLine(argc, argv);
    morix::RecordCurrentThreadAsMainThread();
    morix::InitializeMemoryForMainThread();
    morix::ExecuteInitializations();

    morix::TypeRegistry& registry = morix::GetTypeRegistry();
    registry.RegisterPseudoTypes();
    registry.AssignTypeIndices();
    morix::GetMessageHandlerTable().Initialize(morix::Object::GetStaticTypeRecord());
    morix::InitializeManagerContextTypes();
    registry.RunInitializeClass();
    registry.RunPostInitializeClass();
    morix::GetMessageHandlerTable().BuildMessageMask();

    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();

    registry.RunCleanupClass();
    morix::GetMessageHandlerTable().Clear();
    morix::ExecuteCleanup();
    return result;
}
