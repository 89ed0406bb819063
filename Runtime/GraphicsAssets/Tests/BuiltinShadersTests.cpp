#include "Runtime/GraphicsAssets/Shaders/BuiltinShaders.h"

#include <gtest/gtest.h>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/Assets/BuiltinResourceTable.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr const char kErrorShaderName[] = "Internal-ErrorShader.shader";
constexpr const char kClearShaderName[] = "Internal-Clear.shader";

// The process's built-in table made afresh (not yet filled) for the test, with an object store
// when none exists; what it made is let go at the end, and the table left fresh again. The
// table's file does not exist: only shaders put in memory under the table's instance IDs are
// found.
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
        MakeFreshTable();
    }
    void TearDown() override
    {
        CleanupBuiltinShaders();
        MakeFreshTable();
        if (m_MadeStore)
            DestroyObjectStore();
    }

    // Other tests of the program may have filled the process's table already.
    static void MakeFreshTable()
    {
        GetBuiltinResourceTable()->UnloadAll();
        DestroyBuiltinResourceTable();
        CreateBuiltinResourceTable();
    }

    // The built-in shader of that name, in memory under the instance ID the table gives it.
    Shader* PutInMemory(const char* name)
    {
        const InstanceID id = GetBuiltinResourceTable()->FindInstanceID(Shader::GetStaticTypeRecord(), String(name));
        EXPECT_NE(id, 0) << name;
        return static_cast<Shader*>(
            ProduceObject(Shader::GetStaticTypeRecord(), Shader::GetStaticTypeRecord(), id, kMemBaseObject, CreationMode::kRegister));
    }

    // The same with a runtime form of its own, as a woken shader has.
    Shader* PutInMemoryWithRuntime(const char* name)
    {
        Shader* shader = PutInMemory(name);
        if (shader != nullptr)
            shader->SetRuntime(MORIX_NEW(ShaderRuntime, kMemShader), true);
        return shader;
    }

    static size_t CountMessagesWith(const test::LogCapture& log, const std::string& text)
    {
        size_t count = 0;
        for (const std::string& message : log.Messages())
            count += message.find(text) != std::string::npos ? 1 : 0;
        return count;
    }

    bool m_MadeStore = false;
};

TEST_F(BuiltinShadersTest, AMissingErrorShaderIsAskedForAtEveryCall)
{
    // Before the table is filled nothing but "Soft.psd" is looked up: no shader, no message.
    {
        test::LogCapture log;
        EXPECT_EQ(LoadErrorShader(), nullptr);
        EXPECT_EQ(GetClearShader(), nullptr);
        EXPECT_TRUE(log.Records().empty());
    }
    InitializeBuiltinResources();
    {
        // The table is ready but its file does not hold the shader: each call asks again.
        test::LogCapture log;
        EXPECT_EQ(LoadErrorShader(), nullptr);
        EXPECT_EQ(LoadErrorShader(), nullptr);
        EXPECT_EQ(GetErrorShaderIfLoaded(), nullptr);
        EXPECT_EQ(GetSharedErrorRuntime(), nullptr);
        EXPECT_EQ(CountMessagesWith(log, "Internal-ErrorShader.shader could not be loaded"), 2u) << testing::PrintToString(log.Messages());
    }
    Shader* error = PutInMemoryWithRuntime(kErrorShaderName);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(LoadErrorShader(), error);
}

