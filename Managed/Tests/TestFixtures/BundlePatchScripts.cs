using MorixEngine;

namespace Morix.Tests
{
    // Bundle patching as scripts call it, with arrays that hold nulls or are null.
    public static class BundlePatchScripts
    {
        public static void Patch(AssetBundle bundle, string path)
        {
            AssetBundleUtility.PatchAssetBundles(new AssetBundle[] { bundle }, new string[] { path });
        }

        public static void PatchWithNulls(AssetBundle bundle, string path)
        {
            AssetBundleUtility.PatchAssetBundles(new AssetBundle[] { bundle, null }, new string[] { path, null });
        }

        public static void PatchOneBundleWithTwoPaths(AssetBundle bundle, string path)
        {
            AssetBundleUtility.PatchAssetBundles(new AssetBundle[] { bundle }, new string[] { path, path });
        }

        public static void PatchNullArrays()
        {
            AssetBundleUtility.PatchAssetBundles(null, null);
        }
    }
}
