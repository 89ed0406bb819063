#pragma once
// ShaderVariantCollection (class 200): an asset listing the shader variants a game knows it
// will draw, as {shader, pass type, keyword set}, so that WarmUp can have the device prepare
// their programs ahead of time (one invisible triangle per variant and matching pass). Each
// shader's variants stay ordered (pass type, then keyword words 3, 2, 1, 0 as unsigned numbers)
// and free of duplicates in a balanced tree, so add, remove and contains take logarithmic time
// in whatever order variants arrive. Pass types are the
// light modes 0..14; anything else is refused.
//
// A change of the content clears the warmed-up flag; WarmUp sets it first, so a failed attempt
// is not repeated until the content changes. A shader whose last variant was removed stays
// listed with none.
//
// Stored form: "m_Shaders", a "map" of "pair" {"first" PPtr<Shader>, "second" "ShaderInfo"
// {"variants", a "set" of "VariantInfo" {"keywords" (the keyword names joined with spaces),
// "passType"}}}. A read empties the collection first, keeps the first entry of a repeated
// shader and puts the variants back in order (with one warning naming the collection when the
// stored ones were out of order, repeated or of an invalid pass type).
//
// Threads: main thread.

#include <cstdint>
#include <map>
#include <set>

#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/NamedObject.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderKeywordSet.h"

namespace morix
{
class Shader;

struct ShaderVariant
{
    ShaderKeywordSet keywords;
    int32_t passType = 0;
};

// The variant order; false for equal variants both ways.
bool ShaderVariantLess(const ShaderVariant& a, const ShaderVariant& b);
struct ShaderVariantOrder
{
    bool operator()(const ShaderVariant& a, const ShaderVariant& b) const { return ShaderVariantLess(a, b); }
};
inline bool IsValidVariantPassType(int32_t passType) { return static_cast<uint32_t>(passType) < 15u; }

// The keyword set of a list of names: each trimmed of spaces and tabs, empty ones skipped,
// unknown ones created as keywords.
ShaderKeywordSet KeywordSetFromStringArray(const String* names, size_t count);

class ShaderVariantCollection : public NamedObject
{
public:
    static constexpr int32_t kClassID = 200;

    using VariantList = std::set<ShaderVariant, ShaderVariantOrder, LabelledAllocator<ShaderVariant, kMemShader>>;
    using ShaderMap = std::map<InstanceID, VariantList, std::less<InstanceID>, LabelledAllocator<std::pair<const InstanceID, VariantList>, kMemShader>>;

    explicit ShaderVariantCollection(MemoryLabel label);
    ~ShaderVariantCollection() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // False for no shader, a pass type outside 0..14, or (add) a variant present / (remove,
    // contains) one absent.
    bool AddVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool RemoveVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords);
    bool ContainsVariant(const Shader* shader, int32_t passType, const ShaderKeywordSet& keywords) const;
    // The same with the keyword set of a list of names (KeywordSetFromStringArray).
    bool AddVariantByNames(const Shader* shader, int32_t passType, const String* names, size_t count);
    bool RemoveVariantByNames(const Shader* shader, int32_t passType, const String* names, size_t count);
    bool ContainsVariantByNames(const Shader* shader, int32_t passType, const String* names, size_t count) const;

    void Clear();
    int32_t GetVariantCount() const;
    int32_t GetShaderCount() const { return static_cast<int32_t>(m_Shaders.size()); }
    const ShaderMap& GetShaders() const { return m_Shaders; }

    bool IsWarmedUp() const { return m_WarmedUp; }
    // Draws every listed variant once (ShaderWarmup.h) unless warmed up since the last change.
    void WarmUp();

private:
    ShaderMap m_Shaders;
    bool m_WarmedUp = false;
};

// Class 200, concrete, of the Core module. Main thread, before type indices are assigned.
void RegisterClass_ShaderVariantCollection();
} // namespace morix
