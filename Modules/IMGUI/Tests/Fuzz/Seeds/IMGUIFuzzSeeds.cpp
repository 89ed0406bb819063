// Writes the seeds of GUIStyleReadFuzz: default styles and a skin's worth of changed ones (named,
// with backgrounds, offsets, a font and every setting), for the binary read (selector 0) and the
// tolerant read under the record's own tree (selector 2). The bytes are the style record, then the
// custom style list, as GUIStyleReadFuzz reads them.
// Usage: morix_imgui_fuzz_seeds <corpus root>.

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/BinaryWriteTransfer.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/SceneContent/SceneContentLayer.h"

namespace morix
{
namespace
{
GUIStyle ChangedStyle(const char* name)
{
    GUIStyle style;
    style.m_Name = String(name);
    style.m_States[0].m_Background = 1234;
    style.m_States[5].m_TextColor = ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f);
    style.m_Offsets[0] = RectOffset{1, 2, 3, 4};
    style.m_Offsets[2] = RectOffset{6, 6, 2, 2};
    style.m_Font = 77;
    style.m_FontSize = 13;
    style.m_FontStyle = 1;
    style.m_Alignment = 4;
    style.m_WordWrap = true;
    style.m_RichText = false;
    style.m_TextClipping = 1;
    style.m_ImagePosition = 2;
    style.m_ContentOffset = Vector2f(1.0f, -2.0f);
    style.m_FixedWidth = 40.0f;
    style.m_FixedHeight = 18.0f;
    style.m_StretchWidth = false;
    style.m_StretchHeight = true;
    return style;
}

dynamic_array<uint8_t> Write(GUIStyle& box, dynamic_array<GUIStyle>& customStyles)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer write;
    write.GetCacheWriter().InitWrite(cache);
    write.Transfer(box, "m_box");
    write.Transfer(customStyles, "m_CustomStyles");
    write.GetCacheWriter().CompleteWriting();
    return bytes;
}

bool SaveBoth(const String& root, const char* name, const dynamic_array<uint8_t>& bytes)
{
    const bool binary = fuzz::SaveSelectedSeed(root, "GUIStyleReadFuzz", name, 0, bytes);
    const bool tolerant = fuzz::SaveSelectedSeed(root, "GUIStyleReadFuzz", name, 2, bytes);
    return binary && tolerant;
}

bool WriteSeeds(const String& root)
{
    GUIStyle box;
    dynamic_array<GUIStyle> none(kMemTempAlloc);
    bool ok = SaveBoth(root, "default", Write(box, none));
    GUIStyle changed = ChangedStyle("box");
    dynamic_array<GUIStyle> custom(kMemTempAlloc);
    custom.push_back(ChangedStyle("label"));
    custom.push_back(GUIStyle());
    custom.push_back(ChangedStyle("a longer custom style name"));
    return SaveBoth(root, "skin", Write(changed, custom)) && ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer,
                                      &morix::WriteSeeds);
}
