#include "Modules/Animation/Animator/AnimatorPasses.h"

namespace morix
{
// The per-frame work records, the state machine, pose and write jobs have not landed: an
// Animator's graph is built and bound, and these passes and the immediate update leave its
// hierarchy as it is.
void RunAnimatorStatePass(const dynamic_array<PlayableOutput*>&) {}

void RunAnimatorEvaluationPass(const dynamic_array<PlayableOutput*>&) {}

void RunAnimatorImmediateUpdate(Animator&, bool) {}
} // namespace morix
