#pragma once
// The GUI pictures' text face: DejaVu Sans as a dynamic font over the system file's bytes.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix::test
{
// The face's bytes; empty when the file cannot be read.
inline std::string ReadDejaVuSansBytes()
{
    std::ifstream file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

// A dynamic font "DejaVu Sans" of size 16 with the 16 x 16 alpha texture its glyphs go into,
// woken as a loaded font is. The font stays null (with a failure) when the face or the texture
// cannot be had. The caller deletes both.
inline void MakeDejaVuGUIFont(Font*& font, Texture2D*& texture)
{
    const std::string bytes = ReadDejaVuSansBytes();
    ASSERT_FALSE(bytes.empty()) << "DejaVu Sans is missing";
    texture = static_cast<Texture2D*>(
        ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    texture->Reset();
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
    font = static_cast<Font*>(
        ProduceObject(Font::GetStaticTypeRecord(), Font::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    font->Reset();
    font->SetName("DejaVu Sans");
    font->m_FontSize = 16;
    font->m_Texture = texture->GetInstanceID();
    FontRecord& record = font->GetRecord();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.m_FontNames.push_back(String("DejaVu Sans"));
    record.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    font->AwakeFromLoad(kAwakeModeLoadedFromFile);
}
} // namespace morix::test
