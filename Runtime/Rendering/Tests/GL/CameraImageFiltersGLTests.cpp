// Image filters on the OpenGL device (llvmpipe, 64 x 64 back buffer). A camera clears to a known
// colour and its filters (native callbacks registered the way script behaviours register theirs)
// invert what they read through a material blit: one filter gives the inverted clear colour, two
// the clear colour again; an opaque filter runs before a transparent quad, which stays as drawn.
// The chain itself is run from one render texture to another with filters that record what they
// were handed: the formats of the intermediates (a transformsToLDR filter first of three), the
// copy in front of a filter after the upscale, the extra temporary of a filter run in place, and
// the pool holding none of them afterwards (checked by what the filters were handed; the pixels of
// an in-place run are checked through the camera). Expected colours are 255 - k per channel; every
// value is k / 255, tolerance 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/SceneContent/GameObjects/GameObject.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderRuntime.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/GraphicsAssets/Textures/RenderTexture.h"
#include "Runtime/GraphicsAssets/Textures/TempRenderTexturePool.h"
#include "Runtime/GraphicsFormats/Formats/RenderTextureFormat.h"
#include "Runtime/Rendering/BuiltinLoop/ImageFilters.h"
#include "Runtime/Rendering/Camera/Blit.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraImageFilters.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/BuiltinShaders/BlitShaders.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/GL/GLTestImage.h"
#include "Tools/TestSupport/TransferRoundTrip.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

const GLTestColor kClear{200, 60, 20, 255};
const GLTestColor kInverted{55, 195, 235, 255};
const GLTestColor kQuad{10, 240, 100, 255};

ColorRGBA Normalized(const GLTestColor& c) { return ColorRGBA(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f); }

// What one filter was handed.
struct FilterCall
{
    int filter;
    Object* source;
    Object* destination;
    int32_t destinationFormat;
    std::string destinationName;
};

// The state the native callbacks reach: the invert material, and the record of calls.
struct FilterRecord
{
    Material* invert = nullptr;
    std::vector<FilterCall> calls;
};
FilterRecord* s_Record = nullptr;

void Record(int filter, Object* source, Object* destination)
{
    const RenderTexture* target = static_cast<RenderTexture*>(destination);
    s_Record->calls.push_back(
        {filter, source, destination, target != nullptr ? target->GetColorFormat() : -1, target != nullptr ? target->GetName() : ""});
}

template<int Filter>
void InvertingFilter(Object*, Object* source, Object* destination)
{
    Record(Filter, source, destination);
    BlitWithMaterialPass(*GetGlobalShaderPassContext(), static_cast<Texture*>(source), static_cast<RenderTexture*>(destination), 0,
                         *s_Record->invert, -1, kBlitBindDestination);
}

template<int Filter>
void CopyingFilter(Object*, Object* source, Object* destination)
{
    Record(Filter, source, destination);
    BlitTexture(*GetGlobalShaderPassContext(), static_cast<Texture*>(source), static_cast<RenderTexture*>(destination));
}

std::string InvertProgram(const test::GLTestLevelInfo& level)
{
    return test::KitVersionLine(level) +
           "\n#ifdef VERTEX\n"
           "uniform mat4 morix_ObjectToWorld;\nuniform mat4 morix_MatrixVP;\nuniform vec4 _MainTex_ST;\n"
           "in vec4 in_POSITION0;\nin vec2 in_TEXCOORD0;\nout vec2 v_UV;\n"
           "void main()\n{\n"
           "    gl_Position = morix_MatrixVP * (morix_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));\n"
           "    v_UV = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;\n"
           "}\n#endif\n"
           "#ifdef FRAGMENT\nprecision highp float;\nuniform sampler2D _MainTex;\nin vec2 v_UV;\nout vec4 SV_Target0;\n"
           "void main()\n{\n    vec4 c = texture(_MainTex, v_UV);\n    SV_Target0 = vec4(1.0 - c.rgb, c.a);\n}\n#endif\n";
}

