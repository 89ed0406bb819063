#pragma once
// The cursor's view of a texture (CursorTextureHooks of the window layer): its device texture
// id, its size and its pixels as RGBA32 at the cursor's size. Installed with the rendering
// layer, which sees both the window layer and the textures.
//
// Main thread.

namespace morix
{
void InitializeTextureCursorHooks();
void CleanupTextureCursorHooks();
} // namespace morix
