#pragma once
// The materials the GUI draws textures and text with. The clip shaders ("Hidden/Internal-
// GUITextureClip" and its text form) are not among the built-in resources yet: until they are,
// the clip material is the built-in GUI texture material, which draws without the clip texture.
//
// The first use also makes the GUI clip texture.
//
// Threads: main thread only.

namespace morix
{
class Material;

Material* GetGUITextureClipMaterial();
} // namespace morix
