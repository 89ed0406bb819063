using MorixEngine;

namespace Morix.Benchmarks
{
    // A state-machine behaviour whose state entry only counts.
    public class CountingStateBehaviour : StateMachineBehaviour
    {
        public static int entries;

        public override void OnStateEnter(Animator animator, AnimatorStateInfo stateInfo, int layerIndex) { ++entries; }
    }
}
