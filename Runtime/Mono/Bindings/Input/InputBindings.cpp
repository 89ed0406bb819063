// The internal calls of MorixEngine.Input and of the sensors (Compass, Gyroscope,
// LocationService): thin checks and conversions over the InputManager of slot 1, the window
// layer's input and the platform's fixed sensor answers. Calls that need the manager answer
// the neutral value without one (the lookup logs that it is missing). Main thread.

#include <cstring>

#include "Foundation/Logging/LogOutput.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Mono/Bindings/BindingRegistration.h"
#include "Runtime/Mono/Runtime/CorlibClassTable.h"
#include "Runtime/Mono/Runtime/ManagedArrays.h"
#include "Runtime/Mono/Runtime/ManagedExceptions.h"
#include "Runtime/Mono/Runtime/ManagedStrings.h"
#include "Runtime/Mono/Runtime/ScriptingRuntimeFunctionTable.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/Platform/Linux/WindowInputState.h"
#include "Runtime/UserInput/InputManager.h"
#include "Runtime/UserInput/KeyCodes.h"
#include "Runtime/UserInput/NamedJoystickRegistry.h"
#include "Runtime/UserInput/Sensors.h"

namespace morix
{
namespace
{
// Size in bytes of the stack buffer in KeyByName that holds a rejected key name, with one byte
// kept for the terminator.
constexpr size_t kKeyNameBufferSize = 1024;

// ---- Keys and buttons.

// 0 answers false untouched; codes outside 1..669 throw.
template<bool (InputManager::*Read)(int) const>
bool KeyByCode(int32_t key)
{
    // This test comes before the range check, so code 0 gives a quiet false instead of the
    // exception that -1 gets.
    if (key == kKeyNone)
        return false;
    // The upper bound is exclusive: kKeyCodeCount itself already throws. The check runs before the
    // manager lookup, so a bad code throws even when there is no InputManager.
    if (key < 0 || key >= kKeyCodeCount)
        ThrowArgumentException("Invalid KeyCode enum.");
    // The lookup result is tested before the member pointer is applied, so a missing manager reads
    // as "not pressed".
    const InputManager* input = InputManagerInstance();
    return input != nullptr && (input->*Read)(key);
}

// The converted name is released before a throw: a throw runs no destructors.
template<bool (InputManager::*Read)(int) const>
bool KeyByName(MonoString* name)
{
    // Declared outside the inner block because the exception message needs the text after the
    // String is gone. It is filled only when the name is unknown, and read only in that case.
    char unknown[kKeyNameBufferSize];
    int key;
    {
        // The String lives just for this block. Its destructor runs at the closing brace, ahead of
        // the throw below, which would otherwise skip it and leak the text.
        const String text = ConvertManagedStringArgument(name);
        key = StringToKey(text);
        if (key == kKeyNone)
        {
            // Longer names are cut to fit: a name of 1500 bytes keeps its first 1023 and the
            // terminator goes to index 1023, while a 5-byte name is copied whole and ended at
            // index 5.
            const size_t length = text.length() < sizeof(unknown) - 1 ? text.length() : sizeof(unknown) - 1;
            std::memcpy(unknown, text.c_str(), length);
            unknown[length] = '\0';
        }
    }
    // The same condition is tested a second time on purpose: the first test copies the name while
    // the String exists, this one throws once it has been destroyed. An empty or misspelt name
    // therefore raises an exception, whereas the numeric code 0 merely answers false.
    if (key == kKeyNone)
        ThrowArgumentException("Input Key named: %s is unknown", unknown);
    const InputManager* input = InputManagerInstance();
    return input != nullptr && (input->*Read)(key);
}

// Mouse buttons have no state of their own here. The index is turned into a key code by
// MouseButtonKey and read with the same InputManager methods as the keyboard. Valid indices run
// from 0 to kMouseButtonCount - 1, and others throw before the manager is looked up.
template<bool (InputManager::*Read)(int) const>
bool MouseButton(int32_t button)
{
    if (button < 0 || button >= kMouseButtonCount)
        ThrowArgumentException("Invalid mouse button index.");
    const InputManager* input = InputManagerInstance();
    return input != nullptr && (input->*Read)(MouseButtonKey(button));
}

// The InputManager method is a template argument, so these wrappers stay plain functions whose
// addresses can go into the binding table. Held, pressed and released differ just in the method
// they name.
bool GetKeyInt(int32_t key) { return KeyByCode<&InputManager::GetKey>(key); }
bool GetKeyDownInt(int32_t key) { return KeyByCode<&InputManager::GetKeyDown>(key); }
bool GetKeyUpInt(int32_t key) { return KeyByCode<&InputManager::GetKeyUp>(key); }
bool GetKeyString(MonoString* name) { return KeyByName<&InputManager::GetKey>(name); }
bool GetKeyDownString(MonoString* name) { return KeyByName<&InputManager::GetKeyDown>(name); }
bool GetKeyUpString(MonoString* name) { return KeyByName<&InputManager::GetKeyUp>(name); }
bool GetMouseButton(int32_t button) { return MouseButton<&InputManager::GetKey>(button); }
bool GetMouseButtonDown(int32_t button) { return MouseButton<&InputManager::GetKeyDown>(button); }
bool GetMouseButtonUp(int32_t button) { return MouseButton<&InputManager::GetKeyUp>(button); }

bool GetAnyKey()
{
    const InputManager* input = InputManagerInstance();
    return input != nullptr && input->GetAnyKey();
}

bool GetAnyKeyDown()
{
    const InputManager* input = InputManagerInstance();
    return input != nullptr && input->GetAnyKeyDown();
}

// ---- Axes: a null name is an empty one.

template<class Result, Result (InputManager::*Read)(const char*) const>
Result ByAxisName(MonoString* name)
{
    // The converted text must outlive the read, since the manager gets a bare pointer into it.
    const String text = ConvertManagedStringArgument(name);
    const InputManager* input = InputManagerInstance();
    // Result() is the neutral answer without a manager: 0.0f for the axis reads and false for the
    // button reads.
    return input != nullptr ? (input->*Read)(text.c_str()) : Result();
}

float GetAxis(MonoString* name) { return ByAxisName<float, &InputManager::GetAxis>(name); }
float GetAxisRaw(MonoString* name) { return ByAxisName<float, &InputManager::GetAxisRaw>(name); }
bool GetButton(MonoString* name) { return ByAxisName<bool, &InputManager::GetButton>(name); }
bool GetButtonDown(MonoString* name) { return ByAxisName<bool, &InputManager::GetButtonDown>(name); }
bool GetButtonUp(MonoString* name) { return ByAxisName<bool, &InputManager::GetButtonUp>(name); }

void ResetInputAxes() { ResetInputState(); }

// The window layer's joysticks, then the named registry's (empty texts for disconnected).
MonoArray* JoystickNames()
{
    // Both name lists come from the temporary allocator and end with this call. The managed array
    // made at the end is what the script receives.
    dynamic_array<String> names(kMemTempAlloc);
    GetJoystickNames(names);
    // A missing registry adds nothing. With two window joysticks and three registry entries the
    // script sees five names, the registry's at indices 2 to 4, so the order of these two steps
    // decides the index of each name.
    if (const NamedJoystickRegistry* registry = GetNamedJoystickRegistry())
    {
        dynamic_array<String> named(kMemTempAlloc);
        registry->GetNames(named);
        for (const String& name : named)
            names.push_back(name);
    }
    return NewManagedStringArray(names);
}

// The temporary String lives until the end of the full expression, so its pointer stays valid for
// the whole call.
bool JoystickPreconfigured(MonoString* name) { return IsJoystickPreconfigured(ConvertManagedStringArgument(name).c_str()); }

// ---- Pointer, text and input method.

void MousePosition(Vector3f* out)
{
    const InputManager* input = InputManagerInstance();
    // Without a manager the position is the default Vector2f. The managed side expects three
    // components, so z is filled with a constant 0.
    const Vector2f position = input != nullptr ? input->GetMousePosition() : Vector2f();
    *out = Vector3f(position.x, position.y, 0.0f);
}

void MouseScrollDelta(Vector2f* out)
{
    const InputManager* input = InputManagerInstance();
    *out = input != nullptr ? input->GetScrollDelta() : Vector2f();
}

bool MousePresent() { return IsMousePresent(); }

MonoString* InputString()
{
    const InputManager* input = InputManagerInstance();
    // The conversion to a managed string sits inside the same expression as the read, so the
    // character pointer is used before any temporary could be destroyed.
    return NewManagedString(input != nullptr ? input->GetInputString().c_str() : "");
}

MonoString* CompositionString()
{
    InputManager* input = InputManagerInstance();
    return NewManagedString(input != nullptr ? input->GetCompositionString().c_str() : "");
}

void GetCompositionCursorPos(Vector2f* out)
{
    const InputManager* input = InputManagerInstance();
    *out = input != nullptr ? input->GetCompositionCursorPos() : Vector2f();
}

void SetCompositionCursorPos(const Vector2f* position)
{
    if (InputManager* input = InputManagerInstance())
        input->SetCompositionCursorPos(*position);
}

int32_t GetIMECompositionMode()
{
    const InputManager* input = InputManagerInstance();
    // The neutral mode without a manager is kIMECompositionAuto.
    return input != nullptr ? input->GetIMECompositionMode() : kIMECompositionAuto;
}

void SetIMECompositionMode(IMECompositionMode mode)
{
    if (InputManager* input = InputManagerInstance())
        input->SetIMECompositionMode(mode);
}

// Shared body of the boolean getters below: the flag is read through the given method, and a
// missing manager reads as false.
template<bool (InputManager::*Read)() const>
bool ReadFlag()
{
    const InputManager* input = InputManagerInstance();
    return input != nullptr && (input->*Read)();
}

// Counterpart of ReadFlag for the setters. Without a manager the value is dropped and not
// remembered for a manager made later.
template<void (InputManager::*Write)(bool)>
void WriteFlag(bool value)
{
    if (InputManager* input = InputManagerInstance())
        (input->*Write)(value);
}

bool GetIMEIsSelected() { return ReadFlag<&InputManager::GetIMEIsSelected>(); }
bool GetEatKeyPress() { return ReadFlag<&InputManager::GetEatKeyPressOnTextFieldFocus>(); }
void SetEatKeyPress(bool eat) { WriteFlag<&InputManager::SetEatKeyPressOnTextFieldFocus>(eat); }
bool GetSimulateMouse() { return ReadFlag<&InputManager::GetSimulateMouseWithTouches>(); }
void SetSimulateMouse(bool simulate) { WriteFlag<&InputManager::SetSimulateMouseWithTouches>(simulate); }

// ---- Touches, acceleration and device facts.

int32_t TouchCount() { return GetTouchCount(); }

// The platform never has a touch to give: every index is out of range.
void GetTouch(int32_t index, void*)
{
    // The range check uses the same count that scripts get from TouchCount, so an index is
    // accepted only if that count covers it. With a count of 0, index 0 already throws.
    if (index < 0 || index >= GetTouchCount())
        ThrowArgumentException("Index out of bounds.");
    // Reached only if the platform reported a touch, as there is no code here to fill one in. The
    // unnamed output argument is never written, so returning normally would hand the script
    // untouched memory.
    ThrowEngineException("Internal error.");
}

bool TouchSupported() { return IsTouchSupported(); }
bool TouchPressureSupported() { return IsTouchPressureSupported(); }
bool StylusTouchSupported() { return IsStylusTouchSupported(); }
bool MultiTouchEnabled() { return IsMultiTouchEnabled(); }
// The value is ignored, and MultiTouchEnabled keeps answering what the platform layer says
// whatever a script has set.
void SetMultiTouchEnabled(bool) {}
void Acceleration(Vector3f* out) { *out = GetAcceleration(); }
int32_t AccelerationEventCount() { return GetAccelerationEventCount(); }

void GetAccelerationEvent(int32_t index, void*)
{
    // Works as in GetTouch: the count bounds the index, and an index inside it ends in the engine
    // exception because no event can be delivered.
    if (index < 0 || index >= GetAccelerationEventCount())
        ThrowArgumentException("Index out of bounds.");
    ThrowEngineException("Internal error.");
}

int32_t DeviceOrientation() { return GetDeviceOrientation(); }
bool GetCompensateSensorsCall() { return GetCompensateSensors(); }
void SetCompensateSensorsCall(bool compensate) { SetCompensateSensors(compensate); }
bool IsGyroAvailable() { return IsGyroscopeAvailable(); }
int32_t MainGyroIndex() { return GetMainGyroscopeIndex(); }
bool GetBackButtonLeavesAppCall() { return GetBackButtonLeavesApp(); }
void SetBackButtonLeavesAppCall(bool leaves) { SetBackButtonLeavesApp(leaves); }

// ---- Gyroscope: the index comes first and changes nothing.

void GyroRotationRate(int32_t index, Vector3f* out) { *out = GetGyroscopeRotationRate(index); }
// Vectors and quaternions go back through an output pointer, while the plain bool and float
// answers are returned directly.
void GyroRotationRateUnbiased(int32_t index, Vector3f* out) { *out = GetGyroscopeRotationRateUnbiased(index); }
void GyroGravity(int32_t index, Vector3f* out) { *out = GetGyroscopeGravity(index); }
void GyroUserAcceleration(int32_t index, Vector3f* out) { *out = GetGyroscopeUserAcceleration(index); }
void GyroAttitude(int32_t index, Quaternionf* out) { *out = GetGyroscopeAttitude(index); }
bool GyroGetEnabled(int32_t index) { return IsGyroscopeEnabled(index); }
void GyroSetEnabled(int32_t index, bool enabled) { SetGyroscopeEnabled(index, enabled); }
float GyroGetUpdateInterval(int32_t index) { return GetGyroscopeUpdateInterval(index); }
void GyroSetUpdateInterval(int32_t index, float interval) { SetGyroscopeUpdateInterval(index, interval); }

// ---- Compass.

float CompassMagneticHeading() { return GetCompassRecord().magneticHeading; }
// Each compass getter fetches the record anew, so values read by separate calls are not tied
// together as one sample.
float CompassTrueHeading() { return GetCompassRecord().trueHeading; }
float CompassHeadingAccuracy() { return GetCompassRecord().headingAccuracy; }
void CompassRawVector(Vector3f* out) { *out = GetCompassRecord().rawVector; }
double CompassTimestamp() { return GetCompassRecord().timestamp; }
bool CompassGetEnabled() { return IsCompassEnabled(); }
void CompassSetEnabled(bool enabled) { SetCompassEnabled(enabled); }

// ---- Location service.

bool LocationEnabledByUser() { return IsLocationServiceEnabledByUser(); }
int32_t LocationStatus() { return GetLocationServiceStatus(); }

LocationRecord LocationLastData()
{
    // A service that is not running causes a log line and no exception: the script still gets
    // whatever GetLastLocation holds.
    if (GetLocationServiceStatus() != kLocationServiceRunning)
        LogPrintf("Location service updates are not enabled. Check LocationService.status before querying last location.\n");
    return GetLastLocation();
}

void LocationStart(float desiredAccuracy, float updateDistance) { StartLocationUpdates(desiredAccuracy, updateDistance); }
void LocationStop() { StopLocationUpdates(); }

// clang-format off
const char* const kInputNames[] = {
#define MORIX_INPUT_BINDING(klass, method, function) "MorixEngine." #klass "::" #method,
#include "Runtime/Mono/Bindings/Input/InputBindings.inc"
#undef MORIX_INPUT_BINDING
    nullptr,
};
// The same list file is expanded a second time with another macro body, so entry i here always
// belongs to name i above. A new binding is one new row in that list. The names array has one
// entry more, its closing nullptr, which the assertion below allows for.
const void* const kInputFunctions[] = {
#define MORIX_INPUT_BINDING(klass, method, function) reinterpret_cast<const void*>(&function),
#include "Runtime/Mono/Bindings/Input/InputBindings.inc"
#undef MORIX_INPUT_BINDING
};
// clang-format on
static_assert(sizeof(kInputNames) / sizeof(kInputNames[0]) == sizeof(kInputFunctions) / sizeof(kInputFunctions[0]) + 1,
              "one function per name");
} // namespace

// Registers the whole table, so the Input, Gyroscope and LocationService calls depend on this
// function as much as the Compass ones do.
void RegisterCompassBindings() { RegisterInternalCallTable(kInputNames, kInputFunctions); }
} // namespace morix
