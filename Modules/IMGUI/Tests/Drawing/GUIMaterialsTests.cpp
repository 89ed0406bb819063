// The four GUI materials over a shader name map of the test's own: each made once for its named
// shader with hide flags 61 and kept, made again after they are forgotten; a shader the map
// lacks reported once by name; and the managed getters handing out those same materials.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "Foundation/Strings/String.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/Mono/Bindings/BindingArguments.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/IMGUI/Drawing/GUIMaterials.h"
#include "Modules/IMGUI/IMGUIModule.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Index i ties three things together: kNames[i], kGetters[i] and, after AddShaders, shaders[i].
// Reordering one array without the other makes the first test compare a material with the wrong
// shader.
constexpr const char* kNames[] = {"Hidden/Internal-GUITextureBlit", "Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText",
                                  "Hidden/Internal-GUIRoundedRect"};
using Getter = Material* (*)();
constexpr Getter kGetters[] = {&GetGUITextureBlitMaterial, &GetGUITextureClipMaterial, &GetGUITextureClipTextMaterial, &GetGUIRoundedRectMaterial};

class GUIMaterialsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the slot is overwritten, since TearDown has to put this mapper back for the
        // tests that follow.
        previous = ScriptMapperInstance();
        mapper = static_cast<ScriptMapper*>(
            ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
        // A material cached by earlier code would refer to a shader outside this map, so the
        // getters must start with nothing kept.
        ForgetGUIMaterials();
    }
    void TearDown() override
    {
        // Forgotten before the loop below deletes the materials, so that no getter can hand out a
        // pointer to a deleted one. The mapper likewise leaves its slot before it is deleted.
        ForgetGUIMaterials();
        SetGameManagerByIndex(kManagerSlotScriptMapper, previous);
        Object::Delete(mapper);
        for (Object* object : made)
            Object::Delete(object);
    }
    // Named shaders in the map for the first count names.
    void AddShaders(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            auto* shader = static_cast<Shader*>(
                ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
            shader->SetName(kNames[i]);
            // The map gets the shader's instance ID, not its pointer; the pointer is kept in
            // shaders for comparing and in made for deleting.
            mapper->AddShaderWithName(String(kNames[i]), shader->GetInstanceID());
            shaders.push_back(shader);
            made.push_back(shader);
        }
    }
    // Records a material for deletion in TearDown and returns it, so a getter call can be wrapped
    // in place. Null is not recorded, and a material handed out twice is recorded once, which
    // keeps TearDown from deleting it twice.
    Material* Keep(Material* material)
    {
        if (material != nullptr && std::find(made.begin(), made.end(), material) == made.end())
            made.push_back(material);
        return material;
    }

    ScriptMapper* mapper = nullptr;
    ScriptMapper* previous = nullptr;
    std::vector<Shader*> shaders;
    // Owns the shaders and materials of a test; shaders only borrows from it.
    std::vector<Object*> made;
};

TEST_F(GUIMaterialsTest, EachIsMadeOnceForItsShaderHiddenAndKept)
{
    AddShaders(4);
    for (size_t i = 0; i < std::size(kGetters); ++i)
    {
        Material* material = Keep(kGetters[i]());
        ASSERT_NE(material, nullptr) << kNames[i];
        EXPECT_EQ(material->GetShader(), shaders[i]) << kNames[i];
        EXPECT_EQ(static_cast<uint32_t>(material->GetHideFlags()), 61u);
        EXPECT_EQ(kGetters[i](), material) << "cached";
    }
    EXPECT_NE(kGetters[0](), kGetters[1]());
    // Forgotten (the engine's clean-up), the next use makes a new one.
    Material* first = kGetters[1]();
    ForgetGUIMaterials();
    // The forgotten material is still alive in made, so the new one cannot land on its address and
    // the pointer comparison is meaningful.
    Material* again = Keep(kGetters[1]());
    EXPECT_NE(again, first);
    EXPECT_EQ(again->GetShader(), shaders[1]);
}

TEST_F(GUIMaterialsTest, AMissingShaderIsReportedOnceByName)
{
    AddShaders(0);
    // Must exist before the first getter call, because the one report comes from there.
    test::LogCapture log;
    Keep(GetGUITextureBlitMaterial());
    Keep(GetGUITextureBlitMaterial());
    int reports = 0;
    for (const std::string& message : log.Messages())
        reports += message.find("\"Hidden/Internal-GUITextureBlit\"") != std::string::npos ? 1 : 0;
    EXPECT_EQ(reports, 1);
}

// The managed getters (entries 17 to 19 of the GUI table) hand out the native materials.
std::vector<std::pair<std::string, const void*>>* s_Calls = nullptr;

TEST_F(GUIMaterialsTest, TheManagedGettersAnswerTheSameMaterials)
{
    test::ScopedScriptingManager scripting;
    AddShaders(4);
    std::vector<std::pair<std::string, const void*>> calls;
    // The hook below is a plain function pointer, so its lambda can capture nothing and reaches
    // the local vector through this global.
    s_Calls = &calls;
    const auto original = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = [](const char* name, const void* function) { s_Calls->emplace_back(name, function); };
    RegisterIMGUIBindings();
    // Restored straight after registration, so later registrations reach the runtime again and
    // nothing writes through s_Calls once it is null.
    g_ScriptingRuntime.mono_add_internal_call = original;
    s_Calls = nullptr;
    const struct
    {
        const char* name;
        Getter native;
    } rows[] = {{"MorixEngine.GUI::get_blendMaterial", &GetGUITextureClipMaterial},
                {"MorixEngine.GUI::get_blitMaterial", &GetGUITextureBlitMaterial},
                {"MorixEngine.GUI::get_roundedRectMaterial", &GetGUIRoundedRectMaterial}};
    for (const auto& row : rows)
    {
        const void* function = nullptr;
        for (const auto& call : calls)
            if (call.first == row.name)
                function = call.second;
        ASSERT_NE(function, nullptr) << row.name;
        // The managed getter runs before the native one, so whichever material it causes to be
        // made is the one the native getter must then return.
        MonoObject* managed = reinterpret_cast<MonoObject* (*)()>(const_cast<void*>(function))();
        ASSERT_NE(managed, nullptr) << row.name;
        Material* material = Keep(row.native());
        EXPECT_EQ(NativeOfManaged<Material>(managed), material) << row.name;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
