#pragma once
// The "Tilemap" module: Tilemap and the hooks of the module.
//
// The classes register through the module's one class-list entry (RegisterTilemapClasses,
// every record under the module "Tilemap"). The player's module list calls
// RegisterTilemapModule, which adds three hooks to the module lists: an initialisation, the
// bindings registration (run after every binding registrar) and a clean-up, none of which has
// work yet.
//
// Threads: main thread, during start-up.

namespace morix
{
void RegisterTilemapModule();
void RegisterTilemapClasses();
} // namespace morix
