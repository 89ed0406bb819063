/*
 * Stages a scripted GUI for picture tests and compares what was drawn with a Python model's
 * prediction. Prepare installs the shaders and font, writes the skin and default font into a
 * resource file, loads the skin back through the object store and hands it to a SkinnedGUI script.
 * Play and Repaint then drive that script; the text from Describe goes through Reference to the
 * model, whose answer Compare and ExpectedPicture set against the image read back. Release takes
 * everything down, users before the things they use, and does nothing without a preceding Prepare.
 */
#include "Modules/IMGUI/Tests/Fixtures/GUIScriptPicture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/ObjectStore.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/SceneContent/GameObjects/DestroyObject.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"
#include "Runtime/Mono/Behaviours/MonoBehaviour.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Tests/Fixtures/ScriptTestSupport.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Modules/IMGUI/Dispatch/GUIManager.h"
#include "Modules/IMGUI/Skin/GUISkinDefaults.h"
#include "Modules/IMGUI/State/GUIState.h"
#include "Modules/IMGUI/Tests/Fixtures/GUITestFont.h"
#include "Modules/TextRendering/Fonts/Font.h"
#include "Modules/TextRendering/Generators/TextMeshGenerator.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/SampleGame/Builder/BuilderSupport.h"
#include "Tools/SampleGame/Builder/BuiltinSkin.h"
#include "Tools/TestSupport/PythonReference.h"

// The three services of the sample builder's support that its skin code uses, for the test
// programs that compile that code without the rest of the builder: a failure ends the program as
// it ends the builder, objects are made as the builder makes them, and script homes are the
// builder's concern only (the skin's script is found through the file it is written into).
namespace morix
{
void Fail(const std::string& message)
{
    std::fprintf(stderr, "The built-in skin could not be written: %s\n", message.c_str());
    // _exit runs no exit handlers and flushes no streams, so buffered test output would be lost
    // without this.
    std::fflush(nullptr);
    _exit(1);
}

Object* MakeObjectOf(const TypeRecord* type)
{
    Object* made = ProduceObject(type, type, 0, kMemBaseObject, CreationMode::kRegister);
    if (made == nullptr)
        Fail(std::string("cannot make a ") + type->className);
    // Reached only with a made object, since Fail does not return.
    made->Reset();
    return made;
}

void NoteScriptHome(const MonoScript&, const std::string&, int64_t) {}
} // namespace morix

