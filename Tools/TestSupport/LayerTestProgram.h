#pragma once
// The main of a layer's test program and the checks every layer's tests make of its start-up
// and clean-up pair (see Foundation/Startup/LayerUsers.h). The program holds the layer
// up while its tests run; the tests see the layers below up and a second user come and go
// without taking them down; after the program's own clean-up, the last one, nothing below may
// stay up: the file system, which every layer from the files layer up builds on, is gone.

#include <gtest/gtest.h>

#include <cstdio>

#include "Runtime/Files/VirtualFileSystem.h"
#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix::test
{
using LayerStartUp = void (*)(int argc, const char* const* argv);
using LayerCleanUp = void (*)();

inline int RunLayerTestProgram(int argc, char** argv, LayerStartUp startUp, LayerCleanUp cleanUp)
{
    startUp(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    int result = RUN_ALL_TESTS();
    cleanUp();
    if (GetVirtualFileSystem() != nullptr)
    {
        std::fprintf(stderr, "The layer's last clean-up left the layers below it up (the file system still exists)\n");
        result = 1;
    }
    return result;
}

// The layers every graphics and module layer builds on: the scene content chose the classes
// (the object model came up with the Core classes, not the bare pseudo types) and the file
// system and its read manager run.
inline void ExpectSceneContentUp()
{
    EXPECT_NE(GetVirtualFileSystem(), nullptr);
    EXPECT_NE(FindTypeByName("GameObject"), nullptr) << "the object model came up without the Core classes";
    EXPECT_NE(FindTypeByName("PlayerSettings"), nullptr);
}

// A second start-up and clean-up of the layer on top of the program's own: the layers below
// stay as they are. The probe answers whether they are up.
template<typename Probe>
void ExpectSecondUserLeavesTheLayersBelowUp(LayerStartUp startUp, LayerCleanUp cleanUp, Probe layersBelowUp)
{
    const char* const arguments[] = {"layer-tests"};
    VirtualFileSystem* fileSystem = GetVirtualFileSystem();
    ASSERT_TRUE(layersBelowUp());
    startUp(1, arguments);
    EXPECT_TRUE(layersBelowUp());
    cleanUp();
    EXPECT_TRUE(layersBelowUp()) << "a clean-up that was not the last took the layers below down";
    EXPECT_EQ(GetVirtualFileSystem(), fileSystem);
}
} // namespace morix::test
