/*
 * Draws the sample scene straight through OpenGL, from the scene's constants and the game's shader
 * texts. RunRawSampleFrames opens a hidden window with its own context, loads the GL entry points,
 * makes programs, meshes, textures and fixed matrices once, then hands its caller a function that
 * draws one frame a call. That context ties the pieces together: GL objects are made, used and
 * released between RawWindow's Open and Close. A name of 0 marks a program or optional object that
 * is absent, and the later steps leave it out.
 */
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
// Each entry of the list becomes one lookup, its name prefixed with "gl": CreateShader is filled
// from glCreateShader. The lookups need a current context, so a RawGL is made only after
// RawWindow::Open has succeeded.
RawGL::RawGL()
{
#define MORIX_RAW_GL(type, name) name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));
    MORIX_RAW_GL_ENTRIES(MORIX_RAW_GL)
#undef MORIX_RAW_GL
}

// Compiles both stages from one text and returns the linked program, which the caller owns, or 0.
// Compile results are not read, since a stage that did not compile makes the link fail. A
// non-empty defines must end in a newline, or the stage's own #define would continue its last
// line.
GLuint LinkRawProgram(const RawGL& gl, SampleShader shader, const std::string& defines)
{
    const std::string text = GetSampleShaderProgramText(shader, GfxDeviceRenderer::OpenGLCore);
    // GLSL wants the version line ahead of other code, so the defines go in after it. In a text
    // without a newline npos + 1 wraps to 0, and they go in at the front.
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
    // Locations take effect at the next link, so they are set before it. They match the inputs
    // that RawMesh::Make and the sky sphere fill.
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
    // Bound first because it records what follows: the index buffer's binding and, at each
    // VertexAttribPointer, the vertex buffer bound at that time. Drawing then needs the vertex
    // array alone.
    gl.BindVertexArray(vertexArray);
    gl.GenBuffers(2, buffers);
    gl.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
    for (GLuint input = 0; input < 3; ++input)
        gl.EnableVertexAttribArray(input);
    // A vertex is 8 floats, 32 bytes: position at 0, normal after 3 floats at 12, uv after 6 at
    // 24.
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

// Takes size * size texels of 4 bytes each and leaves the texture bound to the active unit, so the
// caller chooses the unit first.
GLuint MakeRawTexture(const RawGL& gl, int size, const std::vector<uint8_t>& texels)
{
    GLuint texture = 0;
    gl.GenTextures(1, &texture);
    gl.BindTexture(GL_TEXTURE_2D, texture);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // GL's default minifying filter reads mipmaps, and a texture with level 0 alone would be
    // incomplete under it.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return texture;
}

// Gives the programs a one-texel grey volume and the constants that go with it. When an entry
// point is missing it returns 0 before any GL call; otherwise the caller owns the volume, which
// stays bound to its unit through the frames, as they bind textures on units 0 and 1 only.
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
        // A sampler takes the unit's index, not its enum: GL_TEXTURE2 goes in as 2.
        gl.Uniform1i(gl.GetUniformLocation(program, "morix_ProbeVolumeSH"), static_cast<GLint>(unit - GL_TEXTURE0));
        gl.Uniform4f(gl.GetUniformLocation(program, "morix_ProbeVolumeParams"), 0, 1, 1, 0);
        gl.Uniform4f(gl.GetUniformLocation(program, "morix_ProbeVolumeMin"), -infinity, -infinity, -infinity, 0);
        gl.Uniform4f(gl.GetUniformLocation(program, "morix_ProbeVolumeSizeInv"), 1, 1, 1, 0);
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "morix_ProbeVolumeWorldToObject"), 1, GL_FALSE, identity.GetPtr());
    }
    return volume;
}

// Builds four vertices a face, so that each face keeps its own normal and uv corners. The face's
// normal is also the offset of its centre, so with unit axes the cube reaches from -1 to 1.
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
        // Finds which way corners 0, 1, 2 turn about the normal. With U = +x and V = +y, n = +z
        // keeps that order and n = -z takes the reversed one. Either way the face is clockwise
        // seen from outside, the winding RunRawSampleFrames sets as the front.
        const bool outward = Dot(Cross(scene.faceU[face], scene.faceV[face]), n) > 0.0f;
        const uint16_t order[2][6] = {{0, 1, 2, 0, 2, 3}, {0, 2, 1, 0, 3, 2}};
        for (uint16_t index : order[outward ? 0 : 1])
            indices.push_back(static_cast<uint16_t>(first + index));
    }
    RawMesh cube;
    cube.Make(gl, vertices, indices);
    return cube;
}

