/*
 * Looks up, creates and erases the OpenGL records that the process-wide map holds for engine
 * texture ids. Each function treats a missing map or id 0 as nothing to work on. Creation has two
 * steps: FindOrCreateTextureGLES makes a record without a GL name, and GetOrCreateTexture adds the
 * name on first need.
 */
#include "Runtime/GfxDevice/opengles/TextureGLES.h"

#include "Runtime/Foundation/Memory/MemorySystem.h"
#include "Runtime/Foundation/Threads/Mutex.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"
#include "Runtime/GfxDevice/opengles/GLApi.h"

namespace morix
{
TextureGLES* FindTextureGLES(TextureID id)
{
    const TextureIdMap* map = GetTextureIdMap();
    return map != nullptr && id != 0 ? static_cast<TextureGLES*>(map->Find(id)) : nullptr;
}

TextureGLES* FindTextureGLESLocked(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    return map != nullptr && id != 0 ? static_cast<TextureGLES*>(map->FindLocked(id)) : nullptr;
}

TextureGLES* FindOrCreateTextureGLES(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || id == 0)
        return nullptr;
    if (TextureGLES* existing = static_cast<TextureGLES*>(map->Find(id)))
        return existing;
    TextureGLES* record = MORIX_NEW(TextureGLES, kMemGfxDevice);
    std::atomic<void*>* slot = map->Insert(id, record);
    if (slot == nullptr)
    {
        // Without a slot the new record is not in the map, so nothing else would free it.
        MORIX_DELETE(record, kMemGfxDevice);
        return nullptr;
    }
    // An id inserted meanwhile keeps its first record.
    TextureGLES* stored = static_cast<TextureGLES*>(slot->load(std::memory_order_acquire));
    if (stored != record)
        MORIX_DELETE(record, kMemGfxDevice);
    return stored;
}

TextureGLES* GetOrCreateTexture(GLApi& api, GLenum target, TextureID id)
{
    TextureGLES* record = FindOrCreateTextureGLES(id);
    // A record that already has a name keeps its target, whatever target this call passes.
    if (record != nullptr && record->name == 0)
    {
        record->name = api.GenTexture();
        record->target = target;
    }
    return record;
}

void EraseTextureGLES(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (map == nullptr || id == 0)
        return;
    TextureGLES* record = nullptr;
    {
        // Lookup and removal share one lock; the delete follows outside it, when
        // FindTextureGLESLocked can no longer return the record.
        MutexLock lock(map->GetMutex());
        record = static_cast<TextureGLES*>(map->Find(id));
        if (record != nullptr)
            map->Erase(id);
    }
    if (record != nullptr)
        MORIX_DELETE(record, kMemGfxDevice);
}
} // namespace morix
