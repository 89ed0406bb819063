#pragma once
// The navigation module's internal calls, registered once from the module's binding callback.

#include <cstddef>

namespace morix
{
struct AIModuleCall
{
    const char* registrar;
    const char* name;     // "MorixEngine.AI." class "::" method
    const void* function; // null: not built yet, never registered
};

const AIModuleCall* GetAIModuleCalls(size_t& count);
void RegisterAIModuleBindings();
} // namespace morix
