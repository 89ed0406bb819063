#pragma once
// The scene of a GL test that draws into cube textures: GLSceneTest with the temporary pool and
// the render-texture surface map, a script mapper of the test's own through which passes find
// their hidden shaders by name, cube render textures of the test's making, and faces read back
// through a read of the face. Everything made is destroyed at tear-down. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Textures/TextureSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"

namespace morix
{
class Object;
class RenderTexture;
class ScriptMapper;

namespace test
{
class CubeTextureGLTest : public GLSceneTest
{
protected:
    static constexpr int kCubeSize = 16;

    void SetUp() override;
    void TearDown() override;

    // A shader of one pass (depth test always, no culling, no depth write) found by name through
    // the mapper; the named textures default to the dimension.
    Shader& MakeHiddenShader(const char* name, const std::string& program, const std::vector<const char*>& textures,
                             TextureDimension textureDimension);
    // The engine's own shader of the asset (Tools/BuiltinShaders), found by name through the mapper.
    Shader& LoadBuiltinShader(ShaderAssetDesc asset);
    // A texture with mip maps keeps them as drawn (no automatic generation), as probes use them.
    RenderTexture& MakeRenderTexture(TextureDimension dimension, int32_t size = kCubeSize, bool mipMaps = false);
    // Every mip-0 face cleared to the colour.
    void FillCube(RenderTexture& cube, const ColorRGBA& color);
    // The face's texels at the mip, bottom row first.
    std::vector<ColorRGBA32> ReadFace(RenderTexture& cube, int32_t face, int32_t mip = 0);
    // Kept until tear-down (destroyed before the scene's objects).
    Object& KeepObject(Object* object);
    // A room of six unlit walls, each of its colour of kWallColors, 3 from the centre along its
    // face's axis and 8 wide, with bounds of their own corners (a wall that a face sees only at
    // its edge is culled by its box too).
    void MakeWallRoom(const Vector3f& centre);

    // The walls' colours in face order +X, -X, +Y, -Y, +Z, -Z.
    static const ColorRGBA32 kWallColors[6];

    // An object of the class made through its factory and registered (not kept).
    template<class T>
    static T* Produce()
    {
        return static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    }

    static testing::AssertionResult Near(const ColorRGBA32& actual, const ColorRGBA32& expected, int tolerance = 1);

private:
    std::vector<Object*> m_Objects;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
    bool m_OwnsSurfaceMap = false;
};
} // namespace test
} // namespace morix