class ImageFiltersGLTest : public test::GLSceneTest
{
protected:
    void SetUp() override
    {
        GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        UseTemporaryTargets();
        m_PreviousMapper = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
        m_Mapper = static_cast<ScriptMapper*>(ProduceObject(ScriptMapper::GetStaticTypeRecord(), ScriptMapper::GetStaticTypeRecord(), 0,
                                                            kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_Mapper);
        ClearBlitMaterials();
        LoadBuiltinCopy();
        // HDR images keep an HDR target format.
        GraphicsSettings* graphics = m_Settings.Make<GraphicsSettings>();
        graphics->Reset();
        for (int tier = 0; tier < kGraphicsTierCount; ++tier)
            graphics->GetTierSettings(tier).useHDR = true;
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, graphics);

        test::ScenePassDesc pass;
        pass.program = InvertProgram(Level());
        pass.zTest = 8; // always
        pass.zWrite = false;
        pass.culling = 0;
        Shader& shader = MakeShader("Test/Invert", {pass});
        ShaderPropertyStore* defaults = ShaderPropertyStore::Create(kMemShader);
        TexturePropertyValue unset;
        unset.binding.dimension = kTexDim2D;
        defaults->SetTextureValue(test::PropertyId("_MainTex"), unset);
        shader.GetRuntime()->SetDefaultProperties(defaults);
        defaults->Release();
        m_Record.invert = &MakeMaterial(shader, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f));
        s_Record = &m_Record;
    }
    void TearDown() override
    {
        s_Record = nullptr;
        DestroyMadeGameObjects();
        for (Object* object : m_Objects)
            Object::Delete(object);
        ClearBlitMaterials();
        SetGameManagerByIndex(kManagerSlotScriptMapper, m_PreviousMapper);
        SetGameManagerByIndex(kManagerSlotGraphicsSettings, nullptr);
        if (m_Mapper != nullptr)
            Object::Delete(m_Mapper);
        GLSceneTest::TearDown();
    }

    // The engine's copy shader from its stored bytes, listed by name.
    void LoadBuiltinCopy()
    {
        ShaderAssetDesc asset = MakeBuiltinBlitShaderAsset(kBlitMaterialCopy);
        Shader* shader = test::LoadStoredShader(asset);
        m_Objects.push_back(shader);
        m_Mapper->AddShader(shader);
    }

    RenderTexture& MakeTarget(int32_t format)
    {
        RenderTexture* target = static_cast<RenderTexture*>(ProduceObject(
            RenderTexture::GetStaticTypeRecord(), RenderTexture::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        target->SetWidth(32);
        target->SetHeight(32);
        target->SetDepthFormat(kDepthFormatNone);
        target->SetColorFormat(format);
        m_Objects.push_back(target);
        return *target;
    }

    static ImageFilter Filter(Object* component, ImageFilterCallback callback, ImageFilterKind kind, bool toLDR = false)
    {
        ImageFilter filter;
        filter.component = component;
        filter.callback = callback;
        filter.kind = kind;
        filter.transformsToLDR = toLDR ? 1 : 0;
        return filter;
    }

    test::MadeManagers m_Settings;
    FilterRecord m_Record;
    std::vector<Object*> m_Objects;
    Object* m_PreviousMapper = nullptr;
    ScriptMapper* m_Mapper = nullptr;
};

// One inverting filter, then a second on the same camera (on its transform, so first in
// component order): inverted, then the clear colour again. The first of two writes an
// intermediate, the last the back buffer.
TEST_F(ImageFiltersGLTest, FinalFiltersRunInOrderOnTheCamerasImage)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kClear));
    camera.AddImageFilter(Filter(&camera, &InvertingFilter<1>, kImageFilterDefault));
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(Width(), Height(), kInverted), 1));
    ASSERT_EQ(m_Record.calls.size(), 1u);
    EXPECT_EQ(m_Record.calls[0].destination, nullptr) << "the last filter writes where the camera delivers";

    m_Record.calls.clear();
    camera.AddImageFilter(Filter(camera.GetGameObject().QueryTransform(), &InvertingFilter<2>, kImageFilterDefault));
    EXPECT_TRUE(Matches(RenderAndReadBack(), GLTestImage(Width(), Height(), kClear), 1));
    ASSERT_EQ(m_Record.calls.size(), 2u);
    EXPECT_EQ(m_Record.calls[0].filter, 2);
    EXPECT_EQ(m_Record.calls[1].filter, 1);
    EXPECT_EQ(m_Record.calls[0].destinationName, "ImageEffects Temp");
    EXPECT_EQ(m_Record.calls[1].source, m_Record.calls[0].destination);
    EXPECT_EQ(m_Record.calls[1].destination, nullptr);
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0);
}

// An opaque filter inverts what the opaque pass drew (the clear), in place on the camera's
// intermediate (through a temporary copied back); the transparent quad in the middle comes after
// it and stays as drawn.
TEST_F(ImageFiltersGLTest, AnOpaqueFilterRunsBeforeTransparentObjects)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kClear));
    camera.SetOrthographic(true);
    camera.SetOrthographicSize(1.0f);
    camera.AddImageFilter(Filter(&camera, &InvertingFilter<1>, kImageFilterOpaque));
    test::ScenePassDesc pass;
    pass.program = test::KitUnlitColorProgram(Level());
    pass.culling = 0;
    Shader& unlit = MakeShader("Test/Unlit", {pass});
    Material& transparent = MakeMaterial(unlit, Normalized(kQuad), 3000);
    // The middle half of the view in each direction.
    Mesh& quad = MakePolygonMesh({{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}});
    MakeRenderer("Quad", quad, transparent, Vector3f(0.0f, 0.0f, 0.0f), Quaternionf::identity());

    GLTestImage expected(Width(), Height());
    for (int y = 0; y < Height(); ++y)
        for (int x = 0; x < Width(); ++x)
        {
            const bool inside = x >= Width() / 4 && x < 3 * Width() / 4 && y >= Height() / 4 && y < 3 * Height() / 4;
            expected.Set(x, y, inside ? kQuad : kInverted);
        }
    EXPECT_TRUE(Matches(RenderAndReadBack(), expected, 1));
    ASSERT_EQ(m_Record.calls.size(), 1u);
    EXPECT_NE(m_Record.calls[0].source, nullptr) << "the camera's intermediate";
    EXPECT_EQ(m_Record.calls[0].destinationName, "ImageEffects Temp");
}

