// Shader, ShaderVariantCollection and Material from C# scripts (ShaderScripts.cs) on real Mono:
// the global keywords and properties (built-in names on the device), the neutral answers of
// missing values, variant collections, materials made and edited by scripts with their
// messages, and the one registration table of all their calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/QualitySettings.h"
#include "Runtime/GfxDevice/Programs/LastScriptSetPass.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywords.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/MaterialTestSupport.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/GlobalShaderStateTest.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"
#include "Tools/TestSupport/SpyGfxDevice.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Calls static C# methods on Mono and checks the text or boxed value they return, often together
// with the native state they should have changed: the global property store, the device's built-in
// values, the keyword table, the active sub-shader and the last pass set. Tests of global state
// use the shared fixture directly, while those that need a shader use a derived one that builds
// two sub-shaders and removes the materials made by scripts. Strings and objects are passed as
// references and plain values by address; a null name goes through as a null reference. The last
// test compares the registration table with a written list, order included.
int32_t PropertyToID(const char* name)
{
    void* arguments[] = {name != nullptr ? NewManagedString(name) : nullptr};
    return test::Unboxed<int32_t>(test::CallTestMethod("CoreSurfaceScripts", "PropertyToID", arguments, 1));
}

// Each value in the list is the address of a caller's local, so that local must outlive the call.
// With no arguments Mono gets a null array and a count of 0.
std::string Call(const char* method, std::vector<void*> arguments = {})
{
    return test::CallForString("ShaderScripts", method, arguments.empty() ? nullptr : arguments.data(), static_cast<int>(arguments.size()));
}

TEST(ShaderBindings, PropertyToIDAnswersTheEnginesIdOfTheName)
{
    // Asking the engine for the id natively gives the reference value, so no literal id is written
    // into the test.
    static FastPropertyName s_Color("_Color");
    EXPECT_EQ(PropertyToID("_Color"), s_Color.GetId());
    EXPECT_EQ(PropertyToID("_Color"), PropertyToID("_Color"));
    EXPECT_NE(PropertyToID("_Color"), PropertyToID("_color")) << "names are exact";
    EXPECT_EQ(PropertyToID(nullptr), FastPropertyName::kInvalidId);
}

using ShaderScriptsTest = test::GlobalShaderStateTest;

// One script method and the exact text it must return. A script joins several answers into one
// string, so a failure prints them all together.
struct ScriptRow
{
    const char* method;
    const char* expected;
};

TEST_F(ShaderScriptsTest, GlobalCallsAnswerWhatWasSetOrTheirNeutralValues)
{
    const ScriptRow rows[] = {
        // TagToID(null), IDToTag(0), of an id no tag has, of a registered tag, case ignored.
        {"Tags", "0||<unknown tag>|ScriptsOwnTag|True"},
        {"MissingGlobals", "0 0 0,0,0,0 0,0,0,0 1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1 null null True True list 0 1"},
        // 2.7 and -2.7 truncate toward zero; an int reads back as a float; a colour is a vector.
        {"GlobalValues", "2.7 2 -2 7 1.5,-2,3,0.25 0.5,0.25,1,0.75 5"},
        // The list's short backing array replaced, its version raised by one; a count past the
        // array's end stops at the end, a negative one sets nothing.
        {"GlobalArrays", "[1,2,3] 2 5,6,7,8 1 [4,5] null"},
    };
    for (const ScriptRow& row : rows)
        EXPECT_EQ(Call(row.method), row.expected) << row.method;
}