TEST_F(BuiltinShadersTest, TheErrorShadersFormBecomesTheSharedRuntimeAndIsDestroyedOnce)
{
    InitializeBuiltinResources();
    InitGlobalMaximumShaderLOD();
    Shader* error = PutInMemoryWithRuntime(kErrorShaderName);
    ASSERT_NE(error, nullptr);
    ShaderRuntime* runtime = error->GetRuntime();

    EXPECT_EQ(LoadErrorShader(), error);
    EXPECT_EQ(LoadErrorShader(), error);
    EXPECT_EQ(GetErrorShaderIfLoaded(), error);
    EXPECT_EQ(GetSharedErrorRuntime(), runtime);
    // The built-in shaders own it now: the shader's own teardown leaves it alone.
    EXPECT_FALSE(error->OwnsRuntime());
    EXPECT_EQ(error->GetRuntime(), runtime);

    // Another shader is not forgotten for it.
    Shader* clear = PutInMemory(kClearShaderName);
    EXPECT_EQ(GetClearShader(), clear);
    ForgetErrorShader(clear);
    EXPECT_EQ(GetErrorShaderIfLoaded(), error);

    // The shutdown destroys the shared form (ASan sees a second free or a leak), leaves the
    // error shader without one, re-arms the LOD and forgets both shaders.
    CleanupBuiltinShaders();
    EXPECT_EQ(GetSharedErrorRuntime(), nullptr);
    EXPECT_EQ(error->GetRuntime(), nullptr);
    EXPECT_FALSE(IsGlobalMaximumShaderLODInitialized());
    EXPECT_EQ(GetErrorShaderIfLoaded(), nullptr);
    // Loaded anew: the same object, now without a form to share.
    EXPECT_EQ(LoadErrorShader(), error);
    EXPECT_EQ(GetSharedErrorRuntime(), nullptr);
    EXPECT_EQ(GetClearShader(), clear);
    Object::Delete(error);
    Object::Delete(clear);
}

TEST_F(BuiltinShadersTest, DestroyingTheSharedRuntimeReturnsTheErrorShader)
{
    InitializeBuiltinResources();
    Shader* error = PutInMemoryWithRuntime(kErrorShaderName);
    ASSERT_EQ(LoadErrorShader(), error);
    EXPECT_EQ(DestroySharedErrorRuntime(), error);
    EXPECT_EQ(GetSharedErrorRuntime(), nullptr);
    EXPECT_EQ(error->GetRuntime(), nullptr);
    // Still cached: only the form went.
    EXPECT_EQ(GetErrorShaderIfLoaded(), error);
    EXPECT_EQ(DestroySharedErrorRuntime(), error);
}

TEST_F(BuiltinShadersTest, ASharedRuntimeOutlivesItsErrorShader)
{
    InitializeBuiltinResources();
    Shader* first = PutInMemoryWithRuntime(kErrorShaderName);
    ASSERT_EQ(LoadErrorShader(), first);
    ShaderRuntime* shared = GetSharedErrorRuntime();
    ASSERT_NE(shared, nullptr);

    // Failed shaders still point at the shared form: destroying its shader keeps it.
    Object::Delete(first);
    EXPECT_EQ(GetErrorShaderIfLoaded(), nullptr);
    EXPECT_EQ(GetSharedErrorRuntime(), shared);

    // The next error shader keeps a form of its own; the shared one stays shared.
    Shader* second = PutInMemoryWithRuntime(kErrorShaderName);
    ASSERT_EQ(LoadErrorShader(), second);
    EXPECT_EQ(GetSharedErrorRuntime(), shared);
    EXPECT_TRUE(second->OwnsRuntime());
    EXPECT_NE(second->GetRuntime(), shared);
    ShaderRuntime* own = second->GetRuntime();
    CleanupBuiltinShaders();
    EXPECT_EQ(second->GetRuntime(), own);
}

TEST_F(BuiltinShadersTest, ADestroyedClearShaderIsForgotten)
{
    InitializeBuiltinResources();
    Shader* clear = PutInMemory(kClearShaderName);
    ASSERT_EQ(GetClearShader(), clear);
    Object::Delete(clear);
    // Asked again (the table's file does not hold it), never the deleted one; a block the
    // memory system hands out again may have the same address, so a new one is no proof.
    {
        test::LogCapture log;
        EXPECT_EQ(GetClearShader(), nullptr);
    }
    Shader* again = PutInMemory(kClearShaderName);
    EXPECT_EQ(GetClearShader(), again);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
