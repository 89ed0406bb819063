// The UI module's internal calls from C# on the real scripting runtime
// (Managed/Tests/UITestScripts): Canvas and CanvasGroup properties read back what they set with
// the setters' clamps, the default canvas materials (the text one the same object), a destroyed
// canvas throws NullReferenceException without a message, and RectTransformUtility snaps through
// the managed records and takes null objects as absent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/UI/Bindings/UIBindings.h"
#include "Modules/UI/Canvas/CanvasGroup.h"
#include "Modules/UI/Canvas/CanvasRenderer.h"
#include "Modules/UI/Tests/UITestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Runs one method of the CanvasCalls script class and flattens its outcome to a single text, so a
// test checks many values with one comparison. A thrown exception becomes text too, as "exception
// Type [message]", and does not end the test. The arguments are passed in the order the script
// method takes them.
std::string Call(const char* method, std::vector<void*> arguments)
{
    return test::ResultText(test::CallScriptMethod(test::kUITestScriptsSlot, "Morix.UITests", "CanvasCalls", method, std::move(arguments)));
}

class UIBindings : public test::UITest
{
protected:
    // Being a member of the derived fixture, it is constructed after UITest's own state and
    // destroyed before it, anew for each test.
    test::ScopedScriptingManager scripting;
};

TEST_F(UIBindings, CanvasPropertiesReadBackWhatTheySetWithTheSettersClamps)
{
    Canvas& canvas = MakeCanvas("canvas");
    // Read from the manager and not written as a number, so the expected text follows whatever
    // index this canvas has in the manager's list.
    const std::string renderOrder = std::to_string(GetCanvasManager()->GetCanvasIndex(&canvas));
    // Sorting order clamped to 16 bits; the grid size as a float and truncated, an integer 0 read
    // as 0.1; channels 8 | 1; the overlay's pixel rectangle the screen (display 3 does not exist).
    EXPECT_EQ(Call("Properties", {GetOrCreateManagedObject(&canvas)}),
              "32767 -7 12.5 True True 3 0.75 0 0.1 9 2 0 True True " + renderOrder + " 1920x1080 True");
}

TEST_F(UIBindings, TheTextMaterialIsTheDefaultMaterialAndTheETC1OneItsOwn)
{
    // The names at the end show two distinct materials: the one the default and text getters
    // share, and the ETC1 one.
    EXPECT_EQ(Call("Materials", {}), "True True True Default UI Material|ETC1 Supported UI Material");
}

TEST_F(UIBindings, ADestroyedCanvasThrowsNullReferenceWithoutAMessage)
{
    Canvas& canvas = MakeCanvas("doomed");
    // The managed object is fetched while the canvas is alive, because the reference to the canvas
    // dangles once its object is destroyed.
    MonoObject* managed = GetOrCreateManagedObject(&canvas);
    // A first call on the live canvas shows that the wrapper works, so the exception below can
    // only come from the destruction.
    EXPECT_EQ(Call("SortingOrder", {managed}), "0");
    DestroyObjectImmediate(&canvas.GetGameObject());
    // The empty brackets are the exception's message: the text must match exactly, so any message
    // at all would fail here.
    EXPECT_EQ(Call("SortingOrder", {managed}), "exception System.NullReferenceException []");
}

TEST_F(UIBindings, CanvasGroupPropertiesReadBackWithTheAlphaClamped)
{
    // The third argument puts a CanvasGroup on the canvas's own object, which is where the query
    // below finds it.
    Canvas& canvas = MakeCanvas("canvas", nullptr, "CanvasGroup");
    CanvasGroup& group = *canvas.GetGameObject().QueryComponent<CanvasGroup>();
    EXPECT_EQ(Call("Group", {GetOrCreateManagedObject(&group)}), "1 0.25 False False True");
    // The native group is read as well, since the text alone would not show that the script's last
    // values, alpha 0.25 and the ignored parents, reached the component.
    EXPECT_EQ(group.GetAlpha(), 0.25f);
    EXPECT_TRUE(group.GetIgnoreParentGroups());
}

