#pragma once
// InputAxis: one named virtual control of the legacy input model ("Horizontal", "Fire1",
// "Mouse X" ...). Once a frame InputManager::UpdateAxes turns the raw key, mouse and joystick
// state into the axis's smoothed value; scripts ask for it by name. Axes are the
// InputManager's serialized "m_Axes"; buttons are stored by key name.
//
// Threads: main thread (the manager's).

#include <cstdint>

#include "Foundation/Strings/String.h"

namespace morix
{
class InputManager;

enum InputAxisType : int32_t
{
    kAxisKeyOrMouseButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystickAxis = 2,
};

constexpr int32_t kInputAxisVersion = 3;

// 32-bit FNV-1a of the name's bytes: by-name lookups compare it before the text.
uint32_t HashInputAxisName(const char* name, size_t length);

class InputAxis
{
public:
    InputAxis();
    explicit InputAxis(const char* name);

    static constexpr bool kTriviallyRelocatable = true;
    static const char* GetTypeString() { return "InputAxis"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // ---- Presets of the default table.
    void SetKeyDefaults(int positive, int negative, int altPositive, int altNegative);
    void SetButtonDefaults(int positive, int altPositive);
    void SetMouseDefaults(int movementAxis);
    void SetJoystickDefaults(int joystickAxis);

    // One frame's step (dt: the frame's delta time in seconds).
    void Update(const InputManager& input, float dt);
    // Zeroes value and raw value.
    void ClearValue();

    float GetValue() const { return m_Value; }
    // The raw value for key axes (-1, 0 or 1), the value for every other type.
    float GetValueRaw() const { return type == kAxisKeyOrMouseButton ? m_RawValue : m_Value; }
    float GetStoredRawValue() const { return m_RawValue; }
    String GetDescriptiveName(bool negativeSide) const;

    const String& GetName() const { return m_Name; }
    void SetName(const char* name);
    uint32_t GetNameHash() const { return m_NameHash; }
    bool HasName(const char* name, size_t length, uint32_t hash) const;

    String descriptiveName;
    String descriptiveNegativeName;
    int positiveButton = 0;
    int negativeButton = 0;
    int altPositiveButton = 0;
    int altNegativeButton = 0;
    int joyNum = 0;
    int type = kAxisKeyOrMouseButton;
    int axis = 0;
    float gravity = 0.0f;
    float dead = 0.001f;
    float sensitivity = 0.1f;
    bool snap = false;
    bool invert = false;

private:
    void UpdateKeyAxis(const InputManager& input, float dt);

    String m_Name;
    uint32_t m_NameHash;
    float m_Value = 0.0f;
    float m_RawValue = 0.0f;
};
} // namespace morix
