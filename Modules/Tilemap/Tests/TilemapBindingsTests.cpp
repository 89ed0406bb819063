// The Tilemap's internal calls as scripts reach them (TileScripts.cs on the real runtime): every
// call once against the native state, every call on a destroyed tilemap throwing
// NullReferenceException with an empty message, errors of the operations logged and not
// thrown, the field writes that send nothing, and the registration table against the managed
// declarations.
#include "Modules/Tilemap/Bindings/TilemapBindings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ManagedWrappers.h"
#include "Runtime/Mono/Tests/Fixtures/MonoTestRuntime.h"
#include "Modules/Tilemap/Tests/TilemapSceneSupport.h"
#include "Modules/Tilemap/Rendering/TilemapRenderer.h"
#include "Modules/Tilemap/Tilemap.h"
#include "Tools/TestSupport/LogCapture.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
using test::gHeard;

// Runs the C# side of the bindings against real tilemaps. Unlike ids, the managed wrappers are
// kept here, since the tests hand them to scripts after the native object is gone.
class TilemapBindingsTest : public test::TilemapSceneTest
{
protected:
    MonoObject* Call(const char* method, std::vector<void*> arguments = {})
    {
        return test::CallScriptMethod(test::kTilemapTestScriptsSlot, "", "TileScripts", method, std::move(arguments));
    }
    MonoObject* MakeTile(const char* className)
    {
        MonoObject* tile = Call("Make", {NewManagedString(className)});
        m_Objects.push_back(GetInstanceIDOfManagedObject(tile));
        return tile;
    }
    // Turns "name=value" items parted by blanks into a map, cutting at the first '=', so a value
    // may contain another one but no blank. For a repeated name the last value wins, and an item
    // without '=' becomes both name and value, because npos + 1 wraps to 0.
    std::map<std::string, std::string> Items(const std::string& result)
    {
        std::map<std::string, std::string> items;
        std::istringstream in(result);
        for (std::string item; in >> item;)
            items[item.substr(0, item.find('='))] = item.substr(item.find('=') + 1);
        return items;
    }

    test::ScopedScriptingManager scripting;
};

TEST_F(TilemapBindingsTest, EveryCallReachesTheNativeOperation)
{
    Tilemap& tilemap = MakeTilemap();
    MonoObject* a = MakeTile("RefreshOnlyTile");
    MonoObject* b = MakeTile("RefreshOnlyTile");
    // In place before the script runs, because the error it has to catch is logged during the
    // call.
    test::LogCapture log;
    const std::string result = test::ResultText(Call("EveryCall", {GetOrCreateManagedObject(&tilemap), a, b}));
    const std::map<std::string, std::string> items = Items(result);
    const std::map<std::string, std::string> expected = {
        {"rate", "3"},          {"green", "0.5"},      {"anchor", "0.75"},         {"orientation", "6"},
        {"m00", "2"},           {"origin", "0,0,0"},   {"size", "3,2,1"},          {"bounds", "0"},
        {"grid", "null"},       {"tile0", "True"},     {"tile1", "True"},          {"empty", "True"},
        {"has", "True"},        {"block", "4:TrueTrueTrueTrue"},                   {"contains", "True"},
        {"used", "2"},          {"nonalloc", "1True"}, {"sprite", "null"},         {"m03", "4"},
        {"cg", "1"},            {"flags", "2"},        {"collider", "2"},          {"spawned", "null"},
        {"swapped", "True"},    {"filled", "2"},       {"compressed", "0,0,0/2,2,1"}, {"cleared", "True"},
    };
    // Comparing whole maps makes an extra item fail as surely as a missing one, while the order in
    // which the script reports them doesn't matter. On failure the raw text is printed.
    EXPECT_EQ(items, expected) << result;
    // Three cells with two tiles set two (size 3); the short block was logged by the operation,
    // not thrown.
    EXPECT_TRUE(log.Contains("Number of tiles passed in does not match block dimensions."));
    // Read on the native side, which shows that the values were stored in the tilemap and not just
    // echoed by the script.
    EXPECT_EQ(tilemap.GetAnimationFrameRate(), 3.0f);
    EXPECT_EQ(tilemap.GetTileOrientation(), 6);
}

