#pragma once
// MorixPropertySheet: a material's saved property values, three maps from property id to a
// texture environment, a float and a colour. The maps are ordered by the 32-bit id (signed);
// only the writer orders entries by name. A name may stand in more than one map: only the
// entry whose kind matches the store's entry of that name reaches a store.
//
// The merges tie the sheet to a shader's defaults and a material's store: AddMissingFromStore
// completes the sheet from a store (never changing an entry), ApplyToStore writes the saved
// values into a store for the names it holds under the same kind, AddMissingFrom copies the
// entries of another sheet that this one lacks. Saved entries are never removed by any of them.
//
// Threads: the sheet belongs to its material (main thread, or the loading thread during a read).

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/FastPropertyName.h"
#include "Runtime/Objects/BaseObject/PPtr.h"

namespace morix
{
class ShaderPropertyStore;
class Texture;

struct MorixTexEnv
{
    PPtr<Texture> m_Texture;
    Vector2f m_Scale{1.0f, 1.0f};
    Vector2f m_Offset{0.0f, 0.0f};

    static const char* GetTypeString() { return "MorixTexEnv"; }
    // A reference (12 bytes) and four floats.
    static constexpr size_t kMinimumStoredBytes = 28;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class MorixPropertySheet
{
public:
    template<class Value>
    using Map = std::map<int32_t, Value, std::less<int32_t>, LabelledAllocator<std::pair<const int32_t, Value>, kMemNewDelete>>;
    using TexEnvMap = Map<MorixTexEnv>;
    using FloatMap = Map<float>;
    using ColorMap = Map<ColorRGBA>;
    template<class Value>
    using SortedList = std::vector<std::pair<int32_t, Value>, LabelledAllocator<std::pair<int32_t, Value>, kMemNewDelete>>;

    static constexpr int32_t kVersion = 3;
    static const char* GetTypeString() { return "MorixPropertySheet"; }

    // True when anything was added.
    bool AddMissingFromStore(const ShaderPropertyStore& store);
    void ApplyToStore(ShaderPropertyStore& store) const;
    void AddMissingFrom(const MorixPropertySheet& other);
    void Clear();

    // The map's entries sorted by name text, unsigned byte order.
    void CollectSortedTexEnvs(SortedList<MorixTexEnv>& list) const;
    void CollectSortedFloats(SortedList<float>& list) const;
    void CollectSortedColors(SortedList<ColorRGBA>& list) const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    TexEnvMap m_TexEnvs;
    FloatMap m_Floats;
    ColorMap m_Colors;
};
} // namespace morix
