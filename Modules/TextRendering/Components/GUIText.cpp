/*
 * Draws a text element on screen, reports its screen rectangle and loads or saves its settings.
 * Drawing and the rectangle query follow the same path: choose the font, take the generator for
 * the current settings, then place its geometry by anchor offset and transform position. Both have
 * a pixel-exact and a scaled branch whose formulas must stay matched, or hit-testing drifts away
 * from the picture. Because no geometry is kept between calls, a changed field needs no rebuild
 * and shows at the next draw.
 */
#include "Modules/TextRendering/Components/GUIText.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Shaders/SubShader.h"
#include "Runtime/Platform/Linux/ScreenManager.h"
#include "Runtime/Rendering/Drawing/ProjectionHelpers.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/TextStoredForms.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"

namespace morix
{
namespace
{
// The stored fields, read into a copy so that a damaged stream changes nothing.
struct GUITextStoredFields
{
    // Transfer fills this struct by position, so the order here must match its initialiser;
    // swapping anchor and alignment would still compile, as both are 16-bit.
    String text;
    int16_t anchor;
    int16_t alignment;
    Vector2f pixelOffset;
    float lineSpacing;
    float tabSize;
    PPtr<Font> font;
    PPtr<Material> material;
    int32_t fontSize;
    int32_t fontStyle;
    ColorRGBA32 color;
    bool pixelCorrect;
    bool richText;
};

template<class TransferFunction>
void TransferStoredFields(GUITextStoredFields& fields, TransferFunction& transfer)
{
    // The call order, the names and the alignment step make up the stored layout; changing them
    // changes how existing data is read.
    transfer.Transfer(fields.text, "m_Text");
    transfer.Align();
    transfer.Transfer(fields.anchor, "m_Anchor");
    transfer.Transfer(fields.alignment, "m_Alignment");
    transfer.Transfer(fields.pixelOffset, "m_PixelOffset", kMetaFlagVectorField);
    transfer.Transfer(fields.lineSpacing, "m_LineSpacing");
    transfer.Transfer(fields.tabSize, "m_TabSize");
    transfer.Transfer(fields.font, "m_Font");
    transfer.Transfer(fields.material, "m_Material");
    transfer.Transfer(fields.fontSize, "m_FontSize");
    transfer.Transfer(fields.fontStyle, "m_FontStyle", kMetaFlagNotAnimatable);
    StoredTextColor color{fields.color};
    transfer.Transfer(color, "m_Color");
    transfer.Transfer(fields.pixelCorrect, "m_PixelCorrect");
    transfer.Transfer(fields.richText, "m_RichText");
}

Material* ResolveMaterial(InstanceID id) { return id != 0 ? PPtr<Material>::FromInstanceID(id).Get() : nullptr; }

// The pixel-exact anchor point: the viewport position scaled to the size, plus the offset,
// rounded to a pixel.
float PixelPosition(float viewport, float size, float offset) { return std::floor(viewport * size + offset + 0.5f); }
} // namespace

GUIText::GUIText(MemoryLabel label) : GUIElement(label), m_Text(label) {}
GUIText::~GUIText() = default;

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    GUIElement::Transfer(transfer);
    transfer.SetVersion(kVersion);
    // Starts from the current members, so that writing sends out the live values and a remap pass
    // has the present references to work on.
    GUITextStoredFields fields{m_Text,     m_Anchor,   m_Alignment, m_PixelOffset, m_LineSpacing,  m_TabSize, m_Font,
                               m_Material, m_FontSize, m_FontStyle, m_Color,       m_PixelCorrect, m_RichText};
    TransferStoredFields(fields, transfer);
    if constexpr (TransferFunction::IsReading() || kIsReferenceRemapKind<TransferFunction>)
    {
        // Checked before the first assignment, so a failed read leaves these thirteen members as
        // they were rather than half replaced.
        if (TextReaderFailed(transfer))
            return;
        m_Text = fields.text;
        m_Anchor = fields.anchor;
        m_Alignment = fields.alignment;
        m_PixelOffset = fields.pixelOffset;
        m_LineSpacing = fields.lineSpacing;
        m_TabSize = fields.tabSize;
        m_Font = fields.font;
        m_Material = fields.material;
        m_FontSize = fields.fontSize;
        m_FontStyle = fields.fontStyle;
        m_Color = fields.color;
        m_PixelCorrect = fields.pixelCorrect;
        m_RichText = fields.richText;
    }
}

