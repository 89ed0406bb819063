#pragma once
// The parts of the registrar of "Cubemap, CubemapArray, CustomRenderTexture, RenderTexture,
// SparseTexture, Texture, Texture2D, Texture2DArray, Texture3D", in the order it registers
// them (the atlas calls of Texture2D come between its pixel calls and the other kinds).
// Main thread, at binding registration.

namespace morix
{
// Texture's sizes, sampler settings, process-wide settings and native handles.
void RegisterTextureBaseBindings();
// Texture2D's creation, built-in textures and pixel calls.
void RegisterTexture2DPixelBindings();
// Cubemap, Texture3D, Texture2DArray, CubemapArray and SparseTexture.
void RegisterTextureKindBindings();
// RenderTexture.
void RegisterRenderTextureBindings();
// CustomRenderTexture.
void RegisterCustomRenderTextureBindings();
// Graphics.CopyTexture's texture copies.
void RegisterTextureCopyBindings();
} // namespace morix
