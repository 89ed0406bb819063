#pragma once
// The Core module's class registration: the pseudo types, then every Core class's
// registration function in the module's fixed order. Main thread, during start-up, once,
// before TypeRegistry::AssignTypeIndices.

namespace morix
{
void RegisterCoreClasses();
} // namespace morix
