// Human descriptions as scripts make them, and a description of one as text, for the native
// tests of their exchange with the engine.
using System.Text;
using MorixEngine;

namespace Morix.AnimationTests
{
    public static class HumanDescriptions
    {
        static SkeletonBone Bone(string name, string parent, float x)
        {
            SkeletonBone bone = new SkeletonBone();
            bone.name = name;
            bone.parentName = parent;
            bone.position = new Vector3(x, 2 * x, 3 * x);
            bone.rotation = new Quaternion(0.5f, -0.5f, 0.5f, 0.5f);
            bone.scale = new Vector3(1, x, 1);
            return bone;
        }

        static HumanDescription Tuned()
        {
            HumanDescription description = new HumanDescription();
            description.upperArmTwist = 0.1f;
            description.lowerArmTwist = 0.2f;
            description.upperLegTwist = 0.3f;
            description.lowerLegTwist = 0.4f;
            description.armStretch = 0.05f;
            description.legStretch = 0.06f;
            description.feetSpacing = 0.07f;
            description.hasTranslationDoF = true;
            return description;
        }

        // No human bones and three skeleton bones.
        public static HumanDescription SkeletonOnly()
        {
            HumanDescription description = Tuned();
            description.human = new HumanBone[0];
            description.skeleton = new SkeletonBone[] { Bone("Rig", "", 1), Bone("Hips", "Rig", 2), Bone("Spine", "Hips", 3) };
            return description;
        }

        // Both arrays null.
        public static HumanDescription Empty()
        {
            return new HumanDescription();
        }

        // A bone with the default limits, one with its own, one whose flag byte is neither 0 nor 1,
        // and names outside ASCII.
        public static unsafe HumanDescription WithLimits()
        {
            HumanDescription description = Tuned();
            HumanBone defaults = new HumanBone();
            defaults.boneName = "Hüfte";
            defaults.humanName = "Hips";
            HumanLimit limit = new HumanLimit();
            limit.useDefaultValues = true;
            defaults.limit = limit;
            HumanBone custom = new HumanBone();
            custom.boneName = "腰椎 🦴";
            custom.humanName = "Spine";
            limit.useDefaultValues = false;
            limit.min = new Vector3(-10, -20, -30);
            limit.max = new Vector3(10, 20, 30);
            limit.center = new Vector3(1, 2, 3);
            limit.axisLength = 0.25f;
            custom.limit = limit;
            HumanBone odd = new HumanBone();
            odd.boneName = "Chest";
            odd.humanName = "Chest";
            HumanLimit oddLimit = new HumanLimit();
            *((byte*)&oddLimit + 40) = 2;
            odd.limit = oddLimit;
            description.human = new HumanBone[] { defaults, custom, odd };
            description.skeleton = new SkeletonBone[] { Bone("Ünïcode", "", 4) };
            return description;
        }

        static string Hex(string text)
        {
            if (text == null)
                return "null";
            StringBuilder hex = new StringBuilder();
            foreach (byte b in Encoding.UTF8.GetBytes(text))
                hex.Append(b.ToString("x2"));
            return hex.ToString();
        }

        static string Vec(Vector3 v) { return v.x + "," + v.y + "," + v.z; }

        // Every field, names as their UTF-8 bytes in hex.
        public static unsafe string Describe(HumanDescription description)
        {
            StringBuilder text = new StringBuilder();
            text.Append(description.human == null ? "human null\n" : "human " + description.human.Length + "\n");
            if (description.human != null)
                foreach (HumanBone bone in description.human)
                {
                    HumanLimit limit = bone.limit;
                    text.Append(Hex(bone.boneName) + " " + Hex(bone.humanName) + " " + Vec(limit.min) + " " + Vec(limit.max) + " " +
                                Vec(limit.center) + " " + limit.axisLength + " " + *((byte*)&limit + 40) + "\n");
                }
            text.Append(description.skeleton == null ? "skeleton null\n" : "skeleton " + description.skeleton.Length + "\n");
            if (description.skeleton != null)
                foreach (SkeletonBone bone in description.skeleton)
                    text.Append(Hex(bone.name) + " " + Hex(bone.parentName) + " " + Vec(bone.position) + " " + bone.rotation.x + "," +
                                bone.rotation.y + "," + bone.rotation.z + "," + bone.rotation.w + " " + Vec(bone.scale) + "\n");
            text.Append(description.upperArmTwist + " " + description.lowerArmTwist + " " + description.upperLegTwist + " " +
                        description.lowerLegTwist + " " + description.armStretch + " " + description.legStretch + " " +
                        description.feetSpacing + " " + description.hasTranslationDoF + "\n");
            return text.ToString();
        }
    }

