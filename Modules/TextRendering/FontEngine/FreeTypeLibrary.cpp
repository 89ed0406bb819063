/*
 * Wraps FreeType behind opaque handles: it starts the library on the engine's allocator, opens and
 * closes faces, reads their metrics and renders single characters. Rendering sets the transform
 * and size, loads the glyph, rasterises it when it is still an outline, and converts other pixel
 * formats to 256-level grey. The conversion writes into one shared bitmap, so its result must be
 * used before the next conversion. Faces have to be closed before the library is, and the
 * library's memory record has to outlive it.
 */
#include "Modules/TextRendering/FontEngine/FreeTypeLibrary.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_MODULE_H
#include FT_SYSTEM_H
#include FT_TRUETYPE_TABLES_H

#include <cstdlib>

#include "Foundation/Logging/Log.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"

namespace morix
{
namespace
{
// The engine's copy of the record the library was made on, kept for its whole life: FreeType
// holds on to the record's address.
FT_Memory s_MemoryRecord = nullptr;
bool s_RecordAllocationFails = false;
int32_t s_ConversionBitmapReleases = 0;
// Target of every conversion; its buffer is reused and grows as needed, and views handed out by
// ConvertGlyphBitmap point into it.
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
        // No library took hold of the record, so it is freed here and the slot stays untouched.
        MORIX_FREE(kMemFont, copy);
        return error;
    }
    // A library from FT_New_Library has no modules; without this step there would be no font
    // driver to open a face and no rasteriser.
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
    // FreeType frees its own blocks through the record's hooks during this call, so the record may
    // only be freed afterwards.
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
    // FreeType reads the bytes in place and makes no copy: they must stay unchanged and allocated
    // until the face is closed.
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
    // Version 0xFFFF marks the stand-in table FreeType gives faces that lack one.
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(record, FT_SFNT_OS2));
    if (os2 != nullptr && os2->version != 0xFFFF)
        info.weight = os2->usWeightClass;
    return info;
}

// Index 0 is the font's missing-glyph entry, so it counts as not having the character.
bool FreeTypeFaceHasGlyph(FreeTypeFaceHandle face, uint32_t code) { return FT_Get_Char_Index(ToFreeType(face), code) != 0; }

bool GetFreeTypeFaceMetrics(FreeTypeFaceHandle face, int32_t pixelSize, float& ascent, float& lineHeight)
{
    const FT_Face record = ToFreeType(face);
    // Tested before anything is written: the value is the divisor below, and a false return leaves
    // the outputs as they were.
    if (record->units_per_EM == 0)
        return false;
    // A height of 0 means the same as the width. This changes the face's current size, which is
    // why each render sets its own again.
    FT_Set_Pixel_Sizes(record, static_cast<FT_UInt>(pixelSize), 0);
    const float pixelsPerEM = record->size != nullptr ? static_cast<float>(record->size->metrics.y_ppem) : 0.0f;
    const float unitsPerEM = static_cast<float>(record->units_per_EM);
    // Font units become pixels without rounding: with 2000 units per EM at 20 pixels, an ascender
    // of 1600 gives 16 and a height of 2400 gives 24.
    ascent = static_cast<float>(record->ascender) * pixelsPerEM / unitsPerEM;
    lineHeight = static_cast<float>(record->height) * pixelsPerEM / unitsPerEM;
    return true;
}

void DoneFreeTypeFace(FreeTypeFaceHandle face)
{
    if (face != nullptr)
        FT_Done_Face(reinterpret_cast<FT_Face>(face));
}

void ScaleGreyLevels(uint8_t* bytes, size_t count, int32_t levels)
{
    // One level would divide by zero below, and 256 levels already span the full range.
    if (levels < 2 || levels == 256)
        return;
    // The highest level maps to 255. With 2 levels the factor is 255, so 1 becomes 255; with 16 it
    // is 17, so 5 becomes 85.
    const float factor = 255.0f / static_cast<float>(levels - 1);
    for (size_t i = 0; i < count; ++i)
    {
        const float scaled = static_cast<float>(bytes[i]) * factor;
        // Fractions are cut off, and a byte above the stated level count is held at 255 instead of
        // wrapping.
        bytes[i] = scaled >= 255.0f ? 255 : static_cast<uint8_t>(scaled);
    }
}