TEST_F(TilemapBindingsTest, TheFieldWriteSendsNothingWhileTheColourSetterSendsItsCode)
{
    Tilemap& tilemap = MakeTilemap();
    MonoObject* managed = GetOrCreateManagedObject(&tilemap);
    MonoObject* tile = MakeTile("RefreshOnlyTile");
    gHeard.clear();
    const std::string result = test::ResultText(Call("EveryCall", {managed, tile, tile}));
    // Among everything EveryCall sends, the colour's code 2 and no message of the rate write
    // (which comes first).
    ASSERT_FALSE(gHeard.empty());
    // The rate is written before the colour, so a message from the rate write would stand at the
    // front instead.
    EXPECT_EQ(gHeard.front(), "changed 2") << result;
}

TEST_F(TilemapBindingsTest, EveryCallOnADestroyedTilemapThrowsNullReference)
{
    Tilemap& tilemap = MakeTilemap();
    // The wrapper has to be fetched while the tilemap exists. After the destruction below the
    // native reference must not be used, and the script works with this wrapper alone.
    MonoObject* managed = GetOrCreateManagedObject(&tilemap);
    MonoObject* tile = MakeTile("RefreshOnlyTile");
    DestroyObjectImmediate(&tilemap.GetGameObject());
    const std::string result = test::ResultText(Call("EveryCallThrows", {managed, tile}));
    // 44 is also the tilemap's share of the registration table checked in the last test, so a new
    // call changes the numbers in both places.
    EXPECT_EQ(result, "44 44") << result;
}

TEST_F(TilemapBindingsTest, TheRendererCallsReachItsSettings)
{
    Tilemap& tilemap = MakeTilemap();
    AddComponent(tilemap.GetGameObject(), TilemapRenderer::GetStaticTypeRecord());
    TilemapRenderer& renderer = *tilemap.GetGameObject().QueryComponent<TilemapRenderer>();
    MonoObject* managed = GetOrCreateManagedObject(&renderer);
    EXPECT_EQ(test::ResultText(Call("RendererCalls", {managed})), "8,4,2 3 7 2 2");
    // The script's answer could agree with itself, so the chunk size and mask setting are read
    // from the renderer as well.
    EXPECT_EQ(renderer.GetChunkSize(), Vector3Int(8, 4, 2));
    EXPECT_EQ(renderer.GetMaskInteraction(), 2);
    // Destroys the component alone. Its game object and the tilemap stay, so the exceptions come
    // from the missing renderer.
    DestroyObjectImmediate(&renderer);
    EXPECT_EQ(test::ResultText(Call("RendererCallsThrow", {managed})), "10 10");
}

TEST_F(TilemapBindingsTest, TheRegisteredCallsAreTheManagedDeclarations)
{
    size_t count = 0;
    const char* const* names = GetTilemapBindingNames(count);
    // ASSERT, because the loop below splits the table by position: entries 0 to 43 for the tilemap
    // and 44 to 53 for the renderer.
    ASSERT_EQ(count, 54u);
    // The tilemap's 44 first, then the renderer's 10.
    const std::string prefixes[2] = {"MorixEngine.Tilemaps.Tilemap::", "MorixEngine.Tilemaps.TilemapRenderer::"};
    std::vector<std::string> registered[2];
    for (size_t i = 0; i < count; ++i)
    {
        const std::string name = names[i];
        const size_t kind = i < 44 ? 0 : 1;
        // Stops before substr, which throws when a name is shorter than the prefix.
        ASSERT_EQ(name.compare(0, prefixes[kind].size(), prefixes[kind]), 0) << name;
        registered[kind].push_back(name.substr(prefixes[kind].size()));
    }
    // The table's own order is checked first, since the sort below destroys it.
    EXPECT_EQ(registered[0].front(), "get_layoutGrid");
    EXPECT_EQ(registered[0].back(), "CompressBounds");
    EXPECT_EQ(registered[1].front(), "get_chunkSize_Injected");
    for (size_t kind = 0; kind < 2; ++kind)
    {
        // The comparison is about the set of names, so order is taken out of it. Sorting goes by
        // character code, with capitals first: CompressBounds comes before get_layoutGrid, and the
        // C# list has to be sorted the same way.
        std::sort(registered[kind].begin(), registered[kind].end());
        std::string joined;
        for (const std::string& name : registered[kind])
            joined += (joined.empty() ? "" : " ") + name;
        // A named variable, because the script call needs the address of the bool.
        bool renderer = kind == 1;
        EXPECT_EQ(test::ResultText(Call("DeclaredCalls", {&renderer})), joined) << kind;
    }
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
