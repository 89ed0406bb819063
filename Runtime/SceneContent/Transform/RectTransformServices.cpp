/*
 * Keeps the service records installed by higher layers in two file-local slots, so that rectangle
 * code can reach sprites and scripting through function pointers alone.
 */
#include "Runtime/SceneContent/Transform/RectTransformServices.h"

#include "Foundation/Callbacks/UpCallSlot.h"

namespace morix
{
namespace
{
// Constant initialisation sets up both slots before any dynamic initialiser runs, so no later
// constructor can wipe a record installed during start-up.
constinit UpCallSlot<const RectTransformSpriteServices*> s_SpriteServices;
constinit UpCallSlot<const RectTransformScriptingServices*> s_ScriptingServices;
} // namespace

void SetRectTransformSpriteServices(const RectTransformSpriteServices* services) { s_SpriteServices.Set(services); }
const RectTransformSpriteServices* GetRectTransformSpriteServices() { return s_SpriteServices.Get(); }

void SetRectTransformScriptingServices(const RectTransformScriptingServices* services) { s_ScriptingServices.Set(services); }
const RectTransformScriptingServices* GetRectTransformScriptingServices() { return s_ScriptingServices.Get(); }
} // namespace morix
