/*
 * Turns key, pointer and joystick writes into per-frame answers about keys and named axes.
 * SetKeyState keeps three bit sets of one size, held, down and up, which the key queries read
 * directly and the button queries read through the codes stored in the axes. UpdateAxes merges the
 * joystick rows and then steps the axes, whose values GetAxis compares by name. EndFrame has to
 * follow a frame's readers, as it drops the down and up bits they depend on. WriteState and
 * ReadState move the same fields in the same order, so a change to one needs the matching change
 * in the other.
 */
#include "Runtime/UserInput/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "Foundation/Containers/BitArray.h"
#include "Foundation/Logging/Log.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Objects/Types/ClassRegistration.h"
#include "Runtime/Objects/Types/ClassRegistrationEntry.h"
#include "Runtime/Serialization/MemoryStreamCache.h"
#include "Runtime/Serialization/TransferImplementation.h"

namespace morix
{
namespace
{
constexpr int kFirstAnyJoystickKey = kKeyJoystickButton0;
// Codes 330 to 349 are the buttons of any joystick; those of single joysticks start at 330 + 20 =
// 350.
constexpr int kFirstSingleJoystickKey = kKeyJoystickButton0 + kJoystickButtonsPerJoystick;

bool IsKeyCode(int key) { return key >= 0 && key < kKeyCodeCount; }

// Whole words are tested, so a set bit above the last key code would also count as a pressed key.
bool AnyBitSet(const uint32_t* words, uint32_t wordCount)
{
    for (uint32_t i = 0; i < wordCount; ++i)
    {
        if (words[i] != 0)
            return true;
    }
    return false;
}

InputAxis MakeAxis(const char* name) { return InputAxis(name); }
} // namespace

MORIX_IMPLEMENT_TYPE_RECORD(InputManager);

// Builds the default axes at once, so the table is filled before any stored settings are read.
// StringToKey works here with or without the key-name map.
InputManager::InputManager(MemoryLabel label)
    : GlobalGameManager(label)
    , m_Axes(kMemDynamicArray)
    , m_InputString(kMemString)
    , m_CompositionString(kMemString)
{
    for (KeyBitSet* set : {&m_Held, &m_Down, &m_Up})
    {
        set->bitCount = kKeyCodeCount;
        set->wordCount = static_cast<uint32_t>(BitArrayWordCount(kKeyCodeCount));
        set->words = AllocateBitArray(kKeyCodeCount, kMemDefault);
    }
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    MakeDefaultAxes();
}

InputManager::~InputManager()
{
    // The label has to match the one the constructor allocated the words with.
    for (KeyBitSet* set : {&m_Held, &m_Down, &m_Up})
        FreeBitArray(set->words, kMemDefault);
}

void InputManager::Reset()
{
    GlobalGameManager::Reset();
    // MakeDefaultAxes only appends, so without this clear each reset would add another set of
    // default axes behind the present ones.
    m_Axes.clear();
    m_CompositionString.clear();
    MakeDefaultAxes();
}

void InputManager::CheckConsistency()
{
    GlobalGameManager::CheckConsistency();
    ClearInput();
}

void InputManager::InitializeClass() { BuildKeyNameMap(); }

void InputManager::CleanupClass() { DestroyKeyNameMap(); }

void InputManager::SetKeyState(int key, bool down)
{
    if (!IsKeyCode(key) || m_Held.words == nullptr)
        return;
    // Read before any bit changes, because the down and up bits record changes of state and not
    // calls. Down, down, up within one frame sets the down bit once, then the up bit, and leaves
    // the key not held; both edges stay visible until EndFrame.
    const bool held = IsBitSet(m_Held.words, static_cast<uint64_t>(key));
    if (down)
    {
        if (!held)
            SetBit(m_Down.words, static_cast<uint64_t>(key), true);
        SetBit(m_Held.words, static_cast<uint64_t>(key), true);
    }
    else
    {
        if (held)
            SetBit(m_Up.words, static_cast<uint64_t>(key), true);
        SetBit(m_Held.words, static_cast<uint64_t>(key), false);
    }
}

bool InputManager::GetKey(int key) const
{
    if (!IsKeyCode(key) || m_Held.words == nullptr)
        return false;
    // The down bit covers a key pressed and released within one frame: its held bit is already
    // clear again, yet the press still reads as true until EndFrame.
    return IsBitSet(m_Held.words, static_cast<uint64_t>(key)) || IsBitSet(m_Down.words, static_cast<uint64_t>(key));
}

bool InputManager::GetKeyDown(int key) const
{
    return IsKeyCode(key) && m_Down.words != nullptr && IsBitSet(m_Down.words, static_cast<uint64_t>(key));
}

bool InputManager::GetKeyUp(int key) const
{
    return IsKeyCode(key) && m_Up.words != nullptr && IsBitSet(m_Up.words, static_cast<uint64_t>(key));
}

bool InputManager::GetAnyKey() const
{
    if (m_Held.words == nullptr)
        return false;
    return AnyBitSet(m_Held.words, m_Held.wordCount) || AnyBitSet(m_Down.words, m_Down.wordCount);
}

bool InputManager::GetAnyKeyDown() const { return m_Down.words != nullptr && AnyBitSet(m_Down.words, m_Down.wordCount); }

bool InputManager::GetFirstKeyDown(int& key) const
{
    for (int code = 0; code < kKeyCodeCount; ++code)
    {
        // Jumps from 330 to 350 within the same pass, so 350 itself is still tested. A joystick
        // press is thus reported with that joystick's own code even if the any-joystick bit is set
        // as well.
        if (code == kFirstAnyJoystickKey)
            code = kFirstSingleJoystickKey;
        if (GetKeyDown(code))
        {
            key = code;
            return true;
        }
    }
    return false;
}

float InputManager::GetJoystickAxis(int row, int axisIndex) const
{
    if (row < 0 || row >= kJoystickAxisRows || axisIndex < 0 || axisIndex >= kJoystickAxisCount)
        return 0.0f;
    return m_JoystickAxes[row][axisIndex];
}

void InputManager::SetJoystickAxis(int row, int axisIndex, float value)
{
    if (row < 0 || row >= kJoystickAxisRows || axisIndex < 0 || axisIndex >= kJoystickAxisCount)
        return;
    // A value written to row 0 lasts only until the next UpdateAxes, which rebuilds that row from
    // the others.
    m_JoystickAxes[row][axisIndex] = value;
}

void InputManager::UpdateAxes(float deltaTime)
{
    // Row 0 holds, per axis, the strongest deflection over all joysticks; the lowest
    // joystick wins ties.
    float* merged = m_JoystickAxes[0];
    // Row 0 has to be zeroed first: an earlier maximum would otherwise outlast a stick that has
    // gone back to its centre.
    for (int axisIndex = 0; axisIndex < kJoystickAxisCount; ++axisIndex)
        merged[axisIndex] = 0.0f;
    for (int row = 1; row < kJoystickAxisRows; ++row)
    {
        for (int axisIndex = 0; axisIndex < kJoystickAxisCount; ++axisIndex)
        {
            const float value = m_JoystickAxes[row][axisIndex];
            // Compares magnitudes but stores the signed value: 0.5 from joystick 1 and -0.8 from
            // joystick 2 give -0.8. A NaN fails the comparison and is not merged.
            if (std::fabs(value) > std::fabs(merged[axisIndex]))
                merged[axisIndex] = value;
        }
    }
    // Runs after the merge, so an axis that reads row 0 through the manager gets the newly merged
    // values.
    for (InputAxis& inputAxis : m_Axes)
        inputAxis.Update(*this, deltaTime);
}

// Visits each axis with the name, in table order, since names may repeat: the default table has a
// key axis and a stick axis both called Horizontal. The hash is computed once per query and handed
// to HasName with the text and its length. A null name is looked up as the empty name.
template<class Visit>
void InputManager::ForEachAxisNamed(const char* name, Visit visit) const
{
    const size_t length = name == nullptr ? 0 : std::strlen(name);
    const uint32_t hash = HashInputAxisName(name == nullptr ? "" : name, length);
    for (const InputAxis& inputAxis : m_Axes)
    {
        if (inputAxis.HasName(name == nullptr ? "" : name, length, hash))
            visit(inputAxis);
    }
}

float InputManager::GetAxis(const char* name) const
{
    float result = 0.0f;
    // Values are not added up: a key axis at 1 and a stick axis at 0.4 give 1, while -0.7 beats
    // 0.4 and keeps its sign.
    ForEachAxisNamed(name, [&](const InputAxis& inputAxis) {
        if (std::fabs(inputAxis.GetValue()) > std::fabs(result))
            result = inputAxis.GetValue();
    });
    return result;
}

float InputManager::GetAxisRaw(const char* name) const
{
    float result = 0.0f;
    // The raw values are compared among themselves, so the axis chosen here may differ from the
    // one GetAxis chooses for the same name.
    ForEachAxisNamed(name, [&](const InputAxis& inputAxis) {
        if (std::fabs(inputAxis.GetValueRaw()) > std::fabs(result))
            result = inputAxis.GetValueRaw();
    });
    return result;
}

bool InputManager::GetButton(const char* name) const
{
    bool pressed = false;
    // The axis type is not looked at, unlike in the down and up queries, so button codes stored in
    // a mouse or joystick axis count too. Code 0, which the default rows pass for an empty slot,
    // is tested like any other code.
    ForEachAxisNamed(name, [&](const InputAxis& inputAxis) {
        pressed = pressed || GetKey(inputAxis.positiveButton) || GetKey(inputAxis.negativeButton) || GetKey(inputAxis.altPositiveButton) ||
                  GetKey(inputAxis.altNegativeButton);
    });
    return pressed;
}

bool InputManager::GetButtonDown(const char* name) const
{
    bool pressed = false;
    ForEachAxisNamed(name, [&](const InputAxis& inputAxis) {
        // Axes of other types give no press here, even where GetButton reports their buttons as
        // held.
        if (inputAxis.type != kAxisKeyOrMouseButton)
            return;
        pressed = pressed || GetKeyDown(inputAxis.positiveButton) || GetKeyDown(inputAxis.negativeButton) ||
                  GetKeyDown(inputAxis.altPositiveButton) || GetKeyDown(inputAxis.altNegativeButton);
    });
    return pressed;
}

bool InputManager::GetButtonUp(const char* name) const
{
    bool released = false;
    ForEachAxisNamed(name, [&](const InputAxis& inputAxis) {
        if (inputAxis.type != kAxisKeyOrMouseButton)
            return;
        // One button going up is enough, even if another button of the same name is still held;
        // GetButton then stays true while this is true as well.
        released = released || GetKeyUp(inputAxis.positiveButton) || GetKeyUp(inputAxis.negativeButton) ||
                   GetKeyUp(inputAxis.altPositiveButton) || GetKeyUp(inputAxis.altNegativeButton);
    });
    return released;
}

bool InputManager::HasAxis(const char* name) const
{
    bool found = false;
    ForEachAxisNamed(name, [&](const InputAxis&) { found = true; });
    return found;
}

// Appends 18 axes: 2 key, 4 button, 3 mouse, 2 stick and 4 joystick-button axes, then the 3 Submit
// and Cancel axes. The order counts, as GetAxis keeps the earlier axis on a tie and the key axes
// stand before the stick axes of the same names.
void InputManager::MakeDefaultAxes()
{
    struct KeyRow
    {
        const char* name;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
    };
    static constexpr KeyRow kKeyRows[] = {
        {"Horizontal", "right", "left", "d", "a"},
        {"Vertical", "up", "down", "w", "s"},
    };
    struct ButtonRow
    {
        const char* name;
        const char* positive;
        const char* altPositive;
    };
    static constexpr ButtonRow kKeyButtonRows[] = {
        {"Fire1", "left ctrl", "mouse 0"},
        {"Fire2", "left alt", "mouse 1"},
        {"Fire3", "left shift", "mouse 2"},
        {"Jump", "space", ""},
    };
    static constexpr ButtonRow kJoystickButtonRows[] = {
        {"Fire1", "joystick button 0", ""},
        {"Fire2", "joystick button 1", ""},
        {"Fire3", "joystick button 2", ""},
        {"Jump", "joystick button 3", ""},
    };
    static constexpr const char* kMouseRows[] = {"Mouse X", "Mouse Y", "Mouse ScrollWheel"};

    for (const KeyRow& row : kKeyRows)
    {
        InputAxis inputAxis = MakeAxis(row.name);
        inputAxis.SetKeyDefaults(StringToKey(row.positive), StringToKey(row.negative), StringToKey(row.altPositive),
                                 StringToKey(row.altNegative));
        m_Axes.push_back(inputAxis);
    }
    for (const ButtonRow& row : kKeyButtonRows)
    {
        InputAxis inputAxis = MakeAxis(row.name);
        // The empty alternative of Jump comes back from StringToKey as code 0, the value the
        // joystick button rows below pass directly.
        inputAxis.SetButtonDefaults(StringToKey(row.positive), StringToKey(row.altPositive));
        m_Axes.push_back(inputAxis);
    }
    for (int movement = 0; movement < 3; ++movement)
    {
        InputAxis inputAxis = MakeAxis(kMouseRows[movement]);
        inputAxis.SetMouseDefaults(movement);
        m_Axes.push_back(inputAxis);
    }
    for (int stick = 0; stick < 2; ++stick)
    {
        InputAxis inputAxis = MakeAxis(stick == 0 ? "Horizontal" : "Vertical");
        inputAxis.SetJoystickDefaults(stick);
        inputAxis.invert = stick == 1;
        m_Axes.push_back(inputAxis);
    }
    for (const ButtonRow& row : kJoystickButtonRows)
    {
        InputAxis inputAxis = MakeAxis(row.name);
        inputAxis.SetButtonDefaults(StringToKey(row.positive), 0);
        m_Axes.push_back(inputAxis);
    }
    AppendSubmitCancelAxes();
}

// Shared by MakeDefaultAxes and by Transfer, so a row added here also reaches older stored data.
// Submit needs two rows because a row has room for two buttons and four are wanted; the button
// queries match by name and so treat both rows as one.
void InputManager::AppendSubmitCancelAxes()
{
    struct ButtonRow
    {
        const char* name;
        const char* positive;
        const char* altPositive;
    };
    static constexpr ButtonRow kRows[] = {
        {"Submit", "return", "joystick button 0"},
        {"Submit", "enter", "space"},
        {"Cancel", "escape", "joystick button 1"},
    };
    for (const ButtonRow& row : kRows)
    {
        InputAxis inputAxis = MakeAxis(row.name);
        inputAxis.SetButtonDefaults(StringToKey(row.positive), StringToKey(row.altPositive));
        m_Axes.push_back(inputAxis);
    }
}

bool InputManager::GetIMEActive() const
{
    if (m_IMECompositionMode == kIMECompositionOn)
        return true;
    if (m_IMECompositionMode == kIMECompositionOff)
        return false;
    // Any mode value other than on and off ends here, so one outside the enum acts like the
    // automatic mode.
    return m_TextFieldInput;
}

void InputManager::SetShouldQuit(bool quit)
{
    m_ShouldQuit = quit;
    m_ShouldQuitPolled = quit;
}

void InputManager::EndFrame()
{
    // Without this a press would be reported as new in the next frame too, and GetKey would stay
    // true for a released key, because it reads the down bits as well.
    ClearBitArray(m_Down.words, m_Down.bitCount);
    ClearBitArray(m_Up.words, m_Up.bitCount);
    m_MouseDelta = Vector2f();
    m_ScrollDelta = Vector2f();
    m_InputString = String(kMemString);
}

void InputManager::ClearInput()
{
    for (InputAxis& inputAxis : m_Axes)
        inputAxis.ClearValue();
    // Held keys are dropped without an up bit, so readers see no release for them. A release that
    // arrives later finds the key not held and sets no up bit either.
    for (KeyBitSet* set : {&m_Held, &m_Down, &m_Up})
        ClearBitArray(set->words, set->bitCount);
    std::memset(m_JoystickAxes, 0, sizeof(m_JoystickAxes));
    m_MouseDelta = Vector2f();
    m_ScrollDelta = Vector2f();
}

template<class TransferFunction>
void InputManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(kInputManagerVersion);
    transfer.Transfer(m_Axes, "m_Axes");
    // Compiled only for the type-tree reader; other transfers take the table as it stands. It has
    // to come after m_Axes has been read, so that the added rows join the stored ones.
    if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
    {
        // Data from before the Submit and Cancel axes existed gains them.
        if (transfer.IsStoredVersionAtMost(1))
            AppendSubmitCancelAxes();
    }
}

