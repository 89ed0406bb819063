// The window layer's event pump against a bare SDL_PollEvent loop over the same 10,000
// queued events (key presses with their text, pointer motion, buttons, wheel): the pump's
// cost per event of turning SDL events into InputManager state and GUI event records. The
// queue is filled with timing paused; SDL runs on its offscreen driver unless told otherwise.

#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <cstring>

#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Objects/Managers/ManagerContext.h"
#include "Runtime/Platform/Linux/WindowEventPump.h"
#include "Runtime/UserInput/InputEventQueue.h"
#include "Runtime/UserInput/InputManager.h"

namespace MORIX_BENCHMARK_LOCAL
{
namespace
{
// Both rows fill SDL's queue with the same synthetic input and time how long it takes to drain,
// one through the engine's pump and one through SDL alone. WindowLayer brings up the window layer
// and an InputManager for the length of a row and takes them down again. Filling the queue is kept
// out of the timing in both rows, as is clearing what the pump produced, so each iteration starts
// from an empty state.
constexpr int kBlocks = 1000;
// Must match what QueueEvents adds per block (3 key and text, 3 motion, 2 button, 2 wheel), since
// the item counts are computed from it.
constexpr int kEventsPerBlock = 10;

void Add(SDL_Event& event)
{
    // SDL_PeepEvents copies the event straight into the queue, past the filters and the time
    // stamping of SDL_PushEvent, so the stamp is set here. The caller may reuse its event at once.
    event.common.timestamp = SDL_GetTicks();
    SDL_PeepEvents(&event, 1, SDL_ADDEVENT, 0, 0);
}

// Ten events per block: key down, its text, key up, three motions, a click and two wheel steps.
void QueueEvents()
{
    for (int block = 0; block < kBlocks; ++block)
    {
        SDL_Event event;
        std::memset(&event, 0, sizeof(event));
        event.type = SDL_KEYDOWN;
        // The letters cycle: block 27 presses 'b', and the text event and key release that follow
        // use the same letter.
        event.key.keysym.sym = 'a' + block % 26;
        Add(event);
        // SDL_Event is a union, so without clearing, the key fields would show through as text;
        // the zeros also terminate the one-letter string.
        std::memset(&event, 0, sizeof(event));
        event.type = SDL_TEXTINPUT;
        event.text.text[0] = static_cast<char>('a' + block % 26);
        Add(event);
        std::memset(&event, 0, sizeof(event));
        event.type = SDL_KEYUP;
        event.key.keysym.sym = 'a' + block % 26;
        Add(event);
        for (int motion = 0; motion < 3; ++motion)
        {
            std::memset(&event, 0, sizeof(event));
            event.type = SDL_MOUSEMOTION;
            event.motion.x = block % 640;
            event.motion.y = motion * 10;
            event.motion.xrel = 1;
            // Gives -1, 0 and 1 over the three motions.
            event.motion.yrel = motion - 1;
            Add(event);
        }
        for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        {
            std::memset(&event, 0, sizeof(event));
            event.type = type;
            event.button.button = SDL_BUTTON_LEFT;
            event.button.clicks = 1;
            Add(event);
        }
        for (int step = 0; step < 2; ++step)
        {
            std::memset(&event, 0, sizeof(event));
            event.type = SDL_MOUSEWHEEL;
            event.wheel.y = 1;
            Add(event);
        }
    }
}

class WindowLayer
{
public:
    WindowLayer()
    {
        // The last argument, 0, keeps a value the user has set. Both variables must be in place
        // before SDL starts, as it reads them when it chooses its drivers.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        m_Started = morix::StartWindowLayer();
        using namespace morix;
        m_Input = static_cast<InputManager*>(ProduceObject(InputManager::GetStaticTypeRecord(), InputManager::GetStaticTypeRecord(), 0,
                                                           kMemBaseObject, CreationMode::kRegister));
        SetGameManagerByIndex(kManagerSlotInputManager, m_Input);
    }
    ~WindowLayer()
    {
        // The slot is emptied before the manager is deleted, so a lookup cannot return a dead
        // object.
        morix::SetGameManagerByIndex(morix::kManagerSlotInputManager, nullptr);
        morix::Object::Delete(m_Input);
        morix::StopWindowLayer();
    }
    bool Started() const { return m_Started; }
    morix::InputManager& Input() { return *m_Input; }

private:
    bool m_Started = false;
    morix::InputManager* m_Input = nullptr;
};

void BM_WindowEventPumpMorix(benchmark::State& state)
{
    WindowLayer layer;
    if (!layer.Started())
    {
        state.SkipWithError("SDL did not start");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        QueueEvents();
        state.ResumeTiming();
        morix::PumpWindowEvents();
        state.PauseTiming();
        benchmark::DoNotOptimize(morix::GetInputEventQueue().GetCount());
        // The pump's records would otherwise pile up from one iteration to the next.
        morix::GetInputEventQueue().Clear();
        layer.Input().EndFrame();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kEventsPerBlock);
}

void BM_WindowEventPumpPeer(benchmark::State& state)
{
    WindowLayer layer;
    if (!layer.Started())
    {
        state.SkipWithError("SDL did not start");
        return;
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        QueueEvents();
        state.ResumeTiming();
        SDL_Event event;
        uint32_t seen = 0;
        // Runs until SDL reports an empty queue; the sum of the types gives the loop a result that
        // the compiler cannot discard.
        while (SDL_PollEvent(&event) == 1)
            seen += event.type;
        benchmark::DoNotOptimize(seen);
    }
    state.SetItemsProcessed(state.iterations() * kBlocks * kEventsPerBlock);
}
} // namespace

BENCHMARK(BM_WindowEventPumpMorix)->Name("WindowEventPump_10000Events/Morix")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WindowEventPumpPeer)->Name("WindowEventPump_10000Events/Peer")->Unit(benchmark::kMicrosecond);
} // namespace MORIX_BENCHMARK_LOCAL
