// A dynamic object lit by light probes on the OpenGL device (llvmpipe, 64 x 64 back buffer),
// drawn through RenderCameras by the built-in forward path: a sphere whose renderer blends
// probes stands inside the tetrahedron of four probes of known coefficients (the probe set of
// the lightmap settings, one cell). Its node build locates it in the cell, its light block
// takes the blended harmonics, and its forward-base pass shades albedo x the harmonics at the
// normal. The expected image is a NumPy ray-cast that solves the weights itself
// (Tests/Fixtures/ProbeSphereReference.py), tolerance 3 (the mesh's facets against the true
// sphere); the rim, where the facets decide, is not compared. The scene's flat ambient is far
// from every probe, so a sphere drawn without the probes fails everywhere. The probes come
// first from a light probe asset the test fills, then from one stored in a scene file with the
// lightmap settings that reference it, loaded through the object store.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Serialization/AwakeOrderQueue.h"
#include "Runtime/Serialization/ObjectStore/PlayerObjectStore.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShaderState.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/LightingData/LightProbeData.h"
#include "Runtime/Rendering/LightingData/LightProbes.h"
#include "Runtime/Rendering/LightingData/LightmapSettings.h"
#include "Runtime/Rendering/MeshRenderers/MeshRenderer.h"
#include "Runtime/Rendering/Tests/GL/GLSceneFixture.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/TestSupport/GL/GLShaderKit.h"
#include "Tools/TestSupport/TempFolder.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::GLTestColor;
using test::GLTestImage;

// The full second-order harmonics at the world normal, times "_Color".
std::string ProbeLitProgram(const test::GLTestLevelInfo& level)
{
    std::string text = test::KitVersionLine(level) + test::KitVertexStage();
    text += "#ifdef FRAGMENT\nprecision highp float;\n"
            "uniform vec4 _Color;\n"
            "uniform vec4 morix_SHAr;\nuniform vec4 morix_SHAg;\nuniform vec4 morix_SHAb;\n"
            "uniform vec4 morix_SHBr;\nuniform vec4 morix_SHBg;\nuniform vec4 morix_SHBb;\nuniform vec4 morix_SHC;\n"
            "in vec3 vs_NORMAL0;\nout vec4 SV_Target0;\n"
            "void main()\n{\n"
            "    vec3 n = normalize(vs_NORMAL0);\n"
            "    vec4 n1 = vec4(n, 1.0);\n"
            "    vec4 n2 = n.xyzz * n.yzzx;\n"
            "    vec3 sh = vec3(dot(morix_SHAr, n1), dot(morix_SHAg, n1), dot(morix_SHAb, n1));\n"
            "    sh += vec3(dot(morix_SHBr, n2), dot(morix_SHBg, n2), dot(morix_SHBb, n2));\n"
            "    sh += morix_SHC.rgb * (n.x * n.x - n.y * n.y);\n"
            "    SV_Target0 = vec4(_Color.rgb * max(sh, vec3(0.0)), 1.0);\n"
            "}\n#endif\n";
    return text;
}

// Probe i: a constant term per channel, linear terms leaning to its own side and a little of
// each quadratic term, so every coefficient of the blend shows in the picture.
SphericalHarmonicsL2 ProbeCoefficients(int probe)
{
    static const float kConstant[4][3] = {{0.55f, 0.25f, 0.2f}, {0.2f, 0.5f, 0.3f}, {0.3f, 0.3f, 0.6f}, {0.45f, 0.45f, 0.25f}};
    SphericalHarmonicsL2 sh;
    for (int c = 0; c < 3; ++c)
    {
        float* k = sh.sh + 9 * c;
        k[0] = kConstant[probe][c];
        k[1] = 0.12f * float((probe + c) % 3 - 1);
        k[2] = -0.1f + 0.05f * float(probe);
        k[3] = 0.15f * float(probe % 2 == 0 ? 1 : -1) * float(c + 1) / 3.0f;
        k[4] = 0.04f * float(probe - 1);
        k[5] = -0.03f * float(c);
        k[6] = 0.02f * float(probe + 1);
        k[7] = 0.05f * float(2 - c);
        k[8] = -0.04f * float(probe % 3);
    }
    return sh;
}

