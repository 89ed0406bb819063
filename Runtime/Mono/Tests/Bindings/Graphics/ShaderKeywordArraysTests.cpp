// A script's keyword names as a keyword set: trimmed, empty and null elements skipped.
#include "Runtime/Mono/Bindings/Graphics/ShaderKeywordArrays.h"

#include <gtest/gtest.h>

#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(ShaderKeywordArrays, AScriptArrayGivesTheSetOfItsTrimmedNames)
{
    dynamic_array<String> names(kMemTempAlloc);
    names.push_back(String(" FOG_LINEAR\t"));
    names.push_back(String(""));
    names.push_back(String("LIGHTMAP_ON"));
    names.push_back(String("\t \t"));
    MonoArray* array = NewManagedStringArray(names);
    ASSERT_NE(array, nullptr);
    // A null element among them is no keyword either.
    SetManagedArrayObjectElement(array, 1, nullptr);
    const ShaderKeywordSet set = KeywordSetFromManagedStringArray(array);
    EXPECT_EQ(set.Count(), 2);
    EXPECT_TRUE(set.IsEnabled(GetOrCreateShaderKeyword("FOG_LINEAR")));
    EXPECT_TRUE(set.IsEnabled(GetOrCreateShaderKeyword("LIGHTMAP_ON")));
    EXPECT_EQ(KeywordSetFromManagedStringArray(nullptr), ShaderKeywordSet());
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