namespace morix::test
{
namespace
{
constexpr const char* kNamespace = "Morix.IMGUITests";

MonoClass* SkinnedGUIClass()
{
    MonoImage* image = BootManager().GetAssemblyImage(kIMGUITestScriptsSlot);
    // Null when the test script assembly is not loaded in its slot.
    return image != nullptr ? g_ScriptingRuntime.mono_class_from_name(image, kNamespace, "SkinnedGUI") : nullptr;
}

std::string Call(const char* method, std::vector<void*> arguments = {})
{
    return ResultText(CallScriptMethod(kIMGUITestScriptsSlot, kNamespace, "SkinnedGUI", method, std::move(arguments)));
}

// The name alone does not identify a row: "Arial.ttf" is looked up once for the texture and once
// for the font. Types are compared by record address, so a derived type does not match. 0 means
// that no row was found.
int64_t RowPathID(const BuiltinResourceTable& table, const char* name, const TypeRecord* type)
{
    for (const BuiltinResourceEntry& entry : table.GetEntries())
        if (std::strcmp(entry.name, name) == 0 && entry.type == type)
            return entry.localIdentifier;
    return 0;
}

// The default font's rows as the builder fills them, but for the material: a dynamic font
// "Arial" of size 16 over DejaVu Sans's bytes and its alpha texture.
void AddDefaultFontRows(const BuiltinResourceTable& table, AssetFileWriter& writer, std::vector<Object*>& made)
{
    const std::string bytes = ReadDejaVuSansBytes();
    ASSERT_FALSE(bytes.empty()) << "DejaVu Sans is missing";
    Texture2D* texture = Make<Texture2D>();
    // Handed to the caller's list before the checks that can return early, so the caller still
    // deletes it.
    made.push_back(texture);
    texture->SetName("Arial");
    ASSERT_TRUE(texture->InitTexture(16, 16, kTexFormatAlpha8, kTexture2DCreateNone, 1, 1, 0));
    Font* font = Make<Font>();
    made.push_back(font);
    font->SetName("Arial");
    font->m_FontSize = 16;
    // The font refers to its texture by instance ID, so the texture has to be made first.
    font->m_Texture = texture->GetInstanceID();
    FontRecord& record = font->GetRecord();
    record.m_ConvertCase = kFontConvertCaseDynamic;
    record.m_FontNames.push_back(String("Arial"));
    record.m_FontData.assign(bytes.data(), bytes.data() + bytes.size());
    for (Object* object : {static_cast<Object*>(texture), static_cast<Object*>(font)})
    {
        AssetFileObjectOptions options;
        // Each object must be stored under the path ID its table row names, or loading that row
        // would not find it in the file. The check on AddObject confirms that the writer used the
        // requested ID.
        options.pathID = RowPathID(table, "Arial.ttf", object->GetTypeRecord());
        ASSERT_NE(options.pathID, 0) << object->GetTypeRecord()->className;
        ASSERT_EQ(writer.AddObject(*object, options), options.pathID);
    }
}
} // namespace

void GUIScriptPictureScene::MakeFont()
{
    MakeDejaVuGUIFont(m_Font, m_FontTexture);
    if (m_Font != nullptr)
        SetGUIDefaultFont(m_Font);
}

// The builder's skin code writes the skin's textures, script and skin object under the table's
// rows into a file of the test's folder, which the store then reads for the row's instance IDs.
void GUIScriptPictureScene::WriteAndLoadSkin(const std::string& folder)
{
    // Noted before creating, so that Release destroys only a store made here and leaves one that a
    // surrounding fixture owns. The table below is treated the same way.
    m_MadeStore = GetObjectStorePtr() == nullptr;
    if (m_MadeStore)
        CreateObjectStore();
    m_MadeTable = GetBuiltinResourceTable() == nullptr;
    CreateBuiltinResourceTable();
    // A table a scene fixture filled already keeps its rows (and the objects loaded for them).
    if (GetBuiltinResourceTable()->GetEntries().empty())
        InitializeBuiltinResources();
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    ASSERT_NE(table, nullptr);
    NoteBuiltinSkinScript();
    {
        AssetFileWriter writer;
        std::vector<Object*> made = AddBuiltinSkin(*table, writer);
        AddDefaultFontRows(*table, writer, made);
        const std::string path = folder + "/morix default resources";
        ASSERT_TRUE(writer.WriteFile(path.c_str()));
        // The originals go once the file is written, so the skin obtained below has to come from
        // the file and not from these objects.
        for (Object* object : made)
            Object::Delete(object);
        // Requests for the library path are redirected to the file in the test's folder; this must
        // be in place before the skin is first asked for.
        GetObjectStore().SetPathRemap(String("library/morix default resources"), String(path.c_str()));
    }
    Object* skin = GetGUIBuiltinSkin(0);
    // The type is checked before the cast, so an object of another type ends as null and fails the
    // assertion below.
    m_Skin = skin != nullptr && skin->IsDerivedFrom(MonoBehaviour::GetStaticTypeRecord()) ? static_cast<MonoBehaviour*>(skin) : nullptr;
    ASSERT_NE(m_Skin, nullptr) << "the built-in skin did not load from the table's row";
    ASSERT_NE(m_Skin->GetInstance(), nullptr) << "the loaded skin has no managed object";
}

void GUIScriptPictureScene::UnloadSkin()
{
    BuiltinResourceTable* table = GetBuiltinResourceTable();
    // Release also runs after a Prepare that stopped early, when there may be no table yet.
    if (table == nullptr)
        return;
    const auto isSkinRow = [](const char* name) {
        if (std::strcmp(name, "GameSkin/GameSkin.guiskin") == 0 || std::strcmp(name, "GUISkin") == 0 || std::strcmp(name, "Arial.ttf") == 0)
            return true;
        for (const SkinTexture& texture : SkinTextures())
            if (std::strcmp(name, texture.row) == 0)
                return true;
        return false;
    };
    // Unloaded as unused assets are: the objects go, the file's mapping stays for a reload.
    std::vector<InstanceID> loaded;
    // The IDs are gathered first and deleted in one batch; rows whose object was never loaded are
    // skipped.
    for (const BuiltinResourceEntry& entry : table->GetEntries())
        if (isSkinRow(entry.name) && FindInInstanceIDMap(entry.instanceID, false) != nullptr)
            loaded.push_back(entry.instanceID);
    if (!loaded.empty())
        DeleteObjectsBatch(loaded.data(), loaded.size());
}

void GUIScriptPictureScene::Prepare(const std::function<Shader*(ShaderAssetDesc&)>& load, const std::string& folder)
{
    // Set before any step can fail, so that Release cleans up a half-finished Prepare too.
    m_Prepared = true;
    m_Shaders.Install(load);
    TextMeshGenerator::ClearCache();
    MakeFont();
    WriteAndLoadSkin(folder);
    // A failed ASSERT in a helper returns only from that helper, so the failure has to be picked
    // up here before m_Skin is used.
    if (testing::Test::HasFatalFailure())
        return;
    // Events left by an earlier test would otherwise be played to this script.
    GetInputEventQueue().Clear();
    m_Root = MakeHierarchyNode("GUI", nullptr);
    MonoBehaviour* behaviour = AddScriptComponent(m_Objects, m_Root, SkinnedGUIClass());
    ASSERT_NE(behaviour, nullptr);
    MonoString* text = g_ScriptingRuntime.mono_string_new_wrapper(kLabelText);
    Call("Configure", {m_Skin->GetInstance(), text});
    SetGUIMatrix(Matrix4x4f::Identity(), Matrix4x4f::Identity());
}

void GUIScriptPictureScene::Release()
{
    if (!m_Prepared)
        return;
    m_Prepared = false;
    // The script was given the skin in Configure, so its object goes while the skin is still
    // loaded.
    if (m_Root != nullptr)
        DestroyGameObjectHierarchy(*m_Root);
    m_Root = nullptr;
    GetInputEventQueue().Clear();
    // Control IDs left from this script could give focus to an unrelated control in the next test.
    if (GUIManager* manager = GetGUIManager())
        for (int display = 0; display < kGUIDisplayCount; ++display)
            manager->GetKeyboardState(display).keyboardControl = 0;
    GetSharedGUIState().hotControl = 0;
    // The default font is unset and the text cache emptied before m_Font is deleted below, so
    // neither outlives the font.
    SetGUIDefaultFont(nullptr);
    TextMeshGenerator::ClearCache();
    // Needs the table to find the skin's rows, so it comes before the table and the store are
    // destroyed.
    UnloadSkin();
    m_Skin = nullptr;
    if (m_MadeTable)
        DestroyBuiltinResourceTable();
    if (m_MadeStore)
        DestroyObjectStore();
    for (Object* object : {static_cast<Object*>(m_Font), static_cast<Object*>(m_FontTexture)})
        if (object != nullptr)
            Object::Delete(object);
    m_Font = nullptr;
    m_FontTexture = nullptr;
    // Deleted while the getters still hand out the cached materials; Remove then forgets those
    // pointers along with the shader map.
    Object::Delete(GetGUITextureClipMaterial());
    Object::Delete(GetGUITextureClipTextMaterial());
    Object::Delete(EnsureGUIClipTexture());
    m_Shaders.Remove();
}

std::string GUIScriptPictureScene::Describe() { return Call("Describe"); }

void GUIScriptPictureScene::Repaint() { GUIManager::RepaintDisplay(0); }

void GUIScriptPictureScene::Play(const std::vector<InputEvent>& events)
{
    // All events are queued first and then handled in order by a single processing call.
    for (const InputEvent& event : events)
        GetInputEventQueue().Push(event);
    GUIManager::ProcessInputEvents();
}

InputEvent GUIScriptPictureScene::Mouse(InputEvent::Type type, float x, float y)
{
    InputEvent event(0);
    event.type = type;
    event.mousePosition = Vector2f(x, y);
    return event;
}

std::string GUIScriptPictureScene::Reference(const std::string& described, bool windowFocused)
{
    std::istringstream lines(described);
    std::ostringstream model;
    // Lines starting with "window " gain the focus flag and a constant 1: "window 5" becomes
    // "window 5 1 1" when focused and "window 5 0 1" when not. Empty lines are dropped and the
    // rest pass unchanged.
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("window ", 0) == 0)
            model << line << (windowFocused ? " 1" : " 0") << " 1\n";
        else if (!line.empty())
            model << line << "\n";
    std::string script = MORIX_IMGUI_FIXTURES;
    script += "/GUIScriptPictureReference.py";
    return RunPythonFixture(script, {}, model.str());
}

