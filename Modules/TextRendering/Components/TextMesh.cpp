/*
 * Turns a text and its layout settings into a mesh that the object's MeshRenderer draws. Each
 * setter stores a changed value and calls RebuildMesh, which takes a generator for the settings
 * and copies its geometry, placed and scaled, into a mesh this component owns. SetupMeshRenderer
 * hands that mesh, and the font's material where none is set, to the renderer. Live instances sit
 * in one shared list, which has no lock here, so that RebuildAllTextMeshes can refresh them
 * together.
 */
#include "Modules/TextRendering/Components/TextMesh.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Logging/LogMessageOnce.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/Formatting.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/Messages/MessageHandlerTable.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/ObjectReferenceTransfer.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Fonts/TextStoredForms.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Modules/TextRendering/Layout/TextPlacement.h"

namespace morix
{
namespace
{
constexpr uint32_t kOwnMeshHideFlags = 61;

// Every live text mesh, for the rebuild after a font texture changes.
dynamic_array<TextMesh*>& LiveTextMeshes()
{
    // Built on first use, so that a text mesh can register itself regardless of static
    // initialisation order. It holds plain pointers; the constructor and destructor keep it
    // current.
    static dynamic_array<TextMesh*> meshes(kMemFont);
    return meshes;
}

// The cast holds because InitializeClass registers this handler for TextMesh. It lets a
// MeshRenderer that arrives after the text still get the mesh.
void HandleTextMeshDidAddComponent(Object* receiver, int, const MessageData&) { static_cast<TextMesh*>(receiver)->SetupMeshRenderer(); }

// The stored fields, read into a copy so that a damaged stream changes nothing.
struct TextMeshStoredFields
{
    // Transfer fills this struct by position, and neighbouring floats or 16-bit fields could be
    // swapped without a compile error.
    String text;
    float offsetZ;
    float characterSize;
    float lineSpacing;
    int16_t anchor;
    int16_t alignment;
    float tabSize;
    int32_t fontSize;
    int32_t fontStyle;
    bool richText;
    PPtr<Font> font;
    ColorRGBA32 color;
};

template<class TransferFunction>
void TransferStoredFields(TextMeshStoredFields& fields, TransferFunction& transfer)
{
    transfer.Transfer(fields.text, "m_Text");
    transfer.Align();
    transfer.Transfer(fields.offsetZ, "m_OffsetZ");
    transfer.Transfer(fields.characterSize, "m_CharacterSize");
    transfer.Transfer(fields.lineSpacing, "m_LineSpacing");
    transfer.Transfer(fields.anchor, "m_Anchor");
    transfer.Transfer(fields.alignment, "m_Alignment");
    transfer.Transfer(fields.tabSize, "m_TabSize");
    transfer.Transfer(fields.fontSize, "m_FontSize");
    transfer.Transfer(fields.fontStyle, "m_FontStyle", kMetaFlagNotAnimatable);
    transfer.Transfer(fields.richText, "m_RichText");
    transfer.Align();
    transfer.Transfer(fields.font, "m_Font");
    StoredTextColor color{fields.color};
    transfer.Transfer(color, "m_Color");
}

} // namespace

TextMesh::TextMesh(MemoryLabel label) : Component(label), m_Text(label)
{
    LiveTextMeshes().push_back(this);
}

TextMesh::~TextMesh()
{
    dynamic_array<TextMesh*>& live = LiveTextMeshes();
    if (auto found = std::find(live.begin(), live.end(), this); found != live.end())
        live.erase(found);
}

template<class TransferFunction>
void TextMesh::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(kVersion);
    TextMeshStoredFields fields{m_Text,     m_OffsetZ,   m_CharacterSize, m_LineSpacing, m_Anchor, m_Alignment, m_TabSize,
                                m_FontSize, m_FontStyle, m_RichText,      m_Font,        m_Color};
    TransferStoredFields(fields, transfer);
    if constexpr (TransferFunction::IsReading() || kIsReferenceRemapKind<TransferFunction>)
    {
        // A failed read returns before the first assignment, so these twelve members are replaced
        // together or not at all.
        if (TextReaderFailed(transfer))
            return;
        m_Text = fields.text;
        m_OffsetZ = fields.offsetZ;
        m_CharacterSize = fields.characterSize;
        m_LineSpacing = fields.lineSpacing;
        m_Anchor = fields.anchor;
        m_Alignment = fields.alignment;
        m_TabSize = fields.tabSize;
        m_FontSize = fields.fontSize;
        m_FontStyle = fields.fontStyle;
        m_RichText = fields.richText;
        m_Font = fields.font;
        m_Color = fields.color;
    }
}

void TextMesh::Reset()
{
    Component::Reset();
    m_OffsetZ = 0.0f;
    m_CharacterSize = 1.0f;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
}

void TextMesh::CleanupBeforeDestroy()
{
    if (m_Mesh != nullptr)
    {
        Mesh* mesh = m_Mesh;
        // Cleared before the delete, so that nothing running during it can reach the dying mesh
        // through this component.
        m_Mesh = nullptr;
        Object::Delete(mesh);
    }
    Component::CleanupBeforeDestroy();
}

