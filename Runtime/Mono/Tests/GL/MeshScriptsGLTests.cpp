// The device buffers of a mesh a script built, as the script reads their native handles
// (MeshScripts.cs): live buffer names of the OpenGL device on llvmpipe whose bytes are the
// vertices and indices the script set.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/GraphicsAssets/Mesh/Mesh.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
constexpr uint32_t kGLCopyReadBuffer = 0x8F36;

class MeshScriptsGLTest : public test::GLSceneTest
{
protected:
    MeshScriptsGLTest() : GLSceneTest(64, 64) {}

    // The buffer's first size bytes, read through the copy-read binding.
    std::vector<uint8_t> BufferBytes(uint32_t buffer, size_t size)
    {
        std::vector<uint8_t> bytes(size, 0xCD);
        gl().BindBuffer(kGLCopyReadBuffer, buffer);
        gl().GetBufferSubData(kGLCopyReadBuffer, 0, static_cast<intptr_t>(size), bytes.data());
        gl().BindBuffer(kGLCopyReadBuffer, 0);
        return bytes;
    }

    test::ScopedScriptingManager scripting;
};

TEST_F(MeshScriptsGLTest, NativeBufferHandlesAreLiveBuffersHoldingTheScriptsVerticesAndIndices)
{
    MonoObject* managed = test::CallTestMethod("MeshScripts", "Quad");
    Mesh* mesh = static_cast<Mesh*>(GetManagedObjectNativePointer(managed));
    ASSERT_NE(mesh, nullptr);
    Keep(mesh);

    void* arguments[] = {managed};
    std::istringstream handles(test::ToStdString(reinterpret_cast<MonoString*>(test::CallTestMethod("MeshScripts", "NativeBuffers", arguments, 1))));
    int count = 0;
    int64_t vertexBuffer = 0, indexBuffer = 0;
    ASSERT_TRUE(handles >> count >> vertexBuffer >> indexBuffer);
    ASSERT_EQ(count, 1) << "positions alone are one stream";
    ASSERT_GT(vertexBuffer, 0);
    ASSERT_GT(indexBuffer, 0);
    EXPECT_NE(vertexBuffer, indexBuffer);
    EXPECT_TRUE(gl().IsBuffer(static_cast<uint32_t>(vertexBuffer)));
    EXPECT_TRUE(gl().IsBuffer(static_cast<uint32_t>(indexBuffer)));

    // The quad's corners as the script wrote them, and its two triangles in 16-bit indices.
    const float corners[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    std::vector<uint8_t> expectedVertices(sizeof(corners));
    std::memcpy(expectedVertices.data(), corners, sizeof(corners));
    EXPECT_EQ(BufferBytes(static_cast<uint32_t>(vertexBuffer), sizeof(corners)), expectedVertices);
    const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
    std::vector<uint8_t> expectedIndices(sizeof(triangles));
    std::memcpy(expectedIndices.data(), triangles, sizeof(triangles));
    EXPECT_EQ(BufferBytes(static_cast<uint32_t>(indexBuffer), sizeof(triangles)), expectedIndices);
    EXPECT_EQ(gl().GetError(), 0u);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
