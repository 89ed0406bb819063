#pragma once
// The "SpriteShape" module: sprite-shape mesh generation for scripts. The player's module list
// calls RegisterSpriteShapeModule, which adds three hooks to the module lists: an
// initialisation and a clean-up with nothing to do (the module keeps no state between calls)
// and the registration of its internal call.
//
// Threads: main thread, during start-up.

namespace morix
{
void RegisterSpriteShapeModule();
} // namespace morix
