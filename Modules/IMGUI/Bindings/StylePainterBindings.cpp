/*
 * Draws rounded rects, textures and text for managed painter objects, and measures text for them.
 * Each drawing or measuring call checks the painter's native pointer, converts the managed
 * arguments and passes them to a StylePainter function. Text goes through PainterLayout, which
 * asks the text module for a mesh: drawing places that mesh by its anchor, while measuring reads
 * its bounds. Scale and clip are read from the current GUI state on each call, so the one order a
 * painter needs is Init before its other calls.
 */
#include "Modules/IMGUI/Bindings/StylePainterBindings.h"

#include <cmath>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Foundation/Strings/UTF16String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Materials/SharedMaterialData.h"
#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/BuiltinTextures.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Rendering/GUI/GUITexture.h"
#include "Runtime/Rendering/GUI/GUITextureDrawing.h"
#include "Runtime/Rendering/MeshRenderers/MeshSubsetDrawing.h"
#include "Modules/IMGUI/Drawing/GUIClipTexture.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/TextRendering/Fonts/Font.h"

namespace morix
{
namespace
{
// The painter keeps no state: every managed painter shares this one record, so nothing is
// allocated per painter and nothing leaks without a release call.
struct StylePainterRecord
{
    int32_t unused = 0;
};
// Nothing reads its contents; its address is the non-null mark that RequirePainter looks for.
StylePainterRecord s_SharedPainter;

// Null without the text service, its generator, a font or a text; callers turn that into no
// drawing or a zero result. The layout belongs to the text module's cache, so callers use it at
// once and do not delete it.
TextMeshGeneratorResult* PainterLayout(const StylePainterText& text, float wrapWidth, uint32_t packedColor)
{
    const TextRenderingModuleInterface* service = GetTextRenderingInterface();
    if (service == nullptr || service->GetTextMeshGenerator == nullptr || text.font == nullptr || text.text == nullptr)
        return nullptr;
    const GUIState& gui = GetCurrentGUIState();
    // The mesh is requested for the density it is shown at: 2 pixels per point under a clip scale
    // of 1.5 gives 3.
    const float scale = gui.pixelsPerPoint * gui.clipState.GetScale();
    // Red sits in the lowest byte and alpha in the highest: 0x80FF0000 unpacks to red 0, green 0,
    // blue 255, alpha 128.
    const ColorRGBA32 color(static_cast<uint8_t>(packedColor & 0xFF), static_cast<uint8_t>((packedColor >> 8) & 0xFF),
                            static_cast<uint8_t>((packedColor >> 16) & 0xFF), static_cast<uint8_t>(packedColor >> 24));
    // Alignment 3 follows the anchor's column; the painter's tab stops are 4 units apart.
    return service->GetTextMeshGenerator(*text.text, *text.font, text.anchor, 3, text.richText, true, wrapWidth, 4.0f, 1.0f, scale, color,
                                         text.fontSize, text.fontStyle);
}

// A width of 120.7 measures at 120. Without word wrap the width is 0, whatever the text record
// holds.
float MeasureWrapWidth(const StylePainterText& text) { return text.wordWrap ? std::trunc(text.wrapWidth) : 0.0f; }

// Draws the layout's mesh with the clipped text material, replacing the device's view for the
// length of the draw.
void DrawLayoutMesh(TextMeshGeneratorResult& layout, const Rectf& rect, Font& font)
{
    GfxDevice* device = CurrentGfxDevice();
    ShaderPassContext* context = GetGlobalShaderPassContext();
    Material* material = GetGUITextureClipTextMaterial();
    // Leaving here needs no clean-up, since neither the material nor the device has been changed
    // yet.
    if (device == nullptr || context == nullptr || material == nullptr || layout.mesh == nullptr)
        return;
    SharedMaterialData* shared = material->GetSharedData();
    // The properties must be built before the colour and texture are set below.
    if (shared == nullptr || !shared->HasFlag(kPropertiesValid))
        material->BuildProperties();
    // Unsharing comes first, so that the pass cache dropped next is this material's own and not
    // one that other materials still use.
    material->UnshareData();
    if (SharedMaterialData* own = material->GetSharedData())
        own->InvalidatePassCache();
    static const FastPropertyName kColor("_Color");
    static const FastPropertyName kMainTex("_MainTex");
    // The text colour already went into the layout, so a white tint keeps it from being applied
    // twice.
    material->SetColor(kColor, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
    material->SetTexture(kMainTex, PPtr<Texture>::FromInstanceID(font.GetTexture()).Get());

    // Saved before the view is replaced; both matrices go back on the device after the last pass.
    const Matrix4x4f view = device->GetViewMatrix();
    const Matrix4x4f world = device->GetWorldMatrix();
    // The translation replaces the view instead of being multiplied onto it, so the mesh's own
    // coordinates count from this aligned point.
    const Vector2f anchor = AlignPointToDevice(StylePainterAnchorPoint(layout.anchor, rect, layout.boundsHeight));
    Matrix4x4f place;
    place.SetTranslate(Vector3f(anchor.x, anchor.y, 0.0f));
    device->SetViewMatrix(place);
    Shader* shader = material->GetShaderOrError();
    const int32_t subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int32_t pass = 0; pass < material->GetPassCount(); ++pass)
    {
        // The answer is the set of vertex channels to feed to the mesh draw; -1 means that the
        // pass could not be set, and the remaining passes are still tried.
        const int32_t channels = material->SetPassOfSubShader(pass, *context, subShader, true);
        if (channels == -1)
            continue;
        for (uint32_t subMesh = 0; subMesh < layout.mesh->GetSubMeshCount(); ++subMesh)
            DrawMeshSubsetWithStreams(static_cast<uint32_t>(channels), *layout.mesh, static_cast<int32_t>(subMesh), nullptr);
    }
    // The view is put back before the world matrix. A new early exit inside the pass loop would
    // have to restore both as well.
    device->SetViewMatrix(view);
    device->SetWorldMatrix(world);
}
} // namespace

// A plain rect is the texture draw with a white texture and no slice borders, so only the colour,
// border widths and corner radii shape the result.
void StylePainterDrawRect(const Rectf& rect, const ColorRGBA& color, const Vector4f& borderWidths, const Vector4f& cornerRadii)
{
    DrawGUITexture(rect, BuiltinWhiteTexture(), Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, GetCurrentGUIState().pixelsPerPoint,
                   PackGUIColor(color), borderWidths, cornerRadii, GetGUIRoundedRectMaterial(), -1);
}

void StylePainterDrawTexture(const Rectf& rect, Texture* texture, const ColorRGBA& color, const Vector4f& borderWidths,
                             const Vector4f& cornerRadii, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    // The slice borders arrive as left, top, right, bottom, but DrawGUITexture takes left, right,
    // top, bottom: 1, 2, 3, 4 is passed on as 1, 3, 2, 4.
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, GetCurrentGUIState().pixelsPerPoint,
                   PackGUIColor(color), borderWidths, cornerRadii, GetGUIRoundedRectMaterial(), -1);
}

