#include "Tools/SampleGame/RawFrame/RawSampleFrame.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxDrawing.h"
#include "Runtime/Rendering/BuiltinLoop/SkyboxGeometry.h"

namespace morix
{
RawGL::RawGL()
{
#define MORIX_RAW_GL(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    MORIX_RAW_GL_ENTRIES(MORIX_RAW_GL)
#undef MORIX_RAW_GL
}

GLuint LinkRawProgram(const RawGL& gl, SampleShader shader, const std::string& defines)
{
    const std::string text = GetSampleShaderProgramText(shader, GfxDeviceRenderer::OpenGLCore);
    const size_t lineEnd = text.find('\n') + 1;
    const GLuint program = gl.CreateProgram();
    for (const auto& [type, stage] : {std::pair<GLenum, const char*>{GL_VERTEX_SHADER, "VERTEX"}, {GL_FRAGMENT_SHADER, "FRAGMENT"}})
    {
        // The stage's name defined after the version line, as the engine's device compiles it.
        const std::string staged = text.substr(0, lineEnd) + defines + "#define " + stage + "\n" + text.substr(lineEnd);
        const GLuint part = gl.CreateShader(type);
        const char* texts[] = {staged.c_str()};
        gl.ShaderSource(part, 1, texts, nullptr);
        gl.CompileShader(part);
        gl.AttachShader(program, part);
        gl.DeleteShader(part);
    }
    gl.BindAttribLocation(program, 0, "in_POSITION0");
    gl.BindAttribLocation(program, 1, "in_NORMAL0");
    gl.BindAttribLocation(program, 2, "in_TEXCOORD0");
    gl.LinkProgram(program);
    GLint linked = 0;
    gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked == 0)
    {
        gl.DeleteProgram(program);
        return 0;
    }
    return program;
}

void RawMesh::Make(const RawGL& gl, const std::vector<float>& vertices, const std::vector<uint16_t>& indices)
{
    gl.GenVertexArrays(1, &vertexArray);
    gl.BindVertexArray(vertexArray);
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    for (GLuint input = 0; input < 3; ++input)
        gl.EnableVertexAttribArray(input);
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 32, nullptr);
    gl.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(12));
    gl.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, 32, reinterpret_cast<const void*>(24));
    indexCount = static_cast<GLsizei>(indices.size());
}

void RawMesh::Draw(const RawGL& gl) const
{
    gl.BindVertexArray(vertexArray);
    gl.DrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
}

void RawMesh::DrawInstanced(const RawGL& gl, GLsizei instances) const
{
    gl.BindVertexArray(vertexArray);
    gl.DrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr, instances);
}

void RawMesh::Release(const RawGL& gl)
{
    gl.DeleteBuffers(2, buffers);
    gl.DeleteVertexArrays(1, &vertexArray);
}

GLuint MakeRawTexture(const RawGL& gl, int size, const std::vector<uint8_t>& texels)
{
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

GLuint BindRawProbeVolume(const RawGL& gl, GLenum unit, std::initializer_list<GLuint> programs)
{
    if (gl.TexStorage3D == nullptr || gl.TexSubImage3D == nullptr || gl.TexParameterf == nullptr)
        return 0;
    const uint8_t grey[4] = {128, 128, 128, 128};
    GLuint volume = 0;
    gl.ActiveTexture(unit);
    gl.GenTextures(1, &volume);
    gl.BindTexture(GL_TEXTURE_3D, volume);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_BASE_LEVEL, 0);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAX_LEVEL, 0);
    gl.TexStorage3D(GL_TEXTURE_3D, 1, GL_RGBA8, 1, 1, 1);
    gl.TexSubImage3D(GL_TEXTURE_3D, 0, 0, 0, 0, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, grey);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexParameterf(GL_TEXTURE_3D, GL_TEXTURE_MAX_ANISOTROPY, static_cast<float>(kRawProbeVolumeAnisotropy));
    gl.ActiveTexture(GL_TEXTURE0);
    // The values of a node without a volume: the default record's box is unbounded (its corner at
    // minus infinity), its texel size 1, its box in local space with the identity matrix.
    const float infinity = std::numeric_limits<float>::infinity();
    const Matrix4x4f identity = Matrix4x4f::Identity();
    for (GLuint program : programs)
    {
        if (program == 0)
            continue;
        gl.UseProgram(program);
        gl.Uniform1i(gl.GetUniformLocation(program, "morix_ProbeVolumeSH"), static_cast<GLint>(unit - GL_TEXTURE0));
        gl.Uniform4f(gl.GetUniformLocation(program, "morix_ProbeVolumeParams"), 0, 1, 1, 0);
        gl.Uniform4f(gl.GetUniformLocation(program, "morix_ProbeVolumeMin"), -infinity, -infinity, -infinity, 0);
        gl.Uniform4f(gl.GetUniformLocation(program, "morix_ProbeVolumeSizeInv"), 1, 1, 1, 0);
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "morix_ProbeVolumeWorldToObject"), 1, GL_FALSE, identity.GetPtr());
    }
    return volume;
}