TEST_F(ShaderScriptsTest, ABuiltinVectorNameIsTheDevicesValue)
{
    // The low part of this id is 6, the index under which the value is then read from the device.
    int32_t builtin = 0x40000006;
    float x = 0.5f, y = 1.5f, z = -2.0f, w = 4.0f;
    // Cleared first, so that a set flag afterwards can only come from the script's write.
    device.GetBuiltinParamValues().changed = false;
    // The temporary vector lives until the end of the full expression, so the pointer from data()
    // stays valid for the whole call.
    test::CallTestMethod("ShaderScripts", "SetGlobalVectorById", std::vector<void*>{&builtin, &x, &y, &z, &w}.data(), 5);
    EXPECT_EQ(device.GetBuiltinParamValues().GetVector(static_cast<BuiltinShaderVector>(6)), Vector4f(0.5f, 1.5f, -2.0f, 4.0f));
    EXPECT_TRUE(device.GetBuiltinParamValues().changed);
    EXPECT_EQ(GetGlobalShaderPropertyStore()->GetEntryCount(), 0) << "the global store is not written";

    // Written behind the script's back and with different numbers, so an answer kept from the
    // earlier set would show up as 0.5,1.5,-2,4.
    device.GetBuiltinParamValues().GetWritableVector(static_cast<BuiltinShaderVector>(6)) = Vector4f(9.0f, 8.0f, 7.0f, 6.0f);
    EXPECT_EQ(Call("GlobalVectorById", {&builtin}), "9,8,7,6") << "read back from the device";

    // -1 is no built-in: it is an entry of the global store like any other name.
    int32_t invalid = -1;
    // In two's complement -1 has every bit set, including the high one that the built-in id above
    // carries. A test of that bit alone would send this write to the device.
    test::CallTestMethod("ShaderScripts", "SetGlobalVectorById", std::vector<void*>{&invalid, &x, &y, &z, &w}.data(), 5);
    // FindEntry returns an index, so zero or more means that the entry exists.
    EXPECT_GE(GetGlobalShaderPropertyStore()->FindEntry(-1, kShaderPropertyVector), 0);
    EXPECT_EQ(Call("GlobalVectorById", {&invalid}), "0.5,1.5,-2,4");
}

TEST_F(ShaderScriptsTest, GlobalKeywordsRegisterUnknownNames)
{
    // The name must be used nowhere else in the process: had it been registered already, the count
    // would not rise.
    const int before = GetShaderKeywordCount();
    EXPECT_EQ(Call("Keywords", {NewManagedString("SCRIPT_GLOBAL_UNSEEN")}), "False True False");
    // This is an assertion because the next line uses the old count as an index. New keywords go
    // at the end, so with 10 names before, the new one is number 10.
    ASSERT_EQ(GetShaderKeywordCount(), before + 1) << "the first look-up registered the name";
    EXPECT_EQ(GetShaderKeywordName(before), String("SCRIPT_GLOBAL_UNSEEN"));
}

// Two sub-shaders of LOD 300 and 100: the first is chosen while the cap allows it.
class ShaderObjectScripts : public ShaderScriptsTest
{
protected:
    // The order matters: the base fixture comes first, then the shader with both LODs, then the
    // choice of sub-shader, which reads those LODs. The starting cap and the list of existing
    // materials are recorded last, before any test body runs.
    void SetUp() override
    {
        ShaderScriptsTest::SetUp();
        test::MaterialTestShaderOptions options;
        options.name = "Test/Scripted";
        shader = test::MakeMaterialTestShader(options);
        runtime = shader->GetRuntime();
        // The second sub-shader starts with a single pass, against two in the first. The tests of
        // SetPass depend on that difference.
        SubShader* second = MORIX_NEW(SubShader, kMemShader);
        second->AddPass(test::MakeMaterialTestPass("Q0"));
        runtime->AddSubShader(second);
        runtime->GetSubShader(0).SetLOD(300);
        second->SetLOD(100);
        runtime->ChooseSubShaders(shader.get());
        startLOD = test::Unboxed<int32_t>(test::CallTestMethod("ShaderScripts", "GlobalMaximumLOD", nullptr, 0));
        Object::FindAllInstanceIDsOfType(Material::GetStaticTypeRecord(), materialsBefore, false);
    }
    void TearDown() override
    {
        // The cap is global, so a value left behind would change which sub-shader later tests get.
        // It is put back while the shader still exists.
        SetGlobalLOD(startLOD);
        // The materials the scripts made would outlive their shader and complain of it in later
        // tests that wake every material.
        dynamic_array<Object*> materials;
        // The pointers are gathered into a separate array before anything is deleted, and whatever
        // was in the earlier list of ids is left alone.
        Object::FindAllOfType(Material::GetStaticTypeRecord(), materials, false);
        for (Object* material : materials)
            if (std::find(materialsBefore.begin(), materialsBefore.end(), material->GetInstanceID()) == materialsBefore.end())
                Object::Delete(material);
        // Released only after the materials that use it are gone, and before the base fixture
        // undoes its own setup.
        shader.reset();
        ShaderScriptsTest::TearDown();
    }
    void SetGlobalLOD(int32_t lod) { test::CallTestMethod("ShaderScripts", "SetGlobalMaximumLOD", std::vector<void*>{&lod}.data(), 1); }
    MonoObject* Managed() { return GetOrCreateManagedObject(shader.get()); }

