/*
 * Checks the mapping that joins the realtime-GI data of several scenes into shared arrays, where
 * indices local to a scene become indices into the whole. In the randomised test SceneMaker draws
 * scenes, MappingOf turns one into a mapping of its own, and AppendScene and RemoveScene change
 * the joined mapping. After each such step ExpectMatchesModel recounts the global indices from the
 * plain model and compares them with the lookups. The other mapping tests build small mappings by
 * hand for empty input, terrain chunks, index shifts and damaged indices. Three short tests cover
 * ComputeDynamicLightmapST, SceneIndexRangeList and GISettings.
 */
#include "Runtime/Rendering/LightingData/EnlightenSceneMapping.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Rendering/LightingData/GISettings.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
// Equal arguments give equal hashes, so a test can store a hash and later ask for it by the same
// numbers.
Hash128 H(uint64_t a, uint64_t b = 0)
{
    Hash128 h;
    h.hash1 = a;
    h.hash2 = b;
    return h;
}

// A scene's realtime-GI data as a naive model keeps it: every index local to the scene.
struct ModelRenderer
{
    int32_t id;
    Hash128 instanceHash;
};
struct ModelSystem
{
    // SceneMaker puts at least one renderer here, and ExpectMatchesModel relies on it when it
    // reads renderers[0].
    std::vector<ModelRenderer> renderers;
    int32_t atlas; // local
    Hash128 input, radiosity;
};
struct ModelTerrain
{
    int32_t firstSystem; // local
    // Chunk counts along the two axes: the terrain owns the x * y consecutive systems that start
    // at firstSystem.
    int32_t x, y;
};
struct ModelScene
{
    int32_t handle;
    std::vector<ModelSystem> systems;
    // A system's local atlas number is the position in this vector.
    std::vector<Hash128> atlases;
    std::vector<ModelTerrain> terrains;
};

// Builds the mapping of one scene on its own, so its indices start at 0. AppendScene is what has
// to shift them when the scene joins others.
EnlightenSceneMapping MappingOf(const ModelScene& scene)
{
    EnlightenSceneMapping mapping(kMemTempAlloc);
    for (const ModelSystem& system : scene.systems)
    {
        EnlightenSystemInformation info;
        // Read before this system's renderers are pushed, so it is the start of their run: after
        // systems with 2 and 3 renderers the third system starts at 5.
        info.rendererIndex = uint32_t(mapping.GetRenderers().size());
        info.rendererSize = uint32_t(system.renderers.size());
        info.atlasIndex = system.atlas;
        info.inputSystemHash = system.input;
        info.radiositySystemHash = system.radiosity;
        for (const ModelRenderer& renderer : system.renderers)
        {
            EnlightenRendererInformation record;
            record.renderer = renderer.id;
            // The system itself is pushed after this loop, so the current size is already the
            // index it will get.
            record.systemId = int32_t(mapping.GetSystems().size());
            record.instanceHash = renderer.instanceHash;
            mapping.GetRenderers().push_back(record);
        }
        mapping.GetSystems().push_back(info);
    }
    for (size_t a = 0; a < scene.atlases.size(); ++a)
    {
        EnlightenSystemAtlasInformation atlas;
        atlas.atlasHash = scene.atlases[a];
        atlas.atlasSize = 64;
        // Stops at the lowest system that uses the atlas. An atlas without a user would keep the
        // default firstSystemId, which is why SceneMaker gives each atlas a system.
        for (size_t s = 0; s < scene.systems.size(); ++s)
        {
            if (scene.systems[s].atlas == int32_t(a))
            {
                atlas.firstSystemId = int32_t(s);
                break;
            }
        }
        mapping.GetSystemAtlases().push_back(atlas);
    }
    for (const ModelTerrain& terrain : scene.terrains)
        mapping.GetTerrainChunkRecords().push_back({terrain.firstSystem, terrain.x, terrain.y});
    // Comes after all renderers are in place, because the lookups by renderer ID go through this
    // index.
    mapping.BuildRendererIndex();
    return mapping;
}