// The one cell of four probes: the inverse of the edges to probe 3, as a baker stores it.
Tetrahedron CellOf(const std::vector<Vector3f>& positions)
{
    Tetrahedron cell;
    const Vector3f& d = positions[3];
    const Vector3f e[3] = {positions[0] - d, positions[1] - d, positions[2] - d};
    const double m[3][3] = {{e[0].x, e[1].x, e[2].x}, {e[0].y, e[1].y, e[2].y}, {e[0].z, e[1].z, e[2].z}};
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    const int next[3][2] = {{1, 2}, {2, 0}, {0, 1}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
        {
            // inverse[r][c] = cofactor[c][r] / det.
            const int i0 = next[c][0], i1 = next[c][1], j0 = next[r][0], j1 = next[r][1];
            cell.matrix[3 * c + r] = static_cast<float>((m[i0][j0] * m[i1][j1] - m[i0][j1] * m[i1][j0]) / det);
        }
    for (int i = 0; i < 4; ++i)
    {
        cell.indices[i] = i;
        cell.neighbors[i] = 0;
    }
    return cell;
}

// The scene both tests draw; the probes are installed by the test's own fixture.
class ProbeSphereGLTest : public test::GLSceneTest
{
protected:
    virtual void InstallProbes(const std::vector<Vector3f>& positions, const std::vector<SphericalHarmonicsL2>& coefficients) = 0;

    // The sphere inside the probes' cell, drawn and compared with the reference's picture.
    void DrawSphereBetweenProbesAgainstReference()
    {
        const test::ScopedColorSpace space(kColorSpaceGamma);
        const Vector3f eye(0.0f, 0.0f, -4.0f);
        const Quaternionf none(0.0f, 0.0f, 0.0f, 1.0f);
        Camera& camera = MakeCamera(eye, none, ColorRGBA(49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 1.0f));
        camera.SetNearClipPlane(0.3f);
        camera.SetFarClipPlane(20.0f);
        InstallFlatAmbient(ColorRGBA(0.02f, 0.9f, 0.02f, 1.0f));
        const Vector3f centre(0.1f, -0.05f, 0.2f);
        const float radius = 1.5f;
        const ColorRGBA albedo(0.9f, 0.8f, 0.75f, 1.0f);
        std::vector<SphericalHarmonicsL2> coefficients;
        for (int p = 0; p < 4; ++p)
            coefficients.push_back(ProbeCoefficients(p));
        const std::vector<Vector3f> positions = {{-3.0f, -2.0f, -1.5f}, {3.5f, -2.5f, -0.5f}, {0.3f, 3.5f, 0.5f}, {0.0f, -0.5f, 4.0f}};
        std::ostringstream description;
        description << std::setprecision(9) << "size " << Width() << ' ' << Height() << '\n'
                    << "camera " << eye.x << ' ' << eye.y << ' ' << eye.z << " 0 0 0 1 " << camera.GetFieldOfView() << '\n'
                    << "background 49 77 121 255\n"
                    << "sphere " << centre.x << ' ' << centre.y << ' ' << centre.z << ' ' << radius << ' ' << albedo.r << ' ' << albedo.g
                    << ' ' << albedo.b << '\n';
        for (size_t i = 0; i < positions.size(); ++i)
        {
            description << "probe " << positions[i].x << ' ' << positions[i].y << ' ' << positions[i].z;
            for (float c : coefficients[i].sh)
                description << ' ' << c;
            description << '\n';
        }
        InstallProbes(positions, coefficients);
        if (HasFatalFailure())
            return;

        test::ScenePassDesc pass;
        pass.program = ProbeLitProgram(Level());
        pass.lightMode = "FORWARDBASE";
        pass.culling = 0;
        Shader& shader = MakeShader("Test/ProbeLit", {pass});
        MakeRenderer("Sphere", MakeSphereMesh(), MakeMaterial(shader, albedo), centre, none, Vector3f(radius, radius, radius));

        GLTestImage expected;
        ASSERT_TRUE(RunSceneReference("ProbeSphereReference.py", description.str(), expected));
        const GLTestImage actual = RenderAndReadBack();
        // The rim is not compared: the drawn pixel stands in for the reference's.
        int compared = 0;
        for (int y = 0; y < Height(); ++y)
            for (int x = 0; x < Width(); ++x)
            {
                if (expected.At(x, y).a == 0)
                    expected.Set(x, y, actual.At(x, y));
                else
                    compared += expected.At(x, y).a == 255 && !(expected.At(x, y).r == 49 && expected.At(x, y).g == 77) ? 1 : 0;
            }
        EXPECT_GT(compared, 800) << "sphere pixels compared";
        EXPECT_TRUE(Matches(actual, expected, 3));
    }
};

// The probe set of a light probe asset the test fills and the lightmap settings reference.
class LightProbeSphereGLTest : public ProbeSphereGLTest
{
protected:
    void SetUp() override
    {
        test::GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        m_Settings = static_cast<LightmapSettings*>(
            ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_ProbeObject = static_cast<LightProbes*>(
            ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        m_SavedSettings = GetManagerFromContext(kManagerSlotLightmapSettings);
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_Settings);
    }

    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_SavedSettings);
        if (m_Settings != nullptr)
            Object::Delete(m_Settings);
        if (m_ProbeObject != nullptr)
            Object::Delete(m_ProbeObject);
        test::GLSceneTest::TearDown();
    }

    void InstallProbes(const std::vector<Vector3f>& positions, const std::vector<SphericalHarmonicsL2>& coefficients) override
    {
        LightProbeData data;
        data.m_Positions.assign(positions.data(), positions.data() + positions.size());
        data.m_Tetrahedralization.m_Tetrahedra.push_back(CellOf(positions));
        m_ProbeObject->SetData(data);
        m_ProbeObject->SetBakedCoefficients(coefficients.data(), coefficients.size());
        m_Settings->SetLightProbes(m_ProbeObject);
    }

    LightmapSettings* m_Settings = nullptr;
    LightProbes* m_ProbeObject = nullptr;
    Object* m_SavedSettings = nullptr;
};

