#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TransferFlags.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Tools/TestSupport/LogCapture.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Objects made by a test, deleted when it ends.
class ShaderMapperTest : public testing::Test
{
protected:
    ~ShaderMapperTest() override
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }

    template<class T>
    T* Make()
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(object);
        return object;
    }
    Shader* MakeShader(const char* name)
    {
        Shader* shader = Make<Shader>();
        shader->SetName(name);
        return shader;
    }
    void Forget(Object* object)
    {
        std::erase(m_Made, object);
        Object::Delete(object);
    }

    std::vector<Object*> m_Made;
};

using ScriptMapperLookUp = ShaderMapperTest;

TEST(ScriptMapperLegacyNames, TranslatesOldNamesExactlyInTableOrder)
{
    struct Case
    {
        const char* oldName;
        const char* newName;
    };
    const Case cases[] = {
        {"Diffuse", "Legacy Shaders/Diffuse"},
        {" Diffuse", "Legacy Shaders/Diffuse"},
        {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
        {"RenderFX/Skybox", "Skybox/6 Sided"},
        {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
        {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
        {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
        {"diffuse", nullptr},
        {"Diffuse ", nullptr},
        {"Legacy Shaders/Diffuse", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases)
    {
        const char* found = ScriptMapper::FindLegacyShaderName(c.oldName);
        if (c.newName == nullptr)
            EXPECT_EQ(found, nullptr) << "'" << c.oldName << "'";
        else
            EXPECT_STREQ(found, c.newName) << "'" << c.oldName << "'";
    }
}

TEST_F(ScriptMapperLookUp, NamesThenLegacyNamesAndNothingElse)
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    Shader* legacy = MakeShader("Legacy Shaders/Diffuse");
    mapper->AddShader(legacy);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Diffuse")), legacy);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Legacy Shaders/Diffuse")), legacy);
    EXPECT_EQ(mapper->LookUpShaderByName(String("diffuse")), nullptr);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Specular")), nullptr);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Nothing/Like/This")), nullptr);

    // A shader of the old name itself wins over the translation.
    Shader* plain = MakeShader("Diffuse");
    mapper->AddShader(plain);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Diffuse")), plain);

    // Entries that cannot be loaded behave as absent, translation included.
    mapper->AddShaderWithName(String("Gone"), 987654);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Gone")), nullptr);
    Forget(plain);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Diffuse")), legacy);

    // A null shader is refused.
    test::LogCapture log;
    mapper->AddShader(nullptr);
    EXPECT_EQ(log.Records().size(), 1u);
}

TEST_F(ScriptMapperLookUp, AHiddenLaterShaderLosesToTheFirstAndAShaderHasOneName)
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    Shader* first = MakeShader("UI/Default");
    Shader* second = MakeShader("UI/Default");
    mapper->AddShader(first);
    mapper->AddShader(second);
    EXPECT_EQ(mapper->LookUpShaderByName(String("UI/Default")), second);
    second->SetHideFlags(static_cast<HideFlags>(0x3D));
    EXPECT_EQ(mapper->LookUpShaderByName(String("UI/Default")), first);
    // Some of the bits only: still in the running.
    second->SetHideFlags(static_cast<HideFlags>(0x01));
    EXPECT_EQ(mapper->LookUpShaderByName(String("UI/Default")), second);

    // Listed again under another name, the shader leaves its old one.
    mapper->AddShaderWithName(String("UI/Other"), second->GetInstanceID());
    EXPECT_EQ(mapper->LookUpShaderByName(String("UI/Default")), first);
    EXPECT_EQ(mapper->LookUpShaderByName(String("UI/Other")), second);
    EXPECT_EQ(mapper->GetShaderCount(), 2u);
    EXPECT_STREQ(mapper->FindNameOf(second->GetInstanceID())->c_str(), "UI/Other");
}

TEST_F(ScriptMapperLookUp, BinaryRoundTripRebuildsTheNameMapInInstanceIdOrder)
{
    ScriptMapper* mapper = Make<ScriptMapper>();
    Shader* low = MakeShader("Standard");
    Shader* high = MakeShader("Standard");
    // Objects made at run time count their instance IDs down.
    if (low->GetInstanceID() > high->GetInstanceID())
        std::swap(low, high);
    Shader* other = MakeShader("Sprites/Default");
    // Added high first: after a read the higher instance ID still comes last and wins.
    mapper->AddShader(high);
    mapper->AddShader(low);
    mapper->AddShader(other);
    EXPECT_EQ(mapper->LookUpShaderByName(String("Standard")), low);
    mapper->SetPreloadShaders(true);

    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*mapper);
    ScriptMapper* read = Make<ScriptMapper>();
    EXPECT_EQ(test::ReadObjectBytes(bytes, *read), bytes.size());
    EXPECT_EQ(read->GetShaderCount(), 3u);
    EXPECT_TRUE(read->GetPreloadShaders());
    EXPECT_EQ(read->LookUpShaderByName(String("Standard")), high);
    EXPECT_EQ(read->LookUpShaderByName(String("Sprites/Default")), other);

    // The type tree: "m_Shaders" of "NameToObjectMap" holding the "map" "m_ObjectToName".
    TypeTree tree;
    test::BuildObjectTypeTree(*mapper, tree);
    ScriptMapper* tolerant = Make<ScriptMapper>();
    EXPECT_EQ(test::ReadObjectWithStoredTree(tree, bytes, *tolerant), bytes.size());
    EXPECT_EQ(tolerant->LookUpShaderByName(String("Standard")), high);
    EXPECT_TRUE(tolerant->GetPreloadShaders());
}

