using System.Runtime.CompilerServices;

namespace MorixEngine
{
    // Loaded bundles take the contents of new bundle files of the same internal names, one
    // file per bundle; objects that were in memory are read again from the new files and
    // scripts keep their references to them. Errors are logged.
    public static class AssetBundleUtility
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PatchAssetBundles(AssetBundle[] bundles, string[] filenames);
    }
}
