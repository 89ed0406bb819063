// The listed scenes the game plays alone, each beside its peer.
//
// "SampleLightsFrame": the game playing its listed scene "Lights" alone ("-sample-scene Lights",
// loaded at frame 1, timed as above): a point and a spot light with hard shadows over the
// ground, two cubes and a row of eight instanced cubes; beside it the raw program drawing the
// same passes with the same shader variants: the spot's 512 x 512 depth map and the point's
// float cube map of 256 x 256 faces (the casters into each of its six faces), the base pass
// (ambient only: the scene has no directional light; the row one instanced draw), then one
// additive pass per light over every object, blended one-one without depth writes, the ground
// (and the row, when the scene has it receive shadows) with the light's shadowed variant. The maps are the sizes the engine picks for that scene at
// 320 x 240; the raw program culls nothing per light or face (the engine does), so it does no
// less work than the engine; its base pass samples the probe volume as the drawn frame's lit
// programs do. Run with LP_NUM_THREADS=1 for one rasteriser thread in all.
// "SampleDeferredFrame": the game playing its listed scene "Deferred" alone (an HDR camera on the
// deferred shading path: the G-buffer, a shadowing directional and two point lights, the
// reflections pass over the probe's cube, a command buffer and the c / (1 + c) image effect);
// beside it the same scene with the camera on the forward path (a copy the builder writes).
// "SampleAnimationFrame" and "SampleAnimatorFrame": told at their rows.
// "SampleTerrainFrame": the game playing its listed scene "Terrain" alone (the heightmap's
// patches, 40 cone trees as meshes and billboards, the grass patches); beside it the same scene
// with the terrain's game object stored inactive (a copy the builder writes): their difference is
// the terrain's share of a frame.
// "SampleNavigationFrame": the game playing its listed scene "Navigation" alone, in a copy whose
// agent walks at 0.5 units a second (so that it walks through every timed frame) with its
// checked frame past the run, beside the same copy with the agent left disabled: their median
// frames' ratio is the walking agent's share of a frame (expected at most 1.05). "SampleNavigationBuild":
// the run-time build's time from its request to the frame that saw it done, headless, beside
// DetourScenePeer's Recast build of the same tiles, for scale.

#include <benchmark/benchmark.h>
#include "Benchmarks/Player/PlayerGameRuns.h"
#include "Benchmarks/Support/BenchmarkSmoke.h"

#include <GL/glcorearb.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"
#include "Tools/SampleGame/RawFrame/RawSampleFrame.h"
#include "Tools/SampleGame/SampleGameShaders.h"
#include "Tools/SampleGame/SampleSceneConstants.h"
#include "Tools/SampleGame/Scenes/InstancedCubes/InstancedCubesEntry.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;
using namespace morix::bench::game_runs;

// ---- The Lights frame.
// The maps the engine sizes for the scene at 320 x 240 at the game's quality level: the spot's
// depth map and each face of the point's cube map.
constexpr int kSpotShadowMapSize = 512;
constexpr int kPointShadowFaceSize = 256;

