// The flare registry's per-camera work: visibility on job threads, then the quads of every
// visible flare written into one chunk of the device's dynamic geometry and drawn in runs of
// equal texture.
#include "Runtime/Rendering/Flares/FlareManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "Foundation/Jobs/JobGroupHandle.h"
#include "Foundation/Jobs/JobSystem.h"
#include "Foundation/Logging/Log.h"
#include "Foundation/Math/Matrix3x3.h"
#include "Foundation/Math/Rotations.h"
#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Managers/ModuleInterfaces.h"
#include "Runtime/SceneContent/Transform/Transform.h"
#include "Runtime/Settings/PlayerSettings.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Geometry/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/Geometry/PredefinedVertexLayout.h"
#include "Runtime/GfxDevice/Geometry/VertexLayout.h"
#include "Runtime/GraphicsAssets/Materials/Material.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPassContext.h"
#include "Runtime/GraphicsAssets/Textures/Texture.h"
#include "Runtime/Rendering/Camera/Camera.h"
#include "Runtime/Rendering/Camera/CameraManager.h"
#include "Runtime/Rendering/Flares/Flare.h"
#include "Runtime/Rendering/Settings/GraphicsSettings.h"
#include "Runtime/Rendering/Settings/RenderSettings.h"

namespace morix
{
namespace
{
// RenderFlares refreshes the material, has UpdateVisibility move each used entry's fade value for
// the current camera, and then gathers, writes and draws the flares. The slot index ties m_Entries
// to the camera's values, so both steps stop when the two sizes differ. WriteFlareGeometry and
// DrawFlareRuns walk the same gathered array and must start a new run at the same items, because
// index values restart with each run. The jobs hold pointers into the registry's arrays, which
// therefore must not grow or move until the group has been waited for.
constexpr int32_t kFlareBatchSize = 10;
// Stands in for the distance to the source, which a directional source does not have.
constexpr float kDirectionalRayLength = 10000.0f;
// Multiplies a unit direction, so a rotated element's corners lie 1.4 * m from its centre, close
// to the 1.414 * m of the unrotated corner (m, m).
constexpr float kRotatedSpread = 1.4f;

PredefinedVertexLayout s_FlareVertexLayout(kFlareVertexChannels);

struct FlareVisibilityBatch
{
    // Points into m_Entries; visibility points into the camera's array in the same order. Neither
    // is owned by the batch.
    FlareEntry* entries[kFlareBatchSize];
    float* visibility[kFlareBatchSize];
    // Worked out on the main thread beforehand, so the job never touches the camera.
    Vector3f viewportPoints[kFlareBatchSize];
    int32_t count = 0;
    float farClip = 0.0f;
    Vector3f cameraPosition;
    float frameDelta = 1.0f;
};

void FlareVisibilityJob(void* userData)
{
    auto* batch = static_cast<FlareVisibilityBatch*>(userData);
    const PhysicsQueryModuleInterface* query = GetPhysicsQueryInterface();
    const Physics2DModuleInterface* physics2D = GetPhysics2DInterface();
    for (int32_t i = 0; i < batch->count; ++i)
    {
        const FlareEntry& entry = *batch->entries[i];
        float& value = *batch->visibility[i];
        const Vector3f& point = batch->viewportPoints[i];
        // With a fade speed of 3 and a time step of 0.02 the step is 0.06: a flare rises by 0.06
        // and falls by 0.03 per update. With a time step of 1 the same speed gives 3, which
        // reaches either end in one update.
        const float step = entry.fadeSpeed * batch->frameDelta;
        // The viewport's edges are outside: a source on them fades out.
        bool candidate = point.x > 0.0f && point.x < 1.0f && point.y > 0.0f && point.y < 1.0f;
        // The far plane limits positional sources only; a directional source's point is just an
        // offset from the camera, so its depth says nothing about distance.
        if (!entry.directional)
            candidate = candidate && point.z < batch->farClip;
        float target = 0.0f;
        if (candidate)
        {
            PhysicsRay ray;
            ray.origin = batch->cameraPosition;
            float length = kDirectionalRayLength;
            if (entry.directional)
                ray.direction = -entry.position;
            else
            {
                // For a positional source the ray stops at the source, so colliders behind it do
                // not count. A source exactly at the camera has length 0, and the fixed direction
                // avoids dividing by it.
                const Vector3f offset = entry.position - batch->cameraPosition;
                length = Magnitude(offset);
                ray.direction = length > 0.0f ? offset / length : Vector3f(0.0f, 0.0f, 1.0f);
            }
            // The query takes the layers that can block, the inverse of the stored set. An entry
            // that ignores all layers gives the mask 0, and ignoring layer 2 alone (the value 4)
            // leaves every other bit set.
            const int32_t mask = static_cast<int32_t>(~entry.ignoreLayers);
            PhysicsRayHit hit;
            bool blocked = false;
            // The 2D query is a fallback for when the 3D ray cast does not exist; the two are
            // never combined. With neither, nothing blocks and a source inside the view counts as
            // visible.
            if (query != nullptr && query->Raycast != nullptr)
                blocked = query->Raycast(ray, mask, kPhysicsTriggerUseSettings, hit, length);
            else if (physics2D != nullptr && physics2D->GetRayIntersection != nullptr)
                blocked = physics2D->GetRayIntersection(ray, mask, hit, length);
            target = blocked ? 0.0f : 1.0f;
        }
        // Flares fade out at half the rate they fade in.
        if (value < target)
            value = std::min(1.0f, value + step);
        else if (value > target)
            value = std::max(0.0f, value - 0.5f * step);
    }
    // The job owns its batch and frees it with the label UpdateVisibility allocated it under, so
    // each batch must be run exactly once.
    MORIX_DELETE(batch, kMemTempJobAlloc);
}

// Remembers each interface's automatic transform sync and switches it off for the jobs.
struct PhysicsSyncPause
{
    PhysicsSyncPause()
    {
        physics = GetPhysicsInterface();
        physics2D = GetPhysics2DInterface();
        if (physics != nullptr && physics->GetAutoSyncTransforms != nullptr && physics->SetAutoSyncTransforms != nullptr)
        {
            // Pending transform changes are applied once here, while the automatic sync is still
            // on, since the queries that follow run with it off. If the project has it off
            // already, nothing is synced on its behalf.
            if (physics->GetAutoSyncTransforms() && physics->SyncTransforms != nullptr)
                physics->SyncTransforms();
        }
        if (physics2D != nullptr && physics2D->GetAutoSyncTransforms != nullptr && physics2D->SetAutoSyncTransforms != nullptr)
        {
            if (physics2D->GetAutoSyncTransforms() && physics2D->SyncTransforms != nullptr)
                physics2D->SyncTransforms();
        }
        if (physics != nullptr && physics->GetAutoSyncTransforms != nullptr && physics->SetAutoSyncTransforms != nullptr)
        {
            // Read and switched under the same condition the destructor tests, so a setting is put
            // back only if it was read here.
            saved = physics->GetAutoSyncTransforms();
            physics->SetAutoSyncTransforms(false);
        }
        if (physics2D != nullptr && physics2D->GetAutoSyncTransforms != nullptr && physics2D->SetAutoSyncTransforms != nullptr)
        {
            saved2D = physics2D->GetAutoSyncTransforms();
            physics2D->SetAutoSyncTransforms(false);
        }
    }
    // UpdateVisibility declares the pause before it runs or submits any job, so this runs after
    // the inline loop or after the wait, on either way out.
    ~PhysicsSyncPause()
    {
        if (physics != nullptr && physics->GetAutoSyncTransforms != nullptr && physics->SetAutoSyncTransforms != nullptr)
            physics->SetAutoSyncTransforms(saved);
        if (physics2D != nullptr && physics2D->GetAutoSyncTransforms != nullptr && physics2D->SetAutoSyncTransforms != nullptr)
            physics2D->SetAutoSyncTransforms(saved2D);
    }
    const PhysicsModuleInterface* physics = nullptr;
    const Physics2DModuleInterface* physics2D = nullptr;
    bool saved = false;
    bool saved2D = false;
};

// Follows the sRGB curve up to 1 and a plain power above it: 0.5 gives about 0.735 and 4 gives
// about 1.88. Zero and negative input give 0.
float LinearToGammaValue(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    if (value < 1.0f)
        return 1.055f * std::pow(value, 0.4166667f) - 0.055f;
    if (value == 1.0f)
        return 1.0f;
    // Brightness above 1 is not cut here, so it can still lift a dark element colour: 1.88 times a
    // channel of 0.4 is 0.75. ColorByte clamps the product later.
    return std::pow(value, 0.45454547f);
}

float GammaToLinearValue(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    return 1.0f;
}

uint8_t ColorByte(float value)
{
    // A NaN channel (a damaged flare asset or a script's colour) gives 0: std::clamp would hand it
    // on to a conversion to int that has no value for it.
    const float clamped = value > 0.0f ? std::min(value, 1.0f) : 0.0f;
    // Adding 0.5 before the truncation rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
    return static_cast<uint8_t>(static_cast<int>(255.0f * clamped + 0.5f));
}

// The image's rectangle (uMin, vMin, uMax, vMax) of the texture layout, before the flip of v.
void ImageRectangle(int32_t layout, uint32_t image, float hx, float hy, float rect[4])
{
    const bool even = (image % 2u) == 0;
    if (layout == 0)
    {
        // Image 0 takes the whole width of the first half. The half texel hx, hy pulls the edges
        // inwards so that filtering does not blend in the neighbouring image.
        if (image == 0)
        {
            rect[0] = hx, rect[1] = hy, rect[2] = 1.0f - hx, rect[3] = 0.5f - hy;
            return;
        }
        // The remaining images are cells half as wide and a quarter as high, odd ones on the left
        // and even ones on the right. Image 4 gives row (4 - 1) / 2 = 1, hence u from 0.5 to 1 and
        // v from 0.75 to 1 before the inset.
        const float row = static_cast<float>((image - 1) / 2);
        rect[0] = (even ? 0.5f : 0.0f) + hx;
        rect[2] = (even ? 1.0f : 0.5f) - hx;
        rect[1] = 0.5f + 0.25f * row + hy;
        rect[3] = 0.5f + 0.25f * (row + 1.0f) - hy;
        return;
    }
    if (layout == 1)
    {
        // Images 0 to 2 are inset only at their right and bottom edges.
        if (image == 0)
        {
            rect[0] = 0.0f, rect[1] = 0.0f, rect[2] = 1.0f - hx, rect[3] = 0.5f - hy;
            return;
        }
        if (image == 1)
        {
            rect[0] = 0.0f, rect[1] = 0.5f, rect[2] = 0.5f - hx, rect[3] = 0.75f - hy;
            return;
        }
        if (image == 2)
        {
            rect[0] = 0.0f, rect[1] = 0.75f, rect[2] = 0.5f - hx, rect[3] = 1.0f - hy;
            return;
        }
        // Images from 3 on share the quadrant where u and v both start at 0.5, in cells of 0.25 by
        // 0.125. Image 6 gives row (6 - 3) / 2 = 1 and is even, hence u from 0.75 to 1 and v from
        // 0.625 to 0.75.
        const float row = static_cast<float>((image - 3) / 2);
        rect[0] = 0.5f + (even ? 0.25f : 0.0f) + hx;
        rect[2] = 0.5f + (even ? 0.5f : 0.25f) - hx;
        rect[1] = 0.5f + 0.125f * row + hy;
        rect[3] = 0.5f + 0.125f * (row + 1.0f) - hy;
        return;
    }
    // Layouts from 2 on are square grids of t by t cells. Layout 4 gives t = 3, where image 5 is
    // column 2, row 1. Layouts 0 and 1 have returned above and negative ones are dropped while
    // gathering, so t is at least 1 and the division is defined.
    const uint32_t t = static_cast<uint32_t>(layout - 1);
    const float cell = 1.0f / static_cast<float>(t);
    const float column = static_cast<float>(image % t);
    const float row = static_cast<float>(image / t);
    rect[0] = column * cell + hx;
    rect[1] = row * cell + hy;
    rect[2] = (column + 1.0f) * cell - hx;
    rect[3] = (row + 1.0f) * cell - hy;
}

void SetVertex(FlareVertex& vertex, const Vector3f& position, const uint8_t rgba[4], float u, float v)
{
    vertex.x = position.x;
    vertex.y = position.y;
    vertex.z = position.z;
    std::memcpy(vertex.rgba, rgba, 4);
    vertex.u = u;
    vertex.v = v;
}

// A world-space quad facing the camera (stereo cameras draw flares in the world).
void FlareQuadWorld(float ox, float oy, const float rect[4], const uint8_t rgba[4], const Matrix4x4f& cameraToWorld, const Vector3f& centre,
                    bool rotate, FlareVertex* out)
{
    // The centre arrives in view space and is taken to the world here; the offsets are then
    // applied along axes that face the camera position.
    const Vector3f world = cameraToWorld.MultiplyPoint3(centre);
    const Vector3f cameraPosition = cameraToWorld.GetPosition();
    const Vector3f forward = cameraPosition - world;
    const Vector3f cameraUp(cameraToWorld.Get(0, 1), cameraToWorld.Get(1, 1), cameraToWorld.Get(2, 1));
    // An element that does not rotate follows the camera's own up axis and so rolls with it; a
    // rotating one starts from world up and takes its turn from ox and oy.
    const Vector3f firstUp = rotate ? Vector3f(0.0f, 1.0f, 0.0f) : cameraUp;
    Matrix3x3f basis;
    // No rotation can be built when the up vector is parallel to forward, as when a rotating
    // element lies straight above the camera, so the X axis is tried instead.
    if (!LookRotationToMatrix(forward, firstUp, basis))
        LookRotationToMatrix(forward, Vector3f(1.0f, 0.0f, 0.0f), basis);
    const Vector3f right(basis.Get(0, 0), basis.Get(1, 0), basis.Get(2, 0));
    const Vector3f up(basis.Get(0, 1), basis.Get(1, 1), basis.Get(2, 1));
    // Each corner offset is the previous one turned by a quarter: (-ox, -oy), (oy, -ox), (ox, oy),
    // (-oy, ox). The quad therefore stays square for any ox and oy.
    SetVertex(out[0], world - ox * right - oy * up, rgba, rect[0], rect[1]);
    SetVertex(out[1], world + oy * right - ox * up, rgba, rect[2], rect[1]);
    SetVertex(out[2], world + ox * right + oy * up, rgba, rect[2], rect[3]);
    SetVertex(out[3], world - oy * right + ox * up, rgba, rect[0], rect[3]);
}

// A flare to draw: its draw data and the texture its run binds.
struct GatheredFlare
{
    FlareDrawData data;
    Texture* texture;
};

// The visible flares with a texture that splits into images and elements that fit one chunk
// (the others logged and left out); answers their elements in all.
uint64_t GatherVisibleFlares(const dynamic_array<FlareEntry>& entries, const dynamic_array<float>& values, const FlareDrawData& common,
                             dynamic_array<GatheredFlare>& gathered)
{
    uint64_t totalElements = 0;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const FlareEntry& entry = entries[i];
        const float visibility = values[i];
        // Written as a negated comparison so that a NaN visibility is skipped as well.
        if (!entry.used || !(visibility > 0.0f))
            continue;
        Flare* flare = PPtr<Flare>::FromInstanceID(entry.flareID).Get();
        Texture* texture = flare != nullptr ? flare->GetTexture() : nullptr;
        if (texture == nullptr)
            continue;
        // ImageRectangle casts the layout to unsigned, where a negative value would become an
        // enormous cell count.
        if (flare->GetTextureLayout() < 0)
        {
            MORIX_LOG_ERROR_OBJECT(flare->GetInstanceID(), "Flare \"%s\" has the texture layout %d, which splits no image: it is not drawn",
                                   flare->GetName(), flare->GetTextureLayout());
            continue;
        }
        // Counted in 64 bits so that the size products do not wrap. All gathered flares share the
        // 16-bit limit: 16383 elements make 65532 vertices and pass, 16384 make 65536 and do not.
        // A flare left out adds nothing to the total, so a smaller one after it can still fit.
        const uint64_t elements = flare->GetElements().size();
        // Each flare's vertices must fit one chunk's 32-bit sizes.
        if (elements * 4u * sizeof(FlareVertex) > std::numeric_limits<uint32_t>::max() ||
            (totalElements + elements) * 4u > std::numeric_limits<uint16_t>::max())
        {
            MORIX_LOG_ERROR_OBJECT(flare->GetInstanceID(), "Flare \"%s\" has too many elements (%llu) to draw: it is not drawn",
                                   flare->GetName(), static_cast<unsigned long long>(elements));
            continue;
        }
        GatheredFlare item{common, texture};
        // The fade acts through the brightness, so it affects both the colour and the size of
        // zooming elements.
        item.data.brightness = entry.brightness * visibility;
        item.data.color = entry.color;
        item.data.textureLayout = flare->GetTextureLayout();
        item.data.directional = entry.directional;
        item.data.useFog = flare->GetUseFog();
        item.data.position = entry.position;
        // At least 1, so that a texture reporting no size does not cause a division by zero. A
        // width of 256 gives a half texel of about 0.00195.
        const int32_t width = std::max(1, texture->GetDataWidth());
        const int32_t height = std::max(1, texture->GetDataHeight());
        item.data.halfTexel[0] = 0.5f / static_cast<float>(width);
        item.data.halfTexel[1] = 0.5f / static_cast<float>(height);
        item.data.elementCount = static_cast<int32_t>(elements);
        // Borrowed from the flare, not copied: its element list must stay unchanged until
        // WriteFlareGeometry has run, later in the same RenderFlares call.
        item.data.elements = flare->GetElements().data();
        gathered.push_back(item);
        totalElements += elements;
    }
    return totalElements;
}

// Every flare's quads and their indices.
void WriteFlareGeometry(const dynamic_array<GatheredFlare>& gathered, FlareVertex* vertices, uint16_t* indices)
{
    uint32_t written = 0;
    // Quad indices count from each run's first vertex: the runs draw with that vertex as base.
    uint32_t runFirst = 0;
    const Texture* runTexture = nullptr;
    for (const GatheredFlare& item : gathered)
    {
        if (item.texture != runTexture)
        {
            runFirst = written;
            runTexture = item.texture;
        }
        FlareVertexJob(item.data, vertices + written);
        for (int32_t e = 0; e < item.data.elementCount; ++e)
        {
            // Index values restart with each run while their places in the index buffer run on. If
            // a second run begins after 8 vertices, its element 1 has first = 8 - 8 + 4 = 4 and is
            // stored from index (8 / 4 + 1) * 6 = 18.
            const uint16_t first = static_cast<uint16_t>(written - runFirst + 4u * static_cast<uint32_t>(e));
            uint16_t* quad = indices + (written / 4u + static_cast<uint32_t>(e)) * 6u;
            quad[0] = first;
            quad[1] = static_cast<uint16_t>(first + 1);
            quad[2] = static_cast<uint16_t>(first + 2);
            quad[3] = first;
            quad[4] = static_cast<uint16_t>(first + 2);
            quad[5] = static_cast<uint16_t>(first + 3);
        }
        written += 4u * static_cast<uint32_t>(item.data.elementCount);
    }
}

// One draw for each run of flares with one texture, the texture bound and the material's pass
// set at the run's start.
void DrawFlareRuns(const dynamic_array<GatheredFlare>& gathered, Material& material, int32_t subShader, DynamicGeometryBuffer& buffer,
                   const DynamicGeometryChunkHandle& chunk, VertexLayout& layout)
{
    ShaderPassContext* context = GetGlobalShaderPassContext();
    const int32_t flareTexture = ShaderPropertyNameToID("_FlareTexture");
    uint32_t runStart = 0;
    uint32_t runVertices = 0;
    // Stays -1 until a pass has been set. Without a pass context it never changes, and drawRun
    // then draws nothing.
    int32_t channels = -1;
    auto drawRun = [&]() {
        if (runVertices == 0 || channels == -1)
            return;
        VertexDeclaration* declaration = layout.GetVertexDeclaration(static_cast<uint32_t>(channels), nullptr, kVertexLayoutFlagsNone);
        // Offsets are in bytes. A run of 12 vertices starting at vertex 8 begins at vertex byte 8
        // * 24 = 192 and index byte 8 / 4 * 6 * 2 = 24, and has 12 / 4 * 6 = 18 indices.
        DynamicChunkRange range{
            sizeof(FlareVertex),  runStart * static_cast<uint32_t>(sizeof(FlareVertex)), runVertices, 2, runStart / 4u * 6u * 2u,
            runVertices / 4u * 6u};
        buffer.DrawChunk(chunk, static_cast<uint32_t>(channels), layout.GetPresentChannels(), declaration, &range, 1);
    };
    const Texture* runTexture = nullptr;
    uint32_t position = 0;
    for (const GatheredFlare& item : gathered)
    {
        if (item.texture != runTexture || runTexture == nullptr)
        {
            // The finished run must be drawn before the next texture and pass replace the state it
            // was set up with. On the first item there is no run yet and the call does nothing.
            drawRun();
            runStart = position;
            runVertices = 0;
            runTexture = item.texture;
            if (context != nullptr)
            {
                // Set before the pass, so that activating the pass finds the new texture among the
                // properties.
                context->properties.SetTextureByNameId(flareTexture, item.texture);
                channels = material.SetPassOfSubShader(0, *context, subShader, true);
            }
        }
        runVertices += 4u * static_cast<uint32_t>(item.data.elementCount);
        position += 4u * static_cast<uint32_t>(item.data.elementCount);
    }
    // The loop draws a run only when the next one starts, so the last one is left to draw here.
    drawRun();
}
} // namespace

