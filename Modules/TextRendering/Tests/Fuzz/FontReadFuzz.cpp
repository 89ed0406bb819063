// A whole Font read from hostile bytes: the binary read in either byte order, the tolerant read
// under the class's own stored tree, or under a hostile tree given in front of the data. The
// first byte picks: bit 0 the byte order, bit 1 the tolerant read, bit 2 a tree from the input.
// Then the font awakes (a legacy grid's conversion, the cache, a dynamic font's names). What must
// hold: no read outside the bytes, the cache sorted without equal keys, the kerning pairs in
// order, and the written form reads back to the same bytes.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Serialization/TypeConversions.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Tools/TestSupport/HostileObjectRead.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace
{
using namespace morix;

constexpr size_t kMaxInputSize = 1 << 16;

Font* ProduceFont()
{
    return static_cast<Font*>(ProduceObject(&Font::s_TypeRecord, &Font::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

const TypeTree& FontTree()
{
    static TypeTree* tree = [] {
        TypeTree* made = new TypeTree();
        Font* font = ProduceFont();
        test::BuildObjectTypeTree(*font, *made);
        Object::Delete(font);
        return made;
    }();
    return *tree;
}

void CheckFont(const Font& font)
{
    const FontRecord& record = font.GetRecord();
    const dynamic_array<CharacterInfo>& cache = record.GetCharacterCache().GetEntries();
    for (size_t i = 1; i < cache.size(); ++i)
    {
        // NaN scales compare equal to everything; they may sit anywhere.
        if (std::isnan(cache[i - 1].scale) || std::isnan(cache[i].scale))
            continue;
        if (!CharacterKeyLess(KeyOf(cache[i - 1]), KeyOf(cache[i])))
            std::abort();
    }
    for (size_t i = 1; i < record.m_KerningValues.size(); ++i)
    {
        const KerningPair& a = record.m_KerningValues[i - 1];
        const KerningPair& b = record.m_KerningValues[i];
        if (a.left > b.left || (a.left == b.left && a.right > b.right))
            std::abort();
    }
    if (record.IsDynamic() && record.m_FontNames.empty())
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    morix::RegisterTypeConversions();
    (void)FontTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::HostileObjectInput input;
    if (!fuzz::SplitHostileObjectInput(data, size, kMaxInputSize, input))
        return 0;
    Font* font = ProduceFont();
    fuzz::ReadHostileObject(input, *font, FontTree());
    font->AwakeFromLoad(kAwakeModeLoadedFromFile);
    CheckFont(*font);

    const dynamic_array<uint8_t> written = test::WriteObjectBytes(*font);
    Font* again = ProduceFont();
    if (test::ReadObjectBytes<BinaryReadTransfer>(written, *again) != written.size())
        std::abort();
    const dynamic_array<uint8_t> rewritten = test::WriteObjectBytes(*again);
    if (rewritten.size() != written.size() || !std::equal(written.begin(), written.end(), rewritten.begin()))
        std::abort();
    Object::Delete(again);
    Object::Delete(font);
    return 0;
}