// The chain from an HDR texture to an LDR one: intermediates in the HDR target format unless a
// transformsToLDR filter came at or before the step.
TEST_F(ImageFiltersGLTest, ATransformsToLDRFilterMakesTheLaterIntermediatesNonHDR)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    RenderTexture& source = MakeTarget(kRTFormatARGBHalf);
    RenderTexture& destination = MakeTarget(kRTFormatARGB32);
    struct Case
    {
        const char* what;
        bool firstToLDR;
        bool secondIntermediateHDR;
    };
    const Case cases[] = {{"no filter transforms to LDR", false, true}, {"the first transforms to LDR", true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_Record.calls.clear();
        dynamic_array<ImageFilter> list(kMemTempAlloc);
        list.push_back(Filter(nullptr, &CopyingFilter<1>, kImageFilterDefault, c.firstToLDR));
        list.push_back(Filter(nullptr, &CopyingFilter<2>, kImageFilterDefault));
        list.push_back(Filter(nullptr, &CopyingFilter<3>, kImageFilterDefault));
        RenderImageFilters(*GetGlobalShaderPassContext(), &source, &destination, list);
        ASSERT_EQ(m_Record.calls.size(), 3u);
        EXPECT_EQ(m_Record.calls[0].source, &source);
        EXPECT_EQ(IsHDRRenderTextureFormat(m_Record.calls[0].destinationFormat), c.secondIntermediateHDR);
        EXPECT_EQ(IsHDRRenderTextureFormat(m_Record.calls[1].destinationFormat), c.secondIntermediateHDR);
        EXPECT_EQ(m_Record.calls[1].source, m_Record.calls[0].destination);
        EXPECT_EQ(m_Record.calls[2].source, m_Record.calls[1].destination);
        EXPECT_EQ(m_Record.calls[2].destination, &destination);
        EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0);
    }
}

// A single filter in place writes a temporary, copied back afterwards; a filter after the
// upscale reads a copy of the source only when it is not alone in place; no filters copy the
// source over unless it is the destination.
TEST_F(ImageFiltersGLTest, InPlaceAndAfterScaleFiltersGetTheirTemporaries)
{
    const test::ScopedColorSpace space(kColorSpaceGamma);
    RenderTexture& target = MakeTarget(kRTFormatARGB32);
    RenderTexture::SetActive(&target);
    m_Device->Clear(kGfxClearAll, Normalized(kClear), 1.0f, 0);
    RenderTexture::SetActive(nullptr);

    dynamic_array<ImageFilter> single(kMemTempAlloc);
    single.push_back(Filter(nullptr, &InvertingFilter<1>, kImageFilterAfterScale));
    RenderImageFilters(*GetGlobalShaderPassContext(), &target, &target, single);
    ASSERT_EQ(m_Record.calls.size(), 1u);
    EXPECT_EQ(m_Record.calls[0].source, &target) << "no copy in front of a lone filter in place";
    EXPECT_NE(m_Record.calls[0].destination, &target);
    EXPECT_EQ(m_Record.calls[0].destinationName, "ImageEffects Temp");
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0);
    // The target holds the filter's image: shown on the back buffer by a plain copy.
    BlitTexture(*GetGlobalShaderPassContext(), &target, nullptr);
    GLTestImage shown(Width(), Height());
    ASSERT_TRUE(m_Device->ReadBackBufferPixels(0, 0, Width(), Height(), shown.Bytes().data()));
    EXPECT_TRUE(Matches(shown, GLTestImage(Width(), Height(), kInverted), 1));

    // The copy in front is of the current camera's target size.
    m_Record.calls.clear();
    Camera& camera = MakeCamera(Vector3f(0.0f, 0.0f, -5.0f), Quaternionf::identity(), Normalized(kClear));
    GetCameraManager().SetCurrentCamera(&camera);
    dynamic_array<ImageFilter> two(kMemTempAlloc);
    two.push_back(Filter(nullptr, &InvertingFilter<1>, kImageFilterAfterScale));
    two.push_back(Filter(nullptr, &InvertingFilter<2>, kImageFilterAfterScale));
    RenderImageFilters(*GetGlobalShaderPassContext(), &target, &target, two);
    ASSERT_EQ(m_Record.calls.size(), 2u);
    EXPECT_NE(m_Record.calls[0].source, &target) << "the copy in front";
    EXPECT_EQ(m_Record.calls[0].destinationName, "ImageEffects Temp");
    EXPECT_EQ(m_Record.calls[1].source, m_Record.calls[0].destination);
    EXPECT_EQ(m_Record.calls[1].destination, &target);
    EXPECT_EQ(TempRenderTexturePool::Instance()->GetUsedCount(), 0);
    const RenderTexture* copy = static_cast<RenderTexture*>(m_Record.calls[0].source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetDataWidth(), Width());
    EXPECT_EQ(copy->GetName(), std::string("ImageEffects Temp"));
    GetCameraManager().SetCurrentCamera(nullptr);
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
