/*
 * Keeps one input axis up to date and moves it through serialization. Update takes back the
 * inversion of the stored value, computes the new value by axis type, with key axes handed to
 * UpdateKeyAxis, and applies the inversion again. The smoothed value carries over from frame to
 * frame for key axes, while mouse and joystick axes compute it afresh. The name and its hash must
 * always change together, because HasName rejects on the hash first; SetName and Transfer both see
 * to that.
 */
#include "Runtime/UserInput/InputAxis.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Runtime/Serialization/TransferImplementation.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/KeyCodes.h"

namespace morix
{
uint32_t HashInputAxisName(const char* name, size_t length)
{
    uint32_t hash = 0x811C9DC5u;
    // The cast makes bytes above 127 hash alike whether char is signed or not. The unsigned
    // product wraps modulo 2^32, which the hash relies on.
    for (size_t i = 0; i < length; ++i)
        hash = (hash ^ static_cast<uint8_t>(name[i])) * 16777619u;
    return hash;
}

// An unnamed axis gets the hash of an empty name, so the hash matches the name from the start.
InputAxis::InputAxis() : m_NameHash(HashInputAxisName("", 0)) {}

InputAxis::InputAxis(const char* name) : InputAxis() { SetName(name); }

void InputAxis::SetName(const char* name)
{
    m_Name = name;
    m_NameHash = HashInputAxisName(m_Name.c_str(), m_Name.length());
}

bool InputAxis::HasName(const char* name, size_t length, uint32_t hash) const
{
    // The hash must come from HashInputAxisName over the same bytes. The length test has to
    // precede memcmp, which would otherwise read past the shorter name.
    return m_NameHash == hash && m_Name.length() == length && std::memcmp(m_Name.c_str(), name, length) == 0;
}

void InputAxis::SetKeyDefaults(int positive, int negative, int altPositive, int altNegative)
{
    positiveButton = positive;
    negativeButton = negative;
    altPositiveButton = altPositive;
    altNegativeButton = altNegative;
    type = kAxisKeyOrMouseButton;
    // At 3 units per second a held key takes a third of a second to go from 0 to 1, and the value
    // falls back equally fast after release.
    gravity = 3.0f;
    sensitivity = 3.0f;
    snap = true;
}

void InputAxis::SetButtonDefaults(int positive, int altPositive)
{
    positiveButton = positive;
    altPositiveButton = altPositive;
    negativeButton = 0;
    altNegativeButton = 0;
    type = kAxisKeyOrMouseButton;
    // Large enough to act at once: at 60 frames a second one step is about 16.7, which the clamp
    // cuts to 1, and release drops to 0 in a single frame.
    gravity = 1000.0f;
    sensitivity = 1000.0f;
    snap = false;
}

void InputAxis::SetMouseDefaults(int movementAxis)
{
    type = kAxisMouseMovement;
    axis = movementAxis;
    dead = 0.0f;
    sensitivity = 0.1f;
}

void InputAxis::SetJoystickDefaults(int joystickAxis)
{
    type = kAxisJoystickAxis;
    axis = joystickAxis;
    sensitivity = 1.0f;
    dead = 0.19f;
    gravity = 0.0f;
    snap = false;
    invert = false;
}

void InputAxis::ClearValue()
{
    m_Value = 0.0f;
    m_RawValue = 0.0f;
}

void InputAxis::UpdateKeyAxis(const InputManager& input, float dt)
{
    const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
    const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
    // Opposite keys cancel in the raw value only; the smoothed value stays where it was, with no
    // pull towards zero.
    if (positive && negative)
    {
        m_RawValue = 0.0f;
        return;
    }
    if (positive)
    {
        // With snap, a change of direction spends this frame going to zero, and the ramp starts
        // with the next one.
        if (snap && m_Value < 0.0f)
            m_Value = 0.0f;
        else
        {
            // Without snap, gravity helps while the value is still on the other side. From -0.5
            // with dt 0.1 and both rates at 3, sensitivity gives -0.2 and gravity then 0.1.
            m_Value += dt * sensitivity;
            if (m_Value < 0.0f)
                m_Value += dt * gravity;
        }
        m_Value = std::min(m_Value, 1.0f);
        m_RawValue = 1.0f;
        return;
    }
    if (negative)
    {
        if (snap && m_Value > 0.0f)
            m_Value = 0.0f;
        else
        {
            m_Value -= dt * sensitivity;
            if (m_Value > 0.0f)
                m_Value -= dt * gravity;
        }
        m_Value = std::max(m_Value, -1.0f);
        m_RawValue = -1.0f;
        return;
    }
    m_RawValue = 0.0f;
    // Without gravity the axis keeps its last value after the keys are released.
    if (gravity == 0.0f)
        return;
    // The fall stops at zero instead of crossing it: 0.02 less a step of 0.05 becomes 0, not
    // -0.03.
    if (m_Value > 0.0f)
    {
        m_Value -= dt * gravity;
        if (m_Value < 0.0f)
            m_Value = 0.0f;
    }
    else if (m_Value < 0.0f)
    {
        m_Value += dt * gravity;
        if (m_Value > 0.0f)
            m_Value = 0.0f;
    }
}

void InputAxis::Update(const InputManager& input, float dt)
{
    // The value is kept inverted between frames.
    if (invert)
        m_Value = -m_Value;

    if (type == kAxisMouseMovement)
    {
        float v;
        // Axis 2 and any number not listed read the vertical scroll.
        switch (axis)
        {
            case 0: v = input.GetMouseDelta().x; break;
            case 1: v = input.GetMouseDelta().y; break;
            case 3: v = input.GetScrollDelta().x; break;
            default: v = input.GetScrollDelta().y; break;
        }
        m_RawValue = v;
        // Mouse values are already per-frame movement, so they are neither scaled by dt nor
        // clamped to the -1 to 1 range.
        m_Value = v * sensitivity;
    }
    else if (type == kAxisJoystickAxis)
    {
        const float v = input.GetJoystickAxis(joyNum, axis);
        m_RawValue = v;
        // Sensitivity is applied before the dead zone. What lies outside the zone is stretched to
        // start at 0: with sensitivity 1 and dead 0.19, an input of 0.595 gives 0.405 / 0.81 =
        // 0.5.
        const float x = v * sensitivity;
        if (x > 1.0f)
            m_Value = 1.0f;
        else if (x < -1.0f)
            m_Value = -1.0f;
        else if (-dead < x && x < dead)
            m_Value = 0.0f;
        else if (x > 0.0f)
            m_Value = (x - dead) / (1.0f - dead);
        else
            m_Value = -((-x - dead) / (1.0f - dead));
    }
    else if (type == kAxisKeyOrMouseButton)
        UpdateKeyAxis(input, dt);

    if (invert)
    {
        m_Value = -m_Value;
        // The raw value is flipped only here because each of the three axis types sets it anew
        // every frame.
        m_RawValue = -m_RawValue;
    }
}

String InputAxis::GetDescriptiveName(bool negativeSide) const
{
    if (negativeSide)
    {
        if (!descriptiveNegativeName.empty())
            return descriptiveNegativeName;
        // Falls back to the axis name when there is no descriptive one, so "Horizontal" becomes
        // "Horizontal (-)".
        String name(descriptiveName.empty() ? m_Name : descriptiveName);
        name.AppendCString(" (-)");
        return name;
    }
    if (!descriptiveName.empty())
    {
        String name(descriptiveName);
        // The plus sign is needed only to tell the two sides apart, so it is left out when the
        // negative side has a text of its own.
        if (negativeButton != 0 && descriptiveNegativeName.empty())
            name.AppendCString(" (+)");
        return name;
    }
    String name(m_Name);
    if (negativeButton != 0)
        name.AppendCString(" (+)");
    return name;
}

namespace
{
// A button travels as its key name; reading turns the name back into a code, and the
// tolerant read does so only for a field the data holds.
template<class TransferFunction>
void TransferButton(TransferFunction& transfer, int& keyCode, const char* fieldName)
{
    // When writing, this is the text that goes out; when reading, it is the buffer the field is
    // read into.
    String keyName = KeyToString(keyCode);
    transfer.Transfer(keyName, fieldName);
    if constexpr (TransferFunction::IsReading())
    {
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
        {
            if (!transfer.DidReadLastField())
                return;
        }
        keyCode = StringToKey(keyName);
    }
}
} // namespace

template<class TransferFunction>
void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kInputAxisVersion);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        // Axes hold no references; the remapping pass only refreshes the hash.
        m_NameHash = HashInputAxisName(m_Name.c_str(), m_Name.length());
        return;
    }
    else
    {
        transfer.Transfer(m_Name, "m_Name");
        // Reading may have replaced the name, so the hash is computed again at once; when writing,
        // this gives the same value.
        m_NameHash = HashInputAxisName(m_Name.c_str(), m_Name.length());
        transfer.Transfer(descriptiveName, "descriptiveName");
        transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
        TransferButton(transfer, negativeButton, "negativeButton");
        TransferButton(transfer, positiveButton, "positiveButton");
        TransferButton(transfer, altNegativeButton, "altNegativeButton");
        TransferButton(transfer, altPositiveButton, "altPositiveButton");
        transfer.Transfer(gravity, "gravity");
        transfer.Transfer(dead, "dead");
        transfer.Transfer(sensitivity, "sensitivity");
        transfer.Transfer(snap, "snap");
        transfer.Transfer(invert, "invert");
        // The two bools before this leave the position off a four-byte boundary, and the integers
        // that follow start on one.
        transfer.Align();
        transfer.Transfer(type, "type");
        transfer.Transfer(axis, "axis");
        transfer.Transfer(joyNum, "joyNum");
    }
}

// The body of Transfer is visible only in this source file, so its instantiations have to be made
// here.
MORIX_INSTANTIATE_TRANSFER_ROUTINE(InputAxis);
} // namespace morix
