#pragma once
// The engine-wide hooks: one CallbackList per moment, fired by the module that owns the
// moment, registered into by any module that wants to hear of it. Lists are fired on the
// main thread, except log (any thread that logs) and loadingThreadStep (the loading
// thread).

#include <cstdint>

#include "Foundation/Callbacks/CallbackList.h"
#include "Foundation/Logging/LogTypes.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class Camera;
class RendererCore;
struct CameraCullData;
struct CullResults;
struct LightCullJobData;
struct NodeSource;
struct VisibleLightList;
struct SceneCullOutput;

struct EngineCallbacks
{
#define MORIX_ENGINE_CALLBACK(name, signature) CallbackList<signature> name;
#define MORIX_ENGINE_CALLBACK_ARRAY(name, count, signature) CallbackList<signature> name[count];
#include "Foundation/Callbacks/EngineCallbacks.inc"
#undef MORIX_ENGINE_CALLBACK
#undef MORIX_ENGINE_CALLBACK_ARRAY

    static constexpr int kRenderEventCount = 12;
    // The 61 lists of the engine's table, the loading layer's three, the cameras' scripted render
    // and the scenes' unloading start and merge.
    static constexpr int kListCount = 67;

    // Clears every list (all entries zero, counts 0).
    void ClearAll();
};

EngineCallbacks& GetEngineCallbacks();
} // namespace morix
