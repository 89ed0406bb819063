// Gizmos in the player: every call accepted, nothing kept (colour white, matrix identity).
#include <gtest/gtest.h>

#include "Runtime/Mono/Tests/Fixtures/BindingTestSupport.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
TEST(GizmosBindings, DrawingDoesNothingAndTheStateReadsBackAsDefault)
{
    // Capturing starts before the script runs, so a warning from any of its calls would be caught.
    test::LogCapture log;
    // The three parts are the outcome of the calls, the four colour components read back, and
    // whether the matrix reads as identity.
    EXPECT_EQ(test::CallForString("CoreSurfaceScripts", "Gizmos"), "returned / 1 1 1 1 / True");
    EXPECT_TRUE(log.Records().empty());
}

TEST(GizmosBindings, TheRegistrarRegistersTheFourteenCallsInOrder)
{
    const std::vector<std::string> names = {
        "MorixEngine.Gizmos::INTERNAL_CALL_DrawLine",       "MorixEngine.Gizmos::INTERNAL_CALL_DrawWireSphere",
        "MorixEngine.Gizmos::INTERNAL_CALL_DrawSphere",     "MorixEngine.Gizmos::INTERNAL_CALL_DrawWireCube",
        "MorixEngine.Gizmos::INTERNAL_CALL_DrawCube",       "MorixEngine.Gizmos::INTERNAL_CALL_DrawMesh",
        "MorixEngine.Gizmos::INTERNAL_CALL_DrawWireMesh",   "MorixEngine.Gizmos::INTERNAL_CALL_DrawIcon",
        "MorixEngine.Gizmos::INTERNAL_CALL_DrawGUITexture", "MorixEngine.Gizmos::INTERNAL_get_color",
        "MorixEngine.Gizmos::INTERNAL_set_color",           "MorixEngine.Gizmos::INTERNAL_get_matrix",
        "MorixEngine.Gizmos::INTERNAL_set_matrix",          "MorixEngine.Gizmos::INTERNAL_CALL_DrawFrustum",
    };
    test::ExpectRegisteredOnceInOrder(names);
    // Registrar 23 run by itself must yield exactly this list, so an extra, missing or reordered
    // name fails, and so does moving the registrar to another index.
    EXPECT_EQ(test::RecordCoreRegistrarNames(23), names);
}
} // namespace morix
