// TextMesh and GUIText from C# on the real scripting runtime (Managed/Tests/TextRenderingTestScripts):
// every property written and read back with the stored forms' conversions (low 16 bits of
// anchors, packed colours, null texts as empty ones), the comparing setters of TextMesh, the
// default font through get_font, the GUIText's own material copy, and a NullReferenceException
// without a message from every call on destroyed components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/GameObjects/GameObjectCreation.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/TextRendering/Bindings/TextRenderingScriptingClasses.h"
#include "Modules/TextRendering/Components/GUIText.h"
#include "Modules/TextRendering/Components/TextMesh.h"
#include "Modules/TextRendering/Tests/Support/TextTestSupport.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char* kNamespace = "Morix.TextRenderingTests";

// Runs a static method of the script class ComponentCalls and returns its outcome as text, so a
// test compares many values in one string. Objects go in as their managed wrapper, an int as a
// pointer to the variable, which must live until the call returns.
std::string Call(const char* method, std::vector<void*> arguments)
{
    return test::ResultText(
        test::CallScriptMethod(test::kTextRenderingTestScriptsSlot, kNamespace, "ComponentCalls", method, std::move(arguments)));
}

// Gives each test a fresh TextMesh and GUIText on separate game objects. The scoped members are
// destroyed after TearDown, so the scripting, time and built-in resource managers are still in
// place while the components and materials are deleted.
class TextComponentBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The component names are a variadic list that must end in nullptr.
        meshObject = CreateGameObject("Label", "Transform", "MeshRenderer", "TextMesh", nullptr);
        guiObject = CreateGameObject("Overlay", "Transform", "GUIText", nullptr);
        ASSERT_NE(meshObject, nullptr);
        ASSERT_NE(guiObject, nullptr);
        mesh = meshObject->QueryComponent<TextMesh>();
        gui = guiObject->QueryComponent<GUIText>();
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(gui, nullptr);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp failed, so either object may still be null
        // here.
        if (meshObject != nullptr)
            DestroyGameObjectHierarchy(*meshObject);
        if (guiObject != nullptr)
            DestroyGameObjectHierarchy(*guiObject);
        // The materials go after the components that refer to them.
        for (Object* object : made)
            Object::Delete(object);
    }

    test::ScopedScriptingManager scripting;
    test::ScopedRenderedFrames frames;
    test::BuiltinTextResources builtins;
    GameObject* meshObject = nullptr;
    GameObject* guiObject = nullptr;
    // Borrowed from the game objects, which own the components; not deleted separately.
    TextMesh* mesh = nullptr;
    GUIText* gui = nullptr;
    // Objects a test hands over for deletion in TearDown. Each may be listed once, and nothing
    // made through builtins belongs here, as that helper deletes its own.
    std::vector<Object*> made;
};

TEST_F(TextComponentBindingsTest, EveryTextMeshPropertyRoundTripsWithTheStoredConversions)
{
    EXPECT_EQ(Call("TextMeshRoundTrip", {GetOrCreateManagedObject(mesh)}),
              "text=Hi fontSize=24 fontStyle=1 offsetZ=-2.5 alignment=2 anchor=4 characterSize=0.25 lineSpacing=1.5 tabSize=8 "
              "richText=False color=1,0,0.5019608,1");
    // Natively: 65540 keeps its low 16 bits; (2, -1, 0.5, 1) clamps and rounds to bytes.
    EXPECT_EQ(mesh->GetAnchor(), 4);
    // Blue 0.5 is 127.5 of 255 and rounds to 128, which is why the script reads back 128 / 255 =
    // 0.5019608 and not 0.5.
    EXPECT_EQ(mesh->GetColor(), ColorRGBA32(255, 0, 128, 255));
    EXPECT_EQ(mesh->GetText(), String("Hi"));
    // The low 16 bits of -1 are 0xFFFF. Reading back -1 and not 65535 shows that the stored half
    // is signed.
    int32_t anchor = -1;
    EXPECT_EQ(Call("TextMeshAnchor", {GetOrCreateManagedObject(mesh), &anchor}), "-1");
    EXPECT_EQ(mesh->GetAnchor(), -1);
}

TEST_F(TextComponentBindingsTest, ANullTextIsEmptyAndAnUnchangedOneRebuildsNothing)
{
    // A new mesh's text is already empty, so null, stored as empty, compares equal and the setter
    // must leave the rebuild count alone.
    const uint32_t before = mesh->GetRebuildCount();
    EXPECT_EQ(Call("TextMeshNullText", {GetOrCreateManagedObject(mesh)}), "[]");
    EXPECT_EQ(mesh->GetRebuildCount(), before);
    EXPECT_TRUE(mesh->GetText().empty());
}

