using MorixEngine;

namespace Morix.Tests
{
    // Scripts driving a SkinnedMeshRenderer's settings, weights, bounds and baking.
    public static class SkinnedMeshRendererScripts
    {
        public static string Settings(SkinnedMeshRenderer renderer, int quality, bool offscreen, bool motion)
        {
            renderer.quality = quality;
            renderer.updateWhenOffscreen = offscreen;
            renderer.skinnedMotionVectors = motion;
            return renderer.quality + " " + renderer.updateWhenOffscreen + " " + renderer.skinnedMotionVectors;
        }

        public static string MeshAndRoot(SkinnedMeshRenderer renderer, Mesh mesh, Transform root)
        {
            renderer.sharedMesh = mesh;
            renderer.rootBone = root;
            return (renderer.sharedMesh == mesh) + " " + (renderer.rootBone == root);
        }

        public static float Weight(SkinnedMeshRenderer renderer, int index, float value)
        {
            renderer.SetBlendShapeWeight(index, value);
            return renderer.GetBlendShapeWeight(index);
        }

        public static float[] SetAndGetBounds(SkinnedMeshRenderer renderer, float cx, float cy, float cz, float sx, float sy, float sz)
        {
            renderer.localBounds = new Bounds(new Vector3(cx, cy, cz), new Vector3(sx, sy, sz));
            Bounds b = renderer.localBounds;
            return new float[] { b.center.x, b.center.y, b.center.z, b.extents.x, b.extents.y, b.extents.z };
        }

        public static void Bake(SkinnedMeshRenderer renderer, Mesh target) { renderer.BakeMesh(target); }

        public static string QualityOf(SkinnedMeshRenderer renderer)
        {
            try
            {
                return renderer.quality.ToString();
            }
            catch (System.NullReferenceException e)
            {
                return "NullReferenceException '" + e.Message + "'";
            }
        }
    }
}
