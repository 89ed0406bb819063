// The font engine's part of a FontRecord: the faces of the font's own data and the metrics a
// dynamic font takes from its first usable face.
#include "Modules/TextRendering/Fonts/FontRecord.h"

#include <utility>

#include "Foundation/Logging/Log.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Modules/TextRendering/FontEngine/FaceResolution.h"
#include "Modules/TextRendering/FontEngine/FontEngine.h"
#include "Modules/TextRendering/FontEngine/FontFaceCache.h"
#include "Modules/TextRendering/FontEngine/OSFontTable.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// The family name a face without one is known by, as the engine has always spelled it.
constexpr const char* kUnreadableFontName = "Unreadeable font name.";

// Entries are never replaced: when an earlier lookup already entered the key (an installed
// face, or a remembered failure), that entry stays and the new face is closed.
void StoreOwnFace(FontFaceCache::Faces& faces, FontFaceKey key, FreeTypeFaceHandle face)
{
    const auto [at, inserted] = faces.try_emplace(std::move(key), face);
    (void)at;
    if (!inserted)
        DoneFreeTypeFace(face);
}
} // namespace

void FontRecord::LoadFontData()
{
    const FontEngineState& engine = GetFontEngineState();
    // The own faces are opened once. The test is whether they were, not whether the cache is
    // empty: the metrics below open installed faces into the cache even when the bytes fail,
    // and a later call must still retry the bytes.
    if (!m_FontData.empty() && !m_FaceCache->HoldsFontDataFaces())
    {
        // The faces read the bytes in place: the cache is replaced before the bytes ever are.
        FreeTypeFaceHandle face = OpenFreeTypeMemoryFace(engine.library, m_FontData.data(), m_FontData.size(), 0);
        if (face == nullptr)
            MORIX_LOG_ERROR("Failed to load font from memory");
        else
        {
            const FreeTypeFaceInfo info = GetFreeTypeFaceInfo(face);
            const String family(info.familyName != nullptr ? info.familyName : kUnreadableFontName, kMemFont);
            if (m_FontNames.empty() || !(m_FontNames[0] == family))
                m_FontNames.insert(m_FontNames.begin(), family);
            m_FaceCache->SetHoldsFontDataFaces();
            StoreOwnFace(m_FaceCache->GetFaces(), FontFaceKey(family, info.style), face);
            // A bold or italic file also serves as its family's regular face.
            if (info.style != kFontStyleNormal)
            {
                if (FreeTypeFaceHandle regular = OpenFreeTypeMemoryFace(engine.library, m_FontData.data(), m_FontData.size(), 0))
                    StoreOwnFace(m_FaceCache->GetFaces(), FontFaceKey(family, kFontStyleNormal), regular);
            }
        }
    }
    if (m_Ascent != 0.0f)
        return;
    if (FontEngine::GetFontMetrics(*m_FaceCache, m_FontNames, m_Font->m_FontSize, m_FallbackFonts, m_Ascent, m_Font->m_LineSpacing))
        return;
    if (FontEngine::GetFontMetrics(*m_FaceCache, FontEngine::GetFallbackFamilyNames(), m_Font->m_FontSize, m_FallbackFonts, m_Ascent,
                                   m_Font->m_LineSpacing))
        return;
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    Object* builtin = table != nullptr ? table->GetResource(Font::GetStaticTypeRecord(), String("Arial.ttf")) : nullptr;
    if (builtin == nullptr)
        return;
    const Font* arial = static_cast<const Font*>(builtin);
    m_Ascent = arial->GetRecord().m_Ascent;
    m_Font->m_LineSpacing = arial->m_LineSpacing;
}
} // namespace morix