void SampleLightsFrame_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-lights");
    if (!temporary.path.empty())
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, {"-sample-scene", "Lights"});
}
BENCHMARK(SampleLightsFrame_Morix)
    ->Name("SampleLightsFrame/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The world-to-eye matrix of a view from the place along the rotation's z, in GL's eye space.
Matrix4x4f FlippedView(const Vector3f& position, const Quaternionf& rotation)
{
    Matrix4x4f worldToView;
    worldToView.SetTRInverse(position, rotation);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    return flip * worldToView;
}

// One object of the raw scene: its matrices, texture and colour, and whether it receives shadows.
struct RawObject
{
    Matrix4x4f toWorld;
    Matrix4x4f fromWorld;
    GLuint texture = 0;
    ColorRGBA color;
    bool casts = true;
    bool receives = false;
};

// The scene "Lights" of the scene file with its first point and spot light; null members where it
// has none.
struct LightsScene
{
    const ListedScene* scene = nullptr;
    const ListedLight* point = nullptr;
    const ListedLight* spot = nullptr;
};

LightsScene FindLightsScene(const SceneConstants& constants)
{
    LightsScene found;
    for (const ListedScene& listed : constants.scenes)
        if (listed.name == "Lights")
            found.scene = &listed;
    if (found.scene != nullptr)
        for (const ListedLight& light : found.scene->lights)
        {
            if (light.type == SampleLightType::kPoint && found.point == nullptr)
                found.point = &light;
            if (light.type == SampleLightType::kSpot && found.spot == nullptr)
                found.spot = &light;
        }
    return found;
}

// The game's variants the raw frame draws with. Per light (point, spot) the plain, the shadowed
// and the instanced additive variant, the last shadowed too when the row receives shadows.
struct LightsPrograms
{
    GLuint base = 0;
    GLuint baseInstanced = 0;
    GLuint added[2][3] = {};
    GLuint caster = 0;
    GLuint casterInstanced = 0;
    GLuint casterCube = 0;
    GLuint casterCubeInstanced = 0;

    std::vector<GLuint> All() const
    {
        std::vector<GLuint> programs = {base, baseInstanced, caster, casterInstanced, casterCube, casterCubeInstanced};
        for (const auto& light : added)
            programs.insert(programs.end(), std::begin(light), std::end(light));
        return programs;
    }
};

LightsPrograms LinkLightsPrograms(const RawGL& gl, GLsizei instances, bool rowReceives)
{
    const std::string instancing = "#define MORIX_RUNTIME_INSTANCING_ARRAY_SIZE " + std::to_string(instances) + "\n";
    LightsPrograms programs;
    programs.base = LinkRawProgram(gl, SampleShader::kLitTextured);
    programs.baseInstanced = LinkRawProgram(gl, SampleShader::kLitTexturedInstanced, instancing);
    programs.added[0][0] = LinkRawProgram(gl, SampleShader::kForwardAddPoint);
    programs.added[0][1] = LinkRawProgram(gl, SampleShader::kForwardAddPointShadowed);
    programs.added[0][2] = LinkRawProgram(
        gl, rowReceives ? SampleShader::kForwardAddPointShadowedInstanced : SampleShader::kForwardAddPointInstanced, instancing);
    programs.added[1][0] = LinkRawProgram(gl, SampleShader::kForwardAddSpot);
    programs.added[1][1] = LinkRawProgram(gl, SampleShader::kForwardAddSpotShadowed);
    programs.added[1][2] = LinkRawProgram(
        gl, rowReceives ? SampleShader::kForwardAddSpotShadowedInstanced : SampleShader::kForwardAddSpotInstanced, instancing);
    programs.caster = LinkRawProgram(gl, SampleShader::kShadowCaster);
    programs.casterInstanced = LinkRawProgram(gl, SampleShader::kShadowCasterInstanced, instancing);
    programs.casterCube = LinkRawProgram(gl, SampleShader::kShadowCasterCube);
    programs.casterCubeInstanced = LinkRawProgram(gl, SampleShader::kShadowCasterCubeInstanced, instancing);
    return programs;
}

// The ground, then the scene's cubes, with their inverse matrices.
std::vector<RawObject> MakeLightsObjects(const ListedScene& scene, GLuint checker, GLuint white)
{
    std::vector<RawObject> objects;
    RawObject& groundObject = objects.emplace_back();
    groundObject.toWorld.SetTranslate(Vector3f(scene.ground.centerX, scene.ground.height, scene.ground.centerZ));
    groundObject.texture = white;
    groundObject.color = scene.ground.color;
    groundObject.casts = false;
    groundObject.receives = true;
    for (const ListedCube& listed : scene.cubes)
    {
        RawObject& object = objects.emplace_back();
        object.toWorld.SetTRS(listed.position, listed.rotation, listed.scale);
        object.texture = listed.whiteTexture ? white : checker;
        object.color = listed.color;
        object.casts = listed.castShadows;
        object.receives = listed.receiveShadows;
    }
    for (RawObject& object : objects)
        object.toWorld.InvertAffine(object.fromWorld);
    return objects;
}

// The row's instance data as the instancing block lays it out (each world matrix, then its
// inverse), bound to block 0 of the instanced programs.
GLuint MakeLightsInstanceBuffer(const RawGL& gl, const ListedInstancedCubes& row, const LightsPrograms& programs)
{
    std::vector<float> instanceData;
    for (const Matrix4x4f& toWorld : row.matrices)
    {
        Matrix4x4f fromWorld;
        toWorld.InvertAffine(fromWorld);
        instanceData.insert(instanceData.end(), toWorld.GetPtr(), toWorld.GetPtr() + 16);
        instanceData.insert(instanceData.end(), fromWorld.GetPtr(), fromWorld.GetPtr() + 16);
    }
    GLuint instanceBuffer = 0;
    gl.GenBuffers(1, &instanceBuffer);
    gl.BindBuffer(GL_UNIFORM_BUFFER, instanceBuffer);
    gl.BufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(instanceData.size() * sizeof(float)), instanceData.data(), GL_STATIC_DRAW);
    gl.BindBufferBase(GL_UNIFORM_BUFFER, 0, instanceBuffer);
    for (GLuint program :
         {programs.baseInstanced, programs.added[0][2], programs.added[1][2], programs.casterInstanced, programs.casterCubeInstanced})
    {
        if (program == 0)
            continue;
        gl.UniformBlockBinding(program, gl.GetUniformBlockIndex(program, "MorixInstancing_PerDraw0"), 0);
        gl.UseProgram(program);
        gl.Uniform1f(gl.GetUniformLocation(program, "morix_BaseInstanceID"), 0.0f);
    }
    return instanceBuffer;
}

