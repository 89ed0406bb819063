// Arbitrary bytes as a dynamic font's own data: the faces FontRecord::LoadFontData opens from
// them in place, the metrics FontEngine::GetFontMetrics takes from them and the faces
// FontEngine::FindFaceForCharacter finds in them. The first byte picks the pixel size (its low
// seven bits, 0 included) and, with bit 7, a second name behind the face's family. No fonts are
// installed (the installed-font folder is one that does not exist), so every face comes from
// the input. What must hold: no read outside the bytes or after them, a font whose bytes opened
// is named by its face's family and finds that face under it, and a font whose bytes did not
// open has no face and no name.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/TextRendering/FontEngine/FaceResolution.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Runtime/Objects/BaseObject/Object.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 17;
constexpr uint32_t kProbeCodes[] = {'A', 'g', 0x00E9, 0x03A9, 0x0416, 0x4E2D, 0x1F600};

Font* ProduceFont()
{
    Font* font = static_cast<Font*>(ProduceObject(&Font::s_TypeRecord, &Font::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    font->Reset();
    return font;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    FontEngine::SetOSFontFolderForTesting("/nonexistent-font-folder");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0 || size > kMaxInputSize)
        return 0;
    const uint8_t selector = data[0];
    Font* font = ProduceFont();
    FontRecord& record = font->GetRecord();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    font->m_FontSize = selector & 0x7f;
    if ((selector & 0x80) != 0)
        record.m_FontNames.push_back(String("Second Name", kMemFont));
    // The bytes in an array of their own: an overrun past them is the font engine's.
    record.m_FontData.assign(reinterpret_cast<const char*>(data) + 1, reinterpret_cast<const char*>(data) + size);

    record.LoadFontData();
    const bool opened = record.m_FaceCache->HoldsFontDataFaces();
    const size_t expectedNames = (opened ? 1u : 0u) + ((selector & 0x80) != 0 ? 1u : 0u);
    if (record.m_FontNames.size() != expectedNames)
        std::abort();
    if (opened)
    {
        const FreeTypeFaceHandle* own = record.m_FaceCache->FindOwn(FontFaceKey(record.m_FontNames[0], kFontStyleNormal));
        if (own == nullptr || *own == nullptr)
            std::abort();
    }
    else if (!record.m_FaceCache->IsEmpty())
        std::abort();

    float ascent = 0.0f;
    float lineHeight = 0.0f;
    const bool measured = FontEngine::GetFontMetrics(*record.m_FaceCache, record.m_FontNames, font->m_FontSize + 1, record.m_FallbackFonts,
                                                     ascent, lineHeight);
    if (!opened && (measured || ascent != 0.0f || lineHeight != 0.0f))
        std::abort();
    for (const uint32_t code : kProbeCodes)
    {
        for (const FontStyle style : {kFontStyleNormal, kFontStyleBold, kFontStyleBoldAndItalic})
        {
            const FreeTypeFaceHandle face =
                FontEngine::FindFaceForCharacter(*record.m_FaceCache, record.m_FontNames, record.m_FallbackFonts, style, code);
            if (!opened && face != nullptr)
                std::abort();
        }
    }
    // A second call changes no face and no name.
    const size_t faces = record.m_FaceCache->GetFaces().size();
    record.LoadFontData();
    if (record.m_FaceCache->GetFaces().size() != faces || record.m_FontNames.size() != expectedNames)
        std::abort();
    Object::Delete(font);
    return 0;
}