TEST_F(ScriptMapperLookUp, TheSkipFlagLeavesOnlyThePreloadByte)
{
    constexpr TransferOptionFlags kSkip = static_cast<TransferOptionFlags>(0x2000000);
    ScriptMapper* mapper = Make<ScriptMapper>();
    mapper->AddShader(MakeShader("Standard"));
    const dynamic_array<uint8_t> skipped = test::WriteObjectBytes(*mapper, kSkip);
    ASSERT_EQ(skipped.size(), 1u);
    EXPECT_EQ(skipped[0], 0);
    // Read with the flag into an empty manager: the table stays as it is.
    ScriptMapper* read = Make<ScriptMapper>();
    EXPECT_EQ(test::ReadObjectBytes(skipped, *read, kSkip), 1u);
    EXPECT_EQ(read->GetShaderCount(), 0u);

    // Preloading keeps the table in the stream; an empty table is its count and the byte.
    ScriptMapper* empty = Make<ScriptMapper>();
    empty->SetPreloadShaders(true);
    const dynamic_array<uint8_t> bytes = test::WriteObjectBytes(*empty, kSkip);
    const uint8_t expected[5] = {0, 0, 0, 0, 1};
    ASSERT_EQ(bytes.size(), 5u);
    EXPECT_EQ(std::memcmp(bytes.data(), expected, 5), 0);
}

TEST_F(ScriptMapperLookUp, ARepeatedInstanceIdKeepsItsFirstName)
{
    // A stored table that names one shader twice: the bytes of a one-entry table with the
    // entry repeated under another name.
    ScriptMapper* mapper = Make<ScriptMapper>();
    Shader* shader = MakeShader("First");
    mapper->AddShaderWithName(String("First"), shader->GetInstanceID());
    const dynamic_array<uint8_t> one = test::WriteObjectBytes(*mapper);
    // count (4), reference, name "First" (4 + 5 + 3 padding), preload byte.
    ASSERT_GE(one.size(), 4u + 12u + 1u);
    const size_t entryBytes = one.size() - 5;
    dynamic_array<uint8_t> twice;
    const uint8_t countTwo[4] = {2, 0, 0, 0};
    twice.append(countTwo, 4);
    twice.append(one.data() + 4, entryBytes);
    // The second entry: the same reference, another name of the same length.
    dynamic_array<uint8_t> second(one.data() + 4, one.data() + 4 + entryBytes);
    for (size_t i = 0; i + 5 <= second.size(); ++i)
    {
        if (std::memcmp(second.data() + i, "First", 5) == 0)
            std::memcpy(second.data() + i, "Other", 5);
    }
    twice.append(second.data(), second.size());
    twice.push_back(0);
    ScriptMapper* read = Make<ScriptMapper>();
    EXPECT_EQ(test::ReadObjectBytes(twice, *read), twice.size());
    EXPECT_EQ(read->GetShaderCount(), 1u);
    EXPECT_STREQ(read->FindNameOf(shader->GetInstanceID())->c_str(), "First");
    EXPECT_EQ(read->LookUpShaderByName(String("Other")), nullptr);
}

TEST_F(ScriptMapperLookUp, DependenciesOfBakedAndUnbakedShaders)
{
    Shader* legacy = MakeShader("Legacy Shaders/VertexLit");
    Shader* standard = MakeShader("Standard");
    dynamic_array<PPtr<Shader>> dependencies;
    dependencies.push_back(PPtr<Shader>::FromInstanceID(0));
    dependencies.push_back(PPtr<Shader>(standard));
    dependencies.push_back(PPtr<Shader>(legacy));

    // Baked: the list alone, legacy names included, and the list is left as it is.
    EXPECT_EQ(FindShaderForDependency(String("Standard"), dependencies, true), standard);
    EXPECT_EQ(FindShaderForDependency(String("VertexLit"), dependencies, true), legacy);
    EXPECT_EQ(FindShaderForDependency(String("Missing"), dependencies, true), nullptr);
    EXPECT_EQ(dependencies.size(), 3u);

    // Not baked: the name map answers and the shader joins the list once.
    ScriptMapper* previous = ScriptMapperInstance();
    ScriptMapper* mapper = Make<ScriptMapper>();
    SetGameManagerByIndex(kManagerSlotScriptMapper, mapper);
    EXPECT_EQ(ScriptMapperInstance(), mapper);
    Shader* found = MakeShader("Hidden/Internal-Found");
    mapper->AddShader(found);
    mapper->AddShader(standard);
    EXPECT_EQ(FindShaderForDependency(String("Hidden/Internal-Found"), dependencies, false), found);
    EXPECT_EQ(FindShaderForDependency(String("Hidden/Internal-Found"), dependencies, false), found);
    EXPECT_EQ(FindShaderForDependency(String("Standard"), dependencies, false), standard);
    EXPECT_EQ(dependencies.size(), 4u);
    EXPECT_EQ(dependencies[3].GetInstanceID(), found->GetInstanceID());
    EXPECT_EQ(FindShaderForDependency(String("Missing"), dependencies, false), nullptr);
    SetGameManagerByIndex(kManagerSlotScriptMapper, previous);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
