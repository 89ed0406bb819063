// Scripts that flatten and rebuild an animated character's hierarchy, as a game would.
using MorixEngine;

namespace Morix.AnimationTests
{
    public static class HierarchyScripts
    {
        // "done", or the exception's class and message.
        public static string Optimize(GameObject character)
        {
            try
            {
                // A path keeps the transform its last name names; an unknown name changes nothing.
                AnimatorUtility.OptimizeTransformHierarchy(character, new string[] { "Rig/Chest/HandL", "NoSuchBone" });
                return "done";
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        public static string Deoptimize(GameObject character)
        {
            try
            {
                AnimatorUtility.DeoptimizeTransformHierarchy(character);
                return "done";
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }
    }
}