RawMesh MakeRawCube(const RawGL& gl, const SceneConstants& scene)
{
    std::vector<float> vertices;
    std::vector<uint16_t> indices;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int face = 0; face < 6; ++face)
    {
        const Vector3f& n = scene.faceNormal[face];
        const uint16_t first = static_cast<uint16_t>(vertices.size() / 8);
        for (const auto& corner : corners)
        {
            const Vector3f p = n + scene.faceU[face] * corner[0] + scene.faceV[face] * corner[1];
            vertices.insert(vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z, (corner[0] + 1) * 0.5f, (corner[1] + 1) * 0.5f});
        }
        const bool outward = Dot(Cross(scene.faceU[face], scene.faceV[face]), n) > 0.0f;
        const uint16_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
        for (uint16_t index : order[outward ? 0 : 1])
            indices.push_back(static_cast<uint16_t>(first + index));
    }
    RawMesh cube;
    cube.Make(gl, vertices, indices);
    return cube;
}

RawMesh MakeRawGround(const RawGL& gl, float sizeX, float sizeZ)
{
    const float x = sizeX * 0.5f;
    const float z = sizeZ * 0.5f;
    RawMesh ground;
    ground.Make(gl, {-x, 0, -z, 0, 1, 0, 0, 0, x, 0, -z, 0, 1, 0, 1, 0, x, 0, z, 0, 1, 0, 1, 1, -x, 0, z, 0, 1, 0, 0, 1},
                {0, 2, 1, 0, 3, 2});
    return ground;
}

GLuint MakeRawChecker(const RawGL& gl, const SceneConstants& scene)
{
    std::vector<uint8_t> texels;
    for (int y = 0; y < scene.textureSize; ++y)
        for (int x = 0; x < scene.textureSize; ++x)
        {
            const ColorRGBA& c = scene.textureColors[(x + y) % 2];
            for (float channel : {c.r, c.g, c.b, c.a})
                texels.push_back(static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)));
        }
    return MakeRawTexture(gl, scene.textureSize, texels);
}