// Draws scenes from one seeded generator, so a failing step can be repeated with the same seed.
// The distribution's algorithm is left to the standard library, so another library may draw
// different scenes from that seed.
class SceneMaker
{
public:
    explicit SceneMaker(uint32_t seed) : m_Random(seed) {}

    ModelScene Make(int32_t handle)
    {
        ModelScene scene;
        scene.handle = handle;
        // Zero is a wanted result: it gives a scene without systems, atlases or terrains, whose
        // range in the mapping has a count of 0.
        const int systems = Uniform(0, 6);
        if (systems == 0)
            return scene;
        // Atlases shared by the scene's systems, each used by one system at least.
        const int atlases = Uniform(1, std::min(systems, 3));
        for (int a = 0; a < atlases; ++a)
            scene.atlases.push_back(H(++m_Next, 0xA71A5));
        // Shared by both loops below: terrain chunks take the first places and the ordinary
        // systems go on from where they end.
        int s = 0;
        // Sometimes a terrain of x by y chunk systems, each chunk's one renderer the terrain.
        if (systems >= 2 && Uniform(0, 2) == 0)
        {
            const int x = systems >= 4 && Uniform(0, 1) == 0 ? 2 : systems >= 2 ? 2 : 1;
            // A second row needs four systems, since the x * y chunks must fit in the scene. Five
            // systems give a 2 x 2 terrain and one ordinary system; three give 2 x 1 and one.
            const int y = systems >= 4 && x == 2 ? 2 : 1;
            const int32_t terrain = Uniform(1, 30);
            // The first system is 0 because the chunks are pushed before any other system of the
            // scene.
            scene.terrains.push_back({0, x, y});
            for (int chunk = 0; chunk < x * y; ++chunk, ++s)
                scene.systems.push_back({{{terrain, H(++m_Next, 7)}}, 0, H(++m_Next, 1), H(++m_Next, 2)});
        }
        for (; s < systems; ++s)
        {
            // The first systems take atlases 0, 1, 2 in turn and later ones a random atlas, so
            // with two atlases system 0 gets 0, system 1 gets 1 and system 4 gets either.
            ModelSystem system{{}, s < atlases ? s : Uniform(0, atlases - 1), H(++m_Next, 1), H(++m_Next, 2)};
            const int renderers = Uniform(1, 3);
            // Renderer IDs from a small pool: the same ID appears in several scenes.
            for (int r = 0; r < renderers; ++r)
                system.renderers.push_back({Uniform(1, 30), H(++m_Next, 7)});
            scene.systems.push_back(system);
        }
        // Every atlas is used: the first systems took atlases 0.. in order, unless a terrain
        // came first; make sure of it.
        for (int a = 0; a < atlases; ++a)
            scene.systems[size_t(std::min(a, systems - 1))].atlas = a;
        return scene;
    }

    // Both ends are included, and lo must not exceed hi.
    int Uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_Random); }

private:
    std::mt19937 m_Random;
    // Counts on across scenes and is raised for each hash, so no two hashes of one maker share
    // their first word. A lookup by system hash therefore has a single right answer, unlike a
    // lookup by renderer ID.
    uint64_t m_Next = 0;
};