void TextMesh::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Component::AwakeFromLoad(mode);
    // Only values loaded from a file are checked; the setters store theirs without a warning.
    if ((mode & kAwakeModeLoadedFromFile) == kAwakeModeLoadedFromFile)
        WarnOfLoadedValuesThatNameNothing();
    // An inactive object is skipped: its mesh waits for a later awake or the next RebuildMesh
    // call, which itself does not ask whether the object is active.
    if (m_GameObject != nullptr && m_GameObject->IsActiveInHierarchy())
    {
        SetupMeshRenderer();
        RebuildMesh();
    }
}

void TextMesh::WarnOfLoadedValuesThatNameNothing() const
{
    struct Check
    {
        const char* what;
        int32_t value, first, last;
    };
    // Styles: normal, bold, italic, both; anchors: the nine corners and edges; alignments: left,
    // centre, right. A font size of 0 takes the font's own.
    const Check checks[] = {
        {"a font size", m_FontSize, 0, INT32_MAX},
        {"a font style", m_FontStyle, 0, 3},
        {"an anchor", m_Anchor, 0, 8},
        {"an alignment", m_Alignment, 0, 2},
    };
    // Both ends are inclusive and the value is only reported, not corrected: a style of 4 is
    // logged and stays 4.
    for (const Check& check : checks)
        if (check.value < check.first || check.value > check.last)
            LogMessageOnce(FormatString("TextMesh '%s' has %s of %d, which names none", GetName(), check.what, check.value),
                           kLogModeWarning, GetInstanceID());
}

Font* TextMesh::GetFont() const
{
    if (Font* font = m_Font.Get(); font != nullptr)
        return font;
    return GetDefaultFont();
}

Mesh* TextMesh::GetMesh()
{
    if (m_Mesh == nullptr)
    {
        Object* made = ProduceObjectOfClass<Mesh>(kMemBaseObject, CreationMode::kRegister);
        Mesh* mesh = made != nullptr ? static_cast<Mesh*>(Object::AssignNewInstanceID(made)) : nullptr;
        // On failure m_Mesh stays null, so the next call tries again, and callers have to handle a
        // null result.
        if (mesh == nullptr)
            return nullptr;
        mesh->Reset();
        mesh->AwakeFromLoad(kAwakeModeClone);
        mesh->SetHideFlags(static_cast<HideFlags>(kOwnMeshHideFlags));
        // Reused by each later rebuild, so the ID given to the renderer stays the same until
        // CleanupBeforeDestroy deletes the mesh.
        m_Mesh = mesh;
    }
    return m_Mesh;
}

void TextMesh::SetupMeshRenderer()
{
    if (m_GameObject == nullptr || !m_GameObject->IsActiveInHierarchy())
        return;
    MeshRenderer* renderer = m_GameObject->QueryComponent<MeshRenderer>();
    if (renderer == nullptr)
        return;
    Mesh* mesh = GetMesh();
    renderer->SetMeshID(mesh != nullptr ? mesh->GetInstanceID() : 0);
    if (renderer->GetMaterialCount() < 1)
        return;
    const InstanceID slot = renderer->GetMaterialID(0);
    // A slot whose material still resolves is left alone, so a material chosen for this object
    // survives; only an empty slot or a dangling ID gets the font's.
    if (slot != 0 && DereferenceInstanceID(slot) != nullptr)
        return;
    // Without any font the slot keeps what it has.
    if (Font* font = GetFont(); font != nullptr)
        renderer->SetMaterialID(0, font->GetMaterial());
}

void TextMesh::RebuildMesh()
{
    ++m_RebuildCount;
    Mesh* mesh = GetMesh();
    if (mesh == nullptr)
        return;
    Font* font = GetFont();
    // Stays null without a font. The else branch below relies on this: a generator implies a font,
    // whose record it reads without another test.
    TextMeshGenerator* generator = nullptr;
    if (font != nullptr)
    {
        const UTF16String text(m_Text.c_str(), kMemTempAlloc);
        generator = TextMeshGenerator::Get(text, &font->GetRecord(), m_Anchor, m_Alignment, m_RichText, false, 0.0f, m_TabSize, m_LineSpacing,
                                           1.0f, m_Color, m_FontSize, m_FontStyle);
    }
    if (generator == nullptr || generator->mesh == nullptr)
    {
        // No font at all: an empty mesh still reaches the renderer.
        mesh->Clear(true);
    }
    else
    {
        // Alignment 1 adds half the width and 2 the full width. With an anchor offset of -50, a
        // width of 100 and alignment 1, the x offset becomes 0.
        Vector2f offset = GetTextAnchorOffset(generator->anchor, generator->boundsWidth, generator->boundsHeight, false);
        if (m_Alignment == 1)
            offset.x += generator->boundsWidth * 0.5f;
        else if (m_Alignment == 2)
            offset.x += generator->boundsWidth;
        const float s = m_CharacterSize * font->GetRecord().m_PixelScale;
        Matrix4x4f translate;
        translate.SetTranslate(Vector3f(offset.x * s, offset.y * s, m_OffsetZ));
        Matrix4x4f scale;
        scale.SetScale(Vector3f(s, -s, s));
        // The scale is applied first and the move second, so m_OffsetZ is not multiplied by s.
        // Character size 2 and pixel scale 0.1 give s = 0.2; with no offset, layout point (10, 5)
        // lands at (2, -1), flipped because layout y grows downward.
        const Matrix4x4f matrix = translate * scale;
        // Copied rather than shared, since this mesh gets its own placement and the generator's
        // must stay as it was laid out.
        mesh->CopyTransformed(*generator->mesh, matrix);
        AABB bounds;
        TransformAABB(generator->mesh->GetBounds(), matrix, bounds);
        mesh->SetBounds(bounds);
    }
    if (m_GameObject != nullptr)
    {
        // Set again on each rebuild because a renderer may have been added, or the mesh made,
        // since SetupMeshRenderer last ran.
        if (MeshRenderer* renderer = m_GameObject->QueryComponent<MeshRenderer>(); renderer != nullptr)
            renderer->SetMeshID(mesh->GetInstanceID());
    }
}

