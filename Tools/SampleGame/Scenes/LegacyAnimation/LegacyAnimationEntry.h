#pragma once
// A listed scene's legacy animation ("legacyAnimation"): a marker cube and its legacy clips.
//
// Threads: any; no shared state.

#include "Tools/SampleGame/SampleSceneConstants.h"

namespace morix
{
// A key of a legacy clip's float curve, and of its vector curves (one value and two slopes per
// component), as the scene file gives them.
struct ListedFloatKey
{
    float time = 0.0f;
    float value = 0.0f;
    float inSlope = 0.0f;
    float outSlope = 0.0f;
};

struct ListedVectorKey
{
    float time = 0.0f;
    Vector3f value;
    Vector3f inSlope;
    Vector3f outSlope;
};

// One event of a legacy clip: the method of its name called with its int parameter.
struct ListedClipEvent
{
    float time = 0.0f;
    std::string functionName;
    int32_t intParameter = 0;
};

// A legacy clip of the marker ("legacyAnimation" "clips"): its wrap mode in the scripts'
// numbers (1 once, 2 loop), frame rate, the marker's local position and Euler angles (degrees)
// and the probe's field, each a key table, and its events.
struct ListedLegacyClip
{
    std::string name;
    int32_t wrapMode = 0;
    float frameRate = 30.0f;
    std::vector<ListedVectorKey> position;
    std::vector<ListedVectorKey> euler;
    std::vector<ListedFloatKey> field;
    std::vector<ListedClipEvent> events;
};

// A scene's legacy animation ("legacyAnimation"): the marker cube with its Animation component
// playing the first clip automatically, the probe script whose float field the clips drive, the
// capture frame rate the driver sets while the scene plays, the frame from which the state's
// time runs, and the cross-fade the probe asks for at a frame of the scene.
struct ListedLegacyAnimation final : ListedKindEntry
{
    static constexpr SampleSceneKind kKind = SampleSceneKind::kLegacyAnimation;

    int32_t captureFramerate = 30;
    int32_t startFrame = 1;
    // The component's culling type ("cullingType", 0 by default: always animate; 1: only while a
    // renderer of the marker is visible, never in batch mode).
    int32_t cullingType = 0;
    // Whether the component is enabled ("enabled", true by default; a disabled one never steps).
    bool componentEnabled = true;
    std::string markerName;
    float markerScale = 1.0f;
    bool markerChecker = true;
    ColorRGBA markerColor;
    std::string fieldName;
    float fieldInitial = 0.0f;
    std::string crossFadeClip;
    int32_t crossFadeFrame = 1;
    float crossFadeLength = 0.0f;
    std::vector<ListedLegacyClip> clips;
};
} // namespace morix
