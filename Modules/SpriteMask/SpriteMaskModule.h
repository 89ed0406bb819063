#pragma once
// The "SpriteMask" module: the SpriteMask class (renderer type 10) and its scripting calls.
// RegisterSpriteMaskModule runs once from the player's module list.
//
// Threads: main thread.

namespace morix
{
void RegisterSpriteMaskModule();
// The 15 internal calls of "MorixEngine.SpriteMask", in their table order.
void RegisterSpriteMaskBindings();
} // namespace morix