MORIX_IMPLEMENT_OBJECT_TRANSFER(InputManager);

// Each part of variable length is preceded by its count, which lets ReadState step over values
// that do not fit its own tables.
void InputManager::WriteState(dynamic_array<uint8_t>& bytes)
{
    bytes.clear();
    MemoryStreamCacheWriter cache(bytes);
    BinaryWriteTransfer transfer;
    transfer.GetCacheWriter().InitWrite(cache);

    transfer.Transfer(m_Axes, "m_Axes");

    int32_t rowCount = kJoystickAxisRows;
    transfer.Transfer(rowCount, "rows");
    for (float* row : m_JoystickAxes)
    {
        int32_t valueCount = kJoystickAxisCount;
        transfer.Transfer(valueCount, "count");
        for (int axisIndex = 0; axisIndex < kJoystickAxisCount; ++axisIndex)
            transfer.Transfer(row[axisIndex], "data");
        transfer.Align();
    }
    transfer.Align();

    for (KeyBitSet* set : {&m_Held, &m_Down, &m_Up})
    {
        // The size of a set is written in bits and in bytes: 670 bits in 21 words give 670 and 84.
        // ReadState moves through the data by the byte count and cuts the set at the bit count.
        int32_t bitCount = static_cast<int32_t>(set->bitCount);
        int32_t byteCount = static_cast<int32_t>(set->wordCount * sizeof(uint32_t));
        transfer.Transfer(bitCount, "bitcount");
        transfer.Transfer(byteCount, "bitblocks");
        for (uint32_t i = 0; i < set->wordCount; ++i)
            transfer.Transfer(set->words[i], "data");
        transfer.Align();
    }

    for (float* value : {&m_MouseDelta.x, &m_MouseDelta.y, &m_ScrollDelta.x, &m_ScrollDelta.y, &m_MousePosition.x, &m_MousePosition.y})
        transfer.Transfer(*value, "value");
    transfer.Transfer(m_SnapshotWords[0], "word");
    transfer.Transfer(m_SnapshotWords[1], "word");
    transfer.GetCacheWriter().CompleteWriting();
}

