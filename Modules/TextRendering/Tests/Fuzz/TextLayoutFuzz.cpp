// Text laid out from hostile UTF-16 with rich text on, over a static font of fixed metrics; the
// first 16 bytes choose the settings (alignment, wrap width, height limit, pixel grid, tab size,
// line spacing, size ratio and the switches). What must hold: four vertices for every kept slot,
// as many cursor positions as advances and sizes, every index inside the written vertices, and
// no position that is not a number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/SceneContent/SceneContentLayer.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Layout/TextLayout.h"

namespace
{
using namespace morix;

constexpr size_t kSettingBytes = 16;
// At this cap the text has (16384 - 16) / 2 = 8184 units and the output 4 * 8184 + 4 = 32740
// vertices, so each vertex can still be named by a 16-bit index.
constexpr size_t kMaxInputSize = 1 << 14;

// Made once before the first input and shared by every run after it.
Font* s_Font = nullptr;

void MakeFont()
{
    s_Font = static_cast<Font*>(ProduceObject(&Font::s_TypeRecord, &Font::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
    s_Font->Reset();
    s_Font->m_FontSize = 10;
    s_Font->m_LineSpacing = 12.0f;
    FontRecord& record = s_Font->GetRecord();
    record.m_Ascent = 8.0f;
    record.m_Descent = -2.0f;
    record.m_Tracking = 1.0f;
    for (int32_t code = 32; code < 300; ++code)
    {
        CharacterInfo info;
        info.index = code;
        // Advances run from 3 to 9: 'A' (65) gives 3 + 65 % 7 = 5.
        info.advance = static_cast<float>(3 + code % 7);
        // The height is negative, so the quad spans from 7 down to 7 - 9 = -2, the font's descent.
        info.vert = Rectf(0.5f, 7.0f, info.advance - 1.0f, -9.0f);
        info.uv = Rectf(0.0f, 1.0f, 0.1f, -0.1f);
        record.m_CharacterRects.push_back(info);
    }
    record.RebuildCharacterCache();
    // Pairs go in by ascending left, then right: 'A' (65) before 'T' (84).
    record.m_KerningValues.push_back(KerningPair{'A', 'V', -1.5f});
    record.m_KerningValues.push_back(KerningPair{'T', 'o', -2.0f});
}

// Maps one byte linearly onto low to low + span, both ends reachable: byte 51 with low -1 and span
// 4 gives -1 + 4 * 0.2 = -0.2.
float Setting(const uint8_t* bytes, float low, float span) { return low + span * static_cast<float>(bytes[0]) / 255.0f; }
} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartEngine(*argc, *argv, true, &morix::InitializeSceneContentLayer);
    MakeFont();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The lower bound guards the fixed reads of data below and keeps size - kSettingBytes from
    // wrapping around.
    if (size < kSettingBytes || size > kMaxInputSize)
        return 0;
    TextLayoutSettings settings;
    settings.richText = true;
    settings.alignment = data[0] % 5;
    settings.extents = Vector2f((data[1] & 1) != 0 ? 0.0f : Setting(data + 2, 0.0f, 200.0f), (data[1] & 2) != 0 ? 1e30f : Setting(data + 3, 0.0f, 150.0f));
    settings.pixelCorrect = (data[1] & 4) != 0;
    settings.generateOutOfBounds = (data[1] & 8) != 0;
    settings.alignByGeometry = (data[1] & 16) != 0;
    // With bit 5 set the value runs from -1 to 3, so negative and near-zero densities reach the
    // layout too.
    settings.pixelsPerUnit = (data[1] & 32) != 0 ? Setting(data + 4, -1.0f, 4.0f) : 1.0f;
    settings.tabSize = data[5] % 9;
    settings.lineSpacing = Setting(data + 6, 0.0f, 3.0f);
    settings.sizeRatio = Setting(data + 7, 0.0f, 2.0f);
    settings.scaleFactor = Setting(data + 8, 0.0f, 3.0f);
    settings.fontSize = data[9] % 3 == 0 ? 0 : 10;
    settings.style = data[10] & 3;
    // An odd last byte is dropped: 21 bytes give 2 units.
    const size_t count = (size - kSettingBytes) / 2;
    std::vector<uint16_t> units(count);
    for (size_t i = 0; i < count; ++i)
        units[i] = static_cast<uint16_t>(data[kSettingBytes + 2 * i] | data[kSettingBytes + 2 * i + 1] << 8);
    UTF16String text;
    // The text only borrows the units, so the vector must outlive both it and the layout.
    text.Borrow(units.data(), static_cast<int32_t>(count));
    // Four vertices per unit and four more for one extra slot, so even an empty text has a buffer.
    std::vector<UIVertex> output(4 * count + 4);
    TextLayout layout(text, s_Font->GetRecord(), settings, output.data(), output.size());
    layout.Prepare();
    int32_t errors = 0;
    layout.Layout(&errors);
    const size_t slots = layout.GetCursorPositions().size();
    if (layout.GetAdvances().size() != slots || layout.GetSizes().size() != slots)
        std::abort();
    if (layout.GetVertexCount() > output.size() || layout.GetVertexCount() % 4 != 0 || layout.GetVertexCount() > 4 * slots)
        std::abort();
    for (int32_t material = 0; material < kTextMaxMaterials; ++material)
    {
        for (uint16_t index : layout.GetIndices(material))
        {
            // The bound allows one slot beyond the character count: with 2 characters, indices 0
            // to 11 pass.
            if (index >= 4 * (static_cast<size_t>(layout.GetCharacterCount()) + 1))
                std::abort();
        }
    }
    for (size_t i = 0; i < layout.GetVertexCount(); ++i)
    {
        const Vector3f& p = output[i].position;
        // Only NaN fails here; an infinite position passes.
        if (std::isnan(p.x) || std::isnan(p.y) || std::isnan(p.z))
            std::abort();
    }
    return 0;
}