GLTestImage GUIScriptPictureScene::ExpectedPicture(const GLTestImage& actual, const std::string& reference)
{
    // Starting from the actual image makes each pixel the model leaves free equal to itself, so
    // only entries ending in "s" can differ.
    GLTestImage expected = actual;
    std::istringstream entries(reference);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
        {
            std::string entry;
            entries >> entry;
            // When the reference runs out, extraction leaves the entry empty, so a short or failed
            // answer gives a 0 by 0 image instead of a partly filled one.
            if (entry.size() != 7)
                return GLTestImage(0, 0);
            if (entry[6] != 's')
                continue;
            // The actual pixel supplies the alpha, which the model does not predict. An entry
            // "ff8040s" sets red 255, green 128 and blue 64.
            GLTestColor c = actual.At(x, y);
            c.r = uint8_t(std::stoi(entry.substr(0, 2), nullptr, 16));
            c.g = uint8_t(std::stoi(entry.substr(2, 2), nullptr, 16));
            c.b = uint8_t(std::stoi(entry.substr(4, 2), nullptr, 16));
            expected.Set(x, y, c);
        }
    return expected;
}

GUIScriptPictureScene::Comparison GUIScriptPictureScene::Compare(const GLTestImage& image, const std::string& reference)
{
    return CompareGUIPicture(image, reference, kWidth, kHeight);
}
} // namespace morix::test