// Every lookup of the mapping against the scenes of the model, laid end to end.
void ExpectMatchesModel(EnlightenSceneMapping& mapping, const std::vector<ModelScene>& scenes, int step)
{
    SCOPED_TRACE("step " + std::to_string(step));
    // Runs on across the scenes, so at any moment it is the global index the mapping should give
    // the system under test.
    int32_t system = 0;
    std::map<int32_t, std::pair<Hash128, Hash128>> firstOfId; // instance hash, system hash
    // Number of atlases in the scenes already passed. After scenes with 2 and 3 atlases it is 5,
    // so local atlas 1 of the third scene must be stored as 6.
    int32_t atlasBase = 0;
    ASSERT_EQ(mapping.GetSceneRanges().size(), scenes.size());
    for (size_t position = 0; position < scenes.size(); ++position)
    {
        const ModelScene& scene = scenes[position];
        EXPECT_EQ(mapping.FindSceneRange(scene.handle), int32_t(position));
        EXPECT_EQ(mapping.GetSceneRanges()[position].first, system);
        EXPECT_EQ(mapping.GetSceneRanges()[position].count, int32_t(scene.systems.size()));
        for (const ModelSystem& model : scene.systems)
        {
            EXPECT_EQ(mapping.FindSystemIndex(model.input), system);
            EXPECT_EQ(mapping.GetRendererCountOfSystem(system), int32_t(model.renderers.size()));
            const EnlightenRendererInformation* first = mapping.GetRendererInformationOfSystem(system);
            if (first != nullptr)
                EXPECT_EQ(first->renderer, model.renderers[0].id);
            else
                ADD_FAILURE() << "system " << system << " has no renderer";
            const EnlightenSystemAtlasInformation* atlas = mapping.FindSystemAtlas(model.input);
            if (atlas != nullptr)
                EXPECT_EQ(atlas->atlasHash, scene.atlases[size_t(model.atlas)]);
            else
                ADD_FAILURE() << "system " << system << " has no atlas";
            EXPECT_EQ(mapping.GetSystems()[size_t(system)].atlasIndex, atlasBase + model.atlas);
            EXPECT_TRUE(mapping.HasRadiositySystem(model.radiosity));
            for (const ModelRenderer& renderer : model.renderers)
                firstOfId.emplace(renderer.id, std::make_pair(renderer.instanceHash, model.input));
            ++system;
        }
        for (const ModelTerrain& terrain : scene.terrains)
        {
            const ModelSystem& firstSystem = scene.systems[size_t(terrain.firstSystem)];
            int32_t x = 0, y = 0;
            EXPECT_TRUE(mapping.GetTerrainChunkCounts(firstSystem.input, x, y));
            EXPECT_EQ(x, terrain.x);
            EXPECT_EQ(y, terrain.y);
            // The last chunk's place within the terrain.
            const int last = terrain.x * terrain.y - 1;
            Vector4f st;
            EXPECT_TRUE(mapping.GetTerrainChunkScaleOffset(firstSystem.renderers[0].id,
                                                           scene.systems[size_t(terrain.firstSystem + last)].input, st));
            EXPECT_FLOAT_EQ(st.z, float(last % terrain.x) / float(terrain.x));
            EXPECT_FLOAT_EQ(st.w, float(last / terrain.x) / float(terrain.y));
        }
        atlasBase += int32_t(scene.atlases.size());
    }
    EXPECT_EQ(int32_t(mapping.GetSystems().size()), system);
    EXPECT_EQ(int32_t(mapping.GetSystemAtlases().size()), atlasBase);
    // Duplicate IDs answer the record at the lowest position: the first scene's.
    for (const auto& [id, hashes] : firstOfId)
    {
        EXPECT_EQ(mapping.GetInstanceHash(id), hashes.first) << id;
        EXPECT_EQ(mapping.GetInputSystemHash(id), hashes.second) << id;
    }
    // Outside the pool of 1 to 30 that SceneMaker draws renderer IDs from.
    EXPECT_EQ(mapping.FindRendererInformation(9999), nullptr);
    // Comes last because a mapping that fails validation is emptied, which would make the lookups
    // above fail too.
    EXPECT_TRUE(mapping.Validate("model"));
}