void GUIText::Reset()
{
    GUIElement::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

Font* GUIText::GetFont() const
{
    if (Font* font = m_Font.Get(); font != nullptr)
        return font;
    return GetDefaultFont();
}

// Stored as an instance ID, 0 for null, and resolved again at each use, so clearing it brings back
// the fallback chain of GetFontAndMaterial.
void GUIText::SetMaterial(Material* material) { m_Material.SetInstanceID(material != nullptr ? material->GetInstanceID() : 0); }

GUIText::FontAndMaterial GUIText::GetFontAndMaterial() const
{
    FontAndMaterial result;
    result.font = m_Font.Get();
    result.material = m_Material.Get();
    if (result.material == nullptr && result.font != nullptr)
        result.material = ResolveMaterial(result.font->GetMaterial());
    if (result.font != nullptr && result.material != nullptr)
        return result;
    // Reached when a font or a material is still lacking. The default font is checked here only
    // while it does not yet count as found; a failure returns both pointers null, even if one of
    // them had been assigned.
    if (!IsDefaultFontFound())
    {
        Font* found = GetDefaultFont();
        if (found == nullptr)
        {
            MORIX_LOG_INFO("Couldn't load default font!");
            return {};
        }
        if (ResolveMaterial(found->GetMaterial()) == nullptr)
        {
            MORIX_LOG_INFO("Couldn't load default font material!");
            return {};
        }
    }
    Font* defaultFont = GetDefaultFont();
    // The gaps are filled one by one, so results can mix: a font whose material does not resolve
    // is kept and drawn with the default font's material, and an assigned material without a font
    // is kept and gets the default font.
    if (result.font == nullptr)
        result.font = defaultFont;
    if (result.material == nullptr && defaultFont != nullptr)
        result.material = ResolveMaterial(defaultFont->GetMaterial());
    return result;
}

TextMeshGenerator* GUIText::GetGenerator(Font& font) const
{
    const UTF16String text(m_Text.c_str(), kMemTempAlloc);
    // The settings that shape the text all go into this call, so a changed field is picked up
    // without any notice. The pixel offset is left out because it only moves the finished text.
    return TextMeshGenerator::Get(text, &font.GetRecord(), m_Anchor, m_Alignment, m_RichText, m_PixelCorrect, 0.0f, m_TabSize, m_LineSpacing,
                                  1.0f, m_Color, m_FontSize, m_FontStyle);
}

void GUIText::RenderGUIElement(const Rectf& cameraRect, ShaderPassContext& context)
{
    if (m_Text.length() == 0)
        return;
    const FontAndMaterial drawWith = GetFontAndMaterial();
    if (drawWith.font == nullptr || drawWith.material == nullptr)
        return;
    TextMeshGenerator* generator = GetGenerator(*drawWith.font);
    if (generator == nullptr || generator->mesh == nullptr || generator->mesh->GetVertexCount() == 0)
        return;
    GfxDevice* device = CurrentGfxDevice();
    if (device == nullptr)
        return;
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);

    GfxDeviceMatrixBackup matrices;
    // Saved after the last early return, so each path that changes the matrices reaches the
    // Restore at the end.
    matrices.Save(*device);
    const float width = generator->boundsWidth;
    const float height = generator->boundsHeight;
    Vector2f offset = GetTextAnchorOffset(generator->anchor, width, height, m_PixelCorrect);
    // Alignment 1 adds half the width and 2 the whole width. In pixel-exact mode the half is
    // rounded to a whole pixel: a width of 101 gives floor(50.5 + 0.5) = 51, which keeps the shift
    // on the pixel grid.
    if (m_Alignment == 1)
        offset.x += m_PixelCorrect ? std::floor(width * 0.5f + 0.5f) : width * 0.5f;
    else if (m_Alignment == 2)
        offset.x += width;

    Matrix4x4f view;
    if (m_PixelCorrect)
    {
        LoadPixelOrthoProjection(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height), *device);
        // With a viewport x of 0.25, a width of 1366 and an offset of 3 this is floor(341.5 + 3 +
        // 0.5) = 345.
        const float px = PixelPosition(position.x, cameraRect.width, m_PixelOffset.x);
        const float py = PixelPosition(position.y, cameraRect.height, m_PixelOffset.y);
        Matrix4x4f place;
        place.SetTranslate(Vector3f(px, py, 0.0f));
        Matrix4x4f flip;
        flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        Matrix4x4f shift;
        shift.SetTranslate(Vector3f(offset.x, -offset.y, 0.0f));
        // Applied right to left: shift by the offset, flip, then move to the anchor point. A
        // layout y of 20 with offset 0 and py 100 ends at 80, since layout y grows downward and
        // screen y upward.
        view = place * flip * shift;
    }
    else
    {
        Matrix4x4f projection;
        // One unit spans the whole viewport here, so the transform position is used directly and
        // m_PixelOffset plays no part.
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device->SetProjectionMatrix(projection);
        const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
        const float pixelScale = drawWith.font->GetRecord().m_PixelScale;
        // Converts layout units to viewport units: a pixel scale of 0.1 and a transform scale of 2
        // give 0.01, so text 20 units wide covers 0.2 of the viewport width.
        const float sx = 0.05f * pixelScale * scale.x;
        const float sy = -0.05f * pixelScale * scale.y;
        Matrix4x4f place;
        // sy already carries the flip, hence the minus before offset.y * sy: with a positive scale
        // it moves the text the same way as the pixel-exact branch.
        place.SetTranslate(Vector3f(position.x + offset.x * sx, position.y - offset.y * sy, 0.0f));
        Matrix4x4f size;
        size.SetScale(Vector3f(sx, sy, 1.0f));
        view = place * size;
    }
    device->SetViewMatrix(view);

    // The passes drawn are the first sub-shader's: a material whose active sub-shader has more
    // passes draws no pass the first one lacks.
    Shader* shader = drawWith.material->GetShader();
    const ShaderRuntime* runtime = shader != nullptr ? shader->GetRuntime() : nullptr;
    // A missing shader, runtime or sub-shader gives 0 passes, so the loop is skipped and the
    // matrices are still restored.
    const int32_t firstPasses = runtime != nullptr && runtime->GetSubShaderCount() > 0 ? runtime->GetSubShader(0).GetPassCount() : 0;
    const int32_t passCount = std::min(drawWith.material->GetPassCount(), firstPasses);
    Mesh& mesh = *generator->mesh;
    for (int32_t pass = 0; pass < passCount; ++pass)
    {
        const int32_t channels = drawWith.material->SetPassOfSubShader(pass, context, 0, true);
        if (channels == -1)
            continue;
        for (uint32_t subMesh = 0; subMesh < mesh.GetSubMeshCount(); ++subMesh)
            DrawMeshSubsetWithStreams(static_cast<uint32_t>(channels), mesh, static_cast<int32_t>(subMesh), nullptr);
    }
    matrices.Restore();
}

