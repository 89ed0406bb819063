// Undo in the player: every call accepted, the transform's parent left as it was.
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
TEST(RuntimeUndoBindings, NothingIsRecordedAndTheParentStays)
{
    test::ScopedScriptingManager scripting;
    // The capture starts before the script runs, so the empty record list speaks for the whole
    // call and not only for what follows it.
    test::LogCapture log;
    EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "RuntimeUndo"), "returned / no parent");
    EXPECT_TRUE(log.Records().empty());
}

TEST(RuntimeUndoBindings, TheRegistrarRegistersTheThreeCalls)
{
    const std::vector<std::string> names = {"MorixEngine.RuntimeUndo::SetTransformParent", "MorixEngine.RuntimeUndo::RecordObject",
                                            "MorixEngine.RuntimeUndo::RecordObjects"};
    test::ExpectRegisteredOnceInOrder(names);
    // The two lists are compared whole, so an extra call or two swapped ones fail here as well.
    EXPECT_EQ(test::RecordCoreRegistrarNames(72), names);
}
} // namespace morix