    // The human traits and the avatar calls as scripts make them.
    public static class AvatarCalls
    {
        public static string HumanTraitFacts()
        {
            return HumanTrait.MuscleCount + " " + HumanTrait.BoneCount + " " + HumanTrait.RequiredBoneCount + " " +
                   HumanTrait.MuscleFromBone(54, 0) + "," + HumanTrait.MuscleFromBone(54, 1) + "," + HumanTrait.MuscleFromBone(54, 2) + " " +
                   HumanTrait.BoneFromMuscle(6) + " " + HumanTrait.BoneFromMuscle(60) + " " + HumanTrait.BoneFromMuscle(95) + " " +
                   HumanTrait.GetParentBone(10) + " " + HumanTrait.GetParentBone(0) + " " + HumanTrait.GetParentBone(55) + " " +
                   HumanTrait.RequiredBone(54) + " " + HumanTrait.RequiredBone(0) + " " +
                   HumanTrait.BoneName[54] + "|" + HumanTrait.BoneName.Length + " " + HumanTrait.MuscleName[94] + "|" +
                   HumanTrait.MuscleName.Length + " " + HumanTrait.GetMuscleDefaultMin(0) + " " + HumanTrait.GetMuscleDefaultMax(-1);
        }

        public static Avatar BuildHuman(GameObject go, HumanDescription description)
        {
            return AvatarBuilder.BuildHumanAvatar(go, description);
        }

        // The exception a generic build of no game object throws.
        public static string BuildGenericOfNothing()
        {
            try
            {
                AvatarBuilder.BuildGenericAvatar(null, "");
                return "no exception";
            }
            catch (System.Exception exception)
            {
                return exception.GetType().FullName + "|" + exception.Message;
            }
        }

        public static Avatar BuildGeneric(GameObject go, string rootMotion)
        {
            return AvatarBuilder.BuildGenericAvatar(go, rootMotion);
        }

        static void Put(float[] values, ref int at, Quaternion q)
        {
            values[at++] = q.x;
            values[at++] = q.y;
            values[at++] = q.z;
            values[at++] = q.w;
        }

        // Per public bone: axis length, pre and post rotation, limit sign, the roll of one vector,
        // one rebuilt rotation, the collider flag; then the valid and human flags.
        public static float[] Ask(Avatar avatar, int[] bones)
        {
            float[] values = new float[bones.Length * 21 + 2];
            int at = 0;
            foreach (int bone in bones)
            {
                values[at++] = avatar.GetAxisLength(bone);
                Put(values, ref at, avatar.GetPreRotation(bone));
                Put(values, ref at, avatar.GetPostRotation(bone));
                Vector3 sign = avatar.GetLimitSign(bone);
                values[at++] = sign.x;
                values[at++] = sign.y;
                values[at++] = sign.z;
                Put(values, ref at, avatar.GetZYRoll(bone, new Vector3(0.3f, -0.2f, 0.5f)));
                Put(values, ref at, avatar.GetZYPostQ(bone, new Quaternion(0, 0.6f, 0, 0.8f), new Quaternion(0.6f, 0, 0, 0.8f)));
                values[at++] = HumanTrait.HasCollider(avatar, bone) ? 1 : 0;
            }
            values[at++] = avatar.isValid ? 1 : 0;
            values[at++] = avatar.isHuman ? 1 : 0;
            return values;
        }

        public static void Change(Avatar avatar, int muscle)
        {
            avatar.SetMuscleMinMax(muscle, -40, 40);
            avatar.SetParameter(6, 0.25f);
        }
    }
}
