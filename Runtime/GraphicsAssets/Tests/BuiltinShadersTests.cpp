#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"

#include <gtest/gtest.h>

#include "Runtime/Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace
{
// The process's built-in table filled for the test, with an object store when none exists;
// what it made is let go at the end.
class BuiltinShadersTest : public testing::Test
{
protected:
    void SetUp() override
    {
        CleanupBuiltinShaders();
        m_MadeStore = GetObjectStorePtr() == nullptr;
        if (m_MadeStore)
            CreateObjectStore();
        ASSERT_NE(GetBuiltinResourceTable(), nullptr);
    }
    void TearDown() override
    {
        CleanupBuiltinShaders();
        GetBuiltinResourceTable()->UnloadAll();
        if (m_MadeStore)
            DestroyObjectStore();
    }

    // The built-in shader of that name, in memory under the instance ID the table gives it.
    Shader* PutInMemory(const char* name)
    {
        const InstanceID id = GetBuiltinResourceTable()->FindInstanceID(Shader::GetStaticTypeRecord(), String(name));
        EXPECT_NE(id, 0) << name;
        return static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), id, kMemBaseObject, CreationMode::kRegister));
    }

    bool m_MadeStore = false;
};

TEST_F(BuiltinShadersTest, TheErrorShaderIsAskedForUntilItIsThereAndThenKept)
{
    // Before the table is filled nothing but "Soft.psd" is looked up: no shader, no message.
    {
        test::LogCapture log;
        EXPECT_EQ(LoadErrorShader(), nullptr);
        EXPECT_EQ(GetErrorShaderIfLoaded(), nullptr);
        EXPECT_EQ(GetClearShader(), nullptr);
        EXPECT_TRUE(log.Records().empty());
    }
    InitializeBuiltinResources();
    Shader* error = PutInMemory("Internal-ErrorShader.shader");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(LoadErrorShader(), error);
    EXPECT_EQ(LoadErrorShader(), error);
    EXPECT_EQ(GetErrorShaderIfLoaded(), error);
    EXPECT_EQ(GetSharedErrorRuntime(), error->GetRuntime());

    // Another shader is not forgotten for it; the error shader itself is.
    Shader* clear = PutInMemory("Internal-Clear.shader");
    EXPECT_EQ(GetClearShader(), clear);
    ForgetErrorShader(clear);
    EXPECT_EQ(GetErrorShaderIfLoaded(), error);
    EXPECT_EQ(DestroySharedErrorRuntime(), error);
    EXPECT_EQ(GetSharedErrorRuntime(), nullptr);

    // Destroying the shader empties the cache; the next call finds the new one.
    Object::Delete(error);
    EXPECT_EQ(GetErrorShaderIfLoaded(), nullptr);
    Shader* again = PutInMemory("Internal-ErrorShader.shader");
    EXPECT_EQ(LoadErrorShader(), again);

    // The clean-up forgets both; they are looked up anew.
    CleanupBuiltinShaders();
    EXPECT_EQ(GetErrorShaderIfLoaded(), nullptr);
    EXPECT_EQ(LoadErrorShader(), again);
    EXPECT_EQ(GetClearShader(), clear);
}
} // namespace
} // namespace morix
