// Preparing sprites for drawing: Sprite::PrepareRenderData (texture coordinates from positions,
// then the upload of the vertex and index buffers) of 10,000 quad sprites marked dirty, on a
// device whose buffers are host memory, against a plain loop that computes the same texture
// coordinates and allocates and fills buffers of the same sizes. The ratio is what the render
// data's bookkeeping (references, holders, flags, the layout look-up) costs over the work itself.
// WriteTiledSpriteMesh of a continuous centre of 100 x 100 tiles (40,000 vertices, 60,000
// indices) against a plain scalar loop writing the same vertices and indices.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GfxDevice/Base/GraphicsCapabilities.h"
#include "Runtime/GfxDevice/Base/GfxDevice.h"
#include "Runtime/GfxDevice/Device/NullGfxDevice.h"
#include "Runtime/GfxDevice/Geometry/MeshSharedData.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteMeshUtility.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteTiling.h"
#include "Runtime/GraphicsAssets/Textures/Texture2D.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Two pairs of benchmarks share this setup, each timing an engine path against hand-written loops.
// For sprite preparation, a device with real host buffers is installed, a set of quads over one
// texture is built, and each pass dirties and prepares every sprite, while the peer refills plain
// arrays. For tiling, both sides size their vertex and index storage before the loop and overwrite
// it on each pass. The device must outlive the sprites, and the global device and capabilities are
// put back afterwards.
constexpr uint32_t kSpriteCount = 10000;

// Keeps the null device's behaviour except for buffers, which get real memory so that an upload
// costs an allocation and a copy. While an instance lives it is both the main and the backend
// device.
class SpriteHostDevice : public NullGfxDevice
{
public:
    struct Buffer : GfxBuffer
    {
        uint8_t* bytes = nullptr;
    };
    // The initialisers read the current devices before the body replaces them, so the destructor
    // has the right ones to restore.
    SpriteHostDevice() : NullGfxDevice(GfxDeviceRenderer::Null), m_PreviousMain(GetMainGfxDevice()), m_PreviousBackend(BackendGfxDevice())
    {
        SetMainGfxDevice(this);
        SetBackendGfxDevice(this);
    }
    ~SpriteHostDevice() override
    {
        // Runs while this object is still the installed device and still a SpriteHostDevice: a
        // virtual DeleteBuffer call made from the base destructor would no longer reach the
        // override below.
        ReleaseDeviceResources();
        SetBackendGfxDevice(m_PreviousBackend);
        SetMainGfxDevice(m_PreviousMain);
    }
    GfxBuffer* CreateBuffer(const GfxBufferDesc& desc, const void* data) override
    {
        Buffer* buffer = new Buffer;
        buffer->desc = desc;
        buffer->bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(desc.size)));
        // Without initial data the bytes stay uninitialised.
        if (data != nullptr)
            std::memcpy(buffer->bytes, data, static_cast<size_t>(desc.size));
        return buffer;
    }
    void DeleteBuffer(GfxBuffer* buffer) override
    {
        // The buffer holds the pointer to its bytes, so they are freed before it is deleted.
        std::free(static_cast<Buffer*>(buffer)->bytes);
        delete static_cast<Buffer*>(buffer);
    }
    void SetBufferName(GfxBuffer*, const char*) override {}

private:
    GfxDevice* m_PreviousMain;
    GfxDevice* m_PreviousBackend;
};

