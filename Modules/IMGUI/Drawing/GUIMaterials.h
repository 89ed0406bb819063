#pragma once
// The four materials the GUI draws with, one per hidden built-in shader, made on first use from
// the shader name map and kept (hide flags 61):
// - blit: "Hidden/Internal-GUITextureBlit"
// - texture clip: "Hidden/Internal-GUITextureClip" (backgrounds, images, carets, selections)
// - text clip: "Hidden/Internal-GUITextureClipText" (laid-out text)
// - rounded rectangle: "Hidden/Internal-GUIRoundedRect"
// The first getter call also makes the GUI clip texture. A shader the game lacks is logged once
// by name and its material uses the error shader, so GUI code always draws something visible;
// with no error shader either the getter answers null (callers then skip the draw). Before any
// game is loaded (no shader name map) nothing is looked up or reported and null is answered.
//
// Threads: main thread only.

namespace morix
{
class Material;

Material* GetGUITextureBlitMaterial();
Material* GetGUITextureClipMaterial();
Material* GetGUITextureClipTextMaterial();
Material* GetGUIRoundedRectMaterial();

// Forgets the four materials and the clip texture (the engine's shutdown, and tests that load
// a game anew); the next use makes new ones.
void ForgetGUIMaterials();
} // namespace morix
