#pragma once
// How the scene file is read: SceneReader takes values out of the JSON document, keeping the
// first thing missing or of the wrong kind as the error (every later read answers zeros), and
// the readers of the parts several kinds share (a camera, a texture name, a rotation). Each
// kind's reading (Scenes/<Kind>/<Kind>Entry.cpp) defines its SampleSceneKindReading,
// k<Kind>Reading, which the scene reader calls for an entry that holds the kind.
//
// Threads: any; a reader belongs to one thread.

#include <memory>
#include <string>

#include "Foundation/Math/Color.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Runtime/Serialization/Json/JsonDocument.h"
#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
class SceneReader
{
public:
    const JsonValue& Member(const JsonValue& object, const char* name);
    // Whether the object has the member (no error when it has not).
    static bool Has(const JsonValue& object, const char* name) { return object.IsObject() && object.HasMember(name); }
    float Number(const JsonValue& object, const char* name);
    // The first count numbers of an array value.
    void Numbers(const JsonValue& value, const char* name, float* out, rapidjson::SizeType count);
    Vector3f Vector3Of(const JsonValue& object, const char* name);
    Vector2f Vector2Of(const JsonValue& object, const char* name);
    Quaternionf RotationOf(const JsonValue& object, const char* name);
    // count numbers (3 or 4); alpha 1 when only three are read.
    ColorRGBA ColorOf(const JsonValue& value, const char* name, rapidjson::SizeType count);
    // An optional member: the fallback when it is absent.
    float NumberOr(const JsonValue& object, const char* name, float fallback);
    bool BoolOr(const JsonValue& object, const char* name, bool fallback);
    std::string Text(const JsonValue& object, const char* name);
    // A whole number within [minimum, maximum].
    int32_t Whole(const JsonValue& object, const char* name, int32_t minimum, int32_t maximum);

    void Failed(const std::string& error);
    const std::string& Error() const { return m_Error; }

private:
    JsonValue m_Null;
    std::string m_Error;
};

// A camera: its place, field of view, clip planes and background, and optionally its rendering
// path, HDR and orthographic size.
SceneCamera ReadCamera(SceneReader& read, const JsonValue& camera);
// "rotation", the identity when absent.
Quaternionf RotationOr(SceneReader& read, const JsonValue& object);
// "texture": "checker" (the default, false) or "white" (true).
bool ReadWhiteTexture(SceneReader& read, const JsonValue& object);

// How a kind reads its part of a listed scene's entry.
struct SampleSceneKindReading
{
    // The kind's record of the entry; value is the entry's member of the kind's key. Called for
    // an entry that has the key, once the scene's own members (ListedScene) and the kinds above
    // this one in the table are read.
    std::shared_ptr<const ListedKindEntry> (*read)(SceneReader& read, const JsonValue& value, const JsonValue& entry,
                                                   const ListedScene& scene);
    // The name a cube's "texture" gives the texture the kind makes, or null: a cube that names it
    // needs an entry that has the kind.
    const char* cubeTexture = nullptr;
};

// Each kind's reading (Scenes/<Kind>/<Kind>Entry.cpp), for the kinds the build lists.
#define MORIX_SAMPLE_SCENE_KIND_READING(Folder) extern const SampleSceneKindReading k##Folder##Reading;
#include "SampleSceneKindReadings.inc"
#undef MORIX_SAMPLE_SCENE_KIND_READING
} // namespace morix