// Applies 300 random appends and removals to the mapping and the model side by side. The test does
// not rebuild the renderer index itself, so AppendScene and RemoveScene must leave it usable.
TEST(EnlightenSceneMapping, AppendsAndRemovalsKeepEveryLookupEqualToAPerSceneModel)
{
    SceneMaker maker(20261217);
    EnlightenSceneMapping mapping(kMemTempAlloc);
    std::vector<ModelScene> scenes;
    int32_t nextHandle = 100;
    for (int step = 0; step < 300; ++step)
    {
        // Appends while there are fewer than two scenes, and otherwise two times in three. The
        // list thus keeps at least one scene after a removal and tends to grow.
        const bool append = scenes.empty() || scenes.size() < 2 || maker.Uniform(0, 2) != 0;
        if (append)
        {
            scenes.push_back(maker.Make(nextHandle++));
            mapping.AppendScene(scenes.back().handle, MappingOf(scenes.back()));
        }
        else
        {
            const int position = maker.Uniform(0, int(scenes.size()) - 1);
            // Refers into the vector, so the expected result has to be worked out before the erase
            // below.
            const ModelScene& removed = scenes[size_t(position)];
            int32_t atlasBefore = 0;
            for (int i = 0; i < position; ++i)
                atlasBefore += int32_t(scenes[size_t(i)].atlases.size());
            const bool last = position + 1 == int(scenes.size());
            // Stays in force when the last scene or one without systems goes, as no atlas index
            // behind it has to move. Position alone decides what is last: a scene followed only by
            // empty ones still reports a shift.
            int64_t expected = kNoAtlasShift;
            if (!last && !removed.systems.empty())
            {
                const int32_t lo = atlasBefore, hi = atlasBefore + int32_t(removed.atlases.size()) - 1;
                // The high half holds the negative number of removed atlases, the low half the
                // first atlas index that moves. With 2 atlases before and 3 removed, lo is 2 and
                // hi is 4: the halves are -3 and 5, so old index 5 becomes 2.
                expected = int64_t((uint64_t(uint32_t(-(hi - lo + 1))) << 32) | uint32_t(hi + 1));
            }
            EXPECT_EQ(mapping.RemoveScene(position), expected) << "step " << step;
            scenes.erase(scenes.begin() + position);
        }
        ExpectMatchesModel(mapping, scenes, step);
        // An ASSERT in the helper returns from the helper alone, so the test has to stop here
        // itself; otherwise one wrong step would be reported again in those that follow.
        if (testing::Test::HasFailure())
            return;
    }
}

TEST(EnlightenSceneMapping, AnEmptyMappingFindsNothing)
{
    EnlightenSceneMapping mapping(kMemTempAlloc);
    mapping.BuildRendererIndex();
    EXPECT_EQ(mapping.FindRendererInformation(1), nullptr);
    EXPECT_EQ(mapping.GetInstanceHash(1), Hash128());
    EXPECT_EQ(mapping.GetRadiositySystemHash(0), Hash128());
    EXPECT_EQ(mapping.GetRendererInformationOfSystem(0), nullptr);
    EXPECT_EQ(mapping.GetRendererCountOfSystem(-1), 0);
    EXPECT_EQ(mapping.FindSystemIndex(H(1)), -1);
    EXPECT_EQ(mapping.FindSystemAtlas(H(1)), nullptr);
    EXPECT_FALSE(mapping.HasRadiositySystem(H(1)));
    EXPECT_EQ(mapping.FindSceneRange(0), -1);
    int32_t first = 0;
    EXPECT_FALSE(mapping.GetTerrainChunks(1, first, nullptr, nullptr));
    // A position with no range is accepted and changes nothing.
    EXPECT_EQ(mapping.RemoveScene(0), kNoAtlasShift);
    mapping.SetSingleSceneRange(5);
    EXPECT_TRUE(mapping.GetSceneRanges().empty()) << "no systems, no range";
    EXPECT_TRUE(mapping.Validate("empty"));

    dynamic_array<Hash128> hashes(kMemTempAlloc);
    // Starts at a value that neither search result can have, which shows that the call writes it
    // even for an empty array.
    int32_t position = 7;
    EXPECT_EQ(FindHash128(hashes, H(1), position), nullptr);
    EXPECT_EQ(position, -1);
    hashes.push_back(H(3));
    hashes.push_back(H(4));
    EXPECT_EQ(FindHash128(hashes, H(4), position), &hashes[1]);
    EXPECT_EQ(position, 1);
    EXPECT_EQ(FindHash128(hashes, H(5), position), nullptr);
    EXPECT_EQ(position, 1) << "count - 1 when not found";
}