// The source's view-space point, its angle around the view axis and its fogged brightness are
// worked out once, and the loop then derives each element from them. The caller provides room for
// four vertices per element; a null pointer writes nothing.
void FlareVertexJob(const FlareDrawData& data, FlareVertex* vertices)
{
    if (vertices == nullptr)
        return;
    Vector3f p;
    // A direction has no place, so the source is put directionalDistance away from the camera,
    // against the stored direction. It is transformed as a vector, which leaves out the camera's
    // translation.
    if (data.directional)
        p = data.worldToCamera.MultiplyVector3(-data.position * data.directionalDistance);
    else
        p = data.worldToCamera.MultiplyPoint3(data.position);
    const float r = std::sqrt(p.x * p.x + p.y * p.y);
    float cosA = 1.0f;
    float sinA = 0.0f;
    // A source at the centre of the view has no direction from it; the angle then stays 0 instead
    // of dividing by almost nothing. For p = (3, 4), r is 5 and the cosine and sine are 0.6 and
    // 0.8.
    if (r > 0.00001f)
    {
        cosA = p.x / r;
        sinA = p.y / r;
    }
    float base = data.brightness;
    if (data.useFog)
    {
        // Squared exponential fog: a density of 0.01 at depth 100 leaves exp(-1), about 0.37 of
        // the brightness. Squaring drops the sign of the depth, and a density of 0 leaves the
        // brightness as it is.
        const float fog = data.fogDensity * p.z;
        base *= std::exp(-(fog * fog));
    }
    const float gammaBase = LinearToGammaValue(base);

    for (int32_t e = 0; e < data.elementCount; ++e)
    {
        const FlareElement& element = data.elements[e];
        float rect[4];
        ImageRectangle(data.textureLayout, element.m_ImageIndex, data.halfTexel[0], data.halfTexel[1], rect);
        // The rectangles count v from the opposite edge. Image 0 of layout 0, with v from 0 to
        // 0.5, becomes 1 to 0.5, so rect[1] is now the larger value.
        rect[1] = 1.0f - rect[1];
        rect[3] = 1.0f - rect[3];

        // Half the quad's side, in proportion to the depth, so that perspective gives it the same
        // size on screen at any distance. Size 10 at a depth of magnitude 20 gives a magnitude of
        // 2.
        float m = p.z * element.m_Size * 0.01f;
        if (element.m_Zoom)
            m *= base;
        float ox = m;
        float oy = m;
        if (element.m_Rotate)
        {
            // The corner offset points along the line from the view's centre to the source. With m
            // = 1 and the angle of (0.6, 0.8) it is (0.84, 1.12).
            ox = kRotatedSpread * m * cosA;
            oy = kRotatedSpread * m * sinA;
        }

        ColorRGBA c = element.m_Color;
        // A light-coloured element without m_Fade keeps its full colour for as long as the flare
        // is drawn at all; elements that do not use the light's colour always fade.
        if (element.m_UseLightColor)
        {
            c = ColorRGBA(c.r * data.color.r, c.g * data.color.g, c.b * data.color.b, c.a * data.color.a);
            if (element.m_Fade)
                c = ColorRGBA(c.r * gammaBase, c.g * gammaBase, c.b * gammaBase, c.a * gammaBase);
        }
        else
            c = ColorRGBA(c.r * gammaBase, c.g * gammaBase, c.b * gammaBase, c.a * gammaBase);
        uint8_t rgba[4] = {ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a)};
        // Alpha is left out, as it is not a colour on the gamma curve. A channel byte of 128
        // becomes 55.
        if (data.linearColorSpace)
            for (int k = 0; k < 3; ++k)
                rgba[k] = ColorByte(GammaToLinearValue(static_cast<float>(rgba[k]) / 255.0f));

        // Elements lie on the line from the source through the view's centre, at the source's
        // depth. For p = (4, 2), position 0 is the source itself, 1 is the centre and 1.5 gives
        // (-2, -1) on the far side.
        const float along = 1.0f - element.m_Position;
        const Vector3f centre(along * p.x, along * p.y, p.z);
        FlareVertex* quad = vertices + 4 * e;
        if (data.stereo)
        {
            FlareQuadWorld(ox, oy, rect, rgba, data.cameraToWorld, centre, element.m_Rotate, quad);
            continue;
        }
        // m carries the sign of p.z. With a negative depth both unrotated offsets turn round, and
        // this corner lies to the right and up, which is where rect[2] and rect[1] belong.
        SetVertex(quad[0], Vector3f(centre.x - ox, centre.y - oy, centre.z), rgba, rect[2], rect[1]);
        SetVertex(quad[1], Vector3f(centre.x + oy, centre.y - ox, centre.z), rgba, rect[0], rect[1]);
        SetVertex(quad[2], Vector3f(centre.x + ox, centre.y + oy, centre.z), rgba, rect[0], rect[3]);
        SetVertex(quad[3], Vector3f(centre.x - oy, centre.y + ox, centre.z), rgba, rect[2], rect[3]);
    }
}