// Without a font it returns before the clip texture is touched.
void StylePainterDrawText(const Rectf& rect, const StylePainterText& text, const ColorRGBA& color, int32_t clipping)
{
    if (text.font == nullptr)
        return;
    const float wrapWidth = text.wordWrap ? text.wrapWidth : 0.0f;
    // Read before drawing, as this is the rect the clip texture is set to again at the end.
    const Rectf visible = GetCurrentGUIState().clipState.GetVisibleRect();
    if (clipping == 1)
        SetGUIClipTextureRect(rect);
    // A missing layout skips only the draw; control must still reach the clip reset below.
    if (TextMeshGeneratorResult* layout = PainterLayout(text, wrapWidth, PackGUIColor(color)))
        DrawLayoutMesh(*layout, rect, *text.font);
    if (clipping == 1)
        SetGUIClipTextureRect(visible);
}

float StylePainterTextWidth(const StylePainterText& text)
{
    // The colour does not matter for measuring, so 0 is passed.
    const TextMeshGeneratorResult* layout = PainterLayout(text, MeasureWrapWidth(text), 0u);
    return layout != nullptr ? layout->boundsWidth : 0.0f;
}

float StylePainterTextHeight(const StylePainterText& text)
{
    const TextMeshGeneratorResult* layout = PainterLayout(text, MeasureWrapWidth(text), 0u);
    return layout != nullptr ? layout->boundsHeight : 0.0f;
}

