// The rect offset's script entry points, called from a C# script.
#include <gtest/gtest.h>

#include <string>

#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"

namespace morix
{
TEST(RectOffsetBindings, SidesSumsAndRects)
{
    test::ScopedScriptingManager manager;
    EXPECT_EQ(test::CallForString("EngineValueScripts", "RectOffsets"),
              "RectOffset (l:1 r:2 t:3 b:14) 3 17; (x:9.00, y:17.00, width:33.00, height:47.00); "
              "(x:11.00, y:23.00, width:27.00, height:33.00); RectOffset (l:0 r:0 t:0 b:0); "
              "System.NullReferenceException|GetRef");
}
} // namespace morix