// The index order 0, 2, 1 runs clockwise seen from above, so back-face culling keeps the ground
// for a camera above it and drops it from below.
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
            // Clamped first, as a channel above 1 would not fit a byte; 0.5 gives 127.5 and rounds
            // to 128.
            for (float channel : {c.r, c.g, c.b, c.a})
                texels.push_back(static_cast<uint8_t>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255.0f)));
        }
    return MakeRawTexture(gl, scene.textureSize, texels);
}

// Remembers the current window and context for Close to restore. A failed Open gives back the
// window and video subsystem it took, so Close belongs to a successful one only.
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
    // SDL reads these attributes when it creates the window and the context, so they are set
    // before both. Sharing is off, which keeps the raw context's objects apart from the previous
    // one's.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
    SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
    // The back buffer the player's window asks for (8-bit alpha, 24-bit depth, 8-bit stencil):
    // left to SDL's defaults the driver hands out one without stencil or alpha, whose depth
    // writes and clears are cheaper, and the raw frame would not be drawing what the game's does.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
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

// Switches to the earlier context first, so that the one deleted is no longer current; if there
// was none, both pointers are null and no context stays current. The subsystem is counted by SDL,
// so the quit pairs with Open's init.
void RawWindow::Close()
{
    SDL_GL_MakeCurrent(previousWindow, previousContext);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

namespace
{
// Half the side of the light's orthographic box, around the cube's sphere.
constexpr float kRawLightBoxRadius = 1.75f;

// The camera's and the light's matrices of the drawn frame, and the light's direction.
struct RawFrameMatrices
{
    Matrix4x4f worldToCamera;
    Matrix4x4f flip;
    Matrix4x4f viewProjection;
    Matrix4x4f lightViewProjection;
    Matrix4x4f worldToShadow;
    Vector3f forward;
};

RawFrameMatrices ComputeRawFrameMatrices(const SceneConstants& scene, int width, int height)
{
    RawFrameMatrices out;
    // The camera: the view flips z into GL's right-handed eye space.
    out.worldToCamera.SetTRInverse(scene.cameraPosition, scene.cameraRotation);
    out.flip.SetScale(Vector3f(1, 1, -1));
    Matrix4x4f projection;
    projection.SetPerspective(scene.fieldOfView, float(width) / float(height), scene.nearClip, scene.farClip);
    out.viewProjection = projection * (out.flip * out.worldToCamera);
    out.forward = RotateVectorByQuat(scene.lightRotation, Vector3f(0, 0, 1));
    // The light's map: an orthographic box around the cube's sphere, looking along the light.
    Matrix4x4f worldToLight;
    // The light stands 3.5 units, twice the radius, behind the cube's centre, and the box runs
    // from 0.1 to 7. A sphere of radius 1.75 there lies between depths 1.75 and 5.25, clear of
    // both planes.
    worldToLight.SetTRInverse(scene.cubePosition - out.forward * (2.0f * kRawLightBoxRadius), scene.lightRotation);
    Matrix4x4f lightProjection;
    lightProjection.SetOrtho(-kRawLightBoxRadius, kRawLightBoxRadius, -kRawLightBoxRadius, kRawLightBoxRadius, 0.1f,
                             4.0f * kRawLightBoxRadius);
    out.lightViewProjection = lightProjection * (out.flip * worldToLight);
    Matrix4x4f textureBias;
    // Maps clip space's -1..1 to the 0..1 of texture coordinates and stored depth: -1 becomes 0,
    // and 0 becomes 0.5.
    textureBias.SetTRS(Vector3f(0.5f, 0.5f, 0.5f), Quaternionf(0, 0, 0, 1), Vector3f(0.5f, 0.5f, 0.5f));
    out.worldToShadow = textureBias * out.lightViewProjection;
    return out;
}

// The program must already be in use, since Uniform4f writes to the current one. A name it lacks
// gives location -1, which GL ignores.
void SetRawVector(const RawGL& gl, GLuint program, const char* name, float x, float y, float z, float w)
{
    gl.Uniform4f(gl.GetUniformLocation(program, name), x, y, z, w);
}

// The lit programs' light, ambient and camera (a program of 0 is skipped).
void SetRawLitConstants(const RawGL& gl, std::initializer_list<GLuint> programs, const SceneConstants& scene,
                        const RawFrameMatrices& matrices)
{
    // The sRGB curve to linear light, straight near black: 0.5 becomes about 0.214.
    const auto linear = [](float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); };
    for (GLuint program : programs)
    {
        if (program == 0)
            continue;
        gl.UseProgram(program);
        SetRawVector(gl, program, "_MainTex_ST", 1, 1, 0, 0);
        SetRawVector(gl, program, "_WorldSpaceLightPos0", -matrices.forward.x, -matrices.forward.y, -matrices.forward.z, 0);
        SetRawVector(gl, program, "_LightColor0", scene.lightColor.r * scene.lightIntensity, scene.lightColor.g * scene.lightIntensity,
                     scene.lightColor.b * scene.lightIntensity, 1);
        SetRawVector(gl, program, "morix_SHAr", 0, 0, 0, linear(scene.ambientSkyColor.r));
        SetRawVector(gl, program, "morix_SHAg", 0, 0, 0, linear(scene.ambientSkyColor.g));
        SetRawVector(gl, program, "morix_SHAb", 0, 0, 0, linear(scene.ambientSkyColor.b));
        for (const char* name : {"morix_SHBr", "morix_SHBg", "morix_SHBb", "morix_SHC"})
            SetRawVector(gl, program, name, 0, 0, 0, 0);
        gl.Uniform1i(gl.GetUniformLocation(program, "_MainTex"), 0);
        gl.UniformMatrix4fv(gl.GetUniformLocation(program, "morix_MatrixVP"), 1, GL_FALSE, matrices.viewProjection.GetPtr());
    }
}

struct RawShadowMap
{
    GLuint map = 0;
    GLuint target = 0;
};

// The light's depth map on unit 1 and its target, and the caster's and the shadowed program's
// constants.
RawShadowMap MakeRawShadowMap(const RawGL& gl, int size, GLuint caster, GLuint shadowedLit, const SceneConstants& scene,
                              const RawFrameMatrices& matrices)
{
    RawShadowMap shadow;
    gl.ActiveTexture(GL_TEXTURE1);
    gl.GenTextures(1, &shadow.map);
    gl.BindTexture(GL_TEXTURE_2D, shadow.map);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, nullptr);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup compare instead of return a depth: it passes, as lit, where the reference is
    // no farther from the light than the stored depth.
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    gl.BindTexture(GL_TEXTURE_2D, 0);
    gl.ActiveTexture(GL_TEXTURE0);
    gl.GenFramebuffers(1, &shadow.target);
    gl.BindFramebuffer(GL_FRAMEBUFFER, shadow.target);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadow.map, 0);
    // There is no colour attachment to draw to. The setting belongs to this framebuffer, so the
    // window's own keeps its back buffer.
    gl.DrawBuffer(GL_NONE);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.UseProgram(caster);
    gl.UniformMatrix4fv(gl.GetUniformLocation(caster, "morix_MatrixVP"), 1, GL_FALSE, matrices.lightViewProjection.GetPtr());
    SetRawVector(gl, caster, "_WorldSpaceLightPos0", -matrices.forward.x, -matrices.forward.y, -matrices.forward.z, 0);
    // x is 0.05 world units in clip depth, which spans 2 over the box's 6.9 units: 0.1 / 6.9,
    // about 0.0145. z is 0.4 of a texel's width in the world: for a size of 1024, 0.4 * 3.5 /
    // 1024, about 0.0014.
    SetRawVector(gl, caster, "morix_LightShadowBias", 0.05f * 2.0f / (4.0f * kRawLightBoxRadius - 0.1f), 1,
                 0.4f * (2.0f * kRawLightBoxRadius / size), 0);
    gl.UseProgram(shadowedLit);
    gl.Uniform1i(gl.GetUniformLocation(shadowedLit, "_ShadowMapTexture"), 1);
    gl.UniformMatrix4fv(gl.GetUniformLocation(shadowedLit, "morix_WorldToShadow0"), 1, GL_FALSE, matrices.worldToShadow.GetPtr());
    SetRawVector(gl, shadowedLit, "_LightShadowData", 1.0f - scene.lightShadowStrength, 0, 0, 0);
    return shadow;
}

