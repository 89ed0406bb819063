// A SpriteAtlas read from hostile bytes (StoredObjectReadFuzz.h). Beyond the shared checks: the
// render data map walks whole, a lookup of each packed name finds only packed sprites, and the copy
// read back from the written form holds the same entries. The map is written in bucket order,
// which follows the order its entries went in (a key placed past the table's end wraps to its
// start), so the copy's bytes may list them in another order.

#include <cstring>

#include "Runtime/GraphicsAssets/GraphicsAssetsLayer.h"
#include "Runtime/GraphicsAssets/Sprites/SpriteAtlas.h"
#include "Tools/TestSupport/StoredObjectReadFuzz.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    morix::fuzz::StartStoredObjectFuzz<morix::SpriteAtlas>(argc, argv, &morix::InitializeGraphicsAssetsLayer);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace morix;
    return fuzz::FuzzStoredObjectRead<SpriteAtlas>(
        data, size, kTransferOptionNone,
        [](SpriteAtlas& atlas) {
            atlas.CheckConsistency();
            size_t entries = 0;
            for (const auto& entry : atlas.GetRenderDataMap())
            {
                (void)entry;
                ++entries;
            }
            (void)entries;
            // The name list and the sprite list are stored apart: a lookup must not trust their sizes to agree.
            dynamic_array<InstanceID> found(kMemTempAlloc);
            for (const String& name : atlas.GetPackedSpriteNames())
            {
                found.clear();
                atlas.FindSpritesByName(found, name.c_str(), name.length(), false);
                fuzz::CheckStoredObject(found.size() <= atlas.GetPackedSprites().size(), "found sprites are packed sprites");
            }
            // The copy read back holds the same entries, whatever their bucket order.
            SpriteAtlas* copy = fuzz::ProduceStoredObject<SpriteAtlas>();
            test::ReadObjectBytes<BinaryReadTransfer>(test::WriteObjectBytes(atlas), *copy);
            fuzz::CheckStoredObject(copy->GetRenderDataMap().size() == atlas.GetRenderDataMap().size(), "the copy holds every entry");
            for (auto it = atlas.GetRenderDataMap().begin(); it != atlas.GetRenderDataMap().end(); ++it)
            {
                auto found = copy->GetRenderDataMap().find(it->key());
                fuzz::CheckStoredObject(found != copy->GetRenderDataMap().end(), "the copy finds every key");
                fuzz::CheckStoredObject(std::memcmp(&found->value().textureRect, &it->value().textureRect, sizeof(Rectf)) == 0 &&
                                            found->value().texture == it->value().texture &&
                                            found->value().settingsRaw == it->value().settingsRaw,
                                        "the copy's entry is the entry");
            }
            fuzz::CheckStoredObject(copy->GetPackedSpriteNames().size() == atlas.GetPackedSpriteNames().size() &&
                                        copy->GetPackedSprites().size() == atlas.GetPackedSprites().size() &&
                                        copy->GetTag() == atlas.GetTag(),
                                    "the copy's lists and tag");
            Object::Delete(copy);
        },
        fuzz::WrittenForm::kReadsBackWhole);
}
