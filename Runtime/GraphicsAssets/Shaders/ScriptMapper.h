#pragma once
// ScriptMapper (class 94, manager slot 4): the map from shader names to shaders that every
// look-up by name goes through. It keeps two containers in step: the stored object-to-name
// map (one name per shader instance ID, ascending by ID) and the name-to-object multimap
// rebuilt from it after every read (several shaders per name, equal names in insertion order).
// Names that older content used for built-in shaders are translated once through a fixed
// table of 78 old and new names.
//
// Stored form: "m_Shaders" ("NameToObjectMap" holding the "map" "m_ObjectToName"), left out
// when the transfer carries 0x2000000 while shaders are not preloaded, then the byte
// "m_PreloadShaders".
//
// Threads: main thread.

#include <cstdint>
#include <map>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Memory/LabelledAllocator.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Serialization/TransferDeclaration.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"

namespace morix
{
class Shader;

// One stored {shader, name} pair of "m_ObjectToName".
struct ShaderNameEntry
{
    PPtr<Shader> first;
    String second{kMemString};

    static constexpr size_t kMinimumStoredBytes = 16;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ScriptMapper : public GlobalGameManager
{
public:
    static constexpr int32_t kClassID = 94;
    static constexpr int kLegacyShaderNameCount = 78;

    explicit ScriptMapper(MemoryLabel label);
    ~ScriptMapper() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The shader the name designates (exact bytes): among the loadable shaders of that name the
    // last one not hidden with all of 0x3D, else the first; failing that the legacy name's.
    Shader* LookUpShaderByName(const String& name) const;
    // Lists the shader under its own name (a shader is listed under one name only).
    void AddShader(Shader* shader);
    void AddShaderWithName(const String& name, InstanceID shaderID);

    bool GetPreloadShaders() const { return m_PreloadShaders; }
    void SetPreloadShaders(bool preload) { m_PreloadShaders = preload; }
    size_t GetShaderCount() const { return m_ObjectToName.size(); }
    // The name a shader is listed under, null when it is not listed.
    const String* FindNameOf(InstanceID shaderID) const;

    // The new name of an old built-in shader name (exact, first row in table order), or null.
    static const char* FindLegacyShaderName(const char* oldName);

private:
    using ObjectToNameMap = std::map<InstanceID, String, std::less<InstanceID>, LabelledAllocator<std::pair<const InstanceID, String>, kMemShader>>;
    using NameToObjectMap = std::multimap<String, InstanceID, std::less<String>, LabelledAllocator<std::pair<const String, InstanceID>, kMemShader>>;

    Shader* ChooseShaderNamed(const String& name) const;
    // The multimap again from the object-to-name map, in ascending instance-ID order.
    void RebuildNameToObject();
    // The stored pairs in and out of the maps; the first pair of an ID wins.
    void FillFromEntries(const dynamic_array<ShaderNameEntry>& entries);
    void CopyToEntries(dynamic_array<ShaderNameEntry>& entries) const;

    bool m_PreloadShaders = false;
    ObjectToNameMap m_ObjectToName;
    NameToObjectMap m_NameToObject;
};

// The manager in slot 4, null when it is not loaded.
ScriptMapper* ScriptMapperInstance();

// A shader named by another shader (fallbacks, dependencies, passes taken from other shaders).
// onlyDependencies: the asking shader was baked; only its dependency list is searched and left
// alone. Otherwise the name map is asked and the shader found joins the list once. A found
// shader that still needs its runtime form is built first, unless it is being built already
// (ShaderConstruction.h): a cycle of names finds it without a form.
Shader* FindShaderForDependency(const String& name, dynamic_array<PPtr<Shader>>& dependencies, bool onlyDependencies);

// Class 94, concrete. Main thread, before type indices are assigned.
void RegisterClass_ScriptMapper();
} // namespace morix
