#include <string>

#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Mesh/MeshFilter.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Rendering/GUI/GUILayer.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Modules/TextRendering/Components/GUIText.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Tools/SampleGame/Builder/ListedLevel.h"
#include "Tools/SampleGame/Builder/SceneKindWriting.h"
#include "Tools/SampleGame/Scenes/Text/TextEntry.h"

namespace morix
{
namespace TextLevel
{
void AddScripts(ListedLevel& level) { level.AddScript("SampleTextProbe", "text scene's probe"); }

// The camera draws the GUI texts.
void AddLayer(ListedLevel& level)
{
    if (level.cameraObject->QueryComponent<GUILayer>() == nullptr)
        level.cameraObject->AppendComponentPair(Make<GUILayer>());
}

ColorRGBA32 BytesOf(const ColorRGBA& color)
{
    const auto unorm = [](float value) { return static_cast<uint8_t>(value <= 0.0f ? 0 : value >= 1.0f ? 255 : int(value * 255.0f + 0.5f)); };
    return ColorRGBA32(unorm(color.r), unorm(color.g), unorm(color.b), unorm(color.a));
}

// The label (a TextMesh whose renderer takes the font's material into its empty first slot when
// the scene loads) and the overlay (a GUIText with no font of its own: the default font draws
// it); the label names the built-in "Arial.ttf" of the built-in resources.
void AddTexts(ListedLevel& level)
{
    const ListedText& listed = *level.listed.Find<ListedText>();
    const int64_t fontPathID = BuiltinResourcePathID("Arial.ttf", "Font");
    if (fontPathID == 0)
        Fail("the built-in resources hold no font Arial.ttf");
    Font* font = Make<Font>();
    level.Own(*font);
    level.writer.MapExternalReference(font->GetInstanceID(), kBuiltinResourceFileName, fontPathID);
    // A stand-in for the built-in font (only its reference is written), dynamic as that font
    // is, so that the label's size override is one a dynamic font takes while it is made here.
    font->GetRecord().m_ConvertCase = kFontConvertCaseDynamic;

    GameObject* labelObject = level.MakeGameObject("Label");
    level.TransformOf(*labelObject).SetLocalPosition(listed.label.position);
    MeshFilter* filter = Make<MeshFilter>();
    labelObject->AppendComponentPair(filter);
    MeshRenderer* renderer = Make<MeshRenderer>();
    labelObject->AppendComponentPair(renderer);
    renderer->SetMaterialCount(1);
    renderer->SetShadowCastingMode(kShadowCastingOff);
    renderer->SetReceiveShadows(false);
    TextMesh* label = Make<TextMesh>();
    labelObject->AppendComponentPair(label);
    label->SetFont(font->GetInstanceID());
    label->SetFontSize(listed.label.fontSize);
    label->SetAnchor(listed.label.anchor);
    label->SetAlignment(listed.label.alignment);
    label->SetCharacterSize(listed.label.characterSize);
    label->SetColor(BytesOf(listed.label.color));
    label->SetText(listed.label.text.data(), listed.label.text.size());

    if (listed.hasOverlay)
    {
        GameObject* overlayObject = level.MakeGameObject("Overlay");
        level.TransformOf(*overlayObject).SetLocalPosition(Vector3f(listed.overlay.position.x, listed.overlay.position.y, 0.0f));
        GUIText* overlay = Make<GUIText>();
        overlayObject->AppendComponentPair(overlay);
        overlay->m_Text.AssignChars(listed.overlay.text.data(), listed.overlay.text.size());
        overlay->m_Anchor = static_cast<int16_t>(listed.overlay.anchor);
        overlay->m_PixelCorrect = true;
        overlay->m_RichText = true;
        overlay->m_PixelOffset = listed.overlay.pixelOffset;
        overlay->m_Color = BytesOf(listed.overlay.color);
    }

    GameObject* probeObject = level.MakeGameObject("Text Probe");
    MonoBehaviour* probe = level.AddBehaviour(*probeObject, "SampleTextProbe", "text scene's probe");
    ManagedMethodCall configure = ConfigurationCall("ConfigureTextProbe");
    configure.Arguments().AddObject(probe->GetInstance());
    configure.Arguments().AddInt(level.listed.frames);
    RunConfiguration(configure, "ConfigureTextProbe");
}
} // namespace TextLevel

const SceneKindWriting kTextWriting = {
    .scripts = TextLevel::AddScripts,
    .camera = TextLevel::AddLayer,
    .afterCubes = TextLevel::AddTexts,
    .assembly = "MorixEngine.TextRenderingModule.dll",
};
} // namespace morix
