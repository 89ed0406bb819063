#pragma once
// MonoScript (class 115): the script asset, the engine object that names one managed script
// class (class name, namespace, assembly) with its execution order. Once awakened it holds one
// counted reference on the shared script cache of its class (MonoScriptCache.h), which may be
// the cache every missing class shares; script components and scriptable objects ask it for
// their class. A nested class is named by its enclosing classes and itself, outermost first:
// "Outer/Middle/Inner".
//
// Scripts come from the data files (their class is resolved in the loading-thread awake, the
// following AwakeFromLoad with mode bit 2 skips it) or are made for a class that has none
// (CreateMonoScriptForClass, awakened with mode 4).
//
// Threads: the loading-thread awake runs on the loading thread, attached to the runtime for
// the time of the resolution; everything else on the main thread.

#include <cstdint>

#include "Foundation/Hashing/Hash128.h"
#include "Foundation/Strings/String.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Runtime/Mono/Scripts/TextAsset.h"

namespace morix
{
struct MonoScriptCache;

constexpr int32_t kMonoScriptVersion = 4;

class MonoScript : public TextAsset
{
public:
    explicit MonoScript(MemoryLabel label);
    // Frees the strings; the cache reference went in CleanupBeforeDestroy.
    ~MonoScript() override;

    MORIX_DECLARE_TYPE_RECORD();
    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Drops the cache reference.
    void CleanupBeforeDestroy() override;
    // Rebuilds unless the mode has the bit of value 2 (the loading-thread awake did it).
    void AwakeFromLoad(AwakeFromLoadMode awakeMode) override;
    void AwakeOnLoadingThread() override;
    bool ReservedClassQuery() const override { return true; }
    // A script names its class and references nothing the unused-asset collection follows.
    bool SkipsReferenceTracking() const override { return true; }

    // Resolves the class again and takes its cache, releasing the old one first.
    void RebuildFromAwake();
    void ReleaseScriptCache();

    // The held cache's class (null without a cache, and for a missing class) and kind (-1
    // without a cache).
    MonoClass* GetScriptClass() const;
    int32_t GetScriptKind() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // The class state the component rules ask: 0 a behaviour script, -1 not resolved (a
    // missing class included), the kind for the other kinds.
    int32_t GetScriptState() const;

    virtual const String& GetScriptClassName() const { return m_ClassName; }
    // "Namespace.Class", or the bare class name without a namespace.
    String GetScriptFullClassName() const;
    const String& GetNamespace() const { return m_Namespace; }
    const String& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    bool IsEditorScript() const { return m_IsEditorScript; }
    const Hash128& GetPropertiesHash() const { return m_PropertiesHash; }

    // Sets the content and names, clears the properties hash and enters the script in the
    // scripting manager's script list.
    void Init(const String& text, const String& className, const String& nameSpace, const String& assemblyName, bool isEditorScript);
    void InitFromClass(MonoClass* klass);

private:
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_ScriptCache = nullptr;
    String m_ClassName{kMemString};
    String m_Namespace{kMemString};
    String m_AssemblyName{kMemString};
    bool m_IsEditorScript = false;
};

// Appends the class's nested name: its enclosing classes, outermost first, then itself,
// joined by "/".
void AppendNestedManagedClassName(MonoClass* klass, String& name);
// A new script for the class: registered, initialised from the class and awakened (mode 4).
MonoScript* CreateMonoScriptForClass(MonoClass* klass);

// Class 115, concrete. Main thread, before type indices are assigned.
void RegisterClass_MonoScript();
} // namespace morix