void FlareManager::UpdateMaterial()
{
    // The pointer is read back after the call because the call may supply a material; the registry
    // keeps just its instance id, or 0 when there is none.
    Material* material = GetMaterial();
    GetGraphicsSettings().GetBuiltinShaderSettings(kBuiltinShaderLensFlare).CreateMaterialIfNeeded(material, 1);
    m_Material = material != nullptr ? material->GetInstanceID() : 0;
}

void FlareManager::UpdateVisibility(float frameDelta)
{
    CameraManager* manager = GetCameraManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    dynamic_array<float>* values = camera != nullptr ? GetVisibility(camera) : nullptr;
    // Entry i and value i belong together, so arrays of different length cannot be paired and the
    // update is skipped.
    if (values == nullptr || values->size() != m_Entries.size())
        return;

    dynamic_array<JobFunctionAndData> jobs(kMemTempAlloc);
    FlareVisibilityBatch* batch = nullptr;
    const float farClip = camera->GetFarClipPlane();
    const Vector3f cameraPosition = camera->GetPosition();
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        FlareEntry& entry = m_Entries[i];
        if (!entry.used)
            continue;
        // Refreshed here because the draw data takes its position from the entry; an entry without
        // a transform keeps the last one.
        if (entry.transform != nullptr)
            entry.position = entry.directional ? entry.transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)) : entry.transform->GetPosition();
        // Batches hold used entries only, so 23 of them make batches of 10, 10 and 3. A batch is
        // listed as soon as it is created and filled afterwards, which is why no job may start
        // inside this loop.
        if (batch == nullptr || batch->count == kFlareBatchSize)
        {
            batch = MORIX_NEW(FlareVisibilityBatch, kMemTempJobAlloc);
            batch->farClip = farClip;
            batch->cameraPosition = cameraPosition;
            batch->frameDelta = frameDelta;
            jobs.push_back(JobFunctionAndData{&FlareVisibilityJob, batch});
        }
        const int32_t slot = batch->count++;
        batch->entries[slot] = &entry;
        batch->visibility[slot] = &(*values)[i];
        // A directional source lies where its light comes from, against the transform's +Z.
        batch->viewportPoints[slot] = camera->WorldToViewportPoint(entry.directional ? cameraPosition - entry.position : entry.position);
    }
    if (jobs.empty())
        return;

    PhysicsSyncPause pause;
    // Without a job queue the same functions run here one after the other, and each still frees
    // its batch.
    if (!JobQueueExists())
    {
        for (const JobFunctionAndData& job : jobs)
            job.function(job.userData);
        return;
    }
    JobGroupHandle group;
    group.SubmitMultipleOrRunHere(jobs.data(), static_cast<uint32_t>(jobs.size()), kJobFlagStartAtOnce);
    // The wait must come before the return: the jobs use pointers into both arrays, the caller
    // reads the values next, and the pause ends with this scope.
    SyncJobGroup(group);
}

