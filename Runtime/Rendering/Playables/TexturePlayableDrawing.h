#pragma once
// The graphics side of the texture playables (Runtime/Director/TexturePlayable.h): their output
// textures from the temporary render texture pool, the materials they fill, the render targets
// and the blits they draw with. Installed by the rendering layer's start-up, removed by its
// clean-up; the compositing material's member stays as whoever installed it set it.
//
// Main thread only.

namespace morix
{
void InstallTexturePlayableDrawing();
void RemoveTexturePlayableDrawing();
} // namespace morix
