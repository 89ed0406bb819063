/*
 * Checks that property blocks, the form in which the device layer sees property stores, behave
 * like the stores behind them. The first test goes through the installed hooks: it serialises a
 * block, has the bytes applied to a callback, and shares and releases the store by way of its
 * block. The second writes the same layout's values once from stores and once from blocks and
 * compares the bytes.
 */
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/Programs/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Programs/ShaderPropertyBlockHooks.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyValues.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct AppliedBlock
{
    int calls = 0;
    // Starts at -1, so a callback that never ran differs from one that saw an empty store.
    int32_t entries = -1;
    float value = 0.0f;
};

// Runs while the serialised bytes are applied. It copies what it needs into the context, so the
// test keeps no pointer into the block.
void ReadAppliedBlock(const ShaderPropertyBlock& block, void* context)
{
    auto& applied = *static_cast<AppliedBlock*>(context);
    const ShaderPropertyStore& store = AsPropertyStore(block);
    ++applied.calls;
    applied.entries = store.GetEntryCount();
    const int32_t index = store.FindEntry(test::PropertyId("_BridgeValue"), kShaderPropertyFloat);
    applied.value = index >= 0 ? store.GetFloatAt(index) : 0.0f;
}

// The layer installs the hooks at start-up (this program starts it as the player does).
TEST(ShaderPropertyBlockBridge, TheLayerInstallsHooksThatCopyShareAndRebuildStores)
{
    const ShaderPropertyBlockHooks* hooks = GetShaderPropertyBlockHooks();
    ASSERT_NE(hooks, nullptr);

    ShaderPropertyStore* store = ShaderPropertyStore::Create(kMemShader);
    EXPECT_FALSE(hooks->HasProperties(AsPropertyBlock(*store)));
    store->SetFloat(test::PropertyId("_BridgeValue"), kShaderPropertyFlagsNone, 2.5f);
    const ShaderPropertyBlock& block = AsPropertyBlock(*store);
    ASSERT_TRUE(hooks->HasProperties(block));

    // Rounds up to whole words, for example 45 bytes to 12 words, and gives the bytes the
    // alignment of a 32-bit integer.
    std::vector<uint32_t> bytes((hooks->GetSerializedSize(block) + 3) / 4);
    hooks->SerializeTo(block, bytes.data());
    AppliedBlock applied;
    hooks->ApplySerialized(bytes.data(), hooks->GetSerializedSize(block), &ReadAppliedBlock, &applied);
    EXPECT_EQ(applied.calls, 1);
    EXPECT_EQ(applied.entries, 1);
    EXPECT_EQ(applied.value, 2.5f);

    // Torn bytes are not applied.
    AppliedBlock torn;
    // The buffer is complete, but only 8 bytes are announced, so the callback must not run.
    hooks->ApplySerialized(bytes.data(), 8, &ReadAppliedBlock, &torn);
    EXPECT_EQ(torn.calls, 0);

    // The block and the store share one reference count, so a reference taken through the hook
    // shows up on the store.
    hooks->Retain(block);
    EXPECT_EQ(store->GetRefCount(), 2);
    hooks->Release(block);
    EXPECT_EQ(store->GetRefCount(), 1);
    hooks->Release(block); // the last reference frees the store (the leak checker watches)
}

// A program layout's value blobs from blocks (what a back end writes them with) are the ones the
// shader assets write from the stores behind them; local values win over global ones.
TEST(ShaderPropertyBlockBridge, LayoutsWriteTheirValueBlobsFromBlocksAsFromTheirStores)
{
    GpuProgramParameters layout;
    layout.AddVectorParam("_BridgeTint", 0, 0, kShaderParamFloat, 4, -1, -1, nullptr);
    layout.AddVectorParam("_BridgeScale", 16, 0, kShaderParamFloat, 1, -1, -1, nullptr);
    layout.Finalize();
    ShaderPropertyStore local(kMemShader);
    local.SetVector(test::PropertyId("_BridgeTint"), Vector4f(1, 2, 3, 4), kShaderPropertyFlagsNone);
    ShaderPropertyStore global(kMemShader);
    global.SetVector(test::PropertyId("_BridgeTint"), Vector4f(9, 9, 9, 9), kShaderPropertyFlagsNone);
    // The scale is only in the global store, while the tint is in both; the local tint has to win.
    global.SetFloat(test::PropertyId("_BridgeScale"), kShaderPropertyFlagsNone, 0.5f);

    dynamic_array<uint8_t> fromStore, fromBlock;
    WriteProgramValues(layout, local, fromStore);
    layout.WriteValues(AsPropertyBlock(local), fromBlock);
    EXPECT_GT(fromBlock.size(), 16u) << "the tint was written";
    EXPECT_EQ(std::vector<uint8_t>(fromBlock.begin(), fromBlock.end()), std::vector<uint8_t>(fromStore.begin(), fromStore.end()));

    fromStore.clear();
    fromBlock.clear();
    RecordProgramValues(layout, &local, &global, fromStore, 0, nullptr, nullptr);
    // The result points at the start of the output buffer, which was empty before the call.
    const uint8_t* data = layout.RecordValues(&AsPropertyBlock(local), &AsPropertyBlock(global), fromBlock, 0, nullptr, nullptr);
    EXPECT_EQ(data, fromBlock.data());
    EXPECT_EQ(std::vector<uint8_t>(fromBlock.begin(), fromBlock.end()), std::vector<uint8_t>(fromStore.begin(), fromStore.end()));
    float scale = 0;
    // Copied out byte by byte, because the blob is a plain byte array.
    std::memcpy(&scale, fromBlock.data() + 4, sizeof(scale));
    EXPECT_EQ(scale, 0.5f) << "the float run comes first and reads the global store";
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
