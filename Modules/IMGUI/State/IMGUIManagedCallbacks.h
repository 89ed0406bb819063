#pragma once
// The managed classes and methods of "MorixEngine.IMGUIModule.dll" (namespace "MorixEngine")
// the whole GUI calls, looked up in one table of 13 entries on first use and kept until the
// scripting domain unloads (the next use after a reload looks them up again). A missing class or
// method is logged once by the lookup and stays null; its wrapper then answers false or 0
// without a call and without a second message.
//
// Each wrapper takes an optional out slot for a managed exception: given, a thrown exception is
// handed back there and not logged; absent, it is logged and the call answers false or 0.
//
// Threads: main thread only.

#include <cstdint>

#include "Runtime/Mono/Runtime/ScriptingRuntimeTypes.h"

namespace morix
{
extern const char* const kIMGUIModuleAssembly; // "MorixEngine.IMGUIModule.dll"

// Which skin the script's GUI begins with: the player's behaviours always use the game's.
enum GUISkinMode : int32_t
{
    kGUISkinModeGame = 0,
    kGUISkinModeEditor = 1,
};

struct IMGUIManagedCallbacks
{
    MonoMethod* makeMasterEventCurrent;
    MonoMethod* callWindowDelegate;
    MonoClass* guiSkinClass;
    MonoClass* guiStyleClass;
    MonoMethod* getGUITargetAttrValue;
    MonoMethod* endContainerGUIFromException;
    MonoMethod* endGUIFromException;
    MonoMethod* processEvent;
    MonoMethod* beginGUI;
    MonoMethod* endGUI;
    MonoMethod* removeCapture;
    MonoMethod* takeCapture;
    MonoClass* stylePainterClass;
};
static_assert(sizeof(IMGUIManagedCallbacks) == 13 * sizeof(void*), "the table has 13 entries");

// Loads the table on first use (and registers its reload and release with the scripting
// domain); null while no scripting manager exists.
const IMGUIManagedCallbacks* GetIMGUIManagedCallbacks();
// Frees the table ("ScriptManager"); the next use loads it again.
void ReleaseIMGUIManagedCallbacks();

void InvokeMakeMasterEventCurrent(int32_t displayIndex, MonoException** exception = nullptr);
void InvokeCallWindowDelegate(MonoObject* function, int32_t id, int32_t instanceID, MonoObject* skin, int32_t forceRect, float width,
                              float height, MonoObject* style, MonoException** exception = nullptr);
int32_t InvokeGetGUITargetAttrValue(MonoObject* type, const char* methodName, MonoException** exception = nullptr);
bool InvokeEndContainerGUIFromException(MonoException* thrown, MonoException** exception = nullptr);
bool InvokeEndGUIFromException(MonoException* thrown, MonoException** exception = nullptr);
bool InvokeProcessEvent(int32_t instanceID, void* nativeEvent, MonoException** exception = nullptr);
void InvokeBeginGUI(GUISkinMode skinMode, int32_t instanceID, int32_t layoutType, MonoException** exception = nullptr);
void InvokeEndGUI(int32_t layoutType, MonoException** exception = nullptr);
void InvokeRemoveCapture(MonoException** exception = nullptr);
void InvokeTakeCapture(MonoException** exception = nullptr);
} // namespace morix
