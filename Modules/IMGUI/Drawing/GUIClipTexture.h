#pragma once
// The GUI clip texture rectangle: the GUI clips what it draws with a 16 x 16 texture whose
// border texels are transparent, sampled through the built-in matrix
// "morix_GUIClipTextureMatrix". Setting the rect maps it onto the texture's inner 14 x 14 texels,
// so everything outside it samples the border.
//
// Threads: the thread that drives the device (the main thread in practice).

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Rect.h"

namespace morix
{
class Texture2D;

// The 16 x 16 alpha texture whose border texels are 0 and inner ones 255 ("MorixGUIClip",
// nearest texel, clamped, linear), made once and bound as the global texture
// "_GUIClipTexture"; later calls return the same texture.
Texture2D* EnsureGUIClipTexture();
// Forgets the texture (engine shutdown: the object goes with the other objects).
void ForgetGUIClipTexture();

// Records the rect and stores its matrix on the calling thread's device (a zero width or
// height gives a scale of 1e30: nothing is inside).
void SetGUIClipTextureRect(const Rectf& rect);
const Rectf& GetGUIClipTextureRect();
Matrix4x4f MakeGUIClipTextureMatrix(const Rectf& rect);
} // namespace morix