struct RawSkySphere
{
    GLuint array = 0;
    GLuint buffer = 0;
    GLsizei vertexCount = 0;
};

// The sky: the same sphere as the game's, its vertices' position and direction at inputs 0 and 2,
// with the game's sky matrices (scaled about the camera, depth kept inside the far clip).
RawSkySphere MakeRawSkySphere(const RawGL& gl, GLuint sky, const SceneConstants& scene, const RawFrameMatrices& matrices, float aspect)
{
    RawSkySphere out;
    dynamic_array<SkyboxSphereVertex> sphere(kMemTempAlloc);
    BuildSkyboxSphereVertices(sphere);
    out.vertexCount = static_cast<GLsizei>(sphere.size());
    gl.GenVertexArrays(1, &out.array);
    gl.BindVertexArray(out.array);
    gl.GenBuffers(1, &out.buffer);
    gl.BindBuffer(GL_ARRAY_BUFFER, out.buffer);
    gl.BufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(sphere.size() * sizeof(SkyboxSphereVertex)), sphere.data(), GL_STATIC_DRAW);
    gl.EnableVertexAttribArray(0);
    gl.EnableVertexAttribArray(2);
    // Input 1, the normal of the other meshes, stays off here. The direction starts 16 bytes into
    // each vertex, not straight after the position's 12.
    gl.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(SkyboxSphereVertex), nullptr);
    gl.VertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(SkyboxSphereVertex), reinterpret_cast<const void*>(16));
    const SkyboxMatrices skyMatrices =
        ComputeSkyboxMatrices(scene.cameraPosition, false, scene.fieldOfView, aspect, scene.nearClip, scene.farClip);
    // The sky has its own projection but shares the frame's view. The camera stands still, so this
    // is set once and drawFrame only draws.
    const Matrix4x4f skyViewProjection = skyMatrices.projection * (matrices.flip * matrices.worldToCamera);
    gl.UseProgram(sky);
    gl.UniformMatrix4fv(gl.GetUniformLocation(sky, "morix_MatrixVP"), 1, GL_FALSE, skyViewProjection.GetPtr());
    gl.UniformMatrix4fv(gl.GetUniformLocation(sky, "morix_ObjectToWorld"), 1, GL_FALSE, skyMatrices.world.GetPtr());
    SetRawVector(gl, sky, "_SkyTopColor", scene.skyTop.r, scene.skyTop.g, scene.skyTop.b, 1);
    SetRawVector(gl, sky, "_SkyHorizonColor", scene.skyHorizon.r, scene.skyHorizon.g, scene.skyHorizon.b, 1);
    SetRawVector(gl, sky, "_SkyBottomColor", scene.skyBottom.r, scene.skyBottom.g, scene.skyBottom.b, 1);
    return out;
}
// The per-draw uniforms' locations, looked up once a program; what the program was last given
// (the object whose matrices and colour it holds), so that a value goes only where it changes.
struct RawDrawnProgram
{
    GLuint program = 0;
    GLint objectToWorld = -1;
    GLint worldToObject = -1;
    GLint color = -1;
    // The mesh's address stands for the object, so two objects sharing one mesh could not be told
    // apart within a program.
    const RawMesh* heldObject = nullptr;
    int heldFrame = -1;
};