struct SpriteSet
{
    SpriteSet()
    {
        // The capabilities are global, so they are copied before being changed and the destructor
        // writes the copy back.
        savedCaps = GraphicsCapabilitiesInstance();
        GraphicsCapabilitiesInstance().npotSupport = 2;
        GraphicsCapabilitiesInstance().maxTextureSize = 16384;
        texture = static_cast<Texture2D*>(ProduceObject(&Texture2D::s_TypeRecord, &Texture2D::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
        texture->InitTexture(512, 256, kTexFormatRGBA32, kTexture2DCreateNone, 1, 1, 0);
        for (uint32_t i = 0; i < kSpriteCount; ++i)
        {
            Sprite* sprite = static_cast<Sprite*>(ProduceObject(&Sprite::s_TypeRecord, &Sprite::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
            // Varied positions and sizes that stay inside the 512 x 256 texture: the right edge is
            // at most 399 + 38 = 437 and the top at most 199 + 20 = 219.
            const Rectf rect(float(i % 400), float(i % 200), 32.0f + float(i % 7), 16.0f + float(i % 5));
            sprite->SetRectAndPivot(rect, Vector2f(0.5f, 0.25f));
            SpriteRenderData& data = sprite->GetRenderData();
            data.texture = PPtr<Texture2D>(texture);
            data.textureRect = rect;
            data.GenerateQuadMesh(rect, sprite->GetOffset(), 100.0f);
            sprites.push_back(sprite);
        }
    }
    ~SpriteSet()
    {
        // Sprites go before the texture their render data refers to.
        for (Sprite* sprite : sprites)
            Object::Delete(sprite);
        Object::Delete(texture);
        GraphicsCapabilitiesInstance() = savedCaps;
    }
    GraphicsCapabilities savedCaps;
    Texture2D* texture = nullptr;
    std::vector<Sprite*> sprites;
};

void PrepareSpritesMorix(benchmark::State& state)
{
    SpriteHostDevice device;
    {
        // The inner scope destroys the sprites while the device is still installed, so the buffers
        // they release go back to the device that made them.
        SpriteSet set;
        for (auto _ : state)
        {
            for (Sprite* sprite : set.sprites)
            {
                // Set again on every pass, since a sprite prepared by the previous pass would
                // otherwise no longer be dirty.
                sprite->SetRenderDataDirty();
                sprite->PrepareRenderData(true);
            }
            benchmark::ClobberMemory();
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpriteCount);
}

// The same coordinates written into each quad's vertices and the same two buffers made and
// released per sprite.
void PrepareSpritesPeer(benchmark::State& state)
{
    struct Quad
    {
        // Position x, y, z and then the texture coordinates u, v.
        float vertices[4][5];
        uint16_t indices[6];
        // Scale and offset for x, then scale and offset for y, taking a position back to texture
        // pixels.
        float uvTransform[4];
        // Null at first, so the free at the start of the first pass does nothing.
        void* vertexBuffer = nullptr;
        void* indexBuffer = nullptr;
    };
    std::vector<Quad> quads(kSpriteCount);
    for (uint32_t i = 0; i < kSpriteCount; ++i)
    {
        const float w = 32.0f + float(i % 7), h = 16.0f + float(i % 5);
        const float x = float(i % 400), y = float(i % 200);
        // The pivot's distance from the rectangle's centre, in pixels. A pivot of 0.5 makes ox
        // zero; 0.25 makes oy a quarter of the height downwards, -4 for a height of 16.
        const float ox = (0.5f * w + x) - (0.5f * w + x), oy = (0.25f * h + y) - (0.5f * h + y);
        Quad& q = quads[i];
        // Corners relative to the pivot, at 100 pixels per unit. For i = 0 (32 x 16, oy = -4) they
        // are l = -0.16, r = 0.16, t = 0.12 and b = -0.04.
        const float l = (-w / 2 - ox) / 100.0f, r = (w / 2 - ox) / 100.0f, t = (h / 2 - oy) / 100.0f, b = (-h / 2 - oy) / 100.0f;
        const float corners[4][2] = {{l, t}, {r, t}, {l, b}, {r, b}};
        for (int c = 0; c < 4; ++c)
        {
            q.vertices[c][0] = corners[c][0];
            q.vertices[c][1] = corners[c][1];
            q.vertices[c][2] = 0.0f;
        }
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(q.indices, indices, sizeof(indices));
        // The inverse of the corner formula. For i = 0 the top edge gives 0.12 * 100 + 0 + 8 - 4 =
        // 16 pixels, which is v = 16 / 256 = 0.0625.
        q.uvTransform[0] = 100.0f;
        q.uvTransform[1] = x + w / 2 + ox;
        q.uvTransform[2] = 100.0f;
        q.uvTransform[3] = y + h / 2 + oy;
    }
    for (auto _ : state)
    {
        for (Quad& q : quads)
        {
            for (int c = 0; c < 4; ++c)
            {
                q.vertices[c][3] = (q.vertices[c][0] * q.uvTransform[0] + q.uvTransform[1]) / 512.0f;
                q.vertices[c][4] = (q.vertices[c][1] * q.uvTransform[2] + q.uvTransform[3]) / 256.0f;
            }
            // Releases the previous pass's buffers, so each pass pays for two frees and two
            // allocations per sprite. The last pass's pair is freed after the loop.
            std::free(q.vertexBuffer);
            std::free(q.indexBuffer);
            q.vertexBuffer = std::malloc(sizeof(q.vertices));
            q.indexBuffer = std::malloc(sizeof(q.indices));
            std::memcpy(q.vertexBuffer, q.vertices, sizeof(q.vertices));
            std::memcpy(q.indexBuffer, q.indices, sizeof(q.indices));
        }
        benchmark::ClobberMemory();
    }
    for (Quad& q : quads)
    {
        std::free(q.vertexBuffer);
        std::free(q.indexBuffer);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpriteCount);
}

// Used for the rows as well as the columns.
constexpr int kTileColumns = 100;

void WriteTiledMeshMorix(benchmark::State& state)
{
    SpriteTilingMeshJob job;
    job.uvRect = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    job.spriteSize = Vector2f(1.0f, 1.0f);
    job.drawMode = kSpriteDrawModeTiled;
    job.adaptive = false;
    // No borders and a 1 x 1 sprite over the square from -50 to 50 leave just the centre to fill,
    // with 100 tiles along each side.
    BuildNineSliceSections(Vector4f(0, 0, 0, 0), Vector2f(-50.0f, -50.0f), Vector2f(100.0f, 100.0f), Vector2f(1.0f, 1.0f), job.sections,
                           job.sectionCount);
    MeshSharedData* mesh = CreateMeshSharedData(kMemTempAlloc);
    // Room for four vertices and six indices per tile has to exist before the job writes into the
    // mesh.
    ResizeSpriteVertexData(*mesh, kTileColumns * kTileColumns * 4);
    ResizeSpriteIndexData(*mesh, kTileColumns * kTileColumns * 6);
    job.mesh = mesh;
    for (auto _ : state)
    {
        WriteTiledSpriteMesh(job);
        benchmark::ClobberMemory();
    }
    ReleaseMeshSharedData(mesh);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTileColumns * kTileColumns);
}

void WriteTiledMeshPeer(benchmark::State& state)
{
    std::vector<float> vertices(size_t(kTileColumns) * kTileColumns * 4 * 5);
    std::vector<uint16_t> indices(size_t(kTileColumns) * kTileColumns * 6);
    for (auto _ : state)
    {
        float* v = vertices.data();
        uint16_t* i = indices.data();
        uint32_t n = 0;
        for (int k = 0; k < kTileColumns; ++k)
        {
            for (int l = 0; l < kTileColumns; ++l)
            {
                const float x0 = float(l) - 50.0f, x1 = float(l + 1) - 50.0f, y0 = float(k) - 50.0f, y1 = float(k + 1) - 50.0f;
                // Corners run lower left, lower right, upper right, upper left, and each tile
                // repeats the whole 0 to 1 texture range.
                const float quad[20] = {x0, y0, 0, 0, 0, x1, y0, 0, 1, 0, x1, y1, 0, 1, 1, x0, y1, 0, 0, 1};
                std::memcpy(v, quad, sizeof(quad));
                v += 20;
                // Two triangles sharing the diagonal from n to n + 2; the second tile, n = 4,
                // gives 4, 6, 5 and 4, 7, 6. The highest index is 39,999, which fits in 16 bits.
                const uint16_t q[6] = {uint16_t(n), uint16_t(n + 2), uint16_t(n + 1), uint16_t(n), uint16_t(n + 3), uint16_t(n + 2)};
                std::memcpy(i, q, sizeof(q));
                i += 6;
                n += 4;
            }
        }
        // Handing out both pointers makes the arrays visible to ClobberMemory, so the writes
        // cannot be optimised away.
        benchmark::DoNotOptimize(vertices.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::ClobberMemory();
    }
    // An item here is one tile, 10,000 per pass.
    state.SetItemsProcessed(int64_t(state.iterations()) * kTileColumns * kTileColumns);
}
} // namespace

BENCHMARK(WriteTiledMeshMorix)->Name("BM_WriteTiledSpriteMesh/Morix");
BENCHMARK(WriteTiledMeshPeer)->Name("BM_WriteTiledSpriteMesh/Peer");
BENCHMARK(PrepareSpritesMorix)->Name("BM_PrepareSpriteRenderData/Morix");
BENCHMARK(PrepareSpritesPeer)->Name("BM_PrepareSpriteRenderData/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
