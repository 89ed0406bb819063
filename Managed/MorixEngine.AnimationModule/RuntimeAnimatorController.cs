namespace MorixEngine
{
    // What an Animator or a controller playable plays: an AnimatorController or an override of
    // one. The engine makes them from asset data.
    public partial class RuntimeAnimatorController : Object
    {
        protected RuntimeAnimatorController()
        {
        }
    }

    public class AnimatorController : RuntimeAnimatorController
    {
        private AnimatorController()
        {
        }
    }
}