void FlareManager::RenderFlares(const Matrix4x4f& worldToCamera)
{
    UpdateMaterial();
    Material* material = GetMaterial();
    Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    if (shader == nullptr)
    {
        // Told once: every flare-drawing camera would say it again each frame.
        static bool s_Reported = false;
        if (!s_Reported)
            MORIX_LOG_ERROR("The lens-flare shader (the graphics settings' \"m_LensFlare\", \"Hidden/Internal-Flare\") is missing: lens flares draw nothing");
        s_Reported = true;
        return;
    }
    const int32_t subShader = shader->GetActiveSubShaderIndex();
    CameraManager* manager = GetCameraManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    GfxDevice* device = CurrentGfxDevice();
    if (camera == nullptr || device == nullptr)
        return;

    FlareDrawData common;
    common.worldToCamera = worldToCamera;
    // The inverse is needed only for stereo quads; a matrix that cannot be inverted falls back to
    // the identity.
    if (!worldToCamera.InvertFull(common.cameraToWorld))
        common.cameraToWorld.SetIdentity();
    const RenderSettings* settings = GetRenderSettings();
    common.fogDensity = settings != nullptr && settings->GetUseFog() ? settings->GetFogDensity() : 0.0f;
    // A near plane at 0.3 puts directional sources 0.6 from the camera.
    common.directionalDistance = 2.0f * camera->GetNearClipPlane();
    common.stereo = camera->GetStereoEnabled();
    common.linearColorSpace = GetActiveColorSpace() == kColorSpaceLinear;

    // Comes before the gathering, which reads both the positions and the fade values this call
    // writes.
    UpdateVisibility(GetFlareFrameDelta());
    const dynamic_array<float>* values = GetVisibility(camera);
    if (m_Entries.empty() || values == nullptr || values->size() != m_Entries.size())
        return;

    dynamic_array<GatheredFlare> gathered(kMemTempAlloc);
    const uint64_t totalElements = GatherVisibleFlares(m_Entries, *values, common, gathered);
    if (gathered.empty() || totalElements == 0)
        return;

    DynamicGeometryBuffer* buffer = device->GetDynamicGeometryBuffer();
    VertexLayout* layout = s_FlareVertexLayout.GetLayout();
    if (buffer == nullptr || layout == nullptr)
        return;
    // Fits easily, since gathering has kept the vertices within 16 bits.
    const uint32_t vertexCount = static_cast<uint32_t>(totalElements * 4u);
    const uint32_t indexCount = static_cast<uint32_t>(totalElements * 6u);
    DynamicGeometryChunkHandle chunk;
    if (!buffer->GetChunkMode2(sizeof(FlareVertex), vertexCount, indexCount, kPrimitiveTriangles, chunk))
        return;
    // The chunk is written completely before ReleaseChunk hands it back, and drawn only after
    // that.
    WriteFlareGeometry(gathered, static_cast<FlareVertex*>(chunk.vertexData), static_cast<uint16_t*>(chunk.indexData));
    buffer->ReleaseChunk(chunk, vertexCount, indexCount);

    // Both matrices are saved because the device keeps them beyond this call. The vertices already
    // contain their placement, so the world matrix becomes the identity in either mode, while the
    // view matrix is replaced only for view-space quads.
    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    Matrix4x4f identity;
    identity.SetIdentity();
    // Non-stereo quads are in view space.
    if (!common.stereo)
        device->SetViewMatrix(identity);
    device->SetWorldMatrix(identity);

    DrawFlareRuns(gathered, *material, subShader, *buffer, chunk, *layout);

    if (!common.stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}
} // namespace morix