RawDrawnProgram MakeRawDrawnProgram(const RawGL& gl, GLuint program)
{
    RawDrawnProgram drawn;
    drawn.program = program;
    if (program != 0)
    {
        drawn.objectToWorld = gl.GetUniformLocation(program, "morix_ObjectToWorld");
        drawn.worldToObject = gl.GetUniformLocation(program, "morix_WorldToObject");
        drawn.color = gl.GetUniformLocation(program, "_Color");
    }
    return drawn;
}

// What the frames made (names of 0 are none).
struct RawFrameObjects
{
    GLuint shadowTarget = 0;
    GLuint shadowMap = 0;
    GLuint probeVolume = 0;
    GLuint checker = 0;
    GLuint white = 0;
    RawMesh* cube = nullptr;
    RawMesh* ground = nullptr;
    RawSkySphere sky;
};

// Must run while the raw context is current, so before RawWindow::Close. Optional names are tested
// for 0, but cube and ground have to be set.
void ReleaseRawFrame(const RawGL& gl, const RawFrameObjects& made, std::initializer_list<GLuint> programs)
{
    if (made.shadowTarget != 0)
        gl.DeleteFramebuffers(1, &made.shadowTarget);
    if (made.shadowMap != 0)
        gl.DeleteTextures(1, &made.shadowMap);
    if (made.probeVolume != 0)
        gl.DeleteTextures(1, &made.probeVolume);
    gl.DeleteTextures(1, &made.checker);
    gl.DeleteTextures(1, &made.white);
    made.cube->Release(gl);
    made.ground->Release(gl);
    if (made.sky.array != 0)
    {
        gl.DeleteBuffers(1, &made.sky.buffer);
        gl.DeleteVertexArrays(1, &made.sky.array);
    }
    for (GLuint program : programs)
        if (program != 0)
            gl.DeleteProgram(program);
}
} // namespace

