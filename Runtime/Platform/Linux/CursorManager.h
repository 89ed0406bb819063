#pragma once
// Textures as mouse cursors. In the system mode (0) a texture becomes a colour cursor of the
// window system, which draws it; in the software mode (1) the system cursor is hidden and the
// input module draws the texture at the mouse position, asking here for the texture and the
// hot spot (in texture pixels from the image's top-left corner). Cursors are kept per texture
// and hot spot, so setting the same ones again rebuilds nothing. The project's default cursor
// is applied when the player settings are.
//
// The texture side (its device texture, size and pixels) comes through CursorTextureHooks,
// installed by the textures' module; without it a texture makes an empty cursor.
//
// Threads: main thread only; no lock.

#include <cstdint>

#include "Foundation/Math/Vector2.h"
#include "Foundation/Utilities/CommonHandles.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"

struct SDL_Cursor;

namespace morix
{
class Object;

enum CursorMode : int32_t
{
    kCursorModeSystem = 0,
    kCursorModeSoftware = 1,
};

struct CursorTextureHooks
{
    // The texture's device texture id, the key of the cursor cache.
    TextureID (*GetTextureID)(Object* texture) = nullptr;
    int (*GetDataWidth)(Object* texture) = nullptr;
    int (*GetDataHeight)(Object* texture) = nullptr;
    // Writes width x height RGBA32 pixels, rows bottom to top as the texture keeps them,
    // from the mip level closest to that size; false when it wrote none.
    bool (*ExtractImage)(Object* texture, uint8_t* pixels, int width, int height) = nullptr;
};
void SetCursorTextureHooks(const CursorTextureHooks* hooks);
const CursorTextureHooks* GetCursorTextureHooks();

struct CursorRecord
{
    SDL_Cursor* cursor = nullptr;
    // The texture of a software cursor; 0 for every system cursor.
    InstanceID texture = 0;
    Vector2f hotspot;
};

// No texture restores the default cursor whatever the mode.
void SetCursor(Object* texture, const Vector2f& hotspot, CursorMode mode);
// With a texture the default becomes its system cursor; without one, the window system's
// cursor of the moment. The default is applied at once and never cached.
void SetDefaultCursor(Object* texture, const Vector2f& hotspot);
// Mode 1: a software record; other modes: a new SDL colour cursor from the texture's pixels,
// the hot spot truncated toward zero.
CursorRecord CreateCursorFromTexture(Object* texture, const Vector2f& hotspot, CursorMode mode);
// The current software cursor's texture, or null.
Object* GetCurrentCursorTexture();
Vector2f GetCurrentCursorHotspot();
SDL_Cursor* GetCurrentSystemCursor();
// Frees the cursors made here and the cursor state; the next call starts afresh.
void CleanupCursors();
} // namespace morix