TEST(EnlightenSceneMapping, TerrainChunkPlacesAndCountsAreWrittenOnlyWhereAsked)
{
    // A 4 x 2 terrain: eight chunk systems whose first renderer is the terrain (ID 40).
    EnlightenSceneMapping mapping(kMemTempAlloc);
    for (int i = 0; i < 8; ++i)
    {
        // Instance hashes start at 100 and input hashes at 200, so a hash tells its chunk: H(205)
        // is chunk 5.
        mapping.GetRenderers().push_back({40, Vector4f(), i, H(100 + i)});
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        system.inputSystemHash = H(200 + i);
        mapping.GetSystems().push_back(system);
    }
    mapping.GetSystemAtlases().push_back({64, H(9), 0});
    mapping.GetTerrainChunkRecords().push_back({0, 4, 2});
    mapping.BuildRendererIndex();
    ASSERT_TRUE(mapping.Validate("terrain"));
    Vector4f st;
    // Chunk 5 of a 4 x 2 terrain lies at column 5 % 4 = 1 and row 5 / 4 = 1. The scale is (1/4,
    // 1/2) and the offset is (1/4, 1/2).
    ASSERT_TRUE(mapping.GetTerrainChunkScaleOffset(40, H(205), st));
    EXPECT_EQ(st.x, 0.25f);
    EXPECT_EQ(st.y, 0.5f);
    EXPECT_EQ(st.z, 0.25f);
    EXPECT_EQ(st.w, 0.5f);
    // The renderer ID and the system hash must both be known: here one call has a wrong ID, the
    // next a wrong hash.
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(41, H(205), st));
    EXPECT_FALSE(mapping.GetTerrainChunkScaleOffset(40, H(300), st));
    int32_t first = -1, x = -1;
    // A count that the caller does not want is passed as null.
    ASSERT_TRUE(mapping.GetTerrainChunks(40, first, &x, nullptr));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(x, 4);
    // Two records with one renderer ID: the lookup keeps the lowest position.
    mapping.GetRenderers()[3].renderer = 40;
    mapping.BuildRendererIndex();
    EXPECT_EQ(mapping.GetInstanceHash(40), H(100));
}

// One way to damage a valid mapping. The function pointer takes only lambdas without captures, and
// the fault is a part of the expected message, not its whole text.
struct HostileCase
{
    const char* name;
    void (*spoil)(EnlightenSceneMapping&);
    const char* fault;
};

// Two systems with one renderer each share a single atlas under scene handle 1. The atlas index is
// left at its default, which is valid for that one atlas.
EnlightenSceneMapping ValidTwoSystemMapping()
{
    EnlightenSceneMapping mapping(kMemTempAlloc);
    mapping.GetRenderers().push_back({1, Vector4f(), 0, H(1)});
    mapping.GetRenderers().push_back({2, Vector4f(), 1, H(2)});
    EnlightenSystemInformation a, b;
    a.rendererIndex = 0;
    a.rendererSize = 1;
    b.rendererIndex = 1;
    b.rendererSize = 1;
    b.inputSystemHash = H(5);
    mapping.GetSystems().push_back(a);
    mapping.GetSystems().push_back(b);
    mapping.GetSystemAtlases().push_back({64, H(9), 0});
    // Set after the systems are in, since the range spans those present and a mapping without
    // systems gets none.
    mapping.SetSingleSceneRange(1);
    return mapping;
}

// Indices from a scene file that point past their arrays empty the mapping with one error
// instead of reaching lookups, appends and removals.
TEST(EnlightenSceneMapping, ValidateEmptiesAMappingWhoseStoredIndicesPointOutside)
{
    // Two rows hold values whose sums or products wrap in 32 bits. The run 1 + 0xFFFFFFFF comes to
    // 0, and 0x40000000 * 0x40000000 is 2^60, whose low 32 bits are 0, so a check done in 32 bits
    // would take both for small.
    const HostileCase cases[] = {
        {"renderer system", [](EnlightenSceneMapping& m) { m.GetRenderers()[1].systemId = 2; }, "a renderer names a system"},
        {"renderer run", [](EnlightenSceneMapping& m) { m.GetSystems()[1].rendererSize = 0xFFFFFFFFu; }, "renderers lie outside"},
        {"atlas index", [](EnlightenSceneMapping& m) { m.GetSystems()[0].atlasIndex = -1; }, "names an atlas"},
        {"atlas first system", [](EnlightenSceneMapping& m) { m.GetSystemAtlases()[0].firstSystemId = 2; }, "first system"},
        {"terrain overflow",
         [](EnlightenSceneMapping& m) { m.GetTerrainChunkRecords().push_back({1, 0x40000000, 0x40000000}); },
         "chunk systems lie outside"},
        {"terrain empty", [](EnlightenSceneMapping& m) { m.GetTerrainChunkRecords().push_back({0, 0, 1}); }, "chunk systems"},
        {"range gap", [](EnlightenSceneMapping& m) { m.GetSceneRanges()[0].first = 1; }, "do not follow"},
        {"range short", [](EnlightenSceneMapping& m) { m.GetSceneRanges()[0].count = 1; }, "do not cover"},
    };
    for (const HostileCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built anew for each case, because a failed validation leaves the mapping empty.
        EnlightenSceneMapping mapping = ValidTwoSystemMapping();
        // Shows that the mapping is valid before the damage, so the failure below comes from the
        // spoiled field.
        ASSERT_TRUE(mapping.Validate("valid"));
        c.spoil(mapping);
        test::LogCapture log;
        EXPECT_FALSE(mapping.Validate("Level 2"));
        EXPECT_TRUE(mapping.IsEmpty());
        EXPECT_TRUE(mapping.GetSceneRanges().empty());
        const std::vector<std::string> messages = log.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_NE(messages[0].find("'Level 2'"), std::string::npos);
        EXPECT_NE(messages[0].find(c.fault), std::string::npos) << messages[0];
    }
}

