// The module's internal calls stand in one fixed order: the 24 of GUIText and the 24 of TextMesh
// row by row (getter, then setter), the 16 of Font, the 14 of TextGenerator. The table is read
// through a recording macro and held to the names written out here from the classes' call lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Modules/TextRendering/Bindings/FontBindings.h"
#include "Modules/TextRendering/Bindings/TextComponentBindings.h"
#include "Modules/TextRendering/Bindings/TextGeneratorBindings.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Expands the binding table inside its own body, so each row of the include becomes a push_back
// and the vector keeps the rows in the table's order. Nothing is sorted or deduplicated: a moved,
// missing or doubled row shows up in the comparison.
std::vector<std::string> RecordedNames()
{
    std::vector<std::string> names;
// The macro must be defined before the include and take the same two arguments as the rows. Taking
// the function's address and discarding it makes a row that names an undeclared function fail to
// compile, without calling anything.
#define MORIX_TEXT_BINDING(name, function)                                                                                                  \
    names.push_back(name);                                                                                                                 \
    (void)&function;
#include "Modules/TextRendering/TextRenderingBindings.inc"
#undef MORIX_TEXT_BINDING
    return names;
}

// Builds the full call names for a component from its properties, getter directly before setter.
// "text" for GUIText gives "MorixEngine.GUIText::get_text", then "MorixEngine.GUIText::set_text".
// An entry with a space is split instead, for calls that do not follow the get_/set_ pattern.
std::vector<std::string> Pairs(const char* type, const std::vector<std::string>& properties)
{
    std::vector<std::string> names;
    for (const std::string& property : properties)
    {
        // Only the first space splits, so an entry must hold exactly two names; a third would end
        // up inside the second name.
        const bool special = property.find(' ') != std::string::npos;
        if (special)
        {
            // "first second": two calls named as they stand.
            const size_t space = property.find(' ');
            names.push_back(std::string("MorixEngine.") + type + "::" + property.substr(0, space));
            names.push_back(std::string("MorixEngine.") + type + "::" + property.substr(space + 1));
            continue;
        }
        names.push_back(std::string("MorixEngine.") + type + "::get_" + property);
        names.push_back(std::string("MorixEngine.") + type + "::set_" + property);
    }
    return names;
}

TEST(TextBindingOrder, TheSeventyEightCallsStandInTheirFixedOrder)
{
    // Twelve entries give 24 names, since a split entry also yields two. The order of the entries
    // is part of what is tested.
    std::vector<std::string> expected = Pairs("GUIText", {"text", "material", "Internal_GetPixelOffset INTERNAL_CALL_Internal_SetPixelOffset", "font",
                                                          "alignment", "anchor", "lineSpacing", "tabSize", "fontSize", "fontStyle", "richText",
                                                          "INTERNAL_get_color INTERNAL_set_color"});
    const std::vector<std::string> mesh = Pairs("TextMesh", {"text", "font", "fontSize", "fontStyle", "offsetZ", "alignment", "anchor", "characterSize",
                                                             "lineSpacing", "tabSize", "richText", "INTERNAL_get_color INTERNAL_set_color"});
    expected.insert(expected.end(), mesh.begin(), mesh.end());
    for (const char* call : {"GetOSInstalledFontNames", "Internal_CreateFont", "Internal_CreateDynamicFont", "get_material", "set_material",
                             "HasCharacter", "get_fontNames", "set_fontNames", "get_characterInfo", "set_characterInfo",
                             "RequestCharactersInTexture", "GetCharacterInfo", "get_dynamic", "get_ascent", "get_lineHeight", "get_fontSize"})
        expected.push_back(std::string("MorixEngine.Font::") + call);
    for (const char* call : {"Init", "Dispose_cpp", "INTERNAL_CALL_Populate_Internal_cpp", "INTERNAL_get_rectExtents", "get_vertexCount",
                             "get_characterCount", "get_lineCount", "get_fontSizeUsedForBestFit", "GetVerticesArray", "GetCharactersArray",
                             "GetLinesArray", "GetVerticesInternal", "GetCharactersInternal", "GetLinesInternal"})
        expected.push_back(std::string("MorixEngine.TextGenerator::") + call);
    // 24 + 24 + 16 + 14 = 78. This checks the handwritten list itself, so a slip here stops the
    // test before the table is compared.
    ASSERT_EQ(expected.size(), 78u);
    EXPECT_EQ(RecordedNames(), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
