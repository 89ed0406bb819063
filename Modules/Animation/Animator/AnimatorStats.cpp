// The Animator's statistics text: the curve counters of its clips summed, with the share of
// constant, dense and streamed curves in the total.
#include "Modules/Animation/Animator/Animator.h"

#include "Foundation/Strings/Formatting.h"
#include "Runtime/Director/Playable.h"
#include "Modules/Animation/Clips/AnimationClip.h"
#include "Modules/Animation/Playables/AnimationPlayable.h"

namespace morix
{
String Animator::GetStats()
{
    // The list is a member and is gathered only while empty. Later calls reuse it as it stands,
    // without asking the bound outputs again.
    if (m_AnimationClips.empty())
        for (const AnimatorBoundOutput& record : m_BoundOutputs)
        {
            // A handle may resolve to nothing or to another kind of playable; the type test has to
            // come before the cast.
            Playable* playable = Playable::FromHandle(record.source);
            if (playable != nullptr && !playable->IsDestroyed() && playable->GetType() == PlayableType::Animation)
                static_cast<AnimationPlayable*>(playable)->CollectAnimationClips(m_AnimationClips);
        }
    AnimationClipStats total;
    // Until the Animator is initialized no clip is summed, yet the clip count in the text still
    // gives the size of the list.
    if (IsInitialized())
        for (const AnimationClip* clip : m_AnimationClips)
        {
            // Null entries add no curves but are still part of the clip count printed below.
            if (clip == nullptr)
                continue;
            const AnimationClipStats stats = clip->GetClipStats();
            total.size += stats.size;
            total.positionCurves += stats.positionCurves;
            total.quaternionCurves += stats.quaternionCurves;
            total.eulerCurves += stats.eulerCurves;
            total.scaleCurves += stats.scaleCurves;
            total.muscleCurves += stats.muscleCurves;
            total.genericCurves += stats.genericCurves;
            total.pptrCurves += stats.pptrCurves;
            total.totalCurves += stats.totalCurves;
            total.constantCurves += stats.constantCurves;
            total.denseCurves += stats.denseCurves;
            total.streamedCurves += stats.streamedCurves;
        }
    float constantShare = 0.0f;
    float denseShare = 0.0f;
    float streamedShare = 0.0f;
    // With no curves at all, the shares stay 0 instead of becoming the NaN of 0 / 0.
    if (total.totalCurves > 0)
    {
        // Converted before dividing, as an integer quotient would drop the fraction: 30 constant
        // curves of 120 give 0.25 and so 25.0, where integers would give 0.
        const float curves = float(total.totalCurves);
        constantShare = float(total.constantCurves) / curves * 100.0f;
        denseShare = float(total.denseCurves) / curves * 100.0f;
        streamedShare = float(total.streamedCurves) / curves * 100.0f;
    }
    String text = FormatString("Clip Count: %d\n", int(m_AnimationClips.size()));
    text += FormatString("Curves Pos: %d Quat: %d Euler: %d Scale: %d Muscles: %d Generic: %d PPtr: %d\n", total.positionCurves,
                         total.quaternionCurves, total.eulerCurves, total.scaleCurves, total.muscleCurves, total.genericCurves,
                         total.pptrCurves);
    // Each %% prints one percent sign, so 30 constant curves of 120 read "Constant: 30 (25.0%)".
    text += FormatString("Curves Count: %d Constant: %d (%.1f%%) Dense: %d (%.1f%%) Stream: %d (%.1f%%)\n", total.totalCurves,
                         total.constantCurves, double(constantShare), total.denseCurves, double(denseShare), total.streamedCurves,
                         double(streamedShare));
    return text;
}
} // namespace morix
