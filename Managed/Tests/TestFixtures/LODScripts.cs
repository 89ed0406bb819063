using System.Text;
using MorixEngine;

namespace Morix.Tests
{
    // Scripts setting and reading LOD groups the test made.
    public static class LODScripts
    {
        static string Join(float[] values)
        {
            StringBuilder text = new StringBuilder();
            foreach (float value in values)
            {
                if (text.Length > 0)
                    text.Append(',');
                text.Append(value.ToString("R", System.Globalization.CultureInfo.InvariantCulture));
            }
            return text.ToString();
        }

        // SetLODs with the heights (and a width of 2 each, to be clamped), no renderers; then
        // the outcome, the heights and widths read back and the reference point and size.
        public static string SetHeights(LODGroup group, float[] heights)
        {
            LOD[] lods = new LOD[heights.Length];
            for (int i = 0; i < heights.Length; ++i)
            {
                lods[i] = new LOD(heights[i], new Renderer[0]);
                lods[i].fadeTransitionWidth = 2.0f;
            }
            string outcome = Outcome.Of(() => group.SetLODs(lods));
            return outcome + " " + Describe(group) + " " + group.localReferencePoint.x + "," + group.size;
        }

        // Heights, widths and renderer names (or "null") of every LOD.
        public static string Describe(LODGroup group)
        {
            StringBuilder text = new StringBuilder();
            foreach (LOD lod in group.GetLODs())
            {
                text.Append('[').Append(Join(new float[] {lod.screenRelativeHeight, lod.fadeTransitionWidth}));
                foreach (Renderer renderer in lod.renderers)
                    text.Append(' ').Append(renderer == null ? "null" : renderer.gameObject.name);
                text.Append(']');
            }
            return text.ToString();
        }

        // LODs 0.6, 0.3 and 0.1: LOD 0 and 2 list the first renderer, LOD 1 the second and a
        // null slot.
        public static string SetRenderers(LODGroup group, Renderer first, Renderer second)
        {
            LOD[] lods = {new LOD(0.6f, new Renderer[] {first}), new LOD(0.3f, new Renderer[] {second, null}),
                          new LOD(0.1f, new Renderer[] {first})};
            return Outcome.Of(() => group.SetLODs(lods));
        }

        public static string SetNull(LODGroup group)
        {
            return Outcome.Of(() => group.SetLODs(null)) + " " + group.lodCount;
        }

        public static string Force(LODGroup group, int index)
        {
            return Outcome.Of(() => group.ForceLOD(index));
        }

        public static string SetDuration(float duration)
        {
            return Outcome.Of(() => LODGroup.crossFadeAnimationDuration = duration) + " " + LODGroup.crossFadeAnimationDuration;
        }

        // Each property written and read back, then what a call on the group throws.
        public static string Properties(LODGroup group)
        {
            group.size = 3.5f;
            group.localReferencePoint = new Vector3(1, 2, 3);
            group.fadeMode = LODFadeMode.Percentage;
            group.animateCrossFading = true;
            group.enabled = false;
            string text = group.size + " " + group.localReferencePoint.y + " " + group.fadeMode + " " + group.animateCrossFading + " " +
                          group.enabled + " " + group.lodCount;
            group.enabled = true;
            return text;
        }

        public static string CallOn(LODGroup group)
        {
            return Outcome.Of(() => group.RecalculateBounds()) + " " + Outcome.Value(() => group.GetLODs());
        }
    }
}
