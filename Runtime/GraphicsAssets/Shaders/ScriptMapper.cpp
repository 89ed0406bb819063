/*
 * Finds shaders by name and keeps the table that makes this possible. m_ObjectToName maps a
 * shader's id to its name and is the one that is stored, while m_NameToObject is the reverse
 * index, derived from it and allowed to hold several shaders under one name. Changes must reach
 * both maps, through AddShaderWithName for one shader or through FillFromEntries for a whole
 * table. A lookup tries the name as given, then its replacement from a table of old built-in
 * names. FindShaderForDependency sits on top and either searches a given dependency list or uses
 * the mapper and extends that list.
 */
#include "Runtime/GraphicsAssets/Shaders/ScriptMapper.h"

#include <cstring>

#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/BaseObject/HideFlags.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/GraphicsAssets/Shaders/SerializedShader.h"
#include "Runtime/GraphicsAssets/Shaders/Shader.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderConstruction.h"
#include "Runtime/GraphicsAssets/Shaders/ShaderTransferHelpers.h"

namespace morix
{
namespace
{
// The stored table is left out of transfers with this flag unless shaders are preloaded.
constexpr TransferOptionFlags kTransferOptionSkipShaderTable = static_cast<TransferOptionFlags>(0x2000000);
// Hidden and never saved: such a shader does not replace an earlier one of its name.
constexpr uint32_t kHiddenUnsavedShaderFlags = 0x3D;

// One renaming. It is applied a single step, as the new name is not looked up in the table again.
struct LegacyShaderName
{
    const char* oldName;
    const char* newName;
};
// Compared in this order; the first equal old name wins. The leading spaces belong to the names.
constexpr LegacyShaderName kLegacyShaderNames[] = {
    {"Diffuse", "Legacy Shaders/Diffuse"},
    {"Bumped Specular", "Legacy Shaders/Bumped Specular"},
    {"Bumped Diffuse", "Legacy Shaders/Bumped Diffuse"},
    {"VertexLit", "Legacy Shaders/VertexLit"},
    {"Parallax Specular", "Legacy Shaders/Parallax Specular"},
    {"Parallax Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"Specular", "Legacy Shaders/Specular"},
    {"Diffuse Detail", "Legacy Shaders/Diffuse Detail"},
    {"Decal", "Legacy Shaders/Decal"},
    {"Reflective/Bumped Diffuse", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/VertexLit", "Legacy Shaders/Reflective/VertexLit"},
    {"Reflective/Parallax Specular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Reflective/Parallax Diffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"Reflective/Specular", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Diffuse", "Legacy Shaders/Reflective/Diffuse"},
    {"Reflective/Bumped VertexLit", "Legacy Shaders/Reflective/Bumped VertexLit"},
    {"Reflective/Bumped Specular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"Reflective/Bumped Unlit", "Legacy Shaders/Reflective/Bumped Unlit"},
    {"Self-Illumin/Bumped Diffuse", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/Parallax Specular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {"Self-Illumin/Parallax Diffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"Self-Illumin/Specular", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Diffuse", "Legacy Shaders/Self-Illumin/Diffuse"},
    {"Self-Illumin/Bumped Specular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"Self-Illumin/VertexLit", "Legacy Shaders/Self-Illumin/VertexLit"},
    {"Transparent/Bumped Diffuse", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Transparent/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Transparent/Parallax Specular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Transparent/Parallax Diffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"Transparent/Specular", "Legacy Shaders/Transparent/Specular"},
    {"Transparent/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Transparent/Bumped Specular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"Transparent/Cutout/VertexLit", "Legacy Shaders/Transparent/Cutout/VertexLit"},
    {"Transparent/Cutout/Soft Edge Unlit", "Legacy Shaders/Transparent/Cutout/Soft Edge Unlit"},
    {"Transparent/Cutout/Specular", "Legacy Shaders/Transparent/Cutout/Specular"},
    {"Transparent/Cutout/Diffuse", "Legacy Shaders/Transparent/Cutout/Diffuse"},
    {"Transparent/Cutout/Bumped Specular", "Legacy Shaders/Transparent/Cutout/Bumped Specular"},
    {"Transparent/Cutout/Bumped Diffuse", "Legacy Shaders/Transparent/Cutout/Bumped Diffuse"},
    {"RenderFX/Skybox Cubed", "Skybox/Cubemap"},
    {"RenderFX/Skybox", "Skybox/6 Sided"},
    {" VertexLit", "Legacy Shaders/VertexLit"},
    {" Diffuse", "Legacy Shaders/Diffuse"},
    {" Glossy", "Legacy Shaders/Specular"},
    {" Bumped", "Legacy Shaders/Bumped Diffuse"},
    {" BumpedSpecular", "Legacy Shaders/Bumped Specular"},
    {"ParallaxBump/Diffuse", "Legacy Shaders/Parallax Diffuse"},
    {"ParallaxBump/Specular", "Legacy Shaders/Parallax Specular"},
    {"Alpha/VertexLit", "Legacy Shaders/Transparent/VertexLit"},
    {"Alpha/Diffuse", "Legacy Shaders/Transparent/Diffuse"},
    {"Alpha/Glossy", "Legacy Shaders/Transparent/Specular"},
    {"Alpha/Bumped", "Legacy Shaders/Transparent/Bumped Diffuse"},
    {"Alpha/BumpedSpecular", "Legacy Shaders/Transparent/Bumped Specular"},
    {"ParallaxBump/AlphaDiffuse", "Legacy Shaders/Transparent/Parallax Diffuse"},
    {"ParallaxBump/AlphaSpecular", "Legacy Shaders/Transparent/Parallax Specular"},
    {"Reflective/Glossy", "Legacy Shaders/Reflective/Specular"},
    {"Reflective/Bumped", "Legacy Shaders/Reflective/Bumped Diffuse"},
    {"Reflective/BumpedSpecular", "Legacy Shaders/Reflective/Bumped Specular"},
    {"ParallaxBump/ReflectDiffuse", "Legacy Shaders/Reflective/Parallax Diffuse"},
    {"ParallaxBump/ReflectSpecular", "Legacy Shaders/Reflective/Parallax Specular"},
    {"Lightmapped/Glossy", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/BumpedSpecular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Lightmapped/VertexLit", "Legacy Shaders/Lightmapped/VertexLit"},
    {"Lightmapped/Diffuse", "Legacy Shaders/Lightmapped/Diffuse"},
    {"Lightmapped/Specular", "Legacy Shaders/Lightmapped/Specular"},
    {"Lightmapped/Bumped Diffuse", "Legacy Shaders/Lightmapped/Bumped Diffuse"},
    {"Lightmapped/Bumped Specular", "Legacy Shaders/Lightmapped/Bumped Specular"},
    {"Diffuse Fast", "Legacy Shaders/Diffuse Fast"},
    {"Self-Illumin/Glossy", "Legacy Shaders/Self-Illumin/Specular"},
    {"Self-Illumin/Bumped", "Legacy Shaders/Self-Illumin/Bumped Diffuse"},
    {"Self-Illumin/BumpedSpecular", "Legacy Shaders/Self-Illumin/Bumped Specular"},
    {"ParallaxBump/IlluminDiffuse", "Legacy Shaders/Self-Illumin/Parallax Diffuse"},
    {"ParallaxBump/IlluminSpecular", "Legacy Shaders/Self-Illumin/Parallax Specular"},
    {" DiffuseDetail", "Legacy Shaders/Diffuse Detail"},
    {" Diffuse (fast)", "Legacy Shaders/Diffuse Fast"},
    {" Decal", "Legacy Shaders/Decal"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Nature/Terrain/Diffuse"},
    {"Hidden/TerrainEngine/Splatmap/Lightmap-AddPass", "Hidden/TerrainEngine/Splatmap/Diffuse-AddPass"},
};
// Ties the table to the constant in the header, so adding or removing a row fails to compile until
// that count is changed too.
static_assert(sizeof(kLegacyShaderNames) / sizeof(kLegacyShaderNames[0]) == ScriptMapper::kLegacyShaderNameCount);

// The shader's name as its parsed form gives it, else its object name.
const char* ShaderNameOf(const Shader& shader)
{
    const SerializedShader* parsed = shader.GetParsedForm();
    if (parsed != nullptr && !parsed->m_Name.empty())
        return parsed->m_Name.c_str();
    const char* name = shader.GetName();
    return name != nullptr ? name : "";
}

// Every bit of the mask must be set. Flags of 0x3C give 0x3C, which differs from 0x3D, so that
// shader counts as an ordinary one, while 0x3F passes because the extra bit is masked off.
bool IsHiddenUnsaved(const Object& object) { return (static_cast<uint32_t>(object.GetHideFlags()) & kHiddenUnsavedShaderFlags) == kHiddenUnsavedShaderFlags; }

// "NameToObjectMap": the one stored field "m_ObjectToName", a "map" of {shader, name} pairs.
struct StoredShaderTable
{
    dynamic_array<ShaderNameEntry> entries{kMemTempAlloc};

    static const char* GetTypeString() { return "NameToObjectMap"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

template<class TransferFunction>
void StoredShaderTable::Transfer(TransferFunction& transfer)
{
    TransferUnalignedMap(transfer, entries, "m_ObjectToName");
}
} // namespace

template<class TransferFunction>
void ShaderNameEntry::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(first, "first");
    transfer.Transfer(second, "second");
}

MORIX_IMPLEMENT_TYPE_RECORD(ScriptMapper);

ScriptMapper::ScriptMapper(MemoryLabel label) : GlobalGameManager(label) {}

ScriptMapper::~ScriptMapper() = default;

// The comparison is exact, including case and spaces: " Glossy" becomes "Legacy Shaders/Specular",
// while "Glossy" finds nothing. The result is a literal, so it needs no freeing and stays valid.
const char* ScriptMapper::FindLegacyShaderName(const char* oldName)
{
    if (oldName == nullptr)
        return nullptr;
    for (const LegacyShaderName& row : kLegacyShaderNames)
    {
        if (std::strcmp(row.oldName, oldName) == 0)
            return row.newName;
    }
    return nullptr;
}

// Picks among several shaders of one name. The last ordinary one wins, and a hidden unsaved one is
// taken only while nothing else has been found. For the order hidden A, ordinary B, hidden C,
// ordinary D the choice goes A, B, B, D; with A and C alone it stays A.
Shader* ScriptMapper::ChooseShaderNamed(const String& name) const
{
    Shader* choice = nullptr;
    // Equal names come out of a multimap in the order they were inserted, which is what makes the
    // last one the latest.
    const auto [first, last] = m_NameToObject.equal_range(name);
    for (auto entry = first; entry != last; ++entry)
    {
        if (entry->second == 0)
            continue;
        Shader* shader = PPtr<Shader>::FromInstanceID(entry->second).Get();
        // An id can stay in the table when its object cannot be had. Such an entry is passed over,
        // so an earlier shader of the same name can still be chosen.
        if (shader == nullptr)
            continue;
        if (choice == nullptr || !IsHiddenUnsaved(*shader))
            choice = shader;
    }
    return choice;
}

// A shader registered under the name as given comes before any renaming, so a project's own
// "Diffuse" is found ahead of "Legacy Shaders/Diffuse".
Shader* ScriptMapper::LookUpShaderByName(const String& name) const
{
    if (Shader* shader = ChooseShaderNamed(name))
        return shader;
    const char* newName = FindLegacyShaderName(name.c_str());
    return newName != nullptr ? ChooseShaderNamed(String(newName, kMemTempAlloc)) : nullptr;
}

// Registers the shader under the name ShaderNameOf gives at this moment. A later change of name is
// not noticed, so the shader has to be added again to be found under it.
void ScriptMapper::AddShader(Shader* shader)
{
    if (shader == nullptr)
    {
        MORIX_LOG_ERROR("ScriptMapper::AddShader: no shader was given");
        return;
    }
    AddShaderWithName(String(ShaderNameOf(*shader), kMemString), shader->GetInstanceID());
}

// Adding a known shader again moves it: the old name is dropped and the new entry goes last among
// its equals, where ChooseShaderNamed prefers it. The name must not be the string FindNameOf
// returned for the same id, because that string is erased before the name is copied.
void ScriptMapper::AddShaderWithName(const String& name, InstanceID shaderID)
{
    // The whole index is scanned by id, since the shader may be filed under a different name than
    // the new one. Erasing gives back the next entry, so the loop must not advance a second time.
    for (auto entry = m_NameToObject.begin(); entry != m_NameToObject.end();)
        entry = entry->second == shaderID ? m_NameToObject.erase(entry) : std::next(entry);
    m_ObjectToName.erase(shaderID);
    m_ObjectToName.emplace(shaderID, name);
    // A multimap inserts after the equal names already there.
    m_NameToObject.emplace(name, shaderID);
}

// The pointer leads into the map, so it is good only until that shader's entry is replaced or the
// table is refilled.
const String* ScriptMapper::FindNameOf(InstanceID shaderID) const
{
    const auto found = m_ObjectToName.find(shaderID);
    return found != m_ObjectToName.end() ? &found->second : nullptr;
}

// Equal names end up in the order of m_ObjectToName, not in the order the shaders were first
// added. Which of several shaders with one name is chosen can therefore change after a rebuild.
void ScriptMapper::RebuildNameToObject()
{
    m_NameToObject.clear();
    for (const auto& [id, name] : m_ObjectToName)
        m_NameToObject.emplace(name, id);
}

// Replaces the whole table, so shaders added earlier and absent from the entries are no longer
// found by name. The id map has to be complete before the reverse index is built from it.
void ScriptMapper::FillFromEntries(const dynamic_array<ShaderNameEntry>& entries)
{
    m_ObjectToName.clear();
    for (const ShaderNameEntry& entry : entries)
        m_ObjectToName.emplace(entry.first.GetInstanceID(), entry.second);
    RebuildNameToObject();
}

// The inverse of FillFromEntries. The ids become shader references, which lets a transfer treat
// them as references to objects instead of plain numbers.
void ScriptMapper::CopyToEntries(dynamic_array<ShaderNameEntry>& entries) const
{
    entries.clear();
    entries.reserve(m_ObjectToName.size());
    for (const auto& [id, name] : m_ObjectToName)
    {
        ShaderNameEntry& entry = entries.emplace_back();
        entry.first = PPtr<Shader>::FromInstanceID(id);
        entry.second = name;
    }
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    // The table is left out only when the flag is set and m_PreloadShaders is false. Both maps
    // then keep what they held.
    const bool skipTable = transfer.HasFlag(kTransferOptionSkipShaderTable) && !m_PreloadShaders;
    if (!skipTable)
    {
        StoredShaderTable table;
        // Filled for every kind of transfer, because a write needs the current contents and a
        // remap needs the existing ids to work on. A read puts the stored entries in their place.
        CopyToEntries(table.entries);
        // These two kinds leave the entries as they are, so the maps need no refill. The choice is
        // made at compile time, for each transfer type separately.
        if constexpr (kIsTypeTreeBuildKind<TransferFunction> || kIsBinaryWriteKind<TransferFunction>)
            transfer.Transfer(table, "m_Shaders");
        else
        {
            transfer.Transfer(table, "m_Shaders");
            // A read, or remapped keys put back: the maps are rebuilt so both stay ordered.
            FillFromEntries(table.entries);
        }
    }
    // Transferred outside the condition, so the setting is present even when the table is not.
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(ScriptMapper);

ScriptMapper* ScriptMapperInstance()
{
    // The slot is fetched without a check, so it may be empty or hold another type. Both cases
    // give null, and the cast below relies on the test.
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotScriptMapper);
    if (manager == nullptr || !manager->IsDerivedFrom(ScriptMapper::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<ScriptMapper*>(manager);
}

// With onlyDependencies the mapper is not asked at all and the list is left unchanged. Otherwise
// the mapper decides, and a shader it finds is added to the list so that the owner refers to it.
// Both ways call BuildShaderFoundByName before the shader is returned, and both give null when
// nothing matches.
Shader* FindShaderForDependency(const String& name, dynamic_array<PPtr<Shader>>& dependencies, bool onlyDependencies)
{
    if (onlyDependencies)
    {
        // Looked up once before the loop, as it depends on the requested name and not on the
        // dependency.
        const char* newName = ScriptMapper::FindLegacyShaderName(name.c_str());
        for (const PPtr<Shader>& dependency : dependencies)
        {
            if (dependency.IsNull())
                continue;
            Shader* shader = dependency.Get();
            if (shader == nullptr)
                continue;
            const char* shaderName = ShaderNameOf(*shader);
            // The given and the replacement name count equally here, so the first match in list
            // order wins. For "Diffuse", a dependency called "Legacy Shaders/Diffuse" is taken
            // even if a plain "Diffuse" follows, unlike in LookUpShaderByName, which tries the
            // given name first.
            if ((std::strlen(shaderName) == name.length() && std::memcmp(shaderName, name.c_str(), name.length()) == 0) ||
                (newName != nullptr && std::strcmp(shaderName, newName) == 0))
            {
                BuildShaderFoundByName(shader);
                return shader;
            }
        }
        return nullptr;
    }
    ScriptMapper* mapper = ScriptMapperInstance();
    Shader* shader = mapper != nullptr ? mapper->LookUpShaderByName(name) : nullptr;
    if (shader == nullptr)
        return nullptr;
    bool listed = false;
    // Compared by instance id, so repeated lookups of one shader, even under its old and its new
    // name, add it to the list once.
    for (const PPtr<Shader>& dependency : dependencies)
        listed = listed || dependency.GetInstanceID() == shader->GetInstanceID();
    if (!listed)
        dependencies.push_back(PPtr<Shader>(shader));
    BuildShaderFoundByName(shader);
    return shader;
}

void RegisterClass_ScriptMapper()
{
    // The base named here has to agree with the C++ base class, whose constructor and Transfer
    // this class calls.
    RegisterClass<ScriptMapper>({.className = "ScriptMapper", .classID = ScriptMapper::kClassID, .base = &GlobalGameManager::s_TypeRecord});
}
MORIX_REGISTER_CORE_CLASS(ScriptMapper);
} // namespace morix
