#pragma once
// Destroying everything at quit, in a fixed order, and the engine's teardown around it.
//
// DestroyAllObjects:
//   1. EngineCallbacks::cleanupBeforeObjects;
//   2. every root game object that is not persistent and lacks hide flag 4 (a game object
//      without transform counts as a root) is destroyed with its hierarchy;
//   3. every remaining root game object that is not persistent, hide flag 4 or not;
//   4. every script component (those the object store maps but has not loaded are loaded
//      first), in ascending order of its script's execution order (stable:
//      equal orders keep the order the instance-ID map listed them), gets its pre-unload
//      notification, unless the state byte after its enabled flag is set;
//   5. under the object-registry lock, taken behind the object store's mutex (both held to
//      step 11; ObjectStoreAndRegistryLock): the text rendering module's clean-up, then every
//      pooled temporary render texture and the ones the shader code holds are released;
//   6. every object that is not a game manager and lacks hide flag 4 is destroyed;
//   7. EngineCallbacks::cleanupAfterObjects;
//   8. every object that is not a game manager;
//   9. the managers of slots 27 down to 1, each forgotten by the object store, destroyed and
//      its slot cleared;
//  10. whatever is left, the manager of slot 0 last (its slot cleared too);
//  11. the property data of every material still alive is released;
//  12. the lock is released; EngineCallbacks::cleanupFinal.
// Afterwards the instance-ID map is empty and every manager slot clear.
//
// ShutdownPlayerEngine, the quit path's teardown: the graphics device finishes its jobs and
// is told of the shutdown, DestroyAllObjects, the script execution-order table is freed, the
// message handler table cleared and the classes' clean-up callbacks run (descending class
// IDs), the modules' clean-up list runs, the light-probe proxy buffer and the texture
// globals are released; when graphics were initialised the error shader, the vertex-format
// cache, every built-in object and the global shader properties go and the device is
// destroyed; last the cursors are freed and the job system is stopped.
//
// Steps of modules not in the build (EngineTeardownServices.h, ScriptComponentServices.h,
// ModuleInterfaces.h) are skipped while absent.
//
// Threads: main thread, normally with the loading thread stopped. Steps 5 to 11 take the
// store's mutex before the registry lock, the order every load takes them in, so a loading
// thread still at work waits for the teardown (or it for the loading thread's current read)
// instead of both waiting for ever.

#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
void DestroyAllObjects();
void ShutdownPlayerEngine();

// True when the first script component's execution order is below the second's (a
// component without a script counts 0).
bool CompareScriptExecutionOrder(InstanceID first, InstanceID second);

// Engine initialisation's hooks: the renderable scene emptied (registered by the loading
// module into EngineCallbacks::cleanupAfterObjects), and the graphics settings' shaders
// loaded before a scene is loaded by build index.
void ClearRenderableSceneHook();
void LoadGraphicsSettingsShadersHook();
} // namespace morix