// Calls run once, after the setup, and releases everything when it returns. The result is false,
// without a call of run, when the scene cannot be read, the window does not open or a needed
// program does not link.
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
    // A program not asked for stays 0, as does one that fails to link, and the setup goes on
    // without it. The outcome is judged once, at linked, so that a single release serves both
    // results.
    const GLuint lit = LinkRawProgram(gl, SampleShader::kLitTextured);
    const GLuint shadowedLit = shadowed ? LinkRawProgram(gl, SampleShader::kLitTexturedShadowed) : 0;
    const GLuint caster = shadowed ? LinkRawProgram(gl, SampleShader::kShadowCaster) : 0;
    const GLuint sky = scene.hasSky ? LinkRawProgram(gl, SampleShader::kSkybox) : 0;

    RawMesh cube = MakeRawCube(gl, scene);
    RawMesh ground = MakeRawGround(gl, scene.groundSize, scene.groundSize);
    gl.ActiveTexture(GL_TEXTURE0);
    const GLuint checker = MakeRawChecker(gl, scene);
    const GLuint white = MakeRawTexture(gl, 1, {255, 255, 255, 255});

    const RawFrameMatrices matrices = ComputeRawFrameMatrices(scene, width, height);
    SetRawLitConstants(gl, {lit, shadowedLit}, scene, matrices);
    // Unit 0 holds the surface texture, unit 1 the shadow map while the ground samples it.
    const GLuint probeVolume = BindRawProbeVolume(gl, GL_TEXTURE2, {lit, shadowedLit});
    RawShadowMap shadow;
    if (shadowed && shadowedLit != 0 && caster != 0)
        shadow = MakeRawShadowMap(gl, shadowMapSize, caster, shadowedLit, scene, matrices);
    const GLuint shadowMap = shadow.map;
    const GLuint shadowTarget = shadow.target;
    RawSkySphere skySphere;
    if (sky != 0)
        skySphere = MakeRawSkySphere(gl, sky, scene, matrices, float(width) / float(height));
    const GLuint skyArray = skySphere.array;
    const GLsizei skyVertexCount = skySphere.vertexCount;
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

    RawDrawnProgram drawnLit = MakeRawDrawnProgram(gl, lit);
    RawDrawnProgram drawnShadowedLit = MakeRawDrawnProgram(gl, shadowedLit);
    RawDrawnProgram drawnCaster = MakeRawDrawnProgram(gl, caster);
    // 0 matches no linked program, so the first use binds one even though the setup left another
    // in use. After that it mirrors GL's state, so run must not leave a program of its own bound
    // between frames.
    GLuint boundProgram = 0;
    const auto useProgram = [&](GLuint program) {
        if (program != boundProgram)
            gl.UseProgram(program);
        boundProgram = program;
    };
    int frame = 0;
    // A moving object's matrices go every frame, a still one's once, as long as its program holds them.
    const auto drawObject = [&](RawDrawnProgram& drawn, const RawMesh& mesh, bool moves, const Matrix4x4f& toWorld,
                                const Matrix4x4f& fromWorld, const ColorRGBA* color) {
        useProgram(drawn.program);
        // With shadows the lit program draws the cube alone, so its matrices go every frame and
        // its colour once, and the ground's values go to the shadowed program in the first frame
        // only. Without shadows the two take turns in the lit program, and each draw sends its
        // matrices and colour again.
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
        // Half the turn in radians, as a quaternion takes the sine and cosine of the half angle.
        // At 2 degrees a frame, frame 45 has turned 90 degrees: angle is about 0.785, and both
        // parts are about 0.707.
        const float angle = frame * scene.degreesPerFrame * 0.5f * 3.14159265f / 180.0f;
        Matrix4x4f cubeToWorld;
        cubeToWorld.SetTRS(scene.cubePosition, Quaternionf(0, std::sin(angle), 0, std::cos(angle)), Vector3f(1, 1, 1));
        Matrix4x4f worldToCube;
        cubeToWorld.InvertAffine(worldToCube);
        if (shadowTarget != 0)
        {
            gl.BindFramebuffer(GL_FRAMEBUFFER, shadowTarget);
            gl.Viewport(0, 0, shadowMapSize, shadowMapSize);
            // Comes before the scissor is switched on, since a clear obeys it: the whole map gets
            // the far depth, and the draw then leaves a border of one texel untouched. Lookups
            // past the edge clamp to that border and come out lit. At a size of 1024 the cube can
            // reach texels 1 to 1022.
            gl.Clear(GL_DEPTH_BUFFER_BIT);
            gl.Enable(GL_SCISSOR_TEST);
            gl.Scissor(1, 1, shadowMapSize - 2, shadowMapSize - 2);
            gl.Enable(GL_POLYGON_OFFSET_FILL);
            // Pushes the stored depths away from the light, so that lit surfaces do not shadow
            // themselves through rounding.
            gl.PolygonOffset(1.0f, 1.0f);
            drawObject(drawnCaster, cube, true, cubeToWorld, worldToCube, nullptr);
            gl.Disable(GL_POLYGON_OFFSET_FILL);
            gl.Disable(GL_SCISSOR_TEST);
            gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        gl.Viewport(0, 0, width, height);
        gl.ClearColor(scene.background.r, scene.background.g, scene.background.b, scene.background.a);
        // Stencil with depth: clearing depth alone keeps the stencil bits beside it, a masked clear.
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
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
        // The sky comes last, so the depth test drops it where the cube or the ground already
        // stands.
        if (sky != 0)
        {
            useProgram(sky);
            gl.DepthMask(GL_FALSE);
            // The camera is inside the sphere and sees its inner side, so culling is off for this
            // draw.
            gl.Disable(GL_CULL_FACE);
            gl.BindVertexArray(skyArray);
            gl.DrawArrays(GL_TRIANGLES, 0, skyVertexCount);
            gl.Enable(GL_CULL_FACE);
            // The next frame relies on this: with depth writes off, its clears would leave the old
            // depths in place.
            gl.DepthMask(GL_TRUE);
        }
        window.Swap();
    };
    // The shadow target stands for both shadow programs, as it is made only when they have linked.
    // The sky is no part of the test: with its program at 0 the frames are drawn without it.
    const bool linked = lit != 0 && (!shadowed || shadowTarget != 0);
    // drawFrame refers to this function's locals, so run must not keep it beyond its own call.
    if (linked)
        run(gl, drawFrame);
    else
        error = "the game's programs do not link here";
    ReleaseRawFrame(gl, RawFrameObjects{shadowTarget, shadowMap, probeVolume, checker, white, &cube, &ground, skySphere},
                    {lit, shadowedLit, caster, sky});
    window.Close();
    return linked;
}
} // namespace morix
