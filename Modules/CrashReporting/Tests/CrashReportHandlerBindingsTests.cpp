#include "Modules/CrashReporting/CrashReportHandlerBindings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "Foundation/Callbacks/EngineCallbacks.h"
#include "Foundation/Startup/ModuleCallbackLists.h"
#include "Runtime/Objects/Types/TypeRegistry.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Modules/CrashReporting/CrashReportManager.h"
#include "Modules/CrashReporting/CrashReportingModule.h"
#include "Modules/CrashReporting/ExceptionReporter.h"
#include "Modules/MorixConnect/MorixConnectSettings.h"
#include "Modules/MorixConnect/PlayerSession.h"
#include "Modules/MorixWebRequest/WebRequestWorker.h"
#include "Tools/TestSupport/PlayerSettingsTestSupport.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// The runtime's registration entry, replaced while a test records what is registered.
std::map<std::string, const void*>* s_Registered = nullptr;
void RecordInternalCall(const char* name, const void* function) { (*s_Registered)[name] = function; }

TEST(CrashReportHandlerBindings, TheModulesFirstHookRegistersBothCalls)
{
    std::map<std::string, const void*> registered;
    s_Registered = &registered;
    const auto saved = g_ScriptingRuntime.mono_add_internal_call;
    g_ScriptingRuntime.mono_add_internal_call = &RecordInternalCall;

    ModuleCallbackLists& global = GetModuleCallbackLists();
    const uint32_t before = global.moduleRegisterBindings.GetCount();
    RegisterCrashReportingModule();
    ASSERT_EQ(global.moduleRegisterBindings.GetCount(), before + 1);
    CallbackListBase::Entry hook;
    ASSERT_TRUE(global.moduleRegisterBindings.ReadEntry(before, hook));
    reinterpret_cast<void (*)()>(hook.function)();
    // Take the module's three callbacks off again.
    CallbackListBase::Entry initialize;
    CallbackListBase::Entry cleanup;
    global.moduleInitialize.ReadEntry(global.moduleInitialize.GetCount() - 1, initialize);
    global.moduleCleanup.ReadEntry(global.moduleCleanup.GetCount() - 1, cleanup);
    global.moduleRegisterBindings.Unregister(reinterpret_cast<void (*)()>(hook.function));
    global.moduleInitialize.Unregister(reinterpret_cast<void (*)()>(initialize.function));
    global.moduleCleanup.Unregister(reinterpret_cast<void (*)()>(cleanup.function));

    g_ScriptingRuntime.mono_add_internal_call = saved;
    s_Registered = nullptr;
    ASSERT_EQ(registered.size(), 2u);
    EXPECT_EQ(registered["MorixEngine.CrashReportHandler.CrashReportHandler::get_enableCaptureExceptions"],
              reinterpret_cast<const void*>(&CrashReportHandler_get_enableCaptureExceptions));
    EXPECT_EQ(registered["MorixEngine.CrashReportHandler.CrashReportHandler::set_enableCaptureExceptions"],
              reinterpret_cast<const void*>(&CrashReportHandler_set_enableCaptureExceptions));
}

TEST(CrashReportHandlerBindings, TheModulesClassesAreRegistered)
{
    const TypeRecord* manager = FindTypeByClassID(304);
    ASSERT_NE(manager, nullptr);
    EXPECT_STREQ(manager->className, "CrashReportManager");
    EXPECT_STREQ(manager->module, "CrashReporting");
    EXPECT_NE(manager->typeIndex, kTypeIndexUnassigned);
    const TypeRecord* connect = FindTypeByClassID(310);
    ASSERT_NE(connect, nullptr);
    EXPECT_STREQ(connect->className, "MorixConnectSettings");
    EXPECT_NE(connect->typeIndex, kTypeIndexUnassigned);
}

TEST(CrashReportHandlerBindings, CaptureSwitchActsOnTheCurrentReporterOnly)
{
    test::MadeManagers managers;
    PlayerSettings* settings = managers.InstallPlayerSettings();
    settings->cloudProjectId = "proj";
    MorixConnectSettings* connect = managers.Make<MorixConnectSettings>();
    connect->crashReporting.m_Enabled = true;
    connect->crashReporting.m_EventUrl = "http://127.0.0.1:1";
    SetGameManagerByIndex(kManagerSlotMorixConnectSettings, connect);
    CrashReportManager* manager = managers.Make<CrashReportManager>();
    SetGameManagerByIndex(kManagerSlotCrashReportManager, manager);

    // Before any session: false, and setting changes nothing.
    EXPECT_FALSE(CrashReportHandler_get_enableCaptureExceptions());
    CrashReportHandler_set_enableCaptureExceptions(0);
    GetSessionStateHooks().Invoke(kSessionStarted, 9);
    ASSERT_NE(manager->GetReporter(), nullptr);
    EXPECT_TRUE(CrashReportHandler_get_enableCaptureExceptions());

    CrashReportHandler_set_enableCaptureExceptions(0);
    EXPECT_FALSE(manager->GetReporter()->GetCaptureExceptions());
    EXPECT_FALSE(CrashReportHandler_get_enableCaptureExceptions());
    CrashReportHandler_set_enableCaptureExceptions(2);
    EXPECT_TRUE(manager->GetReporter()->GetCaptureExceptions());

    GetSessionStateHooks().Invoke(kSessionStopped, 9);
    EXPECT_FALSE(CrashReportHandler_get_enableCaptureExceptions());
    StopWebRequestWorker();
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
