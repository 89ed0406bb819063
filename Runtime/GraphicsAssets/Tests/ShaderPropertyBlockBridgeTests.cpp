#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyBlockBridge.h"

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/GfxDevice/Threaded/ShaderPropertyBlockHooks.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderPropertyStore.h"
#include "Runtime/GraphicsAssets/Tests/Fixtures/ShaderPropertyStoreFixtures.h"

namespace morix
{
namespace MORIX_TEST_LOCAL
{
struct AppliedBlock
{
    int calls = 0;
    int32_t entries = -1;
    float value = 0.0f;
};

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

    std::vector<uint32_t> bytes((hooks->GetSerializedSize(block) + 3) / 4);
    hooks->SerializeTo(block, bytes.data());
    AppliedBlock applied;
    hooks->ApplySerialized(bytes.data(), hooks->GetSerializedSize(block), &ReadAppliedBlock, &applied);
    EXPECT_EQ(applied.calls, 1);
    EXPECT_EQ(applied.entries, 1);
    EXPECT_EQ(applied.value, 2.5f);

    // Torn bytes are not applied.
    AppliedBlock torn;
    hooks->ApplySerialized(bytes.data(), 8, &ReadAppliedBlock, &torn);
    EXPECT_EQ(torn.calls, 0);

    hooks->Retain(block);
    EXPECT_EQ(store->GetRefCount(), 2);
    hooks->Release(block);
    EXPECT_EQ(store->GetRefCount(), 1);
    hooks->Release(block); // the last reference frees the store (the leak checker watches)
}
} // namespace MORIX_TEST_LOCAL
} // namespace morix
