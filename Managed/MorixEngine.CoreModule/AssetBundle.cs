using System;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace MorixEngine
{
    // The background load of a bundle; reading assetBundle before it is done finishes the load.
    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleCreateRequest : AsyncOperation
    {
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The bundle's compatibility checks are skipped when it is integrated afterwards.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void DisableCompatibilityChecks();
    }

    // The background load of assets from a bundle; its results are read without waiting.
    [StructLayout(LayoutKind.Sequential)]
    public class AssetBundleRequest : AsyncOperation
    {
        public extern Object asset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern Object[] allAssets { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    public partial class AssetBundle
    {
        AssetBundle() { }

        public static AssetBundle LoadFromFile(string path) { return LoadFromFile(path, 0, 0); }
        public static AssetBundle LoadFromFile(string path, uint crc) { return LoadFromFile(path, crc, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path) { return LoadFromFileAsync(path, 0, 0); }
        public static AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc) { return LoadFromFileAsync(path, crc, 0); }
        public static AssetBundle LoadFromMemory(byte[] binary) { return LoadFromMemory(binary, 0); }
        public static AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary) { return LoadFromMemoryAsync(binary, 0); }
        public static AssetBundle LoadFromStream(Stream stream, uint crc = 0, uint managedReadBufferSize = 0)
        {
            CheckStream(stream);
            return LoadFromStreamInternal(stream, crc, managedReadBufferSize);
        }
        public static AssetBundleCreateRequest LoadFromStreamAsync(Stream stream, uint crc = 0, uint managedReadBufferSize = 0)
        {
            CheckStream(stream);
            return LoadFromStreamAsyncInternal(stream, crc, managedReadBufferSize);
        }

        static void CheckStream(Stream stream)
        {
            if (stream == null)
                throw new ArgumentNullException("ManagedStream object must be non-null", "stream");
            if (!stream.CanRead)
                throw new ArgumentException("ManagedStream object must be readable (stream.CanRead must return true)", "stream");
            if (!stream.CanSeek)
                throw new ArgumentException("ManagedStream object must be seekable (stream.CanSeek must return true)", "stream");
        }

        public static AssetBundle[] GetAllLoadedAssetBundles() { return GetAllLoadedAssetBundles_Internal(); }

        public Object LoadAsset(string name) { return LoadAsset(name, typeof(Object)); }
        public T LoadAsset<T>(string name) where T : Object { return (T)LoadAsset(name, typeof(T)); }
        public Object LoadAsset(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAsset_Internal(name, type);
        }
        public AssetBundleRequest LoadAssetAsync(string name) { return LoadAssetAsync(name, typeof(Object)); }
        public AssetBundleRequest LoadAssetAsync(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetAsync_Internal(name, type);
        }
        public Object[] LoadAssetWithSubAssets(string name) { return LoadAssetWithSubAssets(name, typeof(Object)); }
        public Object[] LoadAssetWithSubAssets(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetWithSubAssets_Internal(name, type);
        }
        public AssetBundleRequest LoadAssetWithSubAssetsAsync(string name, Type type)
        {
            CheckArguments(name, type);
            return LoadAssetWithSubAssetsAsync_Internal(name, type);
        }
        public Object[] LoadAllAssets() { return LoadAllAssets(typeof(Object)); }
        public Object[] LoadAllAssets(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssets_Internal("", type);
        }
        public AssetBundleRequest LoadAllAssetsAsync(Type type)
        {
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
            return LoadAssetWithSubAssetsAsync_Internal("", type);
        }

        static void CheckArguments(string name, Type type)
        {
            if (name == null)
                throw new NullReferenceException("The input asset name cannot be null.");
            if (name.Length == 0)
                throw new ArgumentException("The input asset name cannot be empty.");
            if (type == null)
                throw new NullReferenceException("The input type cannot be null.");
        }

        public extern Object mainAsset { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern bool isStreamedSceneAssetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnloadAllAssetBundles(bool unloadAllObjects);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern AssetBundle[] GetAllLoadedAssetBundles_Internal();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetBundleCreateRequest LoadFromFileAsync(string path, uint crc, ulong offset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetBundle LoadFromFile(string path, uint crc, ulong offset);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetBundleCreateRequest LoadFromMemoryAsync(byte[] binary, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern AssetBundle LoadFromMemory(byte[] binary, uint crc);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AssetBundleCreateRequest LoadFromStreamAsyncInternal(Stream stream, uint crc, uint managedReadBufferSize);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern AssetBundle LoadFromStreamInternal(Stream stream, uint crc, uint managedReadBufferSize);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Contains(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Object Load(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AssetBundleRequest LoadAsync(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Object[] LoadAll(Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object LoadAsset_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AssetBundleRequest LoadAssetAsync_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern Object[] LoadAssetWithSubAssets_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] extern AssetBundleRequest LoadAssetWithSubAssetsAsync_Internal(string name, Type type);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Unload(bool unloadAllLoadedObjects);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetNames();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllScenePaths();
    }

    public partial class AssetBundleManifest
    {
        AssetBundleManifest() { }

        public Hash128 GetAssetBundleHash(string assetBundleName)
        {
            Hash128 value;
            INTERNAL_CALL_GetAssetBundleHash(this, assetBundleName, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetBundles();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllAssetBundlesWithVariant();
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void INTERNAL_CALL_GetAssetBundleHash(AssetBundleManifest self, string assetBundleName, out Hash128 value);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetDirectDependencies(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string[] GetAllDependencies(string assetBundleName);
    }

    // One cache folder of the caching root.
    [StructLayout(LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    // The download caches as scripts read them.
    public sealed partial class Caching
    {
        public static extern bool compressionEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool ready { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int cacheCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // The settings below are those of the cache for writing.
        public static extern int expirationDelay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern long maximumAvailableDiskSpace { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern long spaceOccupied { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern long spaceFree { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Cache defaultCache { get { Cache cache; get_defaultCache_Injected(out cache); return cache; } }
        public static Cache currentCacheForWriting
        {
            get { Cache cache; get_currentCacheForWriting_Injected(out cache); return cache; }
            set { set_currentCacheForWriting_Injected(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool ClearCache();
        public static bool ClearCache(int expiration) { return ClearCache_Int(expiration); }

        public static Cache GetCacheAt(int cacheIndex) { Cache cache; GetCacheAt_Injected(cacheIndex, out cache); return cache; }
        public static Cache GetCacheByPath(string cachePath) { Cache cache; GetCacheByPath_Injected(cachePath, out cache); return cache; }
        public static Cache AddCache(string cachePath) { return AddCache(cachePath, false); }
        static Cache AddCache(string cachePath, bool isReadonly) { Cache cache; AddCache_Injected(cachePath, isReadonly, out cache); return cache; }
        public static bool RemoveCache(Cache cache) { return RemoveCache_Injected(ref cache); }
        public static void MoveCacheBefore(Cache src, Cache dst) { MoveCacheBefore_Injected(ref src, ref dst); }
        public static void MoveCacheAfter(Cache src, Cache dst) { MoveCacheAfter_Injected(ref src, ref dst); }

        public static bool IsVersionCached(string url, Hash128 hash) { return IsVersionCached_Injected(url, "", ref hash); }
        public static bool IsVersionCached(string url, string assetBundleName, Hash128 hash) { return IsVersionCached_Injected(url, assetBundleName, ref hash); }
        public static bool MarkAsUsed(string url, Hash128 hash) { return MarkAsUsed_Injected(url, "", ref hash); }
        public static bool MarkAsUsed(string url, string assetBundleName, Hash128 hash) { return MarkAsUsed_Injected(url, assetBundleName, ref hash); }
        public static bool ClearCachedVersion(string assetBundleName, Hash128 hash)
        {
            if (string.IsNullOrEmpty(assetBundleName))
                throw new ArgumentException("Input AssetBundle name cannot be null or empty.");
            return ClearCachedVersionInternal_Injected(assetBundleName, ref hash);
        }
        public static bool ClearOtherCachedVersions(string assetBundleName, Hash128 hash) { return ClearCachedVersions_Injected(assetBundleName, ref hash, true); }
        public static bool ClearAllCachedVersions(string assetBundleName) { Hash128 none = new Hash128(); return ClearCachedVersions_Injected(assetBundleName, ref none, false); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ClearCache_Int(int expiration);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCacheAt_Injected(int cacheIndex, out Cache ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCacheByPath_Injected(string cachePath, out Cache ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void AddCache_Injected(string cachePath, bool isReadonly, out Cache ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool RemoveCache_Injected(ref Cache cache);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void MoveCacheBefore_Injected(ref Cache src, ref Cache dst);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void MoveCacheAfter_Injected(ref Cache src, ref Cache dst);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void get_defaultCache_Injected(out Cache ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void get_currentCacheForWriting_Injected(out Cache ret);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void set_currentCacheForWriting_Injected(ref Cache value);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool IsVersionCached_Injected(string url, string assetBundleName, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool MarkAsUsed_Injected(string url, string assetBundleName, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ClearCachedVersionInternal_Injected(string assetBundleName, ref Hash128 hash);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern bool ClearCachedVersions_Injected(string assetBundleName, ref Hash128 hash, bool keepInputVersion);

        public static void GetCachedVersions(string assetBundleName, List<Hash128> outCachedVersions)
        {
            if (string.IsNullOrEmpty(assetBundleName))
                throw new ArgumentException("Input AssetBundle name cannot be null or empty.");
            if (outCachedVersions == null)
                throw new ArgumentNullException("outCachedVersions");
            GetCachedVersionsInternal(assetBundleName, outCachedVersions);
        }

        public static extern CacheIndex[] index { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Hash128[] GetCachedVersions(string assetBundleName);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern void GetCachedVersionsInternal(string assetBundleName, object cachedVersions);
    }
}
