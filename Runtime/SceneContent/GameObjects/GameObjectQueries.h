#pragma once
// Queries over game objects that the engine and the scripting bindings share: lookups by tag,
// the main camera, the transform of an object, the text form of an object, hierarchy paths,
// tag names from script text, and a message sent to every active game object. The queries
// over one game object's hierarchy are members of GameObject.
//
// Threads: main thread only.

#include <cstdint>

#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/CommonHandles.h"

namespace morix
{
class MessageId;
struct MessageData;

// The first active game object in the tagged list with the tag; null for tag 0 (untagged game
// objects are never in that list) and when none.
GameObject* FindGameObjectWithTag(uint32_t tag);

// The camera component of the first active game object tagged "MainCamera" whose camera is
// enabled; null when none.
Component* FindMainCamera();

// The transform of a game object, or of a component's game object; null otherwise.
Transform* GetTransformOf(Object* object);

// "<name> (<type>)": the type is "MorixEngine.<class>", or for a script component the
// namespace-qualified name of its script class. "null" for a null object.
String ObjectToString(Object* object);

// The names of the transforms from the root down to the game object (or the component's game
// object), joined by "/"; empty for other objects and for game objects without a transform.
String GetHierarchyPath(Object* object);
// "Scene hierarchy path \"<path>\"", or empty when the path is empty.
String GetHierarchyPathDescription(Object* object);

// Why a script's tag name names no tag.
enum TagNameRefusal : int32_t
{
    kTagNameAccepted = 0,
    kTagNameEmpty = 1,     // "Tag: tag name is null or empty."
    kTagNameUndefined = 2, // "Tag: %s is not defined." with the name
};
extern const char kTagNameEmptyMessage[];
extern const char kTagNameUndefinedFormat[];

// The tag number of a name coming from a script (the binding passes the managed string as
// UTF-8, null for a null string), or -1 with the refusal; nothing is logged or thrown.
int32_t TagFromName(const char* name, TagNameRefusal& refusal);
// The same; a null or empty name raises "ArgumentException", an unknown one the engine's
// exception; either way the answer is then -1.
int32_t TagFromNameOrThrow(const char* name);
// The same checks logged as errors with the context's instance ID (0 without context); -1.
int32_t TagFromNameOrLog(const char* name, const Object* context);

// Sends the message to every game object that exists when the call starts and is still alive
// and active in the hierarchy when its turn comes: game objects made by the handlers get
// nothing, game objects destroyed by earlier handlers are skipped.
void SendMessageToAllActiveGameObjects(const MessageId& message, const MessageData& data);
} // namespace morix