void InputManager::ReadState(const uint8_t* bytes, size_t size)
{
    // An empty snapshot reads as one zero word: the same zeros, through a block the reader
    // can map (it maps none for an empty range).
    static const uint8_t kZeroWord[4] = {};
    if (size == 0)
    {
        bytes = kZeroWord;
        size = sizeof(kZeroWord);
    }
    // The reader works on a copy in temporary memory, declared before the cache that uses it and
    // therefore destroyed after it.
    dynamic_array<uint8_t> copy(kMemTempAlloc);
    copy.assign(bytes, bytes + size);
    MemoryStreamCacheReader cache(copy);
    BinaryReadTransfer transfer;
    transfer.GetCacheReader().InitRead(cache, 0, copy.size());

    transfer.Transfer(m_Axes, "m_Axes");

    // Counts are checked against the bytes left; values beyond the table's fixed size are
    // read and dropped.
    const int32_t rowCount = transfer.ReadCount(sizeof(int32_t));
    for (int32_t row = 0; row < rowCount; ++row)
    {
        const int32_t valueCount = transfer.ReadCount(sizeof(float));
        for (int32_t axisIndex = 0; axisIndex < valueCount; ++axisIndex)
        {
            float value = 0.0f;
            transfer.Transfer(value, "data");
            // A row stored with 30 values is still read to its end, so that the next count is
            // found, while indexes 28 and 29 go nowhere. Places the snapshot does not cover keep
            // their present values.
            SetJoystickAxis(row, axisIndex, value);
        }
        transfer.Align();
    }
    transfer.Align();

    for (KeyBitSet* set : {&m_Held, &m_Down, &m_Up})
    {
        int32_t bitCount = 0;
        transfer.Transfer(bitCount, "bitcount");
        const int32_t byteCount = transfer.ReadCount(1);
        // Cleared first because a shorter stored set fills only some of the words; old keys would
        // stay pressed in the rest.
        ClearBitArray(set->words, set->bitCount);
        const uint32_t storedWords = static_cast<uint32_t>(byteCount) / sizeof(uint32_t);
        for (uint32_t i = 0; i < storedWords; ++i)
        {
            uint32_t word = 0;
            transfer.Transfer(word, "data");
            if (i < set->wordCount)
                set->words[i] = word;
        }
        // Takes up bytes that do not fill a word: a byte count of 86 is 21 words and 2 skipped
        // bytes. Without this the next set would be read from the wrong place.
        for (uint32_t i = storedWords * sizeof(uint32_t); i < static_cast<uint32_t>(byteCount); ++i)
        {
            uint8_t skipped = 0;
            transfer.Transfer(skipped, "data");
        }
        transfer.Align();
        // The stored bit count ends the set: bits beyond it are clear.
        const uint32_t kept = bitCount < 0 ? 0u : std::min<uint32_t>(static_cast<uint32_t>(bitCount), set->bitCount);
        // With a stored bit count of 40, bits 40 to 669 are cleared even if the words had them
        // set. A stored count of 670 or more clears nothing, and a negative one empties the set.
        if (kept < set->bitCount)
            SetBitRange(set->words, kept, set->bitCount - kept, false);
    }

    for (float* value : {&m_MouseDelta.x, &m_MouseDelta.y, &m_ScrollDelta.x, &m_ScrollDelta.y, &m_MousePosition.x, &m_MousePosition.y})
        transfer.Transfer(*value, "value");
    transfer.Transfer(m_SnapshotWords[0], "word");
    transfer.Transfer(m_SnapshotWords[1], "word");
    transfer.GetCacheReader().EndReading();
}

InputManager* InputManagerInstanceUnchecked()
{
    Object* manager = GetGameManagerByIndexUnchecked(kManagerSlotInputManager);
    // The type check is what makes the static cast below valid; a slot holding another kind of
    // object counts as empty.
    if (manager == nullptr || !manager->IsDerivedFrom(InputManager::GetStaticTypeRecord()))
        return nullptr;
    return static_cast<InputManager*>(manager);
}

// Still returns null after logging, so callers have to test the result.
InputManager* InputManagerInstance()
{
    InputManager* manager = InputManagerInstanceUnchecked();
    if (manager == nullptr)
        MORIX_LOG_ERROR("InputManagerInstance: the input manager is not loaded");
    return manager;
}

void RegisterClass_InputManager()
{
    // The two class hooks bound the life of the key-name map. Names resolve outside that span as
    // well, by a search of the fixed table.
    RegisterClass<InputManager>({.className = "InputManager",
                                 .classID = 13,
                                 .base = &GlobalGameManager::s_TypeRecord,
                                 .initializeClass = &InputManager::InitializeClass,
                                 .cleanupClass = &InputManager::CleanupClass});
}
MORIX_REGISTER_CORE_CLASS(InputManager);
} // namespace morix
