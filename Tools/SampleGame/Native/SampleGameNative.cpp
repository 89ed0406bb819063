// The sample game's native plug-in: the engine calls its load entry once when it is loaded
// (the build settings preload it, before any graphics device exists), handing it the
// interface registry. It finds the graphics interface there and listens to the device events;
// the game's scripts read what it saw through their imports.
//
// Its load is also the game's first code to run, before a window or a device is made: with
// "-help", "--help" or "-h" on the command line it prints the game's options and ends the
// process with status 0, so that the game does not play.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace
{
struct PluginInterfaces
{
    void* (*getInterface)(const uint64_t* identifier);
    void (*registerInterface)(const uint64_t* identifier, void* pluginInterface);
    void* (*getInterfaceSplit)(uint64_t high, uint64_t low);
    void (*registerInterfaceSplit)(uint64_t high, uint64_t low, void* pluginInterface);
};
struct GraphicsInterface
{
    int32_t (*getDeviceKind)();
    void (*addDeviceEventHandler)(void (*handler)(int32_t event));
    void (*removeDeviceEventHandler)(void (*handler)(int32_t event));
    uint32_t (*allocateEventCodes)(int32_t count);
};
constexpr uint64_t kGraphicsInterface[2] = {0x7CBA0A9CA4DDB544ull, 0x8C5AD4926EB17B11ull};

int s_LoadCalls = 0;
const GraphicsInterface* s_Graphics = nullptr;
int32_t s_InitializedKind = -1;

void OnDeviceEvent(int32_t event)
{
    if (event == 0 && s_Graphics != nullptr)
        s_InitializedKind = s_Graphics->getDeviceKind();
}

constexpr char kHelp[] = "usage: SampleGame [player options] [game options]\n"
                         "The sample game's own options, which its scripts read:\n"
                         "  -quit-after-frames N  the frames to run before the checks and the quit (600 without it; 0 runs\n"
                         "                        until something else quits the game)\n"
                         "  -screenshot PATH      a screenshot at PATH of the screenshot frame; the listed scenes' beside it\n"
                         "                        as <stem>-<scene>.png\n"
                         "  -screenshot-frame N   the frame of that screenshot (the last frame without it)\n"
                         "  -sample-windowed      a run outside batch mode, whose frames are drawn (without it the checks\n"
                         "                        expect -batchmode)\n"
                         "  -sample-scene NAME    plays the listed scene NAME alone from frame 1 on\n"
                         "  -sample-scene-shots   with it and -screenshot, takes that scene's own screenshots at its frames\n"
                         "                        (<stem>-<scene>.png), PATH naming their stem\n"
                         "  -help, --help, -h     prints this and ends (status 0)\n"
                         "(the driver's other options are listed at the top of Tools/SampleGame/Scripts/SampleDriver.cs)\n"
                         "The builder's (SampleGameBuilder <data folder> [options]), among others:\n"
                         "  --disable-audio       writes the game with its sound system off\n"
                         "The player's own options (-screen-width, -screen-height, -screen-quality, -logfile, -batchmode,\n"
                         "-nographics, -force-vulkan, ...) go with them.\n";

// Whether the process's command line (after the program) holds "-help", "--help" or "-h",
// in any case.
bool AsksForHelp()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t start = line.find('\0');
    while (start != std::string::npos && start + 1 < line.size())
    {
        const size_t end = line.find('\0', start + 1);
        std::string argument = line.substr(start + 1, end == std::string::npos ? std::string::npos : end - start - 1);
        for (char& c : argument)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (argument == "-help" || argument == "--help" || argument == "-h")
            return true;
        start = end;
    }
    return false;
}

// Prints the options and ends the process at once: nothing of the engine has started that must
// be stopped in order, and its exit handlers would stop it mid-start.
[[noreturn]] void AnswerHelp()
{
    std::fflush(nullptr);
    const char* text = kHelp;
    size_t left = sizeof(kHelp) - 1;
    while (left > 0)
    {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0)
            break;
        text += written;
        left -= static_cast<size_t>(written);
    }
    _exit(0);
}
} // namespace

extern "C" __attribute__((visibility("default"))) void MorixPluginLoad(PluginInterfaces* interfaces)
{
    ++s_LoadCalls;
    if (AsksForHelp())
        AnswerHelp();
    if (interfaces == nullptr || interfaces->getInterface == nullptr)
        return;
    s_Graphics = static_cast<const GraphicsInterface*>(interfaces->getInterface(kGraphicsInterface));
    if (s_Graphics != nullptr && s_Graphics->addDeviceEventHandler != nullptr)
        s_Graphics->addDeviceEventHandler(&OnDeviceEvent);
}

extern "C" __attribute__((visibility("default"))) int SampleGameNativeValue() { return s_LoadCalls == 1 ? 42 : -s_LoadCalls; }

// The device kind the last initialisation announced, as the graphics interface told it; -1
// before any, -2 without the interface.
extern "C" __attribute__((visibility("default"))) int32_t SampleGameNativeDeviceKind() { return s_Graphics != nullptr ? s_InitializedKind : -2; }
