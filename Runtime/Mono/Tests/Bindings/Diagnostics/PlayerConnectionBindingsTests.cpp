// The file send over the player connection: the player has none, so the call does nothing.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
TEST(PlayerConnectionBindings, SendFileDoesNothingForAnyArguments)
{
    test::PrintedLines printed;
    test::LogCapture log;
    EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "SendFile"), "returned");
    EXPECT_TRUE(log.Records().empty());
    EXPECT_EQ(printed.Text(), "");
}

TEST(PlayerConnectionBindings, ItsOwnRegistrarRegistersTheOneCall)
{
    test::ExpectRegisteredOnceInOrder({"MorixEngine.Diagnostics.PlayerConnection::SendFile"});
    EXPECT_EQ(test::RecordCoreRegistrarNames(79), std::vector<std::string>{"MorixEngine.Diagnostics.PlayerConnection::SendFile"});
}
} // namespace morix
