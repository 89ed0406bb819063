/*
 * Creates and destroys media sources in kMemVideo memory; WebM is the one kind accepted, and
 * others give null.
 */
#include "Modules/Video/Media/VideoMedia.h"

#include "Foundation/Memory/MemorySystem.h"
#include "Modules/Video/Media/WebM/VideoMediaWebM.h"

namespace morix
{
VideoMedia* CreateVideoMedia(VideoMediaKind kind)
{
    if (kind != kVideoMediaKindWebM)
        return nullptr;
    return MORIX_NEW(VideoMediaWebM, kMemVideo);
}

void DestroyVideoMedia(VideoMedia* media) { MORIX_DELETE(media, kMemVideo); }
} // namespace morix
