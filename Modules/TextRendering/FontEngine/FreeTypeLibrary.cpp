#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_SYSTEM_H

#include "Runtime/Foundation/Logging/Log.h"
#include "Runtime/Foundation/Memory/MemorySystem.h"

namespace morix
{
namespace
{
// The engine's copy of the record the library was made on, kept for its whole life: FreeType
// holds on to the record's address.
FT_Memory s_MemoryRecord = nullptr;
bool s_RecordAllocationFails = false;
int32_t s_ConversionBitmapReleases = 0;
FT_Bitmap s_ConversionBitmap;

void* FreeTypeAllocHook(FT_Memory, long size) { return MORIX_MALLOC_ALIGNED(kMemFont, static_cast<size_t>(size), 16); }

void FreeTypeFreeHook(FT_Memory, void* block) { MORIX_FREE(kMemFont, block); }

void* FreeTypeReallocHook(FT_Memory, long, long newSize, void* block)
{
    return MORIX_REALLOC_ALIGNED(kMemFont, block, static_cast<size_t>(newSize), 16);
}

FT_Library ToFreeType(FreeTypeLibraryHandle library) { return reinterpret_cast<FT_Library>(library); }

int32_t InitFreeTypeLibrary(FreeTypeLibraryHandle& slot, const FT_MemoryRec_& record)
{
    FT_Memory copy = s_RecordAllocationFails ? nullptr : static_cast<FT_Memory>(MORIX_MALLOC_MAY_FAIL(kMemFont, sizeof(FT_MemoryRec_), 16));
    if (copy == nullptr)
    {
        MORIX_LOG_ERROR("FT_Init_FreeType: cannot allocate memory manager");
        return kFreeTypeErrorUnimplementedFeature;
    }
    *copy = record;
    FT_Library library = nullptr;
    const FT_Error error = FT_New_Library(copy, &library);
    if (error != 0)
    {
        MORIX_FREE(kMemFont, copy);
        return error;
    }
    FT_Add_Default_Modules(library);
    s_MemoryRecord = copy;
    slot = reinterpret_cast<FreeTypeLibraryHandle>(library);
    return 0;
}
} // namespace

int32_t StartFreeTypeLibrary(FreeTypeLibraryHandle& slot)
{
    FT_MemoryRec_ record;
    record.user = nullptr;
    record.alloc = &FreeTypeAllocHook;
    record.free = &FreeTypeFreeHook;
    record.realloc = &FreeTypeReallocHook;
    return InitFreeTypeLibrary(slot, record);
}

int32_t DoneFreeTypeLibrary(FreeTypeLibraryHandle library)
{
    if (library == nullptr)
        return 0;
    FT_Memory record = s_MemoryRecord;
    FT_Done_Library(ToFreeType(library));
    MORIX_FREE(kMemFont, record);
    s_MemoryRecord = nullptr;
    return 0;
}

namespace
{
FT_Face ToFreeType(FreeTypeFaceHandle face) { return reinterpret_cast<FT_Face>(face); }
FreeTypeFaceHandle FromFreeType(FT_Face face) { return reinterpret_cast<FreeTypeFaceHandle>(face); }
} // namespace

FreeTypeFaceHandle OpenFreeTypeFace(FreeTypeLibraryHandle library, const char* path, int32_t faceIndex)
{
    FT_Face face = nullptr;
    if (FT_New_Face(ToFreeType(library), path, faceIndex, &face) != 0)
        return nullptr;
    return FromFreeType(face);
}

FreeTypeFaceHandle OpenFreeTypeMemoryFace(FreeTypeLibraryHandle library, const void* data, size_t size, int32_t faceIndex)
{
    FT_Face face = nullptr;
    if (FT_New_Memory_Face(ToFreeType(library), static_cast<const FT_Byte*>(data), static_cast<FT_Long>(size), faceIndex, &face) != 0)
        return nullptr;
    return FromFreeType(face);
}

FontStyle GetFreeTypeFaceStyle(FreeTypeFaceHandle face)
{
    const FT_Long flags = ToFreeType(face)->style_flags;
    FontStyle style = kFontStyleNormal;
    if ((flags & FT_STYLE_FLAG_ITALIC) != 0)
        style |= kFontStyleItalic;
    if ((flags & FT_STYLE_FLAG_BOLD) != 0)
        style |= kFontStyleBold;
    return style;
}

FreeTypeFaceInfo GetFreeTypeFaceInfo(FreeTypeFaceHandle face)
{
    const FT_Face record = ToFreeType(face);
    FreeTypeFaceInfo info;
    info.faceCount = static_cast<int32_t>(record->num_faces);
    info.familyName = record->family_name;
    info.styleName = record->style_name;
    info.style = GetFreeTypeFaceStyle(face);
    info.scalable = (record->face_flags & FT_FACE_FLAG_SCALABLE) != 0;
    return info;
}

bool FreeTypeFaceHasGlyph(FreeTypeFaceHandle face, uint32_t code) { return FT_Get_Char_Index(ToFreeType(face), code) != 0; }

bool GetFreeTypeFaceMetrics(FreeTypeFaceHandle face, int32_t pixelSize, float& ascent, float& lineHeight)
{
    const FT_Face record = ToFreeType(face);
    if (record->units_per_EM == 0)
        return false;
    FT_Set_Pixel_Sizes(record, static_cast<FT_UInt>(pixelSize), 0);
    const float pixelsPerEM = record->size != nullptr ? static_cast<float>(record->size->metrics.y_ppem) : 0.0f;
    const float unitsPerEM = static_cast<float>(record->units_per_EM);
    ascent = static_cast<float>(record->ascender) * pixelsPerEM / unitsPerEM;
    lineHeight = static_cast<float>(record->height) * pixelsPerEM / unitsPerEM;
    return true;
}

void DoneFreeTypeFace(FreeTypeFaceHandle face)
{
    if (face != nullptr)
        FT_Done_Face(reinterpret_cast<FT_Face>(face));
}

void ReleaseConversionBitmap(FreeTypeLibraryHandle library)
{
    FT_Bitmap_Done(ToFreeType(library), &s_ConversionBitmap);
    ++s_ConversionBitmapReleases;
}

void SetFreeTypeRecordAllocationFailsForTesting(bool fails) { s_RecordAllocationFails = fails; }

int32_t GetConversionBitmapReleaseCountForTesting() { return s_ConversionBitmapReleases; }
} // namespace morix