void SetLightsVector(const RawGL& gl, GLuint program, const char* name, float x, float y, float z, float w)
{
    gl.Uniform4f(gl.GetUniformLocation(program, name), x, y, z, w);
}

void SetLightsMatrix(const RawGL& gl, GLuint program, const char* name, const Matrix4x4f& value)
{
    gl.UniformMatrix4fv(gl.GetUniformLocation(program, name), 1, GL_FALSE, value.GetPtr());
}

// The camera's matrix and the lights': the spot's map and additive-pass matrices, the point's
// and its six faces' views.
struct LightsMatrices
{
    Matrix4x4f viewProjection;
    Matrix4x4f spotViewProjection;
    Matrix4x4f spotToShadow;
    Matrix4x4f spotToLight;
    Matrix4x4f pointToLight;
    Matrix4x4f faceViewProjections[6];
    GLenum faceFronts[6] = {};
};

LightsMatrices ComputeLightsMatrices(const ListedScene& scene, const ListedLight& point, const ListedLight& spot)
{
    LightsMatrices out;
    Matrix4x4f projection;
    projection.SetPerspective(scene.camera.fieldOfView, float(kDrawnFrameWidth) / float(kDrawnFrameHeight), scene.camera.nearClip,
                              scene.camera.farClip);
    out.viewProjection = projection * FlippedView(scene.camera.position, scene.camera.rotation);
    Matrix4x4f textureBias;
    textureBias.SetTRS(Vector3f(0.5f, 0.5f, 0.5f), Quaternionf(0, 0, 0, 1), Vector3f(0.5f, 0.5f, 0.5f));

    // The spot: its perspective map out to its range, and the light matrix of the additive pass
    // (the offset in its axes over the range, w its z times 2 over the cone's half-angle cotangent).
    const float spotNear = std::max(std::min(0.01f * spot.range, 0.1f), 0.2f);
    Matrix4x4f spotProjection;
    spotProjection.SetPerspective(spot.spotAngle, 1.0f, spotNear, spot.range);
    out.spotViewProjection = spotProjection * FlippedView(spot.position, spot.rotation);
    out.spotToShadow = textureBias * out.spotViewProjection;
    Matrix4x4f spotLocal;
    spotLocal.SetTRInverse(spot.position, spot.rotation);
    const float cotangent = 1.0f / std::tan(spot.spotAngle * 0.5f * 3.14159265f / 180.0f);
    out.spotToLight.SetZero();
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 3; ++row)
            out.spotToLight.Get(row, column) = spotLocal.Get(row, column) / spot.range;
        out.spotToLight.Get(3, column) = out.spotToLight.Get(2, column) * 2.0f / cotangent;
    }
    // The point: its offset over the range, and a 90-degree view per cube face whose axes are
    // those GL samples the face by (s, t and the major axis).
    out.pointToLight.SetScale(Vector3f(1.0f / point.range, 1.0f / point.range, 1.0f / point.range));
    Matrix4x4f pointOffset;
    pointOffset.SetTranslate(-point.position);
    out.pointToLight = out.pointToLight * pointOffset;
    const float pointNear = std::max(std::min(0.01f * point.range, 0.1f), 0.2f);
    Matrix4x4f faceProjection;
    faceProjection.SetPerspective(90.0f, 1.0f, pointNear, point.range);
    const Vector3f faceAxes[6][3] = {{{0, 0, -1}, {0, -1, 0}, {1, 0, 0}}, {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
                                     {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},   {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
                                     {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f& s = faceAxes[face][0];
        const Vector3f& t = faceAxes[face][1];
        const Vector3f& major = faceAxes[face][2];
        Matrix4x4f rows;
        rows.SetBasisTransposed(s, t, -major);
        out.faceViewProjections[face] = faceProjection * (rows * pointOffset);
        // Outside faces are clockwise seen from outside in the left-handed world: on a face whose
        // axes (s, t, major) are mirrored they turn counter-clockwise.
        out.faceFronts[face] = Dot(Cross(s, t), major) > 0.0f ? GL_CW : GL_CCW;
    }
    return out;
}

// The maps and their targets, and the probe volume the base pass samples.
struct LightsMaps
{
    GLuint spotMap = 0;
    GLuint pointMap = 0;
    GLuint probeVolume = 0;
    GLuint targets[2] = {};
    GLuint faceDepth = 0;
};

LightsMaps MakeLightsMaps(const RawGL& gl, const LightsPrograms& programs)
{
    LightsMaps maps;
    // The maps: the spot's compared depth texture, the point's float cube map with a depth buffer.
    gl.ActiveTexture(GL_TEXTURE1);
    gl.GenTextures(1, &maps.spotMap);
    gl.BindTexture(GL_TEXTURE_2D, maps.spotMap);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, kSpotShadowMapSize, kSpotShadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                  nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.ActiveTexture(GL_TEXTURE2);
    gl.GenTextures(1, &maps.pointMap);
    gl.BindTexture(GL_TEXTURE_CUBE_MAP, maps.pointMap);
    for (int face = 0; face < 6; ++face)
        gl.TexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_R32F, kPointShadowFaceSize, kPointShadowFaceSize, 0, GL_RED, GL_FLOAT,
                      nullptr);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        gl.TexParameteri(GL_TEXTURE_CUBE_MAP, wrap, GL_CLAMP_TO_EDGE);
    gl.ActiveTexture(GL_TEXTURE0);
    // The base pass samples the probe volume as the game's does (the additive passes have none).
    maps.probeVolume = BindRawProbeVolume(gl, GL_TEXTURE3, {programs.base, programs.baseInstanced});
    gl.GenFramebuffers(2, maps.targets);
    gl.BindFramebuffer(GL_FRAMEBUFFER, maps.targets[0]);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, maps.spotMap, 0);
    gl.DrawBuffer(GL_NONE);
    gl.GenRenderbuffers(1, &maps.faceDepth);
    gl.BindRenderbuffer(GL_RENDERBUFFER, maps.faceDepth);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, kPointShadowFaceSize, kPointShadowFaceSize);
    gl.BindFramebuffer(GL_FRAMEBUFFER, maps.targets[1]);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, maps.faceDepth);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return maps;
}