TEST_F(TextComponentBindingsTest, AFontlessTextMeshReportsTheDefaultFontAndRebuildsOnceWhenItIsAssigned)
{
    // Must exist before the script reads the font, because the default is looked up under the
    // built-in ID of "Arial.ttf". The builtins member deletes it.
    Font* arial = builtins.Make<Font>("Arial.ttf");
    arial->SetName("Arial");
    const uint32_t before = mesh->GetRebuildCount();
    EXPECT_EQ(Call("TextMeshFontBack", {GetOrCreateManagedObject(mesh)}), "Arial");
    EXPECT_EQ(mesh->GetFontID(), arial->GetInstanceID());
    // The one rebuild covers the whole script call: reading the default adds none, and storing its
    // ID in a mesh without a font is the single change.
    EXPECT_EQ(mesh->GetRebuildCount(), before + 1);
}

TEST_F(TextComponentBindingsTest, EveryGUITextPropertyRoundTripsAndStoresOnlyTheField)
{
    EXPECT_EQ(Call("GUITextRoundTrip", {GetOrCreateManagedObject(gui)}),
              "text=Score alignment=1 anchor=-1 lineSpacing=2 tabSize=3 fontSize=11 fontStyle=2 richText=False,True "
              "pixelOffset=0.5,-3 color=0.2,0,1,1 null=[]");
    // The fields are read directly, so a getter and setter whose mistakes cancel out would still
    // be caught. Red 0.2 is stored as 0.2 * 255 = 51.
    EXPECT_EQ(gui->m_Anchor, -1);
    EXPECT_EQ(gui->m_Color, ColorRGBA32(51, 0, 255, 255)) << "NaN packs as 0";
    EXPECT_EQ(gui->m_PixelOffset, Vector2f(0.5f, -3.0f));
    EXPECT_TRUE(gui->m_PixelCorrect) << "no call reaches it";
}

TEST_F(TextComponentBindingsTest, TheGUITextsMaterialIsItsOwnCopyMadeOnTheFirstRead)
{
    Material* mine = Material::CreateWithShader(nullptr, kHideFlagNone);
    ASSERT_NE(mine, nullptr);
    made.push_back(mine);
    mine->SetName("Mine");
    // With a font of its own the component's material is the one its draws would use.
    test::MadeFont font;
    // The component is handed the font's ID, not a pointer; the font itself is deleted at the end
    // of this body, before TearDown destroys the component.
    gui->SetFont(font->GetInstanceID());
    gui->SetMaterial(mine);
    EXPECT_EQ(Call("GUITextMaterial", {GetOrCreateManagedObject(gui)}), "True Mine (Instance)");
    // The copy is reached through the ID now stored in the component. It is a separate object from
    // mine, so it is added to made as well.
    Material* owned = PPtr<Material>::FromInstanceID(gui->GetMaterialID()).Get();
    ASSERT_NE(owned, nullptr);
    EXPECT_NE(owned, mine) << "the first read stores the copy";
    made.push_back(owned);
    EXPECT_EQ(Call("GUITextMaterial", {GetOrCreateManagedObject(gui)}), "True Mine (Instance)");
    // The name alone could not tell a second copy from the first; the unchanged ID does.
    EXPECT_EQ(gui->GetMaterialID(), owned->GetInstanceID()) << "the owned copy is kept";
    // Set to null stores 0.
    EXPECT_EQ(Call("GUITextSetMaterial", {GetOrCreateManagedObject(gui), nullptr}), "set");
    EXPECT_EQ(gui->GetMaterialID(), 0);
}

TEST_F(TextComponentBindingsTest, WithoutAnyMaterialTheMissingFontMatIsReportedAndTheDefaultCopied)
{
    // The capture has to be open before the call, since the message is logged during the getter.
    test::LogCapture log;
    const std::string result = Call("GUITextMaterial", {GetOrCreateManagedObject(gui)});
    EXPECT_TRUE(log.Contains("The resource Font.mat could not be loaded from the resource file!"));
    // The default material's copy, or none where this program has no default material.
    if (Material::GetDefaultMaterial() == nullptr)
        EXPECT_EQ(result, "True null");
    else
        EXPECT_NE(result.find(" (Instance)"), std::string::npos) << result;
    // The getter may have stored a copy of the default material, which then needs deleting; with
    // no default material the lookup gives null and nothing is added.
    if (Material* owned = PPtr<Material>::FromInstanceID(gui->GetMaterialID()).Get())
        made.push_back(owned);
}

TEST_F(TextComponentBindingsTest, EveryCallOnDestroyedComponentsThrowsWithoutAMessage)
{
    // The wrappers are fetched while the components are still alive. TearDown later destroys both
    // game objects through the fixture's pointers, so the script may destroy only the components.
    MonoObject* managedMesh = GetOrCreateManagedObject(mesh);
    MonoObject* managedGUI = GetOrCreateManagedObject(gui);
    // 24 TextMesh calls and 24 GUIText calls, the same counts as in the binding table; a call
    // added there needs a matching one in the script.
    EXPECT_EQ(Call("OnDestroyed", {managedMesh, managedGUI}), "48 calls, 48 threw");
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