    // The managed classes of engine objects come from the scripting manager.
    test::ScopedScriptingManager scripting;
    // Declared after the scripting manager, so the reverse order of destruction keeps that manager
    // alive longer than the shader.
    test::ShaderPointer shader;
    // Borrowed from the shader, and valid only until TearDown resets it.
    ShaderRuntime* runtime = nullptr;
    int32_t startLOD = 0;
    // Holds ids and not pointers, so the comparison in TearDown never touches a material that has
    // been destroyed since.
    dynamic_array<InstanceID> materialsBefore;
};

TEST_F(ShaderObjectScripts, TheGlobalCapVisitsTheShadersOnlyWhenItChanges)
{
    // The largest 32-bit integer, a cap that excludes no LOD.
    EXPECT_EQ(startLOD, 2147483647);
    SetGlobalLOD(400);
    ASSERT_EQ(runtime->GetActiveSubShaderIndex(), 0);
    // A visit now would choose the second sub-shader.
    runtime->GetSubShader(0).SetLOD(500);
    // The first sub-shader now has LOD 500, above the cap of 400, yet index 0 stays: setting an
    // equal value returns without choosing again. The next call, with 401, does choose; 500 is
    // still too high and 100 fits, so the index becomes 1.
    SetGlobalLOD(400);
    EXPECT_EQ(runtime->GetActiveSubShaderIndex(), 0) << "the same cap visits no shader";
    SetGlobalLOD(401);
    EXPECT_EQ(runtime->GetActiveSubShaderIndex(), 1);
    EXPECT_EQ(test::Unboxed<int32_t>(test::CallTestMethod("ShaderScripts", "GlobalMaximumLOD", nullptr, 0)), 401);

    EXPECT_EQ(Call("RenderPipeline", {NewManagedString("ScriptPipeline")}), "ScriptPipeline");
    EXPECT_EQ(Call("RenderPipeline", {nullptr}), "") << "a null text is the empty one";
}

TEST_F(ShaderObjectScripts, ShaderFactsAndVariantCollections)
{
    EXPECT_EQ(Call("ShaderFacts", {Managed()}), "True 250 2000");
    // The script's assignment is read back natively, which shows that 250 reached the runtime
    // shader and not just the managed object.
    EXPECT_EQ(runtime->GetMaximumLOD(), 250);
    // Empty; the name padded with a space and a tab is the same keyword, empty names none; the
    // same variant again, pass type 15 and no shader are refused; a null keyword array is the
    // empty set.
    EXPECT_EQ(Call("Variants", {Managed()}), "0 0 False True 1 True False False False True 1 2 True 1 0");
}

TEST_F(ShaderObjectScripts, MaterialsMadeAndEditedByScripts)
{
    const ScriptRow rows[] = {
        {"MaterialValues",
         "2.7 2 -2 3 0.25,0.5,0.75,1 1,2,3,4 9 [0.5,1.5] null 0.1,0.2,0.3,0.4 0.1,0.2,0.3,0.4 2450 True False 2 P1 1 True"},
        // Sorted; null clears every keyword.
        {"MaterialKeywords", "SCRIPT_ALPHA,SCRIPT_ZED True SCRIPT_ALPHA SCRIPT_A,SCRIPT_B 0"},
        {"VectorAfterRebuild", "0.125,0.25,0.5,1 0,0,0,0"},
        {"MaterialTags", "ScriptOpaque fallback False True"},
        {"MaterialArrayCounts", "[4,5] null"},
        // A destroyed material and null arguments raise the null reference without a message.
        {"DestroyedMaterial", "NullReferenceException:|NullReferenceException:|NullReferenceException:|NullReferenceException:"},
        {"LerpNulls", "NullReferenceException:|NullReferenceException:|NullReferenceException:|NullReferenceException:"},
    };
    // All rows receive the same managed shader, and the method name is streamed so that a failure
    // tells which script gave the wrong text.
    for (const ScriptRow& row : rows)
        EXPECT_EQ(Call(row.method, {Managed()}), row.expected) << row.method;

    // t is clamped to [0, 1].
    const std::pair<float, const char*> blends[] = {{0.5f, "0.5 0.5,0.25,0.125,0.5"}, {2.0f, "1 1,0.5,0.25,1"}, {-1.0f, "0 0,0,0,0"}};
    // At 0.5 each number is half of the one at the far end: 1 becomes 0.5 and 0.25 becomes 0.125.
    // The factor 2 gives the far end itself and -1 the near end, all zeros.
    for (auto [t, expected] : blends)
        EXPECT_EQ(Call("Lerp", {Managed(), &t}), expected) << t;
}