// The constants of every pass.
void SetLightsConstants(const RawGL& gl, const LightsPrograms& programs, const ListedScene& scene, const ListedLight& point,
                        const ListedLight& spot, const LightsMatrices& matrices, bool rowReceives)
{
    const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    for (GLuint program : {programs.caster, programs.casterInstanced})
    {
        gl.UseProgram(program);
        SetLightsMatrix(gl, program, "morix_MatrixVP", matrices.spotViewProjection);
        SetLightsVector(gl, program, "_WorldSpaceLightPos0", spot.position.x, spot.position.y, spot.position.z, 1);
        SetLightsVector(gl, program, "morix_LightShadowBias", 0.05f, 1, 0, 0);
    }
    for (GLuint program : {programs.casterCube, programs.casterCubeInstanced})
    {
        gl.UseProgram(program);
        SetLightsVector(gl, program, "_WorldSpaceLightPos0", point.position.x, point.position.y, point.position.z, 1);
        SetLightsVector(gl, program, "_LightPositionRange", point.position.x, point.position.y, point.position.z, 1.0f / point.range);
        SetLightsVector(gl, program, "morix_LightShadowBias", 0.05f, 1, 0, 0);
    }
    for (GLuint program : programs.All())
    {
        if (program == programs.caster || program == programs.casterInstanced || program == programs.casterCube ||
            program == programs.casterCubeInstanced)
            continue;
        gl.UseProgram(program);
        SetLightsVector(gl, program, "_MainTex_ST", 1, 1, 0, 0);
        gl.Uniform1i(gl.GetUniformLocation(program, "_MainTex"), 0);
        SetLightsMatrix(gl, program, "morix_MatrixVP", matrices.viewProjection);
    }
    for (GLuint program : {programs.base, programs.baseInstanced})
    {
        gl.UseProgram(program);
        // No directional light: the base pass is the ambient light alone.
        SetLightsVector(gl, program, "_WorldSpaceLightPos0", 0, 0, 1, 0);
        SetLightsVector(gl, program, "_LightColor0", 0, 0, 0, 0);
        SetLightsVector(gl, program, "morix_SHAr", 0, 0, 0, linear(scene.ambientSkyColor.r));
        SetLightsVector(gl, program, "morix_SHAg", 0, 0, 0, linear(scene.ambientSkyColor.g));
        SetLightsVector(gl, program, "morix_SHAb", 0, 0, 0, linear(scene.ambientSkyColor.b));
        for (const char* name : {"morix_SHBr", "morix_SHBg", "morix_SHBb", "morix_SHC"})
            SetLightsVector(gl, program, name, 0, 0, 0, 0);
    }
    const ListedLight* lights[2] = {&point, &spot};
    for (int index = 0; index < 2; ++index)
    {
        const ListedLight& light = *lights[index];
        for (GLuint program : programs.added[index])
        {
            gl.UseProgram(program);
            SetLightsVector(gl, program, "_WorldSpaceLightPos0", light.position.x, light.position.y, light.position.z, 1);
            SetLightsVector(gl, program, "_LightColor0", light.color.r * light.intensity, light.color.g * light.intensity,
                            light.color.b * light.intensity, 1);
            SetLightsMatrix(gl, program, "morix_WorldToLight", index == 0 ? matrices.pointToLight : matrices.spotToLight);
            SetLightsVector(gl, program, "_LightShadowData", 1.0f - light.shadowStrength, 0, 0, 0);
        }
    }
    for (int variant = 1; variant < (rowReceives ? 3 : 2); ++variant)
    {
        const GLuint pointShadowed = programs.added[0][variant];
        gl.UseProgram(pointShadowed);
        gl.Uniform1i(gl.GetUniformLocation(pointShadowed, "_ShadowMapTexture"), 2);
        SetLightsVector(gl, pointShadowed, "_LightPositionRange", point.position.x, point.position.y, point.position.z, 1.0f / point.range);
        SetLightsVector(gl, pointShadowed, "_LightProjectionParams", 0, 0, 0, 0.97f);
    }
    for (GLuint program : programs.added[1])
    {
        gl.UseProgram(program);
        gl.Uniform1f(gl.GetUniformLocation(program, "_SpotInnerAngle"), spot.innerSpotAngle);
    }
    for (int variant = 1; variant < (rowReceives ? 3 : 2); ++variant)
    {
        const GLuint spotShadowed = programs.added[1][variant];
        gl.UseProgram(spotShadowed);
        gl.Uniform1i(gl.GetUniformLocation(spotShadowed, "_ShadowMapTexture"), 1);
        SetLightsMatrix(gl, spotShadowed, "morix_WorldToShadow0", matrices.spotToShadow);
    }
}

