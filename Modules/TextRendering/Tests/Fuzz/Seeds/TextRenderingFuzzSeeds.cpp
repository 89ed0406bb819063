// Writes the seeds of TextMeshReadFuzz: a new text mesh and one with text and every setting
// changed, for the binary read (selector 0) and the tolerant read under the class's own tree
// (selector 2).
// Usage: morix_textrendering_fuzz_seeds <corpus root>.

#include <cstring>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

namespace morix
{
namespace
{
bool WriteSeeds(const String& root)
{
    TextMesh* text = fuzz::ProduceStoredObject<TextMesh>();
    text->Reset();
    bool ok = fuzz::SaveStoredObjectSeeds(root, "TextMeshReadFuzz", "new", *text);
    const char* words = "<b>Hello</b>\n\tworld";
    text->SetText(words, std::strlen(words));
    text->SetFontSize(24);
    text->SetFontStyle(3);
    text->SetAlignment(2);
    text->SetAnchor(4);
    text->SetOffsetZ(-1.5f);
    text->SetCharacterSize(0.25f);
    text->SetLineSpacing(1.5f);
    text->SetTabSize(8.0f);
    text->SetRichText(true);
    text->SetColor(ColorRGBA32(255, 128, 0, 200));
    ok = fuzz::SaveStoredObjectSeeds(root, "TextMeshReadFuzz", "changed", *text) && ok;
    Object::Delete(text);
    return ok;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeSceneContentLayer, &morix::CleanupSceneContentLayer,
                                      &morix::WriteSeeds);
}
