#pragma once
// PreloadData: the small asset that lists what must be loaded before something else can be:
// the objects its owner refers to ("m_Assets", held as instance IDs) and the names of the
// asset bundles they come from ("m_Dependencies"). The build stores one as path ID 1 of a
// scene's shared-assets file and of "globalgamemanagers.assets"; the loaders read the list
// and load it first.
//
// Threads: read on the loading thread or the main thread; GetAssets on either once read.

#include <cstddef>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Strings/InternedString.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"

namespace morix
{
class PreloadData : public NamedObject
{
public:
    explicit PreloadData(MemoryLabel label);
    ~PreloadData() override;

    MORIX_DECLARE_TYPE_RECORD();
    // The unused-asset collection never follows its references.
    bool SkipsReferenceTracking() const override { return true; }

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Replaces the destination's contents with the assets' instance IDs in list order.
    void GetAssets(dynamic_array<InstanceID>& destination) const;
    void GetAssetInstanceIDs(dynamic_array<InstanceID>& destination) const { GetAssets(destination); }
    size_t GetAssetCount() const { return m_Assets.size(); }

    // For the build and tools that make preload lists.
    void SetAssets(const InstanceID* instanceIDs, size_t count);
    void AddDependency(const char* assetBundleName);
    const dynamic_array<InternedString>& GetDependencies() const { return m_Dependencies; }

private:
    dynamic_array<PPtr<Object>> m_Assets;
    dynamic_array<InternedString> m_Dependencies;
};

// Class 150, concrete. Main thread, before type indices are assigned.
void RegisterClass_PreloadData();
} // namespace morix