// The listed scene "Lights" by raw GL with the game's shader variants: the spot's depth map and
// the point's distance cube map, the base pass, then each light's additive pass.
void SampleLightsFrame_Peer(benchmark::State& state)
{
    SceneConstants constants;
    std::string error;
    if (!ReadSceneConstants(MORIX_BENCHMARK_SAMPLE_SCENE_FILE, constants, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const LightsScene lights = FindLightsScene(constants);
    const ListedScene* scene = lights.scene;
    if (scene == nullptr || lights.point == nullptr || lights.spot == nullptr || !scene->hasGround ||
        scene->Find<ListedInstancedCubes>() == nullptr)
    {
        state.SkipWithError("the scene file lists no scene \"Lights\" of a ground, instanced cubes, a point and a spot light");
        return;
    }
    RawWindow window;
    std::string windowError;
    if (!window.Open(kDrawnFrameWidth, kDrawnFrameHeight, windowError))
    {
        state.SkipWithError(windowError.c_str());
        return;
    }
    const RawGL gl;
    const ListedInstancedCubes& row = *scene->Find<ListedInstancedCubes>();
    const GLsizei instances = static_cast<GLsizei>(row.matrices.size());
    const LightsPrograms programs = LinkLightsPrograms(gl, instances, row.receiveShadows);
    const std::vector<GLuint> allPrograms = programs.All();

    RawMesh cube = MakeRawCube(gl, constants);
    RawMesh ground = MakeRawGround(gl, scene->ground.sizeX, scene->ground.sizeZ);
    gl.ActiveTexture(GL_TEXTURE0);
    const GLuint checker = MakeRawChecker(gl, constants);
    const GLuint white = MakeRawTexture(gl, 1, {255, 255, 255, 255});
    const std::vector<RawObject> objects = MakeLightsObjects(*scene, checker, white);
    const GLuint instanceBuffer = MakeLightsInstanceBuffer(gl, row, programs);
    const LightsMatrices matrices = ComputeLightsMatrices(*scene, *lights.point, *lights.spot);
    LightsMaps maps = MakeLightsMaps(gl, programs);
    SetLightsConstants(gl, programs, *scene, *lights.point, *lights.spot, matrices, row.receiveShadows);

    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    const auto drawObject = [&](GLuint program, const RawObject& object, const RawMesh& mesh) {
        gl.UseProgram(program);
        SetLightsMatrix(gl, program, "morix_ObjectToWorld", object.toWorld);
        SetLightsMatrix(gl, program, "morix_WorldToObject", object.fromWorld);
        mesh.Draw(gl);
    };
    const auto drawCasters = [&](GLuint program, GLuint instancedProgram) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (objects[i].casts)
                drawObject(program, objects[i], i == 0 ? ground : cube);
        gl.UseProgram(instancedProgram);
        cube.DrawInstanced(gl, instances);
    };
    const auto drawFrame = [&]() {
        // The spot's map.
        gl.BindFramebuffer(GL_FRAMEBUFFER, maps.targets[0]);
        gl.Viewport(0, 0, kSpotShadowMapSize, kSpotShadowMapSize);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(1, 1, kSpotShadowMapSize - 2, kSpotShadowMapSize - 2);
        gl.Enable(GL_POLYGON_OFFSET_FILL);
        gl.PolygonOffset(1.0f, 1.0f);
        gl.FrontFace(GL_CW);
        drawCasters(programs.caster, programs.casterInstanced);
        gl.Disable(GL_SCISSOR_TEST);
        // The point's six faces.
        gl.BindFramebuffer(GL_FRAMEBUFFER, maps.targets[1]);
        gl.Viewport(0, 0, kPointShadowFaceSize, kPointShadowFaceSize);
        gl.ClearColor(1, 1, 1, 1);
        for (int face = 0; face < 6; ++face)
        {
            gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, maps.pointMap, 0);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            gl.FrontFace(matrices.faceFronts[face]);
            for (GLuint program : {programs.casterCube, programs.casterCubeInstanced})
            {
                gl.UseProgram(program);
                SetLightsMatrix(gl, program, "morix_MatrixVP", matrices.faceViewProjections[face]);
            }
            drawCasters(programs.casterCube, programs.casterCubeInstanced);
        }
        gl.Disable(GL_POLYGON_OFFSET_FILL);
        // The camera: the base pass, then one additive pass per light.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Viewport(0, 0, kDrawnFrameWidth, kDrawnFrameHeight);
        gl.FrontFace(GL_CW);
        const ColorRGBA& background = scene->camera.background;
        gl.ClearColor(background.r, background.g, background.b, background.a);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        const auto drawScene = [&](GLuint plain, GLuint shadowed, GLuint instanced) {
            for (size_t i = 0; i < objects.size(); ++i)
            {
                const GLuint program = objects[i].receives && shadowed != 0 ? shadowed : plain;
                gl.BindTexture(GL_TEXTURE_2D, objects[i].texture);
                gl.UseProgram(program);
                SetLightsVector(gl, program, "_Color", objects[i].color.r, objects[i].color.g, objects[i].color.b, objects[i].color.a);
                drawObject(program, objects[i], i == 0 ? ground : cube);
            }
            const ColorRGBA& color = scene->Find<ListedInstancedCubes>()->color;
            gl.BindTexture(GL_TEXTURE_2D, white);
            gl.UseProgram(instanced);
            SetLightsVector(gl, instanced, "_Color", color.r, color.g, color.b, color.a);
            cube.DrawInstanced(gl, instances);
        };
        drawScene(programs.base, 0, programs.baseInstanced);
        gl.Enable(GL_BLEND);
        gl.BlendFunc(GL_ONE, GL_ONE);
        gl.DepthMask(GL_FALSE);
        for (const auto& light : programs.added)
            drawScene(light[0], light[1], light[2]);
        gl.DepthMask(GL_TRUE);
        gl.Disable(GL_BLEND);
        window.Swap();
    };
    if (std::find(allPrograms.begin(), allPrograms.end(), 0u) != allPrograms.end())
        state.SkipWithError("the game's programs do not link here");
    else
        TimeRawFrames(state, gl, drawFrame);

    gl.DeleteFramebuffers(2, maps.targets);
    gl.DeleteRenderbuffers(1, &maps.faceDepth);
    for (GLuint texture : {maps.spotMap, maps.pointMap, checker, white, maps.probeVolume})
        if (texture != 0)
            gl.DeleteTextures(1, &texture);
    gl.DeleteBuffers(1, &instanceBuffer);
    cube.Release(gl);
    ground.Release(gl);
    for (GLuint program : allPrograms)
        if (program != 0)
            gl.DeleteProgram(program);
    window.Close();
}
BENCHMARK(SampleLightsFrame_Peer)
    ->Name("SampleLightsFrame/Peer")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The Deferred frame.
