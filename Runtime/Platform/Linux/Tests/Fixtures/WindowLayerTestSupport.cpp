#include "Runtime/Platform/Linux/Tests/Fixtures/WindowLayerTestSupport.h"

#include <SDL2/SDL.h>

#include <cstring>

namespace morix::test
{
namespace
{
SDL_Event& AsSdl(SdlEvent& event) { return *reinterpret_cast<SDL_Event*>(event.storage); }

void Add(SDL_Event& event) { ASSERT_EQ(SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0), 1) << SDL_GetError(); }
} // namespace

bool IsX11Driver()
{
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "x11") == 0;
}

bool TestNameMentionsX11()
{
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    return test != nullptr && (std::strstr(test->test_suite_name(), "X11") != nullptr || std::strstr(test->name(), "X11") != nullptr);
}

int32_t SdlKeySymbolScrollLock() { return SDLK_SCROLLLOCK; }
int32_t SdlKeySymbolKeypadPeriod() { return SDLK_KP_PERIOD; }
int32_t SdlKeySymbolKeypad(int digit) { return digit == 0 ? SDLK_KP_0 : SDLK_KP_1 + (digit - 1); }
int32_t SdlKeySymbolKeypadEnter() { return SDLK_KP_ENTER; }
int32_t SdlKeySymbolF(int number) { return number <= 12 ? SDLK_F1 + (number - 1) : SDLK_F13 + (number - 13); }
int32_t SdlKeySymbolUp() { return SDLK_UP; }
int32_t SdlKeySymbolLeftShift() { return SDLK_LSHIFT; }
uint16_t SdlModifierShift() { return KMOD_LSHIFT; }
uint16_t SdlModifierControl() { return KMOD_RCTRL; }
uint16_t SdlModifierAlt() { return KMOD_LALT; }
uint16_t SdlModifierCommand() { return KMOD_RGUI; }
uint16_t SdlModifierCapsLock() { return KMOD_CAPS; }

SdlEvent MakeKeyRecord(bool down, int32_t keySymbol, uint16_t modifiers, uint32_t timestamp)
{
    SdlEvent record;
    std::memset(&record, 0, sizeof(record));
    SDL_Event& event = AsSdl(record);
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = timestamp;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = keySymbol;
    event.key.keysym.mod = modifiers;
    return record;
}

SdlEvent MakeTextRecord(const char* text)
{
    SdlEvent record;
    std::memset(&record, 0, sizeof(record));
    SDL_Event& event = AsSdl(record);
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    return record;
}

SdlEvent MakeWindowRecord(uint8_t kind, int32_t data1, int32_t data2)
{
    SdlEvent record;
    std::memset(&record, 0, sizeof(record));
    SDL_Event& event = AsSdl(record);
    event.type = SDL_WINDOWEVENT;
    event.window.event = kind;
    event.window.data1 = data1;
    event.window.data2 = data2;
    return record;
}

SdlEvent MakeMouseButtonRecord(bool down, uint8_t button)
{
    SdlEvent record;
    std::memset(&record, 0, sizeof(record));
    SDL_Event& event = AsSdl(record);
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    return record;
}

SdlEvent MakeQuitRecord()
{
    SdlEvent record;
    std::memset(&record, 0, sizeof(record));
    AsSdl(record).type = SDL_QUIT;
    return record;
}

SdlEvent MakeControllerAxisRecord(int32_t instanceId, uint8_t axis, int16_t value)
{
    SdlEvent record;
    std::memset(&record, 0, sizeof(record));
    SDL_Event& event = AsSdl(record);
    event.type = SDL_CONTROLLERAXISMOTION;
    event.caxis.which = instanceId;
    event.caxis.axis = axis;
    event.caxis.value = value;
    return record;
}

void QueueEvent(const SdlEvent& record)
{
    SdlEvent copy = record;
    Add(AsSdl(copy));
}

