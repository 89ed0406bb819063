#pragma once
// A native object that carries a script instance's fields after its own, the way a script
// component does: the asset-file writer writes it through its type-tree build and binary
// write, and the store reads it back. A holder made by the store binds a new instance of the
// class SetClassForNewHolders named, so that the tree the store compares with the stored one
// is that class's (standing in for a behaviour's bound script). Main thread.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"
#include "Tools/TestSupport/TransferredTestClass.h"

namespace morix
{
struct MonoScriptCache;
}

namespace morix::test
{
constexpr int32_t kScriptFieldHolderClassID = 881010;

class ScriptFieldHolder : public TransferredTestClass<ScriptFieldHolder>
{
public:
    explicit ScriptFieldHolder(MemoryLabel label);
    ~ScriptFieldHolder() override;

    static void SetClassForNewHolders(MonoClass* klass);
    // A new constructed instance of the class, with a script cache of its own.
    void Bind(MonoClass* klass);
    MonoObject* GetInstance() const { return m_Instance; }
    MonoClass* GetClass() const { return m_Class; }
    MonoScriptCache* GetCache() const { return m_Cache; }

    int32_t m_Before = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

private:
    MonoObject* m_Instance = nullptr;
    MonoClass* m_Class = nullptr;
    MonoScriptCache* m_Cache = nullptr;
    uint32_t m_Handle = 0;
};
} // namespace morix::test
