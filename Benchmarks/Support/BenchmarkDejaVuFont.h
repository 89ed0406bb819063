#pragma once
// DejaVu Sans as a dynamic font for rows that lay text out: a 16 x 16 alpha texture, the face's
// bytes from the system's font folder and the text module's service, started for the row when
// the program has none. All undone at the end: the layouts made with it dropped, the font and its
// texture deleted, a module started here cleaned up. Get() is null when the face is missing.

#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/TextRenderingModule.h"
#include "Benchmarks/Support/BenchmarkObjects.h"

namespace morix::bench
{
class DejaVuDynamicFont
{
public:
    explicit DejaVuDynamicFont(int size)
    {
        std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (bytes.empty())
            return;
        if (GetTextRenderingInterface() == nullptr)
        {
            InitializeTextRenderingModule();
            m_StartedModule = true;
        }
        m_Texture = Produce<Texture2D>();
        m_Texture->InitTexture(16, 16, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0);
        m_Font = Produce<Font>();
        m_Font->Reset();
        m_Font->SetName("DejaVu Sans");
        m_Font->m_FontSize = size;
        m_Font->m_Texture = m_Texture->GetInstanceID();
        FontRecord& record = m_Font->GetRecord();
        record.m_ConvertCase = kFontConvertCaseDynamic;
        record.m_FontNames.push_back(String("DejaVu Sans"));
        record.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
        m_Font->AwakeFromLoad(kAwakeModeLoadedFromFile);
    }
    ~DejaVuDynamicFont()
    {
        TextMeshGenerator::ClearCache();
        if (m_Font != nullptr)
            Object::Delete(m_Font);
        if (m_Texture != nullptr)
            Object::Delete(m_Texture);
        if (m_StartedModule)
            CleanupTextRenderingModule();
    }
    DejaVuDynamicFont(const DejaVuDynamicFont&) = delete;
    DejaVuDynamicFont& operator=(const DejaVuDynamicFont&) = delete;

    Font* Get() const { return m_Font; }

private:
    Font* m_Font = nullptr;
    Texture2D* m_Texture = nullptr;
    bool m_StartedModule = false;
};
} // namespace morix::bench