// The game playing its listed scene "Deferred" alone (its HDR camera on the deferred shading
// path), beside a copy the builder writes from the scene file with that camera on the forward
// path: the same objects, lights, probe and image effect, the forward camera's command buffer
// never run (its event comes after the deferred lighting).
void SampleDeferredFrame_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-deferred");
    if (!temporary.path.empty())
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, {"-sample-scene", "Deferred"});
}
BENCHMARK(SampleDeferredFrame_Morix)
    ->Name("SampleDeferredFrame/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SampleDeferredFrame_Peer(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-forward");
    if (temporary.path.empty())
        return;
    std::string scene = ReadText(MORIX_BENCHMARK_SAMPLE_SCENE_FILE);
    const size_t entry = scene.find("\"name\": \"Deferred\"");
    const size_t path = entry != std::string::npos ? scene.find("\"renderingPath\": 3", entry) : std::string::npos;
    if (path == std::string::npos)
    {
        state.SkipWithError("the scene file has no Deferred scene on the deferred shading path");
        return;
    }
    scene.replace(path, 18, "\"renderingPath\": 1");
    const std::string& home = temporary.path;
    std::ofstream(home + "/Forward.json") << scene;
    const std::string game = home + "/Forward";
    if (!RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME_BUILDER, game + "_Data", "--template", std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data",
                   "--player", MORIX_BENCHMARK_SAMPLE_GAME, "--scene", home + "/Forward.json"},
                  {}))
    {
        state.SkipWithError("the builder did not write the forward game");
        return;
    }
    RunTimedGame(state, home, game, {"-sample-scene", "Deferred"});
}
BENCHMARK(SampleDeferredFrame_Peer)
    ->Name("SampleDeferredFrame/Peer")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The Animation frame.
