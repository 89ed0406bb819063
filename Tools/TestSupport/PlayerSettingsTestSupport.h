#pragma once
// Settings objects for the tests of the settings and of their readers: managers made at run
// time and deleted when the test ends, the player settings installed in their manager slot
// for the length of a test, and a display-services record that records what the settings
// asked of it.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Settings/PlayerDisplayServices.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace morix::test
{
// Managers made by a test, deleted (and so taken out of their slots) when it ends.
class MadeManagers
{
public:
    MadeManagers() = default;
    MadeManagers(const MadeManagers&) = delete;
    MadeManagers& operator=(const MadeManagers&) = delete;
    ~MadeManagers()
    {
        for (Object* object : m_Made)
            Object::Delete(object);
    }

    template<class T>
    T* Make()
    {
        T* object =
            static_cast<T*>(ProduceObject(T::GetStaticTypeRecord(), T::GetStaticTypeRecord(), 0, kMemBaseObject, CreationMode::kRegister));
        m_Made.push_back(object);
        return object;
    }
    // A player settings object in slot 0.
    PlayerSettings* InstallPlayerSettings()
    {
        PlayerSettings* settings = Make<PlayerSettings>();
        SetGameManagerByIndex(kManagerSlotPlayerSettings, settings);
        return settings;
    }

private:
    std::vector<Object*> m_Made;
};

// Installed while it lives, in place of the record the start-up installed (put back after):
// a graphics device exists when hasDevice is set, and every cursor the settings set is recorded.
class RecordingDisplay
{
public:
    struct Cursor
    {
        Object* texture;
        Vector2f hotspot;
    };

    explicit RecordingDisplay(bool hasDevice)
        : m_Previous(GetPlayerDisplayServices())
    {
        s_HasDevice = hasDevice;
        s_Cursors.clear();
        SetPlayerDisplayServices(&kRecord);
    }
    ~RecordingDisplay() { SetPlayerDisplayServices(m_Previous); }
    RecordingDisplay(const RecordingDisplay&) = delete;
    RecordingDisplay& operator=(const RecordingDisplay&) = delete;

    const std::vector<Cursor>& Cursors() const { return s_Cursors; }

private:
    const PlayerDisplayServices* m_Previous;

    static bool HasDevice() { return s_HasDevice; }
    static void SetCursor(Object* texture, const Vector2f& hotspot) { s_Cursors.push_back(Cursor{texture, hotspot}); }

    static inline bool s_HasDevice = false;
    static inline std::vector<Cursor> s_Cursors;
    static constexpr PlayerDisplayServices kRecord = {&HasDevice, &SetCursor};
};
} // namespace morix::test