TEST_F(UIBindings, RectTransformUtilitySnapsThroughTheManagedRecordsAndTakesNullAsAbsent)
{
    Canvas& canvas = MakeCanvas("canvas");
    canvas.SetRenderMode(kRenderModeOverlay);
    canvas.SetScaleFactor(2.0f);
    canvas.SetPixelPerfect(true);
    // Runs after the three setters so that the rect transform is updated from the overlay mode,
    // the scale and the pixel snapping together.
    canvas.UpdateCanvasRectTransform(false);
    GameObject& element = MakeObject("element", &canvas.GetGameObject());
    // At scale factor 2 a pixel is half a unit: 10.3 x 2 = 20.6 rounds to 21, which is 10.5, and
    // 4.74 x 2 = 9.48 rounds to 9, which is 4.5. The pair 10.3 4.74 is the point left unsnapped.
    EXPECT_EQ(Call("Snap", {GetOrCreateManagedObject(element.QueryTransform()), GetOrCreateManagedObject(&canvas)}), "10.5 4.5 10.3 4.74 0 False");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
TEST(UIModuleTypes, TheThreeTypesCarryTheModuleNameUI)
{
    // The module names are compared by content, not by pointer, and the class name in the message
    // tells which type failed.
    for (const TypeRecord* type : {CanvasRenderer::GetStaticTypeRecord(), CanvasGroup::GetStaticTypeRecord(), Canvas::GetStaticTypeRecord()})
        EXPECT_STREQ(type->module, "UI") << type->className;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The names the module's binding callback registers, in registration order.
std::vector<std::string> RecordUINames()
{
    // The table entry is a plain function pointer, so the lambda put there cannot capture the
    // local list; it reaches it through this static pointer instead.
    static std::vector<std::string>* s_Recorded = nullptr;
    std::vector<std::string> recorded;
    s_Recorded = &recorded;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void*) { s_Recorded->emplace_back(name); };
    RegisterUIModuleBindings();
    // The table is global to the process: left replaced, a later registration would write through
    // the pointer cleared below.
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Recorded = nullptr;
    return recorded;
}

// Builds full names in the form the registrar passes them: "Canvas" with "get_rootCanvas" gives
// "MorixEngine.Canvas::get_rootCanvas".
std::vector<std::string> Names(const char* klass, std::initializer_list<const char*> methods)
{
    std::vector<std::string> names;
    for (const char* method : methods)
        names.push_back(std::string("MorixEngine.") + klass + "::" + method);
    return names;
}

TEST(UIModuleBindings, EveryCallIsRegisteredOnceInTheRegistrarsOrder)
{
    std::vector<std::string> expected;
    // The order of the classes and of the names within each is part of the check, so a new binding
    // has to be added here at the place where it is registered.
    const std::vector<std::string> parts[] = {
        Names("Canvas", {"GetDefaultCanvasMaterial", "GetDefaultCanvasTextMaterial", "GetETC1SupportedCanvasMaterial", "get_overridePixelPerfect",
                         "set_overridePixelPerfect", "get_planeDistance", "set_planeDistance", "get_overrideSorting", "set_overrideSorting",
                         "get_cachedSortingLayerValue", "get_additionalShaderChannels", "set_additionalShaderChannels", "get_isRootCanvas",
                         "get_sortingLayerID", "set_sortingLayerID", "get_pixelPerfect", "set_pixelPerfect", "get_sortingOrder", "set_sortingOrder",
                         "get_targetDisplay", "set_targetDisplay", "get_normalizedSortingGridSize", "set_normalizedSortingGridSize",
                         "get_sortingGridNormalizedSize", "set_sortingGridNormalizedSize", "get_renderMode", "set_renderMode", "get_scaleFactor",
                         "set_scaleFactor", "get_referencePixelsPerUnit", "set_referencePixelsPerUnit", "INTERNAL_get_pixelRect", "get_renderOrder",
                         "get_worldCamera", "set_worldCamera", "get_sortingLayerName", "set_sortingLayerName", "get_rootCanvas"}),
        Names("UISystemProfilerApi", {"BeginSample", "EndSample", "AddMarker"}),
        Names("CanvasGroup", {"get_alpha", "set_alpha", "get_interactable", "set_interactable", "get_blocksRaycasts", "set_blocksRaycasts",
                              "get_ignoreParentGroups", "set_ignoreParentGroups"}),
        Names("CanvasRenderer",
              {"INTERNAL_CALL_SetColor", "INTERNAL_CALL_GetColor", "GetAlpha", "SetAlpha", "get_isMask", "set_isMask", "INTERNAL_CALL_EnableRectClipping",
               "DisableRectClipping", "get_hasRectClipping", "get_hasPopInstruction", "set_hasPopInstruction", "get_materialCount", "set_materialCount",
               "SetMaterial", "GetMaterial", "get_popMaterialCount", "set_popMaterialCount", "SetPopMaterial", "GetPopMaterial", "SetTexture",
               "SetAlphaTexture", "SetMesh", "Clear", "get_cull", "set_cull", "get_hasMoved", "get_relativeDepth", "get_absoluteDepth",
               "SplitIndicesStreamsInternal", "CreateUIVertexStreamInternal", "SplitUIVertexStreamsInternal"}),
        Names("RectTransformUtility",
              {"INTERNAL_CALL_RectangleContainsScreenPoint", "INTERNAL_CALL_PixelAdjustPoint", "INTERNAL_CALL_PixelAdjustRect"}),
    };
    for (const std::vector<std::string>& part : parts)
        expected.insert(expected.end(), part.begin(), part.end());
    // Comparing whole lists makes a missing, extra, repeated or swapped name fail alike.
    EXPECT_EQ(RecordUINames(), expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
