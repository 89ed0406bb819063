#pragma once
// The class registration of the program: the pseudo types, then every Core class's
// registration function in the module's fixed order, then the classes the other linked
// modules name (MORIX_REGISTER_MODULE_CLASS), by module and class name. Main thread, during start-up,
// once, before TypeRegistry::AssignTypeIndices.

namespace morix
{
void RegisterCoreClasses();
} // namespace morix
