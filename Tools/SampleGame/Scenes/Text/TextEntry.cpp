/*
 * Turns a scene's "text" value into an immutable ListedText, which TextLevel later finds by its
 * kind and builds objects from. Read fills the label first, then the overlay if there is one, and
 * checks the texts last. It works from the kind's own value alone.
 */
#include "Tools/SampleGame/Scenes/Text/TextEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace TextEntryReading
{
std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    ListedText out;
    const JsonValue& label = read.Member(value, "label");
    out.label.text = read.Text(label, "text");
    out.label.position = read.Vector3Of(label, "position");
    out.label.anchor = read.Whole(label, "anchor", 0, 8);
    out.label.alignment = read.Whole(label, "alignment", 0, 2);
    out.label.characterSize = read.Number(label, "characterSize");
    out.label.fontSize = read.Whole(label, "fontSize", 0, 500);
    out.label.color = read.ColorOf(read.Member(label, "color"), "color", 4);
    // Without the key, hasOverlay stays false and AddTexts makes no overlay object.
    if (SceneReader::Has(value, "overlay"))
    {
        const JsonValue& overlay = read.Member(value, "overlay");
        out.hasOverlay = true;
        out.overlay.text = read.Text(overlay, "text");
        out.overlay.position = read.Vector2Of(overlay, "position");
        out.overlay.pixelOffset = read.Vector2Of(overlay, "pixelOffset");
        // The range 0 to 8 also keeps the value within the int16_t that AddTexts casts it to.
        out.overlay.anchor = read.Whole(overlay, "anchor", 0, 8);
        out.overlay.color = read.ColorOf(read.Member(overlay, "color"), "color", 4);
    }
    // An absent overlay has an empty text by default, so its text counts only when hasOverlay is
    // set.
    if (out.label.text.empty() || (out.hasOverlay && out.overlay.text.empty()))
        read.Failed("the scene file's \"text\" has an empty text");
    return std::make_shared<const ListedText>(std::move(out));
}
} // namespace TextEntryReading

const SampleSceneKindReading kTextReading = {&TextEntryReading::Read};
} // namespace morix