TEST_F(ShaderObjectScripts, MaterialMessages)
{
    {
        // Each case has its own scope and capture, so a message from one cannot satisfy or spoil
        // the check of another.
        test::LogCapture log;
        EXPECT_EQ(Call("CopyFromNull", {Managed()}), "0.75 0.75");
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Trying to copy properties from null material."});
    }
    {
        test::LogCapture log;
        EXPECT_EQ(Call("TextureScaleOfMissing", {Managed()}), "1,1 0.5,0.25");
        EXPECT_TRUE(log.Contains("Material doesn't have a texture property '_NotATexture'")) << "the current pair is read first";
    }
    {
        test::LogCapture log;
        Call("FromString");
        // at() throws when nothing was logged, which GoogleTest reports as a failure, where
        // indexing an empty vector would be undefined.
        EXPECT_EQ(log.Messages().at(0), "Trying to create a material from string - this is no longer supported.");
    }
}

// SetPass on a material whose shader's second pass needs soft vegetation.
TEST_F(ShaderObjectScripts, SetPassRecordsTheMaterialAndRefusesWhatItCannotApply)
{
    test::ScopedTestDevice<test::PassTestDevice> passDevice;
    // Pass 1 is made to depend on the soft vegetation setting before the sub-shaders are chosen
    // again. Sub-shader 0 stays active, as the messages expected below show.
    runtime->GetSubShader(0).GetPass(1)->SetFlags(kShaderPassFlagSoftVegetation);
    runtime->GetSubShader(0).SetLOD(300);
    runtime->ChooseSubShaders(shader.get());
    test::MadeManagers managers;
    QualitySettings* quality = managers.Make<QualitySettings>();
    // The slot holds a plain pointer to an object made by the local managers, so it is set back to
    // null at the end of the test.
    SetGameManagerByIndex(kManagerSlotQualitySettings, quality);
    quality->Reset();
    // A reference into the current quality level, so the loop changes the setting in place between
    // calls.
    auto& level = quality->GetLevelsForWriting()[static_cast<size_t>(quality->GetQualityLevel())];

    MonoObject* managed = test::CallTestMethod("ShaderScripts", "NewMaterial", std::vector<void*>{Managed()}.data(), 1);
    Material* material = static_cast<Material*>(GetManagedObjectNativePointer(managed));
    ASSERT_NE(material, nullptr);
    // The name is part of the expected messages.
    material->SetName("Scripted");
    auto setPass = [&](int32_t pass) {
        return test::Unboxed<bool>(test::CallTestMethod("ShaderScripts", "SetPass", std::vector<void*>{managed, &pass}.data(), 2));
    };

    RecordLastScriptSetPass(0, 0);
    // A row sets the quality option, then names the pass, the result and the message. A null
    // message means that the log must stay empty, even for a refusal.
    struct Row
    {
        int32_t pass;
        uint8_t softVegetation;
        bool applied;
        const char* message;
    };
    const Row rows[] = {
        {0, 0, true, nullptr},
        {2, 1, false, "Trying to access pass 2, but material 'Scripted' subshader (0) has only 2 valid passes."},
        {-1, 1, false, "Trying to access pass -1, but material 'Scripted' subshader (0) has only 2 valid passes."},
        {1, 0, false, nullptr},
        {1, 1, true, nullptr},
    };
    // The shader has two valid passes, 0 and 1. Indexes 2 and -1 are refused with a message. Pass
    // 1 is refused silently while soft vegetation is off and accepted once it is on, so the same
    // index gives both results.
    for (const Row& row : rows)
    {
        level.softVegetation = row.softVegetation;
        // Reset for each row, because a refused pass writes no material: without this, the id from
        // an earlier accepted row would still be there.
        RecordLastScriptSetPass(0, 0);
        test::LogCapture log;
        EXPECT_EQ(setPass(row.pass), row.applied) << row.pass;
        if (row.message != nullptr)
            EXPECT_EQ(log.Messages(), std::vector<std::string>{row.message});
        else
            EXPECT_TRUE(log.Messages().empty()) << row.pass;
        const LastScriptSetPass& last = GetLastScriptSetPass();
        if (row.applied)
        {
            EXPECT_EQ(last.material, material->GetInstanceID());
            EXPECT_EQ(last.shader, shader->GetInstanceID());
            EXPECT_NE(last.result, -1);
        }
        else
            EXPECT_EQ(last.material, 0) << "nothing recorded for a refused pass";
    }
    SetGameManagerByIndex(kManagerSlotQualitySettings, nullptr);
}

