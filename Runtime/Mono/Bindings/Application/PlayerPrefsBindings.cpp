// The internal calls of "MorixEngine.PlayerPrefs": the run's preference store, typed values
// under string keys (a null key is the empty key, a null string value the empty string).
// DeleteAll writes the emptied store out at once; Save writes pending changes. Nothing
// throws. Main thread, as the store has no lock.

#include "Runtime/Settings/PlayerPrefs.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"

namespace morix
{
namespace
{
bool PlayerPrefs_TrySetInt(MonoString* key, int32_t value) { return PlayerPrefs::SetInt(ConvertManagedStringArgument(key), value); }

bool PlayerPrefs_TrySetFloat(MonoString* key, float value) { return PlayerPrefs::SetFloat(ConvertManagedStringArgument(key), value); }

bool PlayerPrefs_TrySetSetString(MonoString* key, MonoString* value)
{
    return PlayerPrefs::SetString(ConvertManagedStringArgument(key), ConvertManagedStringArgument(value));
}

int32_t PlayerPrefs_GetInt(MonoString* key, int32_t defaultValue)
{
    return PlayerPrefs::GetInt(ConvertManagedStringArgument(key), defaultValue);
}

float PlayerPrefs_GetFloat(MonoString* key, float defaultValue)
{
    return PlayerPrefs::GetFloat(ConvertManagedStringArgument(key), defaultValue);
}

MonoString* PlayerPrefs_GetString(MonoString* key, MonoString* defaultValue)
{
    const String value = PlayerPrefs::GetString(ConvertManagedStringArgument(key), ConvertManagedStringArgument(defaultValue));
    return NewManagedStringWithLength(value.c_str(), static_cast<uint32_t>(value.length()));
}

bool PlayerPrefs_HasKey(MonoString* key) { return PlayerPrefs::HasKey(ConvertManagedStringArgument(key)); }

void PlayerPrefs_DeleteKey(MonoString* key) { PlayerPrefs::DeleteKey(ConvertManagedStringArgument(key)); }

void PlayerPrefs_DeleteAll()
{
    PlayerPrefs::DeleteAll();
    PlayerPrefs::Sync();
}

void PlayerPrefs_Save() { PlayerPrefs::Sync(); }

// clang-format off
#define MORIX_PLAYER_PREFS_CALLS(CALL) \
    CALL("PlayerPrefs", TrySetInt, PlayerPrefs_TrySetInt) \
    CALL("PlayerPrefs", TrySetFloat, PlayerPrefs_TrySetFloat) \
    CALL("PlayerPrefs", TrySetSetString, PlayerPrefs_TrySetSetString) \
    CALL("PlayerPrefs", GetInt, PlayerPrefs_GetInt) \
    CALL("PlayerPrefs", GetFloat, PlayerPrefs_GetFloat) \
    CALL("PlayerPrefs", GetString, PlayerPrefs_GetString) \
    CALL("PlayerPrefs", HasKey, PlayerPrefs_HasKey) \
    CALL("PlayerPrefs", DeleteKey, PlayerPrefs_DeleteKey) \
    CALL("PlayerPrefs", DeleteAll, PlayerPrefs_DeleteAll) \
    CALL("PlayerPrefs", Save, PlayerPrefs_Save)
// clang-format on
MORIX_DEFINE_BINDING_TABLES(kPlayerPrefs, MORIX_PLAYER_PREFS_CALLS)
} // namespace

void RegisterPlayerPrefsBindings() { RegisterInternalCallTable(kPlayerPrefsNames, kPlayerPrefsFunctions); }
} // namespace morix
