// Styles and their states through the GUI module's managed classes
// (Managed/Tests/IMGUITestScripts/StyleScripts.cs): a new style's defaults, copies with names of
// their own, states copied in, booleans stored as 0 or 1, and the calls' misuse answered with
// exceptions before anything is read or written.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
std::string Call(const char* method)
{
    return test::ResultText(test::CallScriptMethod(test::kIMGUITestScriptsSlot, "Morix.IMGUITests", "StyleCalls", method, {}));
}

class GUIStyleBindingsTest : public testing::Test
{
protected:
    test::ScopedScriptingManager scripting;
};

TEST_F(GUIStyleBindingsTest, ANewStyleHasItsDefaults)
{
    const std::string state = "none(0 0 0 1);";
    std::string states;
    for (int i = 0; i < 8; ++i)
        states += state;
    EXPECT_EQ(Call("NewStyleDefaults"), "'' " + states +
                                            " rich True stretch True False wrap False size 0 style 0 align 0 image 0 clip 0 fixed 0 0 offset 0,0");
}

TEST_F(GUIStyleBindingsTest, ACopyHasANameOfItsOwnAndAnAssignedStateIsCopied)
{
    EXPECT_EQ(Call("CopyThenRename"), "source 13 copy 7 (1 0 0 1)");
    EXPECT_EQ(Call("AssignAStateThenChangeIt"), "(0 1 0 1) (0 0 1 1)");
}

TEST_F(GUIStyleBindingsTest, MisuseThrowsBeforeAnythingIsTouched)
{
    EXPECT_EQ(Call("Misuse"), "ArgumentOutOfRangeException|ArgumentOutOfRangeException|ArgumentNullException|NullReferenceException:GetRef");
}

// A boolean that arrives as the byte 2 is stored as 1 and reads back true.
TEST_F(GUIStyleBindingsTest, BooleansAreStoredAsZeroOrOne)
{
    MonoImage* image = test::BootManager().GetAssemblyImage(test::kIMGUIModuleSlot);
    ASSERT_NE(image, nullptr);
    MonoClass* klass = g_ScriptingRuntime.mono_class_from_name(image, "MorixEngine", "GUIStyle");
    ASSERT_NE(klass, nullptr);
    MonoObject* style = g_ScriptingRuntime.mono_object_new(g_ScriptingRuntime.mono_domain_get(), klass);
    g_ScriptingRuntime.mono_runtime_object_init(style);
    const GUIStyle* native = static_cast<const GUIStyle*>(GetManagedObjectNativePointer(style));
    ASSERT_NE(native, nullptr);
    for (const char* setter : {"set_wordWrap", "set_stretchHeight", "set_richText"})
    {
        MonoMethod* method = g_ScriptingRuntime.mono_class_get_method_from_name(klass, setter, 1);
        ASSERT_NE(method, nullptr) << setter;
        uint8_t two = 2;
        void* arguments[] = {&two};
        MonoObject* exception = nullptr;
        g_ScriptingRuntime.mono_runtime_invoke(method, style, arguments, &exception);
        EXPECT_EQ(exception, nullptr) << setter;
    }
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&native->m_WordWrap), 1);
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&native->m_StretchHeight), 1);
    EXPECT_EQ(*reinterpret_cast<const uint8_t*>(&native->m_RichText), 1);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