bool ConvertGlyphBitmap(FreeTypeLibraryHandle library, const GlyphBitmapView& source, GlyphBitmapView& converted)
{
    FontEngineState& state = GetFontEngineState();
    if (!state.conversionBitmapCreated)
    {
        // Done once only: it clears the record, so repeating it would lose the buffer held from
        // earlier conversions. The flag tells Shutdown that there is a bitmap to release.
        FT_Bitmap_New(&s_ConversionBitmap);
        state.conversionBitmapCreated = true;
    }
    FT_Bitmap from;
    FT_Bitmap_Init(&from);
    from.rows = source.rows;
    from.width = source.width;
    from.pitch = source.pitch;
    // The source pixels are wrapped, not copied; the cast is needed for the field's type, and the
    // conversion only reads them.
    from.buffer = const_cast<unsigned char*>(source.buffer);
    from.pixel_mode = static_cast<unsigned char>(source.pixelMode);
    from.num_grays = static_cast<unsigned short>(source.greyLevels);
    // Rows are padded to a multiple of 4 bytes, so a glyph 10 pixels wide gets a pitch of 12.
    if (library == nullptr || FT_Bitmap_Convert(ToFreeType(library), &from, &s_ConversionBitmap, 4) != 0)
        return false;
    // The sign of the pitch only tells the row order, so the size uses its absolute value. Padding
    // is counted in: pitch 12 and 7 rows make 84 bytes.
    const size_t bytes = static_cast<size_t>(std::abs(s_ConversionBitmap.pitch)) * s_ConversionBitmap.rows;
    ScaleGreyLevels(s_ConversionBitmap.buffer, bytes, s_ConversionBitmap.num_grays);
    // Written only after the source has been read in full, since RenderFreeTypeGlyph passes the
    // same view as source and result.
    converted.buffer = s_ConversionBitmap.buffer;
    converted.width = s_ConversionBitmap.width;
    converted.rows = s_ConversionBitmap.rows;
    converted.pitch = s_ConversionBitmap.pitch;
    converted.pixelMode = FT_PIXEL_MODE_GRAY;
    converted.greyLevels = 256;
    return true;
}

bool RenderFreeTypeGlyph(FreeTypeFaceHandle face, int32_t matrixXX, int32_t matrixXY, int64_t charSize, uint32_t code, FreeTypeLoadFlags loadFlags,
                         RenderedGlyph& glyph)
{
    const FT_Face record = ToFreeType(face);
    FT_Matrix matrix;
    // The entries are 16.16 fixed point, so 0x10000 is 1. The xy entry slants: at 0x4000 (0.25) a
    // point 8 pixels above the baseline moves 2 pixels right, while heights stay as they are.
    matrix.xx = matrixXX;
    matrix.xy = matrixXY;
    matrix.yx = 0;
    matrix.yy = 0x10000;
    // The transform stays on the face, which is shared by all sizes and uses, so it is set for
    // each glyph.
    FT_Set_Transform(record, &matrix, nullptr);
    // The size is in 64ths of a point, and at 72 dpi a point is a pixel: 16 pixels are passed as
    // 1024.
    if (FT_Set_Char_Size(record, 0, static_cast<FT_F26Dot6>(charSize), 72, 72) != 0)
        return false;
    const FT_UInt index = FT_Get_Char_Index(record, code);
    if (index == 0)
        return false;
    if (FT_Load_Glyph(record, index, loadFlags) != 0)
        return false;
    FT_GlyphSlot slot = record->glyph;
    // A glyph loaded from an embedded bitmap already has its pixels; only other formats need
    // rasterising.
    if (slot->format != FT_GLYPH_FORMAT_BITMAP)
    {
        // Targets other than mono are all rendered as normal grey. Mono output is then expanded by
        // the conversion below.
        const FT_Render_Mode mode = FT_LOAD_TARGET_MODE(loadFlags) == FT_RENDER_MODE_MONO ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL;
        if (FT_Render_Glyph(slot, mode) != 0)
            return false;
    }
    GlyphBitmapView bitmap;
    bitmap.buffer = slot->bitmap.buffer;
    bitmap.width = slot->bitmap.width;
    bitmap.rows = slot->bitmap.rows;
    bitmap.pitch = slot->bitmap.pitch;
    bitmap.pixelMode = slot->bitmap.pixel_mode;
    bitmap.greyLevels = slot->bitmap.num_grays;
    if (bitmap.pixelMode != FT_PIXEL_MODE_GRAY && !ConvertGlyphBitmap(GetFontEngineState().library, bitmap, bitmap))
        return false;
    // Filled only once every step has succeeded. The pixels belong to the face's glyph slot or to
    // the shared bitmap, so the caller must use them before the next render.
    glyph.bitmap = bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.advance = slot->metrics.horiAdvance;
    return true;
}

void ReleaseConversionBitmap(FreeTypeLibraryHandle library)
{
    // Needs the library that allocated the pixels to be alive still. With a null library no
    // conversion ever succeeded, so there are no pixels to free.
    FT_Bitmap_Done(ToFreeType(library), &s_ConversionBitmap);
    ++s_ConversionBitmapReleases;
}

void SetFreeTypeRecordAllocationFailsForTesting(bool fails) { s_RecordAllocationFails = fails; }

int32_t GetConversionBitmapReleaseCountForTesting() { return s_ConversionBitmapReleases; }
} // namespace morix