// A copy of the game whose scene "Animation" plays its second clip looping (so that the marker
// animates through every timed frame, not only the scene's own), its Animation component enabled
// or disabled (which then never steps: the game's checks fail on it, and the row is timed all
// the same), played alone; empty, with the state told why, when the builder failed.
std::string WriteAnimationGame(benchmark::State& state, const std::string& home, bool enabled)
{
    std::string scene = ReadText(MORIX_BENCHMARK_SAMPLE_SCENE_FILE);
    const size_t entry = scene.find("\"name\": \"Animation\"");
    const size_t animation = entry != std::string::npos ? scene.find("\"legacyAnimation\": {", entry) : std::string::npos;
    const size_t second = animation != std::string::npos ? scene.find("\"name\": \"MarkerHop\"", animation) : std::string::npos;
    const size_t once = second != std::string::npos ? scene.find("\"wrapMode\": 1", second) : std::string::npos;
    if (once == std::string::npos)
    {
        state.SkipWithError("the scene file has no Animation scene with its once clip MarkerHop");
        return std::string();
    }
    scene.replace(once, 13, "\"wrapMode\": 2");
    if (!enabled)
        scene.insert(animation + 20, " \"enabled\": false,");
    const std::string name = enabled ? "/Animated" : "/Unanimated";
    std::ofstream(home + name + ".json") << scene;
    const std::string game = home + name;
    if (!RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME_BUILDER, game + "_Data", "--template", std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data",
                   "--player", MORIX_BENCHMARK_SAMPLE_GAME, "--scene", home + name + ".json"},
                  {}))
    {
        state.SkipWithError("the builder did not write the animation game");
        return std::string();
    }
    return game;
}

// "SampleAnimationFrame": the scene "Animation" played alone, its marker's legacy Animation
// component blending two looping clips onto its transform and its probe's field; beside it the
// same scene with the component disabled. Both run the probe's logging every frame.
template<bool Enabled>
void SampleAnimationFrame(benchmark::State& state)
{
    const TemporaryHome temporary(state, Enabled ? "morix-animated" : "morix-unanimated");
    if (temporary.path.empty())
        return;
    const std::string game = WriteAnimationGame(state, temporary.path, Enabled);
    if (!game.empty())
        RunTimedGame(state, temporary.path, game, {"-sample-scene", "Animation"}, {"SDL_VIDEODRIVER=offscreen"},
                     "SampleGame: scene Animation: animation frame 300 ");
}
BENCHMARK(SampleAnimationFrame<true>)
    ->Name("SampleAnimationFrame/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SampleAnimationFrame<false>)
    ->Name("SampleAnimationFrame/Peer")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// ---- The Animated frame.
// "SampleAnimatorFrame": the game's scene "Animated" played alone, the rig's Animator running its
// controller's blend of two looping clips onto the ribbon's bones through every timed frame,
// beside the scene "Skinned": the same ribbon turned by a script on each bone. Both skin the
// ribbon every frame.
template<bool Animator>
void SampleAnimatorFrame(benchmark::State& state)
{
    const TemporaryHome temporary(state, Animator ? "morix-animator" : "morix-skinned");
    if (!temporary.path.empty())
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, {"-sample-scene", Animator ? "Animated" : "Skinned"});
}
BENCHMARK(SampleAnimatorFrame<true>)
    ->Name("SampleAnimatorFrame/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(SampleAnimatorFrame<false>)
    ->Name("SampleAnimatorFrame/Peer")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// ---- The Terrain frame.
void SampleTerrainFrame_Morix(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-terrain");
    if (!temporary.path.empty())
        RunTimedGame(state, temporary.path, MORIX_BENCHMARK_SAMPLE_GAME, {"-sample-scene", "Terrain"});
}
BENCHMARK(SampleTerrainFrame_Morix)
    ->Name("SampleTerrainFrame/Morix")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void SampleTerrainFrame_TerrainDisabled(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-no-terrain");
    if (temporary.path.empty())
        return;
    std::string scene = ReadText(MORIX_BENCHMARK_SAMPLE_SCENE_FILE);
    const size_t entry = scene.find("\"name\": \"Terrain\"");
    const size_t terrain = entry != std::string::npos ? scene.find("\"terrain\": {", entry) : std::string::npos;
    if (terrain == std::string::npos)
    {
        state.SkipWithError("the scene file has no Terrain scene with a terrain");
        return;
    }
    scene.insert(terrain + 12, " \"enabled\": false,");
    const std::string& home = temporary.path;
    std::ofstream(home + "/NoTerrain.json") << scene;
    const std::string game = home + "/NoTerrain";
    if (!RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME_BUILDER, game + "_Data", "--template", std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data",
                   "--player", MORIX_BENCHMARK_SAMPLE_GAME, "--scene", home + "/NoTerrain.json"},
                  {}))
    {
        state.SkipWithError("the builder did not write the game without the terrain");
        return;
    }
    RunTimedGame(state, home, game, {"-sample-scene", "Terrain"});
}
BENCHMARK(SampleTerrainFrame_TerrainDisabled)
    ->Name("SampleTerrainFrame/TerrainDisabled")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// ---- The Navigation frame.