void QueueKey(bool down, int32_t keySymbol, uint16_t modifiers) { QueueEvent(MakeKeyRecord(down, keySymbol, modifiers, SDL_GetTicks())); }

void QueueText(const char* text) { QueueEvent(MakeTextRecord(text)); }

void QueueMouseButton(bool down, uint8_t button, int x, int y, uint32_t timestamp)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.timestamp = timestamp;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = 1;
    event.button.x = x;
    event.button.y = y;
    Add(event);
}

void QueueMouseMotion(int x, int y, int relativeX, int relativeY, uint32_t buttonState)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEMOTION;
    event.motion.timestamp = SDL_GetTicks();
    event.motion.x = x;
    event.motion.y = y;
    event.motion.xrel = relativeX;
    event.motion.yrel = relativeY;
    event.motion.state = buttonState;
    Add(event);
}

void QueueWheel(int x, int y)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_MOUSEWHEEL;
    event.wheel.timestamp = SDL_GetTicks();
    event.wheel.x = x;
    event.wheel.y = y;
    Add(event);
}

void QueueWindowEvent(uint8_t kind, int32_t data1, int32_t data2) { QueueEvent(MakeWindowRecord(kind, data1, data2)); }

void QueueScancode(bool down, int32_t scancode, uint32_t timestamp)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    event.key.timestamp = timestamp;
    event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    Add(event);
}

void QueueMouseClick(bool down, uint8_t button, uint8_t clicks, uint32_t timestamp)
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    event.button.timestamp = timestamp;
    event.button.button = button;
    event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    Add(event);
}

void QueueQuit()
{
    SDL_Event event;
    std::memset(&event, 0, sizeof(event));
    event.type = SDL_QUIT;
    Add(event);
}

void PushKeyThroughSdl(bool down, int32_t keySymbol)
{
    SdlEvent record = MakeKeyRecord(down, keySymbol);
    ASSERT_EQ(SDL_PushEvent(&AsSdl(record)), 1) << SDL_GetError();
}

void DrainSdlEvents()
{
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

VirtualController::VirtualController()
{
    m_DeviceIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (m_DeviceIndex < 0)
        ADD_FAILURE() << "SDL_JoystickAttachVirtual: " << SDL_GetError();
}

VirtualController::VirtualController(uint16_t vendor, uint16_t product, const char* name)
{
    SDL_VirtualJoystickDesc description;
    std::memset(&description, 0, sizeof(description));
    description.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    description.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    description.naxes = SDL_CONTROLLER_AXIS_MAX;
    description.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    description.vendor_id = vendor;
    description.product_id = product;
    description.name = name;
    m_DeviceIndex = SDL_JoystickAttachVirtualEx(&description);
    if (m_DeviceIndex < 0)
        ADD_FAILURE() << "SDL_JoystickAttachVirtualEx: " << SDL_GetError();
}

VirtualController::~VirtualController() { Detach(); }

int32_t VirtualController::InstanceId() const { return SDL_JoystickGetDeviceInstanceID(m_DeviceIndex); }

bool VirtualController::Open()
{
    if (m_Joystick == nullptr && m_DeviceIndex >= 0)
        m_Joystick = SDL_JoystickOpen(m_DeviceIndex);
    return m_Joystick != nullptr;
}

void VirtualController::SetButton(int button, bool pressed)
{
    if (m_Joystick != nullptr)
        SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(m_Joystick), button, pressed ? 1 : 0);
}

void VirtualController::SetAxis(int axis, int16_t value)
{
    if (m_Joystick != nullptr)
        SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(m_Joystick), axis, value);
}

void VirtualController::Detach()
{
    if (m_Joystick != nullptr)
    {
        SDL_JoystickClose(static_cast<SDL_Joystick*>(m_Joystick));
        m_Joystick = nullptr;
    }
    if (m_DeviceIndex >= 0)
    {
        SDL_JoystickDetachVirtual(m_DeviceIndex);
        m_DeviceIndex = -1;
    }
}
} // namespace morix::test