// The index is tested against the active sub-shader's passes and sub-shader 0's pass applied:
// with the second sub-shader active and longer, an index past the first's passes is refused
// there rather than read past them.
TEST_F(ShaderObjectScripts, SetPassOfAPassOnlyTheActiveSubShaderHasFails)
{
    test::ScopedTestDevice<test::PassTestDevice> passDevice;
    // Two more passes give this sub-shader three, while the first still has two. Index 2 is
    // therefore valid in one and past the end in the other.
    SubShader& second = runtime->GetSubShader(1);
    second.AddPass(test::MakeMaterialTestPass("Q1"));
    second.AddPass(test::MakeMaterialTestPass("Q2"));
    // A cap of 200 rules out LOD 300 and allows 100, which makes the longer sub-shader active.
    SetGlobalLOD(200);
    ASSERT_EQ(runtime->GetActiveSubShaderIndex(), 1);
    MonoObject* managed = test::CallTestMethod("ShaderScripts", "NewMaterial", std::vector<void*>{Managed()}.data(), 1);
    // The count follows the active sub-shader, so 3 confirms that index 2 passes the first range
    // test.
    ASSERT_EQ(static_cast<Material*>(GetManagedObjectNativePointer(managed))->GetPassCount(), 3);
    for (int32_t pass : {2, 0})
    {
        test::LogCapture log;
        RecordLastScriptSetPass(0, 0);
        const bool applied = test::Unboxed<bool>(test::CallTestMethod("ShaderScripts", "SetPass", std::vector<void*>{managed, &pass}.data(), 2));
        // Index 2 gets through the test against three passes, finds no such pass in sub-shader 0,
        // and fails with result -1 and no message. Index 0 exists in both and is applied, which
        // shows that the material itself works.
        EXPECT_EQ(applied, pass == 0) << pass;
        EXPECT_EQ(GetLastScriptSetPass().result == -1, pass == 2) << pass;
        EXPECT_TRUE(log.Messages().empty()) << pass;
    }
}

