#pragma once
// TextureGLES: the OpenGL back end's record of one engine texture id, kept in the process-wide
// TextureIdMap. A record is made by the first operation that names its id (with the GL name
// still 0) and lives until the device deletes or unregisters the id.
//
// The map is shared by every device of the process (and by ids registered from outside), so
// each device also lists the records it made (TextureRecordsGLES, held by its GLApi): its
// tear-down frees those and only those, and deletes only the GL names it created.
//
// Threads: records are created, changed and erased on the thread that owns the GL context,
// which also looks them up without the map's lock (FindTextureGLES); any other thread looks
// up under the lock (FindTextureGLESLocked) and only reads.

#include <cstddef>
#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Runtime/GfxBackends/opengles/Api/GLTypes.h"
#include "Runtime/GfxDevice/Records/GfxDeviceTypes.h"

namespace morix
{
class GLApi;
class TextureRecordsGLES;

// Which device's list holds a record, and where; not part of what an aliased surface copies.
struct TextureRecordOwnerGLES
{
    TextureRecordsGLES* list = nullptr;
    uint32_t index = 0;
    TextureID id = 0;
};

struct TextureGLES
{
    GLuint name = 0;
    uint64_t writeStamp = 0;
    GLenum target = 0x0DE1; // GL_TEXTURE_2D
    int32_t format = 8;     // RGBA8
    int32_t width = 1;
    int32_t height = 1;
    // 6 for cube maps.
    int32_t depth = 1;
    int32_t mipCount = 1;
    GLenum internalFormat = 0;
    GLuint viewName = 0;
    // False for a GL texture registered from outside: the device never deletes that name.
    bool ownsName = true;
    // The storage of a render surface: its sampler settings wait for the texture's next bind.
    bool renderSurface = false;
    TextureRecordOwnerGLES owner;
};

// The records one device made, in no particular order. Created and erased on the thread that
// owns the device's GL context, like the records themselves.
class TextureRecordsGLES
{
public:
    TextureRecordsGLES() = default;
    // Records still listed become ownerless: they outlive the list without pointing into it.
    ~TextureRecordsGLES();
    TextureRecordsGLES(const TextureRecordsGLES&) = delete;
    TextureRecordsGLES& operator=(const TextureRecordsGLES&) = delete;

    void Add(TextureGLES& record, TextureID id);
    void Remove(TextureGLES& record);
    size_t Count() const { return m_Records.size(); }
    TextureGLES* Last() const { return m_Records.empty() ? nullptr : m_Records.back(); }

private:
    dynamic_array<TextureGLES*> m_Records{kMemGfxDevice};
};

TextureGLES* FindTextureGLES(TextureID id);
TextureGLES* FindTextureGLESLocked(TextureID id);
// The id's record, made with the defaults and inserted when absent; null without a map. A record
// made here joins the owner's list (none: a record no device tears down).
TextureGLES* FindOrCreateTextureGLES(TextureRecordsGLES* owner, TextureID id);
// As FindOrCreateTextureGLES with the api's list; a record without a GL name gets one for the
// target.
TextureGLES* GetOrCreateTexture(GLApi& api, GLenum target, TextureID id);
// Takes the id out of the map under its mutex and frees the record (the GL texture is the
// caller's business).
void EraseTextureGLES(TextureID id);
// Frees a record already out of the map, leaving its owner's list.
void FreeTextureGLES(TextureGLES* record);
} // namespace morix
