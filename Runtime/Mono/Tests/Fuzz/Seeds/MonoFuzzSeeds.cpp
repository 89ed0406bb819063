// Writes the seed corpora of MonoManagerFuzz (the stored forms of a new manager and of one
// with the engine's two assemblies and a game assembly), of ScriptAssetFuzz (a text asset
// with NUL bytes in its content and a script asset with a namespace, each after its class
// byte) and of RunOnLoadManagerFuzz (a run-on-load manager with a class, a method and lists
// naming it and indices past the arrays).
// Usage: morix_mono_fuzz_seeds <corpus root>.

#include "Runtime/Files/Tests/Fuzz/FuzzStartup.h"
#include "Runtime/Mono/MonoLayer.h"
#include "Runtime/Mono/Runtime/MonoManager.h"
#include "Runtime/Mono/Scripts/MonoScript.h"
#include "Runtime/Mono/Services/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Mono/Tests/Fuzz/StoredForm.h"
#include "Runtime/Mono/Scripts/TextAsset.h"

namespace morix
{
namespace
{
// Builds objects in memory, fills their fields and saves the stored form of each as a seed file in
// a directory named after its fuzz target. WriteSeeds drives the work: it has the script asset and
// run-on-load seeds written first, then writes one MonoManager twice, before and after giving it
// assembly names. Each object is deleted by the function that produced it. Results travel up as
// bools, so a failed save reaches RunSeedWriter through WriteSeeds.
bool WriteManager(const String& root, const char* name, MonoManager& manager)
{
    const dynamic_array<uint8_t> bytes = fuzz::WriteStoredForm(manager);
    return fuzz::SaveSeed(root, "MonoManagerFuzz", name, bytes.data(), bytes.size());
}

dynamic_array<uint8_t> StoredForm(Object& object, uint8_t classByte)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The class byte goes in ahead of the stored bytes: 0 marks a TextAsset and 1 a MonoScript in
    // the calls below.
    bytes.push_back(classByte);
    const dynamic_array<uint8_t> stored = fuzz::WriteStoredForm(object);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    return bytes;
}

bool WriteScriptAssetSeeds(const String& root)
{
    TextAsset* text = static_cast<TextAsset*>(
        ProduceObject(TextAsset::GetStaticTypeRecord(), TextAsset::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    text->SetName("Notes");
    // The length is given because one measured from the pointer would stop at the first NUL, after
    // "line". It counts 4 + 1 + 4 + 1 + 3 = 13 characters and the literal's own terminator, 14
    // bytes, so the content also ends in a NUL.
    text->SetScript(String("line\0with\0nul", size_t(14)));
    const dynamic_array<uint8_t> textBytes = StoredForm(*text, 0);
    bool ok = fuzz::SaveSeed(root, "ScriptAssetFuzz", "text", textBytes.data(), textBytes.size());
    MonoScript* script = static_cast<MonoScript*>(
        ProduceObject(MonoScript::GetStaticTypeRecord(), MonoScript::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    script->SetName("Player");
    script->Init(String(), String("Outer/Player"), String("Game"), String("Assembly-CSharp.dll"), false);
    script->SetExecutionOrder(-10);
    const dynamic_array<uint8_t> scriptBytes = StoredForm(*script, 1);
    // The save stands left of the && so that the script seed is still written when the text seed
    // failed.
    ok = fuzz::SaveSeed(root, "ScriptAssetFuzz", "script", scriptBytes.data(), scriptBytes.size()) && ok;
    Object::Delete(text);
    Object::Delete(script);
    return ok;
}

bool WriteRunOnLoadSeed(const String& root)
{
    RuntimeInitializeOnLoadManager* manager = static_cast<RuntimeInitializeOnLoadManager*>(
        ProduceObject(RuntimeInitializeOnLoadManager::GetStaticTypeRecord(), RuntimeInitializeOnLoadManager::GetStaticTypeRecord(), 0,
                      kMemBaseObject, CreationMode::kRegister));
    manager->m_AssemblyNames.push_back(String("Assembly-CSharp.dll"));
    manager->m_NamespaceNames.push_back(String(""));
    RuntimeInitializeClassInfo klass;
    klass.m_ClassName = String("Boot");
    klass.m_NumOfMethods = 1;
    manager->m_ClassInfos.push_back(klass);
    RuntimeInitializeClassMethodInfo method;
    method.m_MethodName = String("Init");
    manager->m_ClassMethodInfos.push_back(method);
    manager->m_BeforeMethodExecutionOrders.push_back(0);
    manager->m_AfterMethodExecutionOrders.push_back(0);
    // The method list has one entry, so 0 is its only valid index. The 7 here and the -1 below lie
    // past either end of it.
    manager->m_AfterMethodExecutionOrders.push_back(7);
    manager->m_BeforeMorixMethodExecutionOrders.push_back(-1);
    const dynamic_array<uint8_t> bytes = fuzz::WriteStoredForm(*manager);
    const bool ok = fuzz::SaveSeed(root, "RunOnLoadManagerFuzz", "lists", bytes.data(), bytes.size());
    Object::Delete(manager);
    return ok;
}

bool WriteSeeds(const String& root)
{
    // A failure in the script asset seeds skips the run-on-load seed, but the manager seeds below
    // are written either way.
    bool scriptAssets = WriteScriptAssetSeeds(root) && WriteRunOnLoadSeed(root);
    MonoManager* manager = static_cast<MonoManager*>(
        ProduceObject(MonoManager::GetStaticTypeRecord(), MonoManager::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
    // This save has to come before SetAssemblyNames, as the same object is filled afterwards for
    // the second seed.
    bool ok = WriteManager(root, "empty", *manager);
    dynamic_array<String> names;
    dynamic_array<int32_t> types;
    // Only entries 0, 1 and 48 get a name. Entries 2 to 47 stay empty strings with type 0, so the
    // seed also holds a long run of blank names between the engine's and the game's.
    names.resize(49);
    types.resize_initialized(49, 0);
    names[0] = "MorixEngine.dll";
    names[1] = "MorixEngine.CoreModule.dll";
    names[48] = "Assembly-CSharp.dll";
    types[48] = kUserAssemblyType;
    manager->SetAssemblyNames(names, types);
    ok = WriteManager(root, "assemblies", *manager) && ok;
    Object::Delete(manager);
    return ok && scriptAssets;
}
} // namespace
} // namespace morix

int main(int argc, char** argv)
{
    return morix::fuzz::RunSeedWriter(argc, argv, &morix::InitializeMonoLayer, &morix::CleanupMonoLayer, &morix::WriteSeeds);
}
