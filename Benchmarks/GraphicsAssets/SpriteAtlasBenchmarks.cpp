// Sprite atlases: the manager finding the atlas of 10,000 sprites, each naming three tags of
// which one is registered, over 100 atlases registered under their own tags, against the same
// tag look-ups in a std::unordered_map of tag strings to ID vectors, with the sprite and each
// candidate looked up by ID in a std::unordered_map as the engine resolves them.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/GraphicsAssets/Sprites/Sprite.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlasManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
using namespace morix;

// Both benchmarks build their data outside the timed loop: atlases first, then sprites that refer
// to them by tag. Each timed pass resolves every sprite and adds up the atlas IDs found, so the
// look-ups have a result that is used and cannot be dropped. The engine side goes through the
// manager; the peer keeps one table for tags and another for IDs and picks the atlas by hand.
constexpr int kAtlasCount = 100;
constexpr int kSpriteCount = 10000;

template<class T>
T* Produce()
{
    return static_cast<T*>(ProduceObject(&T::s_TypeRecord, &T::s_TypeRecord, 0, kMemBaseObject, CreationMode::kRegister));
}

std::string AtlasTag(int i) { return "atlas_" + std::to_string(i); }

void AtlasLookUpMorix(benchmark::State& state)
{
    SpriteAtlasManager manager;
    std::vector<SpriteAtlas*> atlases;
    for (int i = 0; i < kAtlasCount; ++i)
    {
        SpriteAtlas* atlas = Produce<SpriteAtlas>();
        atlas->SetTag(AtlasTag(i).c_str());
        manager.Register(atlas->GetInstanceID());
        atlases.push_back(atlas);
    }
    std::vector<InstanceID> sprites;
    for (int i = 0; i < kSpriteCount; ++i)
    {
        Sprite* sprite = Produce<Sprite>();
        dynamic_array<String> tags;
        tags.push_back(String("missing_a"));
        // The registered tag sits between two that miss. Sprite 250 names atlas_50, so each atlas
        // is shared by 100 sprites.
        tags.push_back(String(AtlasTag(i % kAtlasCount).c_str()));
        tags.push_back(String("missing_b"));
        sprite->SetAtlasTags(tags);
        sprites.push_back(sprite->GetInstanceID());
    }
    for (auto _ : state)
    {
        InstanceID sum = 0;
        for (InstanceID sprite : sprites)
            sum += manager.GetAtlasForSprite(sprite);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpriteCount);
    // Sprites were kept by ID, so each is resolved to its object before deletion; the atlases were
    // kept as pointers.
    for (InstanceID sprite : sprites)
        Object::Delete(PPtr<Object>::FromInstanceID(sprite).Get());
    for (SpriteAtlas* atlas : atlases)
        Object::Delete(atlas);
}

void AtlasLookUpPeer(benchmark::State& state)
{
    struct PeerSprite
    {
        std::vector<std::string> tags;
    };
    std::unordered_map<std::string, std::vector<int>> atlasesByTag;
    std::unordered_map<int, void*> objects;
    // Sized once and never grown, because objects keeps the addresses of its elements.
    std::vector<PeerSprite> storage(kSpriteCount);
    for (int i = 0; i < kAtlasCount; ++i)
    {
        // Atlases take the even IDs 2 to 200 and sprites 202 to 20200, so the two never collide in
        // objects and 0 is free to mean no atlas.
        const int id = 2 * (i + 1);
        atlasesByTag[AtlasTag(i)].push_back(id);
        // An atlas entry is tested for presence and its pointer is never followed, so any address
        // will do.
        objects[id] = &atlasesByTag;
    }
    std::vector<int> sprites;
    for (int i = 0; i < kSpriteCount; ++i)
    {
        storage[size_t(i)].tags = {"missing_a", AtlasTag(i % kAtlasCount), "missing_b"};
        const int id = 2 * (kAtlasCount + i + 1);
        objects[id] = &storage[size_t(i)];
        sprites.push_back(id);
    }
    std::vector<int> candidates;
    for (auto _ : state)
    {
        int sum = 0;
        for (int id : sprites)
        {
            // The result of find is used unchecked: every ID in sprites was put into objects
            // during setup.
            const PeerSprite* sprite = static_cast<const PeerSprite*>(objects.find(id)->second);
            candidates.clear();
            for (const std::string& tag : sprite->tags)
            {
                auto found = atlasesByTag.find(tag);
                if (found == atlasesByTag.end())
                    continue;
                for (int atlas : found->second)
                    if (objects.find(atlas) != objects.end())
                        candidates.push_back(atlas);
            }
            // std::unique drops adjacent duplicates, so the sort must come first. It also puts the
            // lowest ID at the front, which is the one taken.
            std::stable_sort(candidates.begin(), candidates.end());
            candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
            sum += candidates.empty() ? 0 : candidates[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSpriteCount);
}
} // namespace

BENCHMARK(AtlasLookUpMorix)->Name("BM_SpriteAtlasLookUp/Morix");
BENCHMARK(AtlasLookUpPeer)->Name("BM_SpriteAtlasLookUp/Peer");
} // namespace MORIX_BENCHMARK_LOCAL
