using System.Runtime.InteropServices;

namespace MorixEngine
{
    // One vertex's skin: four weights, then the four bones they belong to (the engine's layout).
    [StructLayout(LayoutKind.Sequential)]
    public struct BoneWeight
    {
        public float weight0;
        public float weight1;
        public float weight2;
        public float weight3;
        public int boneIndex0;
        public int boneIndex1;
        public int boneIndex2;
        public int boneIndex3;
    }
}
