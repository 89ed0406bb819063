/*
 * Reads the "scriptDraws" value of a listed scene into a ListedScriptDraws, whose fields AddDraws
 * hands on to the camera's script. Sizes are read before the copy position, because the checker
 * has to lie wholly inside the render texture and that check needs both.
 */
#include "Tools/SampleGame/Scenes/ScriptDraws/ScriptDrawsEntry.h"

#include "Tools/SampleGame/SampleSceneReader.h"

namespace morix
{
namespace ScriptDrawsEntryReading
{
ListedScriptDraws ReadScriptDraws(SceneReader& read, const JsonValue& entry)
{
    ListedScriptDraws out;
    out.size = read.Whole(entry, "size", 2, 256);
    out.clearColor = read.ColorOf(read.Member(entry, "clearColor"), "clearColor", 4);
    const JsonValue& triangle = read.Member(entry, "triangle");
    out.triangleCorner = read.Number(triangle, "corner");
    out.triangleColor = read.ColorOf(read.Member(triangle, "color"), "color", 4);
    const JsonValue& checker = read.Member(entry, "checker");
    out.checkerSize = read.Whole(checker, "size", 1, 256);
    out.checkerCell = read.Whole(checker, "cell", 1, 256);
    const JsonValue& colors = read.Member(checker, "colors");
    // Exactly two, to fill checkerColors; colour 0 goes to the cells whose x + y is even.
    if (!colors.IsArray() || colors.Size() != 2)
        read.Failed("the scene file's \"scriptDraws\" checker needs two colours");
    else
        for (rapidjson::SizeType i = 0; i < 2; ++i)
            out.checkerColors[i] = read.ColorOf(colors[i], "colors", 4);
    float at[2];
    read.Numbers(read.Member(entry, "copyAt"), "copyAt", at, 2);
    out.copyX = int32_t(at[0]);
    out.copyY = int32_t(at[1]);
    // The position is read as floats, so converting it back finds fractions: 4.5 becomes 4 and no
    // longer matches. The checker may touch the far edge but not cross it: with size 16 and a
    // checker of 8, copyAt 8 fits (8 + 8 = 16) and 9 is refused.
    if (at[0] != float(out.copyX) || at[1] != float(out.copyY) || out.copyX < 0 || out.copyY < 0 ||
        out.copyX + out.checkerSize > out.size || out.copyY + out.checkerSize > out.size)
        read.Failed("the scene file's \"scriptDraws\" checker does not fit the render texture at \"copyAt\"");
    const JsonValue& quad = read.Member(entry, "quad");
    out.quadPosition = read.Vector3Of(quad, "position");
    out.quadScale = read.Number(quad, "scale");
    return out;
}

std::shared_ptr<const ListedKindEntry> Read(SceneReader& read, const JsonValue& value, const JsonValue& entry, const ListedScene& scene)
{
    (void)entry;
    (void)scene;
    return std::make_shared<const ListedScriptDraws>(ReadScriptDraws(read, value));
}
} // namespace ScriptDrawsEntryReading

const SampleSceneKindReading kScriptDrawsReading = {&ScriptDrawsEntryReading::Read};
} // namespace morix
