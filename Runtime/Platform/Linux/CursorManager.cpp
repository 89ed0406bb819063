/*
 * Turns textures into mouse cursors and tracks which one is in use. SetCursor looks a texture up
 * in a cache, rebuilds the entry when its hot spot or mode no longer fits, and copies the result
 * into the current record that the getters read. System mode hands SDL a cursor built from the
 * texture's pixels; software mode stores the texture's instance ID and hides the SDL cursor.
 * Texture access goes through hooks, and the shared state is created on first use and dropped by
 * CleanupCursors.
 */
#include "Runtime/Platform/Linux/CursorManager.h"

#include <cmath>
#include <cstring>
#include <map>

#include "Foundation/Callbacks/UpCallSlot.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Platform/Linux/SdlWrappers.h"

namespace morix
{
namespace
{
// Hot spots closer than this in both coordinates are the same.
constexpr float kHotspotTolerance = 0.000001f;

using CursorCache =
    std::map<TextureID, CursorRecord, std::less<TextureID>, LabelledAllocator<std::pair<const TextureID, CursorRecord>, kMemTexture>>;

struct CursorManager
{
    CursorRecord defaultCursor;
    CursorRecord currentCursor;
    // True when the default handle came from GetCurrentCursor and was not built here; such a
    // handle is borrowed and is not freed with the default.
    bool defaultIsSystem = false;
    CursorCache cache;
};

CursorManager* s_Manager = nullptr;
constinit UpCallSlot<const CursorTextureHooks*> s_TextureHooks;

CursorManager& Manager()
{
    if (s_Manager == nullptr)
        s_Manager = MORIX_NEW(CursorManager, kMemTexture);
    return *s_Manager;
}

// From 16 upwards neighbouring floats are about 0.0000019 apart, more than the tolerance, so there
// only equal coordinates match.
bool SameHotspot(const Vector2f& a, const Vector2f& b)
{
    return std::fabs(a.x - b.x) <= kHotspotTolerance && std::fabs(a.y - b.y) <= kHotspotTolerance;
}

// A record made for one mode fails the test for the other: software records have no cursor handle,
// and system records have no texture ID. A system record whose creation failed is also refused, so
// the next SetCursor tries again.
bool IsUsable(const CursorRecord& record, const Vector2f& hotspot, CursorMode mode)
{
    if (mode == kCursorModeSystem && record.cursor == nullptr)
        return false;
    if (mode == kCursorModeSoftware && (record.texture == 0 || DereferenceInstanceID(record.texture) == nullptr))
        return false;
    return SameHotspot(record.hotspot, hotspot);
}

// Rows top to bottom: the texture keeps them bottom to top.
void FlipVertically(uint8_t* pixels, size_t rowBytes, int height)
{
    uint8_t row[4096];
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    {
        uint8_t* upper = pixels + rowBytes * static_cast<size_t>(top);
        uint8_t* lower = pixels + rowBytes * static_cast<size_t>(bottom);
        // Swaps the two rows in pieces that fit the stack buffer: a 1500-pixel row has 6000 bytes
        // and takes pieces of 4096 and 1904. With an odd height the middle row stays put.
        for (size_t done = 0; done < rowBytes; done += sizeof(row))
        {
            const size_t count = rowBytes - done < sizeof(row) ? rowBytes - done : sizeof(row);
            std::memcpy(row, upper + done, count);
            std::memcpy(upper + done, lower + done, count);
            std::memcpy(lower + done, row, count);
        }
    }
}
} // namespace

void SetCursorTextureHooks(const CursorTextureHooks* hooks) { s_TextureHooks.Set(hooks); }
const CursorTextureHooks* GetCursorTextureHooks() { return s_TextureHooks.Get(); }

CursorRecord CreateCursorFromTexture(Object* texture, const Vector2f& hotspot, CursorMode mode)
{
    CursorRecord record;
    record.hotspot = hotspot;
    if (mode == kCursorModeSoftware)
    {
        record.texture = texture != nullptr ? texture->GetInstanceID() : 0;
        return record;
    }
    const CursorTextureHooks* hooks = GetCursorTextureHooks();
    if (texture == nullptr || hooks == nullptr || hooks->GetDataWidth == nullptr || hooks->GetDataHeight == nullptr)
        return record;
    const int width = hooks->GetDataWidth(texture);
    const int height = hooks->GetDataHeight(texture);
    if (width <= 0 || height <= 0)
        return record;
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    uint8_t* pixels = static_cast<uint8_t*>(MORIX_CALLOC(kMemTexture, rowBytes, static_cast<size_t>(height), 16));
    if (pixels == nullptr)
        return record;
    // Pixels that cannot be extracted leave the zero-filled image.
    if (hooks->ExtractImage != nullptr)
        hooks->ExtractImage(texture, pixels, width, height);
    FlipVertically(pixels, rowBytes, height);
    SDL_Surface* surface =
        CreateSurfaceFromPixels(pixels, width, height, 32, static_cast<int>(rowBytes), 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000);
    // SDL gets whole pixels, so 7.9 becomes 7, while the record keeps the exact hot spot for later
    // comparisons. The surface is freed before the pixels it was made from, so it never outlives
    // them.
    record.cursor = CreateColorCursor(surface, static_cast<int>(hotspot.x), static_cast<int>(hotspot.y));
    FreeSurface(surface);
    MORIX_FREE(kMemTexture, pixels);
    return record;
}

void SetCursor(Object* texture, const Vector2f& hotspot, CursorMode mode)
{
    CursorManager& manager = Manager();
    if (texture == nullptr)
    {
        SetCurrentCursor(manager.defaultCursor.cursor);
        manager.currentCursor = manager.defaultCursor;
        return;
    }
    const CursorTextureHooks* hooks = GetCursorTextureHooks();
    const TextureID key = hooks != nullptr && hooks->GetTextureID != nullptr ? hooks->GetTextureID(texture) : 0;
    auto cached = manager.cache.find(key);
    if (cached != manager.cache.end() && !IsUsable(cached->second, hotspot, mode))
    {
        // The cache owns this handle, so it is freed before its entry goes. Resetting the iterator
        // to end makes the next step build a replacement.
        FreeCursor(cached->second.cursor);
        manager.cache.erase(cached);
        cached = manager.cache.end();
    }
    if (cached == manager.cache.end())
        cached = manager.cache.emplace(key, CreateCursorFromTexture(texture, hotspot, mode)).first;
    manager.currentCursor = cached->second;
    if (mode == kCursorModeSystem)
        SetCurrentCursor(cached->second.cursor);
    else
        SetCursorVisible(false);
}

void SetDefaultCursor(Object* texture, const Vector2f& hotspot)
{
    CursorManager& manager = Manager();
    if (!manager.defaultIsSystem && manager.defaultCursor.cursor != nullptr)
        FreeCursor(manager.defaultCursor.cursor);
    if (texture != nullptr)
    {
        manager.defaultCursor = CreateCursorFromTexture(texture, hotspot, kCursorModeSystem);
        manager.defaultIsSystem = false;
    }
    else
    {
        manager.defaultCursor = CursorRecord();
        manager.defaultCursor.cursor = GetCurrentCursor();
        manager.defaultIsSystem = true;
    }
    manager.currentCursor = manager.defaultCursor;
    SetCurrentCursor(manager.defaultCursor.cursor);
}

Object* GetCurrentCursorTexture()
{
    // Testing s_Manager directly lets a query run without creating the manager. System cursors
    // carry no texture ID, so they give null here.
    const InstanceID texture = s_Manager != nullptr ? s_Manager->currentCursor.texture : 0;
    return texture != 0 ? DereferenceInstanceID(texture) : nullptr;
}

Vector2f GetCurrentCursorHotspot() { return s_Manager != nullptr ? s_Manager->currentCursor.hotspot : Vector2f(); }

SDL_Cursor* GetCurrentSystemCursor() { return s_Manager != nullptr ? s_Manager->currentCursor.cursor : nullptr; }

void CleanupCursors()
{
    if (s_Manager == nullptr)
        return;
    if (!s_Manager->defaultIsSystem && s_Manager->defaultCursor.cursor != nullptr)
        FreeCursor(s_Manager->defaultCursor.cursor);
    // The current record is a copy of the default or of a cache entry, so its handle is not freed
    // separately.
    for (const auto& [texture, record] : s_Manager->cache)
        FreeCursor(record.cursor);
    MORIX_DELETE(s_Manager, kMemTexture);
    s_Manager = nullptr;
}
} // namespace morix
