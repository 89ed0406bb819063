#pragma once
// TextureGLES: the OpenGL back end's record of one engine texture id, kept in the process-wide
// TextureIdMap. A record is made by the first operation that names its id (with the GL name
// still 0) and lives until the device deletes or unregisters the id.
//
// Threads: records are created, changed and erased on the thread that owns the GL context,
// which also looks them up without the map's lock (FindTextureGLES); any other thread looks
// up under the lock (FindTextureGLESLocked) and only reads.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLTypes.h"

namespace morix
{
class GLApi;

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
};

TextureGLES* FindTextureGLES(TextureID id);
TextureGLES* FindTextureGLESLocked(TextureID id);
// The id's record, made with the defaults and inserted when absent; null without a map.
TextureGLES* FindOrCreateTextureGLES(TextureID id);
// As FindOrCreateTextureGLES; a record without a GL name gets one for the target.
TextureGLES* GetOrCreateTexture(GLApi& api, GLenum target, TextureID id);
// Takes the id out of the map under its mutex and frees the record (the GL texture is the
// caller's business).
void EraseTextureGLES(TextureID id);
} // namespace morix
