// The test programs of the scene content and of the loading layer start as the player does:
// the command line is kept, the main thread recorded and the allocators built; the start-up
// entries run (the object registry, the event manager, the scene manager, the transform
// dispatchers, the message list and table, and the test classes' registrations); then the Core
// classes are registered, type indices assigned, the awake-order classes resolved, the message
// table initialised, the manager table's types looked up and the class callbacks run, before
// any test. Tests that need the job system, the file system or the object store start and stop
// them in their fixtures.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Startup/CommandLine.h"
#include "Runtime/Foundation/Startup/RuntimeInitializeAndCleanup.h"
#include "Runtime/Foundation/Threads/MainThread.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/SceneContent/GameObjects/CoreClasses.h"

int main(int argc, char** argv)
{
    morix::SetupCommandLine(argc, argv);
    morix::RecordCurrentThreadAsMainThread();
    morix::InitializeMemoryForMainThread();
    morix::ExecuteInitializations();

    morix::TypeRegistry& registry = morix::GetTypeRegistry();
    morix::RegisterCoreClasses();
    registry.AssignTypeIndices();
    morix::ResolveAwakeOrderClasses(registry);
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
