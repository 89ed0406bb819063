#pragma once
// A scripting manager made and awoken as the global managers' load makes one, with its
// assembly list given slot by slot: the test, benchmark and fuzz programs load the engine's
// assemblies and their own through it. Main thread, once the runtime runs.

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/Runtime/MonoManager.h"

namespace morix::test
{
struct AssemblySlot
{
    int32_t index;
    const char* name;
    int32_t type = 0;
};

inline MonoManager* LoadScriptingManager(std::initializer_list<AssemblySlot> slots, AwakeFromLoadMode awakeMode)
{
    Object* made =
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        return nullptr;
    MonoManager* manager = static_cast<MonoManager*>(made);
    int32_t count = 0;
    for (const AssemblySlot& slot : slots)
        count = std::max(count, slot.index + 1);
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    names.resize(static_cast<size_t>(count));
    types.resize_initialized(names.size(), 0);
    for (const AssemblySlot& slot : slots)
    {
        names[static_cast<size_t>(slot.index)] = slot.name;
        types[static_cast<size_t>(slot.index)] = slot.type;
    }
    manager->SetAssemblyNames(names, types);
    manager->AwakeFromLoad(awakeMode);
    return manager;
}
} // namespace morix::test
