#pragma once
// InputManager: the global manager (class 13, game-manager slot 1) that holds the legacy
// input model's state: which keys are held and which went down or up this frame, mouse and
// scroll movement, the joystick axis table, the named axes, the text typed this frame, the
// text-field and input-method settings, and the quit request the main loop polls.
//
// It never talks to the operating system: the window layer's event pump writes into it
// before each frame, scripts and the immediate-mode GUI read it during the frame, and the
// frame table closes the frame with EndFrame. Key codes and names are in KeyCodes.h.
//
// Threads: main thread only; no lock.

#include <cstdint>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Strings/String.h"
#include "Runtime/SceneContent/GameObjects/GlobalGameManager.h"
#include "Runtime/UserInput/InputAxis.h"
#include "Runtime/UserInput/KeyCodes.h"

namespace morix
{
constexpr int kJoystickAxisRows = 17;
constexpr int kJoystickAxisCount = 28;
constexpr int32_t kInputManagerVersion = 2;

enum IMECompositionMode : int32_t
{
    kIMECompositionAuto = 0,
    kIMECompositionOn = 1,
    kIMECompositionOff = 2,
};

class InputManager : public GlobalGameManager
{
public:
    explicit InputManager(MemoryLabel label);
    ~InputManager() override;

    MORIX_DECLARE_TYPE_RECORD();

    // Drops every axis and the composition string, then builds the default table.
    void Reset() override;
    // Clears the input state (ClearInput).
    void CheckConsistency() override;

    MORIX_DECLARE_OBJECT_TRANSFER();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The class hooks: the key-name map's life.
    static void InitializeClass();
    static void CleanupClass();

    // ---- Keys and buttons. Codes are 0 to 669; others are ignored or answer false.

    // A down sets the down bit only for a key not already held (a repeat is not a second
    // press); an up sets the up bit only for a held key.
    void SetKeyState(int key, bool down);
    // Held now, or went down this frame.
    bool GetKey(int key) const;
    bool GetKeyDown(int key) const;
    bool GetKeyUp(int key) const;
    bool GetMouseButton(int button) const { return GetKey(MouseButtonKey(button)); }
    bool GetMouseButtonDown(int button) const { return GetKeyDown(MouseButtonKey(button)); }
    bool GetMouseButtonUp(int button) const { return GetKeyUp(MouseButtonKey(button)); }
    bool GetAnyKey() const;
    bool GetAnyKeyDown() const;
    // The lowest code whose down bit is set, skipping the any-joystick buttons 330 to 349.
    bool GetFirstKeyDown(int& key) const;

    // ---- Joysticks: row 0 is the merged any-joystick row, rows 1 to 16 one joystick each.

    // 0 outside the table.
    float GetJoystickAxis(int row, int axisIndex) const;
    // Ignored outside the table.
    void SetJoystickAxis(int row, int axisIndex, float value);

    // ---- Axes.

    // Once a frame while playing: rebuilds joystick row 0, then steps every axis by the
    // frame's delta time.
    void UpdateAxes(float deltaTime);
    // The value of largest magnitude among the axes of that name (the first on ties); 0
    // when none has it.
    float GetAxis(const char* name) const;
    float GetAxisRaw(const char* name) const;
    // Any of the four buttons of any axis of that name held or down this frame.
    bool GetButton(const char* name) const;
    // The same over key axes only, with the down (up) bits.
    bool GetButtonDown(const char* name) const;
    bool GetButtonUp(const char* name) const;
    bool HasAxis(const char* name) const;
    void MakeDefaultAxes();
    void AppendSubmitCancelAxes();
    dynamic_array<InputAxis>& GetAxes() { return m_Axes; }
    const dynamic_array<InputAxis>& GetAxes() const { return m_Axes; }

    // ---- Pointer.

    const Vector2f& GetMouseDelta() const { return m_MouseDelta; }
    const Vector2f& GetScrollDelta() const { return m_ScrollDelta; }
    const Vector2f& GetMousePosition() const { return m_MousePosition; }
    void SetMouseDelta(const Vector2f& delta) { m_MouseDelta = delta; }
    void SetScrollDelta(const Vector2f& delta) { m_ScrollDelta = delta; }
    void SetMousePosition(const Vector2f& position) { m_MousePosition = position; }