bool RawWindow::Open(int width, int height, std::string& error)
{
    previousWindow = SDL_GL_GetCurrentWindow();
    previousContext = SDL_GL_GetCurrentContext();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        error = "no SDL video";
        return false;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    window = SDL_CreateWindow("Raw sample frame", 0, 0, width, height, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    context = window != nullptr ? SDL_GL_CreateContext(window) : nullptr;
    if (context == nullptr)
    {
        if (window != nullptr)
            SDL_DestroyWindow(window);
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "no OpenGL 4.5 core context";
        return false;
    }
    SDL_GL_SetSwapInterval(0);
    flush = reinterpret_cast<void (*)()>(SDL_GL_GetProcAddress("glFlush"));
    return true;
}

void RawWindow::Swap()
{
    SDL_GL_SwapWindow(window);
    if (flush != nullptr)
        flush();
}

void RawWindow::Close()
{
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool RunRawSampleFrames(const std::string& sceneFile, const RawSampleFrameOptions& options,
                        const std::function<void(const RawGL& gl, const std::function<void()>& drawFrame)>& run, std::string& error)
{
    SceneConstants scene;
    if (!ReadSceneConstants(sceneFile, scene, error))
        return false;
    const bool shadowed = options.shadowed;
    const int width = options.width;
    const int height = options.height;
    const int shadowMapSize = options.shadowMapSize;
    RawWindow window;
    if (!window.Open(width, height, error))
        return false;
    const RawGL gl;
    const GLuint lit = LinkRawProgram(gl, SampleShader::kLitTextured);
    const GLuint shadowedLit = shadowed ? LinkRawProgram(gl, SampleShader::kLitTexturedShadowed) : 0;
    const GLuint caster = shadowed ? LinkRawProgram(gl, SampleShader::kShadowCaster) : 0;
    const GLuint sky = scene.hasSky ? LinkRawProgram(gl, SampleShader::kSkybox) : 0;

    RawMesh cube = MakeRawCube(gl, scene);
    RawMesh ground = MakeRawGround(gl, scene.groundSize, scene.groundSize);
    gl.ActiveTexture(GL_TEXTURE0);
    const GLuint checker = MakeRawChecker(gl, scene);
    const GLuint white = MakeRawTexture(gl, 1, {255, 255, 255, 255});

    // The camera: the view flips z into GL's right-handed eye space.
    Matrix4x4f worldToCamera;
    worldToCamera.SetTRInverse(scene.cameraPosition, scene.cameraRotation);
    Matrix4x4f flip;
    flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f projection;
    projection.SetPerspective(scene.fieldOfView, float(width) / float(height), scene.nearClip, scene.farClip);
    const Matrix4x4f viewProjection = projection * (flip * worldToCamera);
    const Vector3f forward = RotateVectorByQuat(scene.lightRotation, Vector3f(0, 0, 1));
    // The light's map: an orthographic box around the cube's sphere, looking along the light.
    const float radius = 1.75f;
    Matrix4x4f worldToLight;
    worldToLight.SetTRInverse(scene.cubePosition - forward * (2.0f * radius), scene.lightRotation);
    Matrix4x4f lightProjection;
    lightProjection.SetOrtho(-radius, radius, -radius, radius, 0.1f, 4.0f * radius);
    const Matrix4x4f lightViewProjection = lightProjection * (flip * worldToLight);
    Matrix4x4f textureBias;
    textureBias.SetTRS(Vector3f(0.5f, 0.5f, 0.5f), Quaternionf(0, 0, 0, 1), Vector3f(0.5f, 0.5f, 0.5f));
    const Matrix4x4f worldToShadow = textureBias * lightViewProjection;

    const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    const auto vector = [&](GLuint program, const char* name, float x, float y, float z, float w) {
        gl.Uniform4f(gl.GetUniformLocation(program, name), x, y, z, w);
    };
    for (GLuint program : {lit, shadowedLit})
    {
        if (program == 0)
            continue;
        gl.UseProgram(program);
        vector(program, "_MainTex_ST", 1, 1, 0, 0);
        vector(program, "_WorldSpaceLightPos0", -forward.x, -forward.y, -forward.z, 0);
        vector(program, "_LightColor0", scene.lightColor.r * scene.lightIntensity, scene.lightColor.g * scene.lightIntensity,
               scene.lightColor.b * scene.lightIntensity, 1);
        vector(program, "morix_SHAr", 0, 0, 0, linear(scene.ambientSkyColor.r));
        vector(program, "morix_SHAg", 0, 0, 0, linear(scene.ambientSkyColor.g));
        vector(program, "morix_SHAb", 0, 0, 0, linear(scene.ambientSkyColor.b));
        for (const char* name : {"morix_SHBr", "morix_SHBg", "morix_SHBb", "morix_SHC"})
            vector(program, name, 0, 0, 0, 0);
        gl.Uniform1i(gl.GetUniformLocation(program, "_MainTex"), 0);
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "morix_MatrixVP"), 1, GL_FALSE, viewProjection.GetPtr());
    }
    // Unit 0 holds the surface texture, unit 1 the shadow map while the ground samples it.
    const GLuint probeVolume = BindRawProbeVolume(gl, GL_TEXTURE2, {lit, shadowedLit});
    GLuint shadowMap = 0;
    GLuint shadowTarget = 0;
    if (shadowed && shadowedLit != 0 && caster != 0)
    {
        gl.ActiveTexture(GL_TEXTURE1);
        gl.GenTextures(1, &shadowMap);
        gl.BindTexture(GL_TEXTURE_2D, shadowMap);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, shadowMapSize, shadowMapSize, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                      nullptr);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.GenFramebuffers(1, &shadowTarget);
        gl.BindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap, 0);
        gl.DrawBuffer(GL_NONE);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.UseProgram(caster);
        gl.UniformMatrix4fv(gl.GetUniformLocation(caster, "morix_MatrixVP"), 1, GL_FALSE, lightViewProjection.GetPtr());
        vector(caster, "_WorldSpaceLightPos0", -forward.x, -forward.y, -forward.z, 0);
        vector(caster, "morix_LightShadowBias", 0.05f * 2.0f / (4.0f * radius - 0.1f), 1, 0.4f * (2.0f * radius / shadowMapSize), 0);
        gl.UseProgram(shadowedLit);
        gl.Uniform1i(gl.GetUniformLocation(shadowedLit, "_ShadowMapTexture"), 1);
        gl.UniformMatrix4fv(gl.GetUniformLocation(shadowedLit, "morix_WorldToShadow0"), 1, GL_FALSE, worldToShadow.GetPtr());
        vector(shadowedLit, "_LightShadowData", 1.0f - scene.lightShadowStrength, 0, 0, 0);
    }
    // The sky: the same sphere as the game's, its vertices' position and direction at inputs 0
    // and 2, with the game's sky matrices (scaled about the camera, depth kept inside the far
    // clip).
    GLuint skyArray = 0;
    GLuint skyBuffer = 0;
    GLsizei skyVertexCount = 0;
    if (sky != 0)
    {
        dynamic_array<SkyboxSphereVertex> sphere(kMemTempAlloc);
        BuildSkyboxSphereVertices(sphere);
        skyVertexCount = static_cast<GLsizei>(sphere.size());
        gl.GenVertexArrays(1, &skyArray);
        gl.BindVertexArray(skyArray);
        gl.GenBuffers(1, &skyBuffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, skyBuffer);
        gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.size() * sizeof(SkyboxSphereVertex)), sphere.data(), GL_STATIC_DRAW);
        gl.EnableVertexAttribArray(0);
        gl.EnableVertexAttribArray(2);
        gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SkyboxSphereVertex), nullptr);
        gl.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(SkyboxSphereVertex), reinterpret_cast<const void*>(16));
        const SkyboxMatrices matrices = ComputeSkyboxMatrices(scene.cameraPosition, false, scene.fieldOfView, float(width) / float(height),
                                                              scene.nearClip, scene.farClip);
        const Matrix4x4f skyViewProjection = matrices.projection * (flip * worldToCamera);
        gl.UseProgram(sky);
        gl.UniformMatrix4fv(gl.GetUniformLocation(sky, "morix_MatrixVP"), 1, GL_FALSE, skyViewProjection.GetPtr());
        gl.UniformMatrix4fv(gl.GetUniformLocation(sky, "morix_ObjectToWorld"), 1, GL_FALSE, matrices.world.GetPtr());
        vector(sky, "_SkyTopColor", scene.skyTop.r, scene.skyTop.g, scene.skyTop.b, 1);
        vector(sky, "_SkyHorizonColor", scene.skyHorizon.r, scene.skyHorizon.g, scene.skyHorizon.b, 1);
        vector(sky, "_SkyBottomColor", scene.skyBottom.r, scene.skyBottom.g, scene.skyBottom.b, 1);
    }
    Matrix4x4f groundToWorld;
    groundToWorld.SetTranslate(Vector3f(scene.groundCenterX, scene.groundHeight, scene.groundCenterZ));
    Matrix4x4f worldToGround;
    groundToWorld.InvertAffine(worldToGround);
    gl.Enable(GL_DEPTH_TEST);
    gl.DepthFunc(GL_LEQUAL);
    gl.Enable(GL_CULL_FACE);
    gl.CullFace(GL_BACK);
    // Faces are clockwise seen from outside in the left-handed world; the flip into GL's eye
    // space turns z alone, so they stay clockwise on the screen.
    gl.FrontFace(GL_CW);

    // The per-draw uniforms' locations, looked up once a program; what each program was last given
    // (the object whose matrices and colour it holds), so that a value goes only where it changes.
    struct DrawnProgram
    {
        GLuint program = 0;
        GLint objectToWorld = -1;
        GLint worldToObject = -1;
        GLint color = -1;
        const RawMesh* heldObject = nullptr;
        int heldFrame = -1;
    };
    const auto drawnProgram = [&](GLuint program) {
        DrawnProgram drawn;
        drawn.program = program;
        if (program != 0)
        {
            drawn.objectToWorld = gl.GetUniformLocation(program, "morix_ObjectToWorld");
            drawn.worldToObject = gl.GetUniformLocation(program, "morix_WorldToObject");
            drawn.color = gl.GetUniformLocation(program, "_Color");
        }
        return drawn;
    };
    DrawnProgram drawnLit = drawnProgram(lit);
    DrawnProgram drawnShadowedLit = drawnProgram(shadowedLit);
    DrawnProgram drawnCaster = drawnProgram(caster);
    GLuint boundProgram = 0;
    const auto useProgram = [&](GLuint program) {
        if (program != boundProgram)
            gl.UseProgram(program);
        boundProgram = program;
    };
    int frame = 0;
    // A moving object's matrices go every frame, a still one's once, as long as its program holds them.
    const auto drawObject = [&](DrawnProgram& drawn, const RawMesh& mesh, bool moves, const Matrix4x4f& toWorld,
                                const Matrix4x4f& fromWorld, const ColorRGBA* color) {
        useProgram(drawn.program);
        if (drawn.heldObject != &mesh || (moves && drawn.heldFrame != frame))
        {
            gl.UniformMatrix4fv(drawn.objectToWorld, 1, GL_FALSE, toWorld.GetPtr());
            gl.UniformMatrix4fv(drawn.worldToObject, 1, GL_FALSE, fromWorld.GetPtr());
            if (color != nullptr && drawn.heldObject != &mesh)
                gl.Uniform4fv(drawn.color, 1, color->GetPtr());
            drawn.heldObject = &mesh;
            drawn.heldFrame = frame;
        }
        mesh.Draw(gl);
    };
    const auto drawFrame = [&]() {
        ++frame;
        const float angle = frame * scene.degreesPerFrame * 0.5f * 3.14159265f / 180.0f;
        Matrix4x4f cubeToWorld;
        cubeToWorld.SetTRS(scene.cubePosition, Quaternionf(0, std::sin(angle), 0, std::cos(angle)), Vector3f(1, 1, 1));
        Matrix4x4f worldToCube;
        cubeToWorld.InvertAffine(worldToCube);
        if (shadowTarget != 0)
        {
            gl.BindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
            gl.Viewport(0, 0, shadowMapSize, shadowMapSize);
            gl.Clear(GL_DEPTH_BUFFER_BIT);
            gl.Enable(GL_SCISSOR_TEST);
            gl.Scissor(1, 1, shadowMapSize - 2, shadowMapSize - 2);
            gl.Enable(GL_POLYGON_OFFSET_FILL);
            gl.PolygonOffset(1.0f, 1.0f);
            drawObject(drawnCaster, cube, true, cubeToWorld, worldToCube, nullptr);
            gl.Disable(GL_POLYGON_OFFSET_FILL);
            gl.Disable(GL_SCISSOR_TEST);
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        gl.Viewport(0, 0, width, height);
        gl.ClearColor(scene.background.r, scene.background.g, scene.background.b, scene.background.a);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        gl.BindTexture(GL_TEXTURE_2D, checker);
        drawObject(drawnLit, cube, true, cubeToWorld, worldToCube, &scene.materialColor);
        gl.BindTexture(GL_TEXTURE_2D, white);
        if (shadowTarget != 0)
        {
            // The map on unit 1 for this draw alone: the next frame draws into it unbound.
            gl.ActiveTexture(GL_TEXTURE1);
            gl.BindTexture(GL_TEXTURE_2D, shadowMap);
            drawObject(drawnShadowedLit, ground, false, groundToWorld, worldToGround, &scene.groundColor);
            gl.BindTexture(GL_TEXTURE_2D, 0);
            gl.ActiveTexture(GL_TEXTURE0);
        }
        else
            drawObject(drawnLit, ground, false, groundToWorld, worldToGround, &scene.groundColor);
        if (sky != 0)
        {
            useProgram(sky);
            gl.DepthMask(GL_FALSE);
            gl.Disable(GL_CULL_FACE);
            gl.BindVertexArray(skyArray);
            gl.DrawArrays(GL_TRIANGLES, 0, skyVertexCount);
            gl.Enable(GL_CULL_FACE);
            gl.DepthMask(GL_TRUE);
        }
        window.Swap();
    };
    const bool linked = lit != 0 && (!shadowed || shadowTarget != 0);
    if (linked)
        run(gl, drawFrame);
    else
        error = "the game's programs do not link here";
    if (shadowTarget != 0)
        gl.DeleteFramebuffers(1, &shadowTarget);
    if (shadowMap != 0)
        gl.DeleteTextures(1, &shadowMap);
    if (probeVolume != 0)
        gl.DeleteTextures(1, &probeVolume);
    gl.DeleteTextures(1, &checker);
    gl.DeleteTextures(1, &white);
    cube.Release(gl);
    ground.Release(gl);
    if (sky != 0)
    {
        gl.DeleteBuffers(1, &skyBuffer);
        gl.DeleteVertexArrays(1, &skyArray);
    }
    for (GLuint program : {lit, shadowedLit, caster, sky})
        if (program != 0)
            gl.DeleteProgram(program);
    window.Close();
    return linked;
}
} // namespace morix
