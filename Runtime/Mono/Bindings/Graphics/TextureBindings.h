#pragma once
// The parts of the registrar of "Cubemap, CubemapArray, CustomRenderTexture, RenderTexture,
// SparseTexture, Texture, Texture2D, Texture2DArray, Texture3D", in the order it registers
// them. Main thread, at binding registration.

namespace morix
{
// Texture's sizes and wrap modes.
void RegisterTextureBaseBindings();
// Texture2D's creation and pixel calls.
void RegisterTexture2DPixelBindings();
// Graphics.CopyTexture's texture copies.
void RegisterTextureCopyBindings();
} // namespace morix
