// The module class record over a module assembly that holds none of its types, in a child
// process of its own (a fresh runtime and record): the class and the two methods looked up with
// a message log one each, the two records found by path log nothing, and every field stays null.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Mono/MonoModule.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Physics2D/Records/Physics2DModuleClasses.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
MORIX_CHILD_SCENARIO(Physics2DModuleClassesOfAnEmptyModule)
{
    if (!StartScriptingRuntime(argc, argv))
        return 1;
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    dynamic_array<String> names;
    names.push_back(String("MorixEngine.dll"));
    names.push_back(String("MorixEngine.CoreModule.dll"));
    names.push_back(String("MorixEngine.Physics2DModule.dll"));
    manager->SetAssemblyNames(names, dynamic_array<int32_t>());
    manager->AwakeFromLoad(kAwakeModeLoadedFromFile);
    test::LogCapture capture;
    const Physics2DModuleClasses* classes = GetPhysics2DModuleClasses();
    for (const test::CapturedRecord& record : capture.Records())
        std::printf("logged: %s\n", record.message.c_str());
    if (classes == nullptr)
        return 2;
    std::printf("fields: %d %d %d %d %d\n", classes->collision2D != nullptr, classes->contactPoint2D != nullptr,
                classes->raycast != nullptr, classes->getRayIntersectionAll != nullptr, classes->raycastHit2D != nullptr);
    return 0;
}

TEST(Physics2DModuleClasses, AModuleWithoutTheTypesLogsTheThreeLookedUpWithAMessage)
{
    test::TemporaryDataFolder folder("scripting-runtime-version=latest\n");
    folder.UseModule("MorixEngine.Physics2DModule.dll", MORIX_EMPTY_PHYSICS2D_MODULE);
    const test::ChildResult result = test::RunChild("Physics2DModuleClassesOfAnEmptyModule", folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.output;
    const std::string& output = result.output;
    EXPECT_NE(output.find("logged: Unable to find type [MorixEngine.Physics2DModule.dll]MorixEngine.Collision2D\n"), std::string::npos)
        << output;
    EXPECT_NE(output.find("logged: Unable to find method Raycast in [MorixEngine.Physics2DModule.dll]MorixEngine.Physics2D\n"),
              std::string::npos)
        << output;
    EXPECT_NE(
        output.find("logged: Unable to find method GetRayIntersectionAll in [MorixEngine.Physics2DModule.dll]MorixEngine.Physics2D\n"),
        std::string::npos)
        << output;
    EXPECT_EQ(output.find("ContactPoint2D"), std::string::npos) << output;
    EXPECT_EQ(output.find("RaycastHit2D"), std::string::npos) << output;
    EXPECT_NE(output.find("fields: 0 0 0 0 0\n"), std::string::npos) << output;
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