void TextMesh::SetText(const char* utf8, size_t byteCount)
{
    // Two empty texts count as equal before memcmp is reached, so utf8 is not read for them.
    if (m_Text.length() == byteCount && (byteCount == 0 || std::memcmp(m_Text.c_str(), utf8, byteCount) == 0))
        return;
    m_Text.AssignChars(utf8, byteCount);
    RebuildMesh();
}

void TextMesh::SetFont(InstanceID font)
{
    if (m_Font.GetInstanceID() == font)
        return;
    m_Font.SetInstanceID(font);
    RebuildMesh();
}

namespace
{
template<class T>
bool StoreIfChanged(T& field, T value)
{
    // Both arguments deduce T, so their types must match exactly. A NaN differs from itself and
    // therefore counts as a change each time.
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TextMesh::SetFontSize(int32_t size)
{
    if (StoreIfChanged(m_FontSize, size))
        RebuildMesh();
}

void TextMesh::SetFontStyle(int32_t style)
{
    if (StoreIfChanged(m_FontStyle, style))
        RebuildMesh();
}

void TextMesh::SetAlignment(int32_t alignment)
{
    // Narrowed first, so the test compares what would be stored: 65537 becomes 1 and is no change
    // if the alignment is already 1.
    if (StoreIfChanged(m_Alignment, static_cast<int16_t>(alignment)))
        RebuildMesh();
}

void TextMesh::SetAnchor(int32_t anchor)
{
    if (StoreIfChanged(m_Anchor, static_cast<int16_t>(anchor)))
        RebuildMesh();
}

void TextMesh::SetOffsetZ(float value)
{
    if (StoreIfChanged(m_OffsetZ, value))
        RebuildMesh();
}

void TextMesh::SetCharacterSize(float value)
{
    if (StoreIfChanged(m_CharacterSize, value))
        RebuildMesh();
}

void TextMesh::SetLineSpacing(float value)
{
    if (StoreIfChanged(m_LineSpacing, value))
        RebuildMesh();
}

void TextMesh::SetTabSize(float value)
{
    if (StoreIfChanged(m_TabSize, value))
        RebuildMesh();
}

void TextMesh::SetRichText(bool value)
{
    if (StoreIfChanged(m_RichText, value))
        RebuildMesh();
}

void TextMesh::SetColor(ColorRGBA32 color)
{
    if (StoreIfChanged(m_Color, color))
        RebuildMesh();
}

// The setters skip unchanged values, so a change in a font's texture needs this direct call of
// RebuildMesh on each live instance.
void RebuildAllTextMeshes()
{
    // A rebuild may not add or remove text meshes, but copy the list in case a handler does.
    dynamic_array<TextMesh*> meshes(LiveTextMeshes(), kMemTempAlloc);
    for (TextMesh* mesh : meshes)
        mesh->RebuildMesh();
}

void TextMesh::InitializeClass()
{
    // Reached through the initializeClass entry of the registration below; without it
    // HandleTextMeshDidAddComponent would not be called.
    GetMessageHandlerTable().RegisterHandler(&TextMesh::s_TypeRecord, kOnDidAddComponentMessage, &HandleTextMeshDidAddComponent,
                                             &Component::s_TypeRecord);
}

MORIX_IMPLEMENT_TYPE_RECORD(TextMesh);
MORIX_IMPLEMENT_OBJECT_TRANSFER(TextMesh);

void RegisterClass_TextMesh()
{
    RegisterClass<TextMesh>({.className = "TextMesh",
                             .classNamespace = "TextRenderingPrivate",
                             .module = "TextRendering",
                             .classID = TextMesh::kClassID,
                             .base = &Component::s_TypeRecord,
                             .flags = kClassSealed,
                             .initializeClass = &TextMesh::InitializeClass});
}
} // namespace morix

MORIX_REGISTER_MODULE_CLASS(TextRendering, TextMesh);
