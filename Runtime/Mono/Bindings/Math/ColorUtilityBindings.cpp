// "MorixEngine.ColorUtility::DoTryParseHtmlColor": an HTML colour ("#rgb", "#rgba", "#rrggbb",
// "#rrggbbaa" or one of the colour names) parsed into four bytes. The out colour always gets
// the parser's colour, which is opaque white when the text does not parse; the answer alone
// says whether it did. Throws and logs nothing. Any thread attached to the runtime.

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
bool ColorUtility_DoTryParseHtmlColor(MonoString* text, ColorRGBA32* color)
{
    const String converted = ConvertManagedStringArgument(text);
    ColorRGBA32 parsed;
    const bool result = ParseHtmlColor(converted.c_str(), parsed);
    *color = parsed;
    return result;
}

#define MORIX_COLOR_UTILITY_CALLS(CALL) CALL("ColorUtility", DoTryParseHtmlColor, ColorUtility_DoTryParseHtmlColor)
MORIX_DEFINE_BINDING_TABLES(kColorUtility, MORIX_COLOR_UTILITY_CALLS)
} // namespace

void RegisterColorUtilityBindings() { RegisterInternalCallTable(kColorUtilityNames, kColorUtilityFunctions); }
} // namespace morix