Vector2f StylePainterCursorPosition(const StylePainterText& text, const Rectf& rect, int32_t index)
{
    const TextRenderingModuleInterface* service = GetTextRenderingInterface();
    TextMeshGeneratorResult* layout = PainterLayout(text, text.wrapWidth, 0u);
    // The order of the tests matters: a non-null layout proves that the service exists, since
    // PainterLayout returns null without it.
    if (layout == nullptr || service->GetCursorPosition == nullptr)
        return Vector2f(0.0f, 0.0f);
    return service->GetCursorPosition(*layout, rect, index);
}

// The anchor counts row by row, so 5 is column 2 of row 1. In a rect at (10, 20) sized 100 by 40,
// a text 10 high then starts at x = 110 and y = (40 + 40 - 10) / 2 = 35.
Vector2f StylePainterAnchorPoint(int32_t anchor, const Rectf& rect, float textHeight)
{
    if (anchor < 0 || anchor > 8)
        return Vector2f(0.0f, 0.0f);
    const int32_t column = anchor % 3, row = anchor / 3;
    // This is the line the text is aligned to, not its left edge, so no text width is subtracted.
    const float x = column == 0 ? rect.x : column == 1 ? rect.x + rect.width / 2.0f : rect.x + rect.width;
    // A text taller than the rect is not clamped: in the middle row it sticks out equally above
    // and below, in the lower row only above.
    const float y = row == 0 ? rect.y : row == 1 ? (rect.height + 2.0f * rect.y - textHeight) / 2.0f : rect.y + rect.height - textHeight;
    return Vector2f(x, y);
}

