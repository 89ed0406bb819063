// The scripting TextGenerator from C# on the real scripting runtime: counts and arrays empty
// before a populate, the three records read through the managed layouts (UIVertex with the
// defaults of the fields the layout does not write), a long enough list's array reused, Dispose
// twice and the "GetRef" exception after it, the null list checked before the generator, and a
// destroyed font's exception without a message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/TextRendering/Bindings/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/Tests/Support/TextFixtureFont.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Call(const char* method, std::vector<void*> arguments)
{
    return test::ResultText(test::CallScriptMethod(test::kTextRenderingTestScriptsSlot, "Morix.TextRenderingTests", "GeneratorCalls", method,
                                                   std::move(arguments)));
}

class TextGeneratorBindingsTest : public testing::Test
{
protected:
    void SetUp() override { ReleaseTextRenderingScriptingClasses(); }
    void TearDown() override { ReleaseTextRenderingScriptingClasses(); }
    test::ScopedScriptingManager scripting;
    test::ScopedRenderedFrames frames;
};

TEST_F(TextGeneratorBindingsTest, ScriptsPopulateAndReadTheRecordsInTheirManagedLayouts)
{
    test::FixtureFont font;
    // "AB" centred in a rectangle whose pivot is its middle: the fixture's 10 x 10 block runs
    // from x -5 to 5 with its top at y 5; A's quad is 1 in and 1 down; the orange packs to
    // (255, 128, 0); the line is 12 high (the font's line spacing).
    EXPECT_EQ(Call("Populate", {GetOrCreateManagedObject(&font.GetFont())}),
              "before 0/0/0 0 valid True 12/3/1 extents 10x10 size 0 v0 -4,4 c255,128,0 n-1 t1,-1 ch0 -5,5,5 line 0,12,5 list 3 0 "
              "after dispose exception System.NullReferenceException [GetRef]");
}

TEST_F(TextGeneratorBindingsTest, TheNullListIsCheckedBeforeTheGenerator)
{
    EXPECT_EQ(Call("NullList", {}), "exception System.ArgumentException [The results list cannot be null]; "
                                    "exception System.NullReferenceException [GetRef]");
}

TEST_F(TextGeneratorBindingsTest, ADestroyedFontThrowsWithoutAMessage)
{
    EXPECT_EQ(Call("DestroyedFont", {}), "exception System.NullReferenceException []");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