// Every call of the four classes from one table, in its order, each naming a method of the core
// module.
TEST(ShaderBindings, OneTableRegistersEveryCallInOrder)
{
    const std::vector<std::string> shaderCalls = {
        "Find", "FindBuiltin", "get_isSupported", "get_maximumLOD", "set_maximumLOD", "get_globalMaximumLOD", "set_globalMaximumLOD",
        "get_globalRenderPipeline", "set_globalRenderPipeline", "get_renderQueue", "get_disableBatching", "EnableKeyword", "DisableKeyword",
        "IsKeywordEnabled", "SetGlobalFloatImpl", "SetGlobalIntImpl", "INTERNAL_CALL_SetGlobalVectorImpl", "INTERNAL_CALL_SetGlobalColorImpl",
        "INTERNAL_CALL_SetGlobalMatrixImpl", "SetGlobalTextureImpl", "SetGlobalFloatArrayImpl", "SetGlobalVectorArrayImpl",
        "SetGlobalMatrixArrayImpl", "SetGlobalBuffer", "GetGlobalFloatImpl", "GetGlobalIntImpl", "INTERNAL_CALL_GetGlobalVectorImpl",
        "INTERNAL_CALL_GetGlobalColorImpl", "INTERNAL_CALL_GetGlobalMatrixImpl", "GetGlobalTextureImpl", "GetGlobalFloatArrayImpl",
        "GetGlobalVectorArrayImpl", "GetGlobalMatrixArrayImpl", "GetGlobalFloatArrayImplList", "GetGlobalVectorArrayImplList",
        "GetGlobalMatrixArrayImplList", "PropertyToID", "TagToID", "IDToTag", "WarmupAllShaders"};
    const std::vector<std::string> materialCalls = {
        "Internal_CreateWithString", "Internal_CreateWithShader", "Internal_CreateWithMaterial", "CopyPropertiesFromMaterial", "get_shader",
        "set_shader", "get_passCount", "GetPassName", "FindPass", "SetPass", "get_renderQueue", "set_renderQueue",
        "get_globalIlluminationFlags", "set_globalIlluminationFlags", "get_enableInstancing", "set_enableInstancing", "get_doubleSidedGI",
        "set_doubleSidedGI", "GetTag", "SetOverrideTag", "GetShaderPassEnabled", "SetShaderPassEnabled", "EnableKeyword", "DisableKeyword",
        "IsKeywordEnabled", "get_shaderKeywords", "set_shaderKeywords", "HasProperty", "SetFloatImpl", "SetIntImpl",
        "INTERNAL_CALL_SetColorImpl", "INTERNAL_CALL_SetVectorImpl", "INTERNAL_CALL_SetMatrixImpl", "SetTextureImpl", "SetBufferImpl",
        "SetFloatArrayImpl", "SetVectorArrayImpl", "SetColorArrayImpl", "SetMatrixArrayImpl", "GetFloatImpl", "GetIntImpl",
        "INTERNAL_CALL_GetColorImpl", "INTERNAL_CALL_GetVectorImpl", "INTERNAL_CALL_GetMatrixImpl", "GetTextureImpl",
        "INTERNAL_CALL_GetTextureScaleAndOffsetImpl", "INTERNAL_CALL_SetTextureScaleImpl", "INTERNAL_CALL_SetTextureOffsetImpl",
        "GetFloatArrayImpl", "GetVectorArrayImpl", "GetColorArrayImpl", "GetMatrixArrayImpl", "GetFloatArrayImplList",
        "GetVectorArrayImplList", "GetColorArrayImplList", "GetMatrixArrayImplList", "Lerp"};
    const std::vector<std::string> collectionCalls = {"Internal_Create", "get_shaderCount", "get_variantCount", "AddInternal", "RemoveInternal",
                                                      "ContainsInternal", "Clear", "get_isWarmedUp", "WarmUp"};
    // The counts guard the lists above: an entry lost in editing is reported here as a wrong
    // number, before the long comparison.
    ASSERT_EQ(shaderCalls.size(), 40u);
    ASSERT_EQ(materialCalls.size(), 57u);
    ASSERT_EQ(collectionCalls.size(), 9u);
    // The order is Shader, Material, the check of the nested variant type, then the collection: 40
    // + 57 + 1 + 9 = 107 names.
    std::vector<std::string> expected;
    for (const std::string& call : shaderCalls)
        expected.push_back("MorixEngine.Shader::" + call);
    for (const std::string& call : materialCalls)
        expected.push_back("MorixEngine.Material::" + call);
    // The slash is Mono's way of naming a nested class, here ShaderVariant inside
    // ShaderVariantCollection.
    expected.push_back("MorixEngine.ShaderVariantCollection/ShaderVariant::Internal_CheckVariant");
    for (const std::string& call : collectionCalls)
        expected.push_back("MorixEngine.ShaderVariantCollection::" + call);

    // The registrar is addressed by its position, so adding or removing one ahead of it means
    // changing this number.
    EXPECT_EQ(test::RecordCoreRegistrarNames(37), expected);
    test::ExpectRegisteredOnceInOrder(expected);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
