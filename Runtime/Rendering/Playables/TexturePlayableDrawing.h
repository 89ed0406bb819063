#pragma once
// The graphics side of the texture playables (Runtime/Director/TexturePlayable.h): their output
// textures from the temporary render texture pool, the compositing shader found by name and the
// materials they fill, the render targets, matrices, blits and copies they draw with, the
// cameras' targets. Installed by the rendering layer's start-up, removed by its clean-up.
//
// Main thread only.

namespace morix
{
void InstallTexturePlayableDrawing();
void RemoveTexturePlayableDrawing();
} // namespace morix