namespace
{
// Must come first in each call except Init. It rejects a null object as well as a painter that
// Init has not yet given a record.
void RequirePainter(MonoObject* self)
{
    if (self == nullptr || GetManagedObjectNativePointer(self) == nullptr)
        ThrowNullReferenceException("GetRef");
}

// StylePainterText holds only a pointer to the string, so callers keep this result in a local
// until the painter function returns.
UTF16String ManagedText(MonoString* text)
{
    UTF16String converted(kMemUTF16String);
    converted.InitFromManagedString(text, kMemUTF16String);
    return converted;
}

// Cannot use RequirePainter, as the native pointer is still null here. A second call stores the
// same address again and changes nothing.
void StylePainter_Init(MonoObject* self)
{
    if (self == nullptr)
        ThrowNullReferenceException("GetRef");
    SetManagedObjectNativePointer(self, &s_SharedPainter);
}

void StylePainter_DrawRect(MonoObject* self, const Rectf* rect, const ColorRGBA* color, const Vector4f* borderWidths, const Vector4f* cornerRadii)
{
    RequirePainter(self);
    StylePainterDrawRect(*rect, *color, *borderWidths, *cornerRadii);
}

// The rectangle after the texture is not used: the whole texture is drawn.
void StylePainter_DrawTexture(MonoObject* self, const Rectf* rect, MonoObject* texture, const Rectf*, const ColorRGBA* color,
                              const Vector4f* borderWidths, const Vector4f* cornerRadii, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    RequirePainter(self);
    StylePainterDrawTexture(*rect, NativeOfManaged<Texture>(texture), *color, *borderWidths, *cornerRadii, left, top, right, bottom);
}

void StylePainter_DrawText(MonoObject* self, const Rectf* rect, MonoString* text, MonoObject* font, int32_t fontSize, int32_t fontStyle,
                           const ColorRGBA* color, int32_t anchor, uint8_t wordWrap, float wrapWidth, uint8_t richText, int32_t clipping)
{
    RequirePainter(self);
    const UTF16String converted = ManagedText(text);
    const StylePainterText painted{&converted, NativeOfManaged<Font>(font), fontSize, fontStyle, anchor, wordWrap != 0, richText != 0, wrapWidth};
    StylePainterDrawText(*rect, painted, *color, clipping);
}

// The returned record points at the text argument, so it must not outlive the caller's string.
StylePainterText MeasuredText(const UTF16String& text, uint8_t wordWrap, float wrapWidth, MonoObject* font, int32_t fontSize, int32_t fontStyle,
                              int32_t anchor, uint8_t richText)
{
    return StylePainterText{&text, NativeOfManaged<Font>(font), fontSize, fontStyle, anchor, wordWrap != 0, richText != 0, wrapWidth};
}

float StylePainter_ComputeTextWidth(MonoObject* self, MonoString* text, float wrapWidth, uint8_t wordWrap, MonoObject* font, int32_t fontSize,
                                    int32_t fontStyle, int32_t anchor, uint8_t richText)
{
    RequirePainter(self);
    const UTF16String converted = ManagedText(text);
    return StylePainterTextWidth(MeasuredText(converted, wordWrap, wrapWidth, font, fontSize, fontStyle, anchor, richText));
}

float StylePainter_ComputeTextHeight(MonoObject* self, MonoString* text, float wrapWidth, uint8_t wordWrap, MonoObject* font, int32_t fontSize,
                                     int32_t fontStyle, int32_t anchor, uint8_t richText)
{
    RequirePainter(self);
    const UTF16String converted = ManagedText(text);
    return StylePainterTextHeight(MeasuredText(converted, wordWrap, wrapWidth, font, fontSize, fontStyle, anchor, richText));
}

void StylePainter_GetCursorPosition(MonoObject* self, MonoString* text, MonoObject* font, int32_t fontSize, int32_t fontStyle, int32_t anchor,
                                    float wrapWidth, uint8_t richText, const Rectf* rect, int32_t cursorIndex, Vector2f* out)
{
    RequirePainter(self);
    const UTF16String converted = ManagedText(text);
    // Word wrap is set to true, but the cursor path does not read it: StylePainterCursorPosition
    // hands the wrap width straight to the layout.
    const StylePainterText measured{&converted, NativeOfManaged<Font>(font), fontSize, fontStyle, anchor, true, richText != 0, wrapWidth};
    *out = StylePainterCursorPosition(measured, *rect, cursorIndex);
}

// clang-format off
#define MORIX_STYLE_PAINTER_CALLS(CALL) \
    CALL("StylePainter", Init, StylePainter_Init) \
    CALL("StylePainter", INTERNAL_CALL_DrawRect_Internal, StylePainter_DrawRect) \
    CALL("StylePainter", INTERNAL_CALL_DrawTexture_Internal, StylePainter_DrawTexture) \
    CALL("StylePainter", INTERNAL_CALL_DrawText_Internal, StylePainter_DrawText) \
    CALL("StylePainter", ComputeTextWidth_Internal, StylePainter_ComputeTextWidth) \
    CALL("StylePainter", ComputeTextHeight_Internal, StylePainter_ComputeTextHeight) \
    CALL("StylePainter", INTERNAL_CALL_GetCursorPosition_Internal, StylePainter_GetCursorPosition)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kStylePainter, MORIX_STYLE_PAINTER_CALLS)
} // namespace

const char* const* GetStylePainterBindingNames() { return kStylePainterNames; }

// Names and functions come from the one MORIX_STYLE_PAINTER_CALLS list, which keeps each name
// beside its function; new calls belong there.
void RegisterStylePainterBindings() { RegisterInternalCallTable(kStylePainterNames, kStylePainterFunctions); }
} // namespace morix