// The scene file with the navigation scene's agent slowed to a walk that outlasts the timed
// frames, optionally disabled; empty when the scene file has no such scene.
std::string NavigationCopy(bool agentEnabled)
{
    std::string scene = ReadText(MORIX_BENCHMARK_SAMPLE_SCENE_FILE);
    const size_t entry = scene.find("\"name\": \"Navigation\"");
    const size_t block = entry != std::string::npos ? scene.find("\"navigation\": {", entry) : std::string::npos;
    const size_t speed = block != std::string::npos ? scene.find("\"speed\": ", block) : std::string::npos;
    const size_t checked = block != std::string::npos ? scene.find("\"checkedFrame\": ", block) : std::string::npos;
    if (speed == std::string::npos || checked == std::string::npos)
        return std::string();
    scene.replace(checked, scene.find(',', checked) - checked, "\"checkedFrame\": 1000");
    scene.replace(speed, scene.find(',', speed) - speed, "\"speed\": 0.5");
    if (!agentEnabled)
        scene.insert(block + 15, " \"agentEnabled\": false,");
    return scene;
}

void SampleNavigationFrame(benchmark::State& state, bool agentEnabled)
{
    const TemporaryHome temporary(state, agentEnabled ? "morix-navigation" : "morix-no-agent");
    if (temporary.path.empty())
        return;
    const std::string scene = NavigationCopy(agentEnabled);
    if (scene.empty())
    {
        state.SkipWithError("the scene file has no Navigation scene with an agent");
        return;
    }
    const std::string& home = temporary.path;
    std::ofstream(home + "/Navigation.json") << scene;
    const std::string game = home + "/Navigation";
    if (!RunToEnd({MORIX_BENCHMARK_SAMPLE_GAME_BUILDER, game + "_Data", "--template", std::string(MORIX_BENCHMARK_SAMPLE_GAME) + "_Data",
                   "--player", MORIX_BENCHMARK_SAMPLE_GAME, "--scene", home + "/Navigation.json"},
                  {}))
    {
        state.SkipWithError("the builder did not write the navigation copy");
        return;
    }
    RunTimedGame(state, home, game, {"-sample-scene", "Navigation", "-sample-navigation-walk"}, {"SDL_VIDEODRIVER=offscreen"}, nullptr,
                 true);
}
BENCHMARK_CAPTURE(SampleNavigationFrame, AgentWalking, true)
    ->Name("SampleNavigationFrame/AgentWalking")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SampleNavigationFrame, AgentDisabled, false)
    ->Name("SampleNavigationFrame/AgentDisabled")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The number after the marker in the text, or a negative one when it is missing.
double NumberAfter(const std::string& text, const std::string& marker)
{
    const size_t at = text.find(marker);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + marker.size());
}

void SampleNavigationBuild(benchmark::State& state)
{
    const TemporaryHome temporary(state, "morix-navigation-build");
    if (temporary.path.empty())
        return;
    const std::string& home = temporary.path;
    const std::string log = home + "/Navigation.log";
    const std::string peerOutput = home + "/peer.txt";
    const std::string peer = std::string(MORIX_BENCHMARK_SAMPLE_GAME_BUILDER);
    const std::string peerProgram = peer.substr(0, peer.rfind("/SampleGameBuilder")) + "/Scenes/Navigation/DetourScenePeer/DetourScenePeer";
    std::vector<double> peerTimes;
    for (auto _ : state)
    {
        const bool ran = RunToEnd(
            {MORIX_BENCHMARK_SAMPLE_GAME, "-nographics", "-logfile", log, "-quit-after-frames", "120", "-sample-scene", "Navigation"},
            {"HOME=" + home, "XDG_CONFIG_HOME=" + home, "SDL_AUDIODRIVER=dummy"});
        const double built = NumberAfter(ReadText(log), "SampleGame: the navigation build took ");
        const bool peered = RunToEnd(
            {"/bin/sh", "-c", peerProgram + " " MORIX_BENCHMARK_SAMPLE_SCENE_FILE " Navigation " + home + "/peer.json > " + peerOutput},
            {});
        const double recast = NumberAfter(ReadText(home + "/peer.json"), "\"recastMilliseconds\": ");
        if (!ran || !peered || built < 0.0 || recast < 0.0)
        {
            state.SkipWithError("the game logged no navigation build time or the Detour peer did not run");
            break;
        }
        state.SetIterationTime(built * 1e-3);
        peerTimes.push_back(recast);
    }
    if (!peerTimes.empty())
    {
        std::sort(peerTimes.begin(), peerTimes.end());
        state.counters["peer_recast_ms"] = peerTimes[peerTimes.size() / 2];
    }
}
BENCHMARK(SampleNavigationBuild)
    ->Name("SampleNavigationBuild/RequestToCompletion")
    ->Iterations(morix::bench::Runs(3))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
} // namespace
} // namespace MORIX_BENCHMARK_LOCAL
