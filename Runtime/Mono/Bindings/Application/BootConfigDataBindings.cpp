// The internal calls of "MorixEngine.BootConfigData": the boot configuration a managed
// BootConfigData wraps (its first field is the store's address; the player hands out the
// process-wide store). A null key reads as absent and changes nothing; a null value adds or
// leaves the key without values. Nothing throws. Main thread.

#include "Foundation/Startup/BootConfig.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedObjects.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
BootConfigData* StoreOf(MonoObject* self)
{
    return self != nullptr ? static_cast<BootConfigData*>(GetManagedObjectNativePointer(self)) : nullptr;
}

MonoString* BootConfigData_Get(MonoObject* self, MonoString* key)
{
    BootConfigData* store = StoreOf(self);
    const char* value = nullptr;
    if (store != nullptr && key != nullptr)
        value = store->GetValue(ConvertManagedStringArgument(key).c_str(), 0);
    return NewManagedString(value != nullptr ? value : "");
}

// The key and value texts are copied by the store.
template<void (BootConfigData::*Change)(const char*, const char*)>
void ChangeKey(MonoObject* self, MonoString* key, MonoString* value)
{
    BootConfigData* store = StoreOf(self);
    if (store == nullptr || key == nullptr)
        return;
    const String keyText = ConvertManagedStringArgument(key);
    const String valueText = ConvertManagedStringArgument(value);
    (store->*Change)(keyText.c_str(), value != nullptr ? valueText.c_str() : nullptr);
}

void BootConfigData_Append(MonoObject* self, MonoString* key, MonoString* value) { ChangeKey<&BootConfigData::Append>(self, key, value); }
void BootConfigData_Set(MonoObject* self, MonoString* key, MonoString* value) { ChangeKey<&BootConfigData::Set>(self, key, value); }

// clang-format off
#define MORIX_BOOT_CONFIG_DATA_CALLS(CALL) \
    CALL("BootConfigData", Get, BootConfigData_Get) \
    CALL("BootConfigData", Append, BootConfigData_Append) \
    CALL("BootConfigData", Set, BootConfigData_Set)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kBootConfigData, MORIX_BOOT_CONFIG_DATA_CALLS)
} // namespace

void RegisterBootConfigDataBindings() { RegisterInternalCallTable(kBootConfigDataNames, kBootConfigDataFunctions); }
} // namespace morix
