#pragma once
// The GUI's built-in skin of the game's built-in resources: a GUISkin script object (the class of
// MorixEngine.IMGUIModule.dll) under "GameSkin/GameSkin.guiskin" with styles of this project's
// own making, whose backgrounds are small textures drawn here (a flat fill inside a one-texel
// border, point filtered and clamped) under the skin's texture rows, and the row of the
// GUISkin script.
//
// Threads: main thread only (the builder is single-threaded).

#include <cstdint>
#include <vector>

namespace morix
{
class AssetFileWriter;
class BuiltinResourceTable;
class MonoScript;
class Object;

// The side of every skin texture, in texels.
constexpr int32_t kSkinTextureSize = 8;

// One skin texture: the resource row's name, its fill and its one-texel border (RGBA bytes).
struct SkinTexture
{
    const char* row;
    uint8_t fill[4];
    uint8_t border[4];
};
const std::vector<SkinTexture>& SkinTextures();

// The services a skin's fields are stored and filled through, which the builder's runtime does
// not start by itself: the GUI module (its style class is a field kind) and the JSON kinds of
// script fields. Started before the scripting manager loads the assemblies, so that the field
// tables built at that load know them; stopped after the last file is written.
void StartSkinServices();
void StopSkinServices();

// Makes the skin's script and notes its home in the built-in resources, so that the scripting
// manager lists it and the player knows the skin's class before it reads the skin: called once
// the scripting manager is loaded and before the game's managers are written.
void NoteBuiltinSkinScript();
// The same script, made and noted on the first call (by a level whose stand-in of the skin names
// it, or by NoteBuiltinSkinScript), so that the game has one script of the skin's class; it is
// written with the built-in resources and deleted after them.
MonoScript& BuiltinSkinScript();

// Adds the skin's textures, its script and the skin object under their rows; answers the
// objects made, for the caller to delete once the file is written. Fails the build when the
// IMGUI module's skin class is missing or the skin cannot be filled.
std::vector<Object*> AddBuiltinSkin(const BuiltinResourceTable& table, AssetFileWriter& writer);
} // namespace morix
