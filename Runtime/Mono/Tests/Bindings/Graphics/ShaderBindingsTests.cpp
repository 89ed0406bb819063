// Shader.PropertyToID: a script's property name gives the id the engine sets that property by.
#include <gtest/gtest.h>

#include "Runtime/Foundation/Strings/FastPropertyName.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
int32_t PropertyToID(const char* name)
{
    void* arguments[] = {name != nullptr ? NewManagedString(name) : nullptr};
    return test::Unboxed<int32_t>(test::CallTestMethod("CoreSurfaceScripts", "PropertyToID", arguments, 1));
}

TEST(ShaderBindings, PropertyToIDAnswersTheEnginesIdOfTheName)
{
    static FastPropertyName s_Color("_Color");
    EXPECT_EQ(PropertyToID("_Color"), s_Color.GetId());
    EXPECT_EQ(PropertyToID("_Color"), PropertyToID("_Color"));
    EXPECT_NE(PropertyToID("_Color"), PropertyToID("_color")) << "names are exact";
    EXPECT_EQ(PropertyToID(nullptr), FastPropertyName::kInvalidId);
}

TEST(ShaderBindings, TheRegistrarRegistersPropertyToID)
{
    test::ExpectRegisteredOnceInOrder({"MorixEngine.Shader::PropertyToID"});
    EXPECT_EQ(test::RecordCoreRegistrarNames(37), std::vector<std::string>{"MorixEngine.Shader::PropertyToID"});
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