TEST(EnlightenSceneMapping, RemovingAnEmptyRangeRemovesOnlyTheRange)
{
    EnlightenSceneMapping mapping = ValidTwoSystemMapping();
    EnlightenSceneMapping empty(kMemTempAlloc);
    // Unlike SetSingleSceneRange, appending a mapping without systems does add a range, with a
    // count of 0.
    mapping.AppendScene(2, empty);
    mapping.AppendScene(3, ValidTwoSystemMapping());
    ASSERT_EQ(mapping.GetSceneRanges().size(), 3u);
    EXPECT_EQ(mapping.GetSceneRanges()[1].count, 0);
    // The empty range shares its first index, 2, with the scene after it, so a removal that
    // ignored the count would take systems of scene 3.
    EXPECT_EQ(mapping.RemoveScene(1), kNoAtlasShift);
    ASSERT_EQ(mapping.GetSceneRanges().size(), 2u);
    EXPECT_EQ(mapping.GetSystems().size(), 4u) << "no system of another scene went";
    EXPECT_EQ(mapping.RemoveScene(7), kNoAtlasShift);
    EXPECT_TRUE(mapping.Validate("after"));
}

TEST(EnlightenSceneMapping, AppendingThreeSystemsToTenShiftsTheirIndices)
{
    EnlightenSceneMapping mapping(kMemTempAlloc);
    EnlightenSceneMapping other(kMemTempAlloc);
    for (int i = 0; i < 10; ++i)
    {
        mapping.GetRenderers().push_back({i + 1, Vector4f(), i, H(i + 1)});
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        mapping.GetSystems().push_back(system);
    }
    mapping.GetSystemAtlases().push_back({64, H(9), 0});
    mapping.SetSingleSceneRange(1);
    for (int i = 0; i < 3; ++i)
    {
        other.GetRenderers().push_back({50 + i, Vector4f(), i, H(50 + i)});
        EnlightenSystemInformation system;
        system.rendererIndex = uint32_t(i);
        system.rendererSize = 1;
        other.GetSystems().push_back(system);
    }
    other.GetSystemAtlases().push_back({64, H(10), 0});
    // Systems and renderers shift by 10 and atlases by 1. Local system 2 becomes 12 with atlas 0 +
    // 1 = 1, and renderer 52, which named system 2, must name 12.
    mapping.AppendScene(2, other);
    ASSERT_EQ(mapping.GetSceneRanges().size(), 2u);
    EXPECT_EQ(mapping.GetSceneRanges()[1].sceneHandle, 2);
    EXPECT_EQ(mapping.GetSceneRanges()[1].first, 10);
    EXPECT_EQ(mapping.GetSceneRanges()[1].count, 3);
    EXPECT_EQ(mapping.GetSystems()[10].rendererIndex, 10u);
    EXPECT_EQ(mapping.GetSystems()[12].atlasIndex, 1);
    EXPECT_EQ(mapping.GetSystemAtlases()[1].firstSystemId, 10);
    EXPECT_EQ(mapping.FindRendererInformation(52)->systemId, 12);
    EXPECT_TRUE(mapping.Validate("appended"));
}