Rectf GUIText::GetScreenRect(const Rectf&)
{
    if (m_Text.length() == 0)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    Font* font = GetFontAndMaterial().font;
    if (font == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    TextMeshGenerator* generator = GetGenerator(*font);
    if (generator == nullptr)
        return Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    const ScreenManager* screen = ScreenManagerInstance();
    // Without a screen manager the size counts as 0: the pixel-exact rectangle is then placed by
    // the offsets alone, and the scaled one shrinks to nothing.
    const float screenWidth = screen != nullptr ? static_cast<float>(screen->GetWidth()) : 0.0f;
    const float screenHeight = screen != nullptr ? static_cast<float>(screen->GetHeight()) : 0.0f;
    Transform* transform = m_GameObject != nullptr ? m_GameObject->QueryTransform() : nullptr;
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
    const float width = generator->boundsWidth;
    const float height = generator->boundsHeight;
    const Vector2f offset = GetTextAnchorOffset(generator->anchor, width, height, m_PixelCorrect);
    if (m_PixelCorrect)
    {
        const float px = PixelPosition(position.x, screenWidth, m_PixelOffset.x);
        const float py = PixelPosition(position.y, screenHeight, m_PixelOffset.y);
        // The text hangs down from the anchor point while y grows upward, so the origin lies one
        // height lower: py 100, offset 0 and height 20 give y 80.
        return Rectf(px + offset.x, py + offset.y - height, width, height);
    }
    const Vector3f scale = transform != nullptr ? transform->GetWorldScaleLossy() : Vector3f(1.0f, 1.0f, 1.0f);
    const float pixelScale = font->GetRecord().m_PixelScale;
    const float sx = 0.05f * pixelScale * scale.x;
    const float sy = -0.05f * pixelScale * scale.y;
    Rectf rect((position.x + offset.x * sx) * screenWidth, (position.y - offset.y * sy) * screenHeight, width * sx * screenWidth,
               height * sy * screenHeight);
    // sy is negative for a positive scale, so the rectangle starts at its top edge with a negative
    // height. Moving the origin turns y 300, height -40 into y 260, height 40.
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

MORIX_IMPLEMENT_TYPE_RECORD(GUIText);
MORIX_IMPLEMENT_OBJECT_TRANSFER(GUIText);

void RegisterClass_GUIText()
{
    RegisterClass<GUIText>({.className = "GUIText",
                            .classNamespace = "TextRenderingPrivate",
                            .module = "TextRendering",
                            .classID = GUIText::kClassID,
                            .base = &GUIElement::s_TypeRecord,
                            .flags = kClassSealed});
}
} // namespace morix

MORIX_REGISTER_MODULE_CLASS(TextRendering, GUIText);
