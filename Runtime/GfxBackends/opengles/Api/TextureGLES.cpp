/*
 * Finds, makes and frees the records behind engine texture ids. A new record enters the
 * process-wide map first and then its device's list, where it remembers its index so that it can
 * leave without a search. Freeing runs the other way: out of the map, out of the list, then
 * deleted. With id 0 or no map, lookups give null and an erase does nothing.
 */
#include "Runtime/GfxBackends/opengles/Api/TextureGLES.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Threads/Mutex.h"
#include "Runtime/GfxBackends/opengles/Api/GLApi.h"
#include "Runtime/GfxDevice/Textures/TextureIdMap.h"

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

TextureRecordsGLES::~TextureRecordsGLES()
{
    for (TextureGLES* record : m_Records)
        record->owner = TextureRecordOwnerGLES{nullptr, 0, record->owner.id};
}

void TextureRecordsGLES::Add(TextureGLES& record, TextureID id)
{
    record.owner = TextureRecordOwnerGLES{this, uint32_t(m_Records.size()), id};
    m_Records.push_back(&record);
}

void TextureRecordsGLES::Remove(TextureGLES& record)
{
    const uint32_t index = record.owner.index;
    if (record.owner.list != this || index >= m_Records.size() || m_Records[index] != &record)
        return;
    // The last record takes the freed place.
    TextureGLES* moved = m_Records.back();
    // With three records, removing index 0 moves the record at 2 to 0 and leaves two. When the
    // record is itself the last, it is written onto itself, so its owner fields must be cleared
    // after these lines.
    m_Records[index] = moved;
    moved->owner.index = index;
    m_Records.pop_back();
    record.owner.list = nullptr;
    record.owner.index = 0;
}

TextureGLES* FindOrCreateTextureGLES(TextureRecordsGLES* owner, TextureID id)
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
        MORIX_DELETE(record, kMemGfxDevice);
        return nullptr;
    }
    // An id inserted meanwhile keeps its first record.
    TextureGLES* stored = static_cast<TextureGLES*>(slot->load(std::memory_order_acquire));
    // Only the record the map kept joins a list; a losing one is deleted before any list points to
    // it.
    if (stored != record)
        MORIX_DELETE(record, kMemGfxDevice);
    else if (owner != nullptr)
        owner->Add(*record, id);
    else
        record->owner.id = id;
    return stored;
}

TextureGLES* GetOrCreateTexture(GLApi& api, GLenum target, TextureID id)
{
    TextureGLES* record = FindOrCreateTextureGLES(&api.GetTextureRecords(), id);
    // A record made earlier without a name gets its name and target here; one already named keeps
    // its target whatever is passed.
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
        MutexLock lock(map->GetMutex());
        record = static_cast<TextureGLES*>(map->Find(id));
        if (record != nullptr)
            map->Erase(id);
    }
    // The lock covers only the lookup and the removal; the map no longer gives the record out when
    // it is freed.
    FreeTextureGLES(record);
}

void FreeTextureGLES(TextureGLES* record)
{
    if (record == nullptr)
        return;
    if (record->owner.list != nullptr)
        record->owner.list->Remove(*record);
    MORIX_DELETE(record, kMemGfxDevice);
}
} // namespace morix