TEST_F(LightProbeSphereGLTest, ASphereBetweenFourProbesShadesAsTheirBlendAtItsCentre) { DrawSphereBetweenProbesAgainstReference(); }

// The probes of a scene file: a light probe asset and the lightmap settings that reference it,
// written by the asset writer, loaded and awoken through the object store, the settings then
// installed as a scene's are; the renderer samples the loaded set.
class LoadedLightProbeSphereGLTest : public ProbeSphereGLTest
{
protected:
    void SetUp() override
    {
        test::GLSceneTest::SetUp();
        if (HasFatalFailure())
            return;
        CreateObjectStore();
        m_SavedSettings = GetManagerFromContext(kManagerSlotLightmapSettings);
    }

    void TearDown() override
    {
        SetGameManagerByIndex(kManagerSlotLightmapSettings, m_SavedSettings);
        for (InstanceID instanceID : m_Loaded)
            if (Object* object = FindInInstanceIDMap(instanceID, false))
                Object::Delete(object);
        if (GetObjectStorePtr() != nullptr)
            DestroyObjectStore();
        test::GLSceneTest::TearDown();
    }

    void InstallProbes(const std::vector<Vector3f>& positions, const std::vector<SphericalHarmonicsL2>& coefficients) override
    {
        const std::string path = m_Folder.Join("level.assets");
        {
            auto* probes = static_cast<LightProbes*>(
                ProduceObject(&LightProbes::s_TypeRecord, &LightProbes::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
            LightProbeData data;
            data.m_Positions.assign(positions.data(), positions.data() + positions.size());
            data.m_Tetrahedralization.m_Tetrahedra.push_back(CellOf(positions));
            probes->SetData(data);
            probes->SetBakedCoefficients(coefficients.data(), coefficients.size());
            auto* settings = static_cast<LightmapSettings*>(ProduceObject(&LightmapSettings::s_TypeRecord, &LightmapSettings::s_TypeRecord,
                                                                          0, kMemBaseObject, CreationMode::kRegister));
            settings->SetLightProbes(probes);
            AssetFileWriter writer;
            EXPECT_EQ(writer.AddObject(*settings), 1);
            EXPECT_EQ(writer.AddObject(*probes), 2);
            ASSERT_TRUE(writer.WriteFile(path.c_str()));
            Object::Delete(settings);
            Object::Delete(probes);
        }
        const int64_t pathIDs[] = {1, 2};
        m_Loaded.assign(2, 0);
        EXPECT_FALSE(GetObjectStore().LoadFileObjects(String(path.c_str()), pathIDs, m_Loaded.data(), 2, true, nullptr));
        {
            AwakeOrderQueue queue(kMemTempAlloc);
            GetObjectStore().DropAllPending(queue);
            queue.RegisterInstanceIDs();
            queue.AwakeAll(kAwakeModeLoadedFromFile, true);
        }
        auto* settings = static_cast<LightmapSettings*>(FindInInstanceIDMap(m_Loaded[0], false));
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->IsDerivedFrom(&LightmapSettings::s_TypeRecord));
        SetGameManagerByIndex(kManagerSlotLightmapSettings, settings);
        const LightProbes* loaded = GetActiveLightProbes();
        ASSERT_NE(loaded, nullptr) << "the settings' reference resolves to the loaded set";
        EXPECT_EQ(loaded->GetInstanceID(), m_Loaded[1]);
        ASSERT_EQ(loaded->GetProbeCount(), 4);
        EXPECT_EQ(loaded->GetBakedCoefficients()[2].sh[20], coefficients[2].sh[20]);
    }

    test::TempFolder m_Folder;
    Object* m_SavedSettings = nullptr;
    std::vector<InstanceID> m_Loaded;
};

TEST_F(LoadedLightProbeSphereGLTest, ASphereBetweenTheProbesOfALoadedSceneShadesAsTheirBlend) { DrawSphereBetweenProbesAgainstReference(); }
} // namespace MORIX_TEST_LOCAL
} // namespace morix