    // ---- Text and input method.

    String& GetInputString() { return m_InputString; }
    const String& GetInputString() const { return m_InputString; }
    String& GetCompositionString() { return m_CompositionString; }
    const Vector2f& GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(const Vector2f& position) { m_CompositionCursorPos = position; }
    bool GetTextInputFlag() const { return m_TextFieldInput; }
    void SetTextInputFlag(bool focused) { m_TextFieldInput = focused; }
    bool GetEatKeyPressOnTextFieldFocus() const { return m_EatKeyPressOnTextFieldFocus; }
    void SetEatKeyPressOnTextFieldFocus(bool eat) { m_EatKeyPressOnTextFieldFocus = eat; }
    IMECompositionMode GetIMECompositionMode() const { return m_IMECompositionMode; }
    void SetIMECompositionMode(IMECompositionMode mode) { m_IMECompositionMode = mode; }
    bool GetIMEIsSelected() const { return m_IMEIsSelected; }
    void SetIMEIsSelected(bool selected) { m_IMEIsSelected = selected; }
    // Mode 1 true, mode 2 false, mode 0 the text-field flag.
    bool GetIMEActive() const;
    bool GetSimulateMouseWithTouches() const { return m_SimulateMouseWithTouches; }
    void SetSimulateMouseWithTouches(bool simulate) { m_SimulateMouseWithTouches = simulate; }

    // ---- Quit: the two flags are always set and cleared together; the main loop polls
    // the second, the quit path treats either as a quit in progress.

    void SetShouldQuit(bool quit);
    bool GetShouldQuit() const { return m_ShouldQuitPolled; }
    bool IsQuitRequested() const { return m_ShouldQuit || m_ShouldQuitPolled; }

    // ---- Frame operations.

    // Clears the down and up sets, the deltas and the input string; the held keys, the
    // position, the joysticks and the axes stay.
    void EndFrame();
    // Zeroes every axis, every key set, every joystick value and the deltas; the position,
    // the input string and the flags stay.
    void ClearInput();

    // The cluster state snapshot: axes, joystick table, the three key sets, deltas,
    // position and the two snapshot words, in the binary transfer layout.
    void WriteState(dynamic_array<uint8_t>& bytes);
    // Reads a snapshot written by WriteState. The key sets and the joystick table keep
    // their sizes: values beyond them are ignored. Bytes that end early read as zeros.
    void ReadState(const uint8_t* bytes, size_t size);

private:
    struct KeyBitSet
    {
        uint32_t* words = nullptr;
        uint32_t bitCount = 0;
        uint32_t wordCount = 0;
    };
    template<class Visit>
    void ForEachAxisNamed(const char* name, Visit visit) const;

    dynamic_array<InputAxis> m_Axes;
    KeyBitSet m_Held;
    KeyBitSet m_Down;
    KeyBitSet m_Up;
    Vector2f m_MouseDelta;
    Vector2f m_ScrollDelta;
    Vector2f m_MousePosition;
    float m_JoystickAxes[kJoystickAxisRows][kJoystickAxisCount];
    String m_InputString;
    String m_CompositionString;
    Vector2f m_CompositionCursorPos;
    bool m_TextFieldInput = false;
    bool m_EatKeyPressOnTextFieldFocus = true;
    IMECompositionMode m_IMECompositionMode = kIMECompositionAuto;
    bool m_IMEIsSelected = false;
    int32_t m_SnapshotWords[2] = {0, 0};
    bool m_ShouldQuit = false;
    bool m_ShouldQuitPolled = false;
    bool m_SimulateMouseWithTouches = true;
};

// The manager in slot 1: InputManagerInstance logs an error when there is none,
// InputManagerInstanceUnchecked answers null silently.
InputManager* InputManagerInstance();
InputManager* InputManagerInstanceUnchecked();

// Class 13, concrete. Main thread, before type indices are assigned.
void RegisterClass_InputManager();
} // namespace morix
