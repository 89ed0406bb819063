// Avatar masks as scripts make and edit them over a real hierarchy R/A/B with the siblings Arm,
// Arm/Hand, Arm2 and Arm2/Hand; every answer is one line the native tests read.
using System;
using MorixEngine;

namespace Morix.AnimationTests
{
    public static class MaskScripts
    {
        static Transform Add(string name, Transform parent)
        {
            Transform made = new GameObject(name).transform;
            if (parent != null)
                made.parent = parent;
            return made;
        }

        static string Paths(AvatarMask mask)
        {
            string text = "";
            for (int i = 0; i < mask.transformCount; ++i)
                text += (i == 0 ? "" : ",") + "[" + mask.GetTransformPath(i) + "]";
            return text;
        }

        static string Of(Action call)
        {
            try
            {
                call();
                return "returned";
            }
            catch (Exception exception)
            {
                return exception.GetType().FullName;
            }
        }

        public static AvatarMask Make()
        {
            return new AvatarMask();
        }

        public static void Destroy(AvatarMask mask)
        {
            MorixEngine.Object.DestroyImmediate(mask);
        }

        // One line per case, in order.
        public static string Run(AvatarMask mask)
        {
            Transform r = Add("R", null);
            Transform a = Add("A", r);
            Add("B", a);
            Transform arm = Add("Arm", r);
            Add("Hand", arm);
            Transform arm2 = Add("Arm2", r);
            Add("Hand", arm2);
            string lines = "";
            bool allOn = true;
            for (int i = 0; i < 13; ++i)
                allOn &= mask.GetHumanoidBodyPartActive((AvatarMaskBodyPart)i);
            lines += "new " + allOn + " " + mask.hasFeetIK + " " + mask.transformCount + "\n";
            mask.SetHumanoidBodyPartActive(AvatarMaskBodyPart.LeftHandIK, false);
            lines += "off 11 " + mask.hasFeetIK + "\n";
            mask.SetHumanoidBodyPartActive(AvatarMaskBodyPart.LeftFootIK, false);
            lines += "off 9 " + mask.hasFeetIK + "\n";
            lines += "indices " + mask.GetHumanoidBodyPartActive((AvatarMaskBodyPart)13) + " " +
                     mask.GetHumanoidBodyPartActive((AvatarMaskBodyPart)(-1)) + "\n";
            mask.transformCount = -5;
            lines += "count -5 " + mask.transformCount + "\n";
            mask.AddTransformPath(a);
            mask.AddTransformPath(a);
            lines += "add A twice " + Paths(mask) + "\n";
            mask.transformCount = 0;
            mask.AddTransformPath(r);
            lines += "add R " + Paths(mask) + "\n";
            mask.RemoveTransformPath(arm, false);
            lines += "remove Arm exact " + Paths(mask) + "\n";
            mask.RemoveTransformPath(arm);
            lines += "remove Arm " + Paths(mask) + "\n";
            mask.SetTransformPath(0, "X/Y");
            mask.SetTransformActive(1, false);
            lines += "set " + Paths(mask) + " " + mask.GetTransformActive(0) + " " + mask.GetTransformActive(1) + "\n";
            lines += "null transform " + Of(() => mask.AddTransformPath(null)) + "\n";
            MorixEngine.Object.DestroyImmediate(r.gameObject);
            return lines;
        }

        // Every call on a destroyed or null mask, joined by " ; ".
        public static string CallEverything(AvatarMask mask)
        {
            Action[] calls = {
                () => { bool x = mask.hasFeetIK; },
                () => mask.GetHumanoidBodyPartActive(AvatarMaskBodyPart.Root),
                () => mask.SetHumanoidBodyPartActive(AvatarMaskBodyPart.Root, true),
                () => { int x = mask.transformCount; },
                () => mask.transformCount = 1,
                () => mask.GetTransformPath(0),
                () => mask.SetTransformPath(0, "A"),
                () => mask.GetTransformActive(0),
                () => mask.SetTransformActive(0, true),
            };
            string text = "";
            foreach (Action call in calls)
                text += (text.Length == 0 ? "" : " ; ") + Of(call);
            return text;
        }
    }
}