// The result, applied on top of the object's own scale and offset, gives the recorded transform.
// Scales are divided, 0.5 / 2 = 0.25, and offsets lose the own offset times the new scale, 0.125 -
// 0.25 * 0.25 = 0.0625.
TEST(ComputeDynamicLightmapST, AnOwnScaleOffsetIsDividedOut)
{
    EnlightenRendererInformation record;
    record.dynamicLightmapSTInSystem = Vector4f(0.5f, 0.25f, 0.125f, 0.75f);
    const Vector4f plain = ComputeDynamicLightmapST(record, nullptr);
    EXPECT_EQ(plain.x, 0.5f);
    EXPECT_EQ(plain.w, 0.75f);
    const Vector4f own(2.0f, 0.5f, 0.25f, 1.0f);
    const Vector4f st = ComputeDynamicLightmapST(record, &own);
    EXPECT_FLOAT_EQ(st.x, 0.25f);
    EXPECT_FLOAT_EQ(st.y, 0.5f);
    EXPECT_FLOAT_EQ(st.z, 0.125f - 0.25f * 0.25f);
    EXPECT_FLOAT_EQ(st.w, 0.75f - 1.0f * 0.5f);
}

TEST(SceneIndexRangeList, SetSingleIgnoresZeroAndReplacesOtherwise)
{
    SceneIndexRangeList list(kMemTempAlloc);
    list.Append(4, 0, 2);
    list.Append(5, 2, 3);
    EXPECT_EQ(list.Find(5), 1);
    EXPECT_EQ(list.Find(6), -1);
    // A count of 0 leaves the two existing ranges as they are instead of clearing the list.
    list.SetSingle(9, 0);
    EXPECT_EQ(list.GetRanges().size(), 2u);
    list.SetSingle(9, 4);
    ASSERT_EQ(list.GetRanges().size(), 1u);
    EXPECT_EQ(list.GetRanges()[0].sceneHandle, 9);
    EXPECT_EQ(list.GetRanges()[0].first, 0);
    EXPECT_EQ(list.GetRanges()[0].count, 4);
}

TEST(GISettings, DefaultsAndTheRealtimeEnvironmentTest)
{
    GISettings settings;
    // Moves three fields away from their defaults first, so that Reset has something to restore.
    settings.m_BounceScale = 3.0f;
    settings.m_EnableBakedLightmaps = false;
    settings.m_EnvironmentLightingMode = 7;
    settings.Reset();
    EXPECT_EQ(settings.m_BounceScale, 1.0f);
    EXPECT_EQ(settings.m_IndirectOutputScale, 1.0f);
    EXPECT_EQ(settings.m_AlbedoBoost, 1.0f);
    EXPECT_EQ(settings.m_TemporalCoherenceThreshold, 1.0f);
    EXPECT_EQ(settings.m_EnvironmentLightingMode, 0u);
    EXPECT_TRUE(settings.m_EnableBakedLightmaps);
    EXPECT_TRUE(settings.m_EnableRealtimeLightmaps);
    EXPECT_TRUE(settings.UsesRealtimeEnvironmentLighting());
    struct Row
    {
        bool realtime, baked;
        uint32_t mode;
        bool expected;
    };
    // The expected results follow one rule: realtime lightmaps must be on, and either the mode is
    // 0 or baked lightmaps are off. Mode 1 therefore gives false with both kinds on, but true once
    // baked is off.
    for (const Row& row : {Row{false, true, 0, false}, Row{false, false, 1, false}, Row{true, true, 0, true}, Row{true, true, 1, false},
                           Row{true, false, 1, true}, Row{true, false, 0, true}})
    {
        settings.m_EnableRealtimeLightmaps = row.realtime;
        settings.m_EnableBakedLightmaps = row.baked;
        settings.m_EnvironmentLightingMode = row.mode;
        EXPECT_EQ(settings.UsesRealtimeEnvironmentLighting(), row.expected) << row.realtime << row.baked << row.mode;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
