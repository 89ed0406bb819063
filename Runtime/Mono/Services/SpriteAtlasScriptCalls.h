#pragma once
// The scripting runtime's side of the sprite atlas manager: asking the managed
// "MorixEngine.V2U.SpriteAtlasManager.RequestAtlas" for a tag. Main thread.

namespace morix
{
// Installed by the scripting runtime's start-up, removed by its shutdown.
void InstallSpriteAtlasScriptCalls();
void RemoveSpriteAtlasScriptCalls();
} // namespace morix
