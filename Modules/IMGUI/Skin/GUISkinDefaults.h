#pragma once
// The GUI's look before a script gives one: the font a style uses when it names none (a font a
// script chose, else the built-in "Arial.ttf"), the built-in skin asset
// ("GameSkin/GameSkin.guiskin") the scripting side asks for when no skin is set, and the two
// engine callbacks that suspend and resume the GUI. Nothing here remembers a failed lookup: a
// missing built-in font or skin is asked for again at every call.
//
// Threads: main thread only; nothing is locked.

#include <cstdint>

namespace morix
{
class Font;
class Object;
struct GUIStyle;

// Stores the script's default font (null: back to the built-in one).
void SetGUIDefaultFont(Font* font);
Font* GetGUIDefaultFont();
// The built-in "Arial.ttf"; null (logged as a plain message at every call) when missing.
Font* GetGUIBuiltinDefaultFont();
// The font a style draws and measures with: its own when it resolves, else the script's
// default, else the built-in one; destroyed fonts are skipped silently.
Font* GetGUIStyleCurrentFont(const GUIStyle& style);

// The built-in skin table: any call first loads entry 0 when it is empty or gone; only indices
// 0 to 2 name entries and 1 and 2 stay empty. Logs nothing.
constexpr int kGUIBuiltinSkinCount = 3;
Object* GetGUIBuiltinSkin(int32_t index);

// The suspend and resume callbacks of the engine's crash-handler and GUI-skin lists, without
// user data (a full list logs and refuses). Unregistering removes the first matching entry of
// each list and frees the shared GUI state, so the next use makes a fresh one.
void RegisterGUISuspendCallbacks();
void UnregisterGUISuspendCallbacks();
void SuspendGUI();
void ResumeGUI();
} // namespace morix
