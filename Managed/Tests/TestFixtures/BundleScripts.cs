using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Text;
using MorixEngine;
using Object = MorixEngine.Object;

namespace Morix.Tests
{
    // Asset bundles, manifests and the download caches as scripts use them. Bundles loaded
    // here are kept by file name; objects are described as "<class>:<name>", a missing one as
    // "null", arrays as "<element class>[<length>] <element> ...".
    public static class BundleScripts
    {
        static readonly Dictionary<string, AssetBundle> s_Bundles = new Dictionary<string, AssetBundle>();
        static AssetBundleCreateRequest s_CreateRequest;
        static AssetBundleRequest s_AssetRequest;
        static AssetBundleManifest s_Manifest;
        static WeakReference s_Stream;

        static string Describe(Object found) { return found == null ? "null" : found.GetType().Name + ":" + found.name; }

        static string Describe(Array all)
        {
            if (all == null)
                return "null";
            StringBuilder text = new StringBuilder(all.GetType().GetElementType().Name + "[" + all.Length + "]");
            foreach (object element in all)
                text.Append(" ").Append(element is Object ? Describe((Object)element) : element == null ? "null" : element.ToString());
            return text.ToString();
        }

        static Type TypeNamed(string name)
        {
            switch (name)
            {
                case "Object": return typeof(Object);
                case "TextAsset": return typeof(TextAsset);
                case "GameObject": return typeof(GameObject);
                case "AssetBundleManifest": return typeof(AssetBundleManifest);
                case "null": return null;
            }
            throw new ArgumentException(name);
        }

        static AssetBundle Bundle(string key)
        {
            AssetBundle bundle;
            return s_Bundles.TryGetValue(key, out bundle) ? bundle : null;
        }

        static string Keep(string key, AssetBundle bundle)
        {
            if (bundle != null)
                s_Bundles[key] = bundle;
            return Describe(bundle);
        }

        static string KeepRequested(string key, AssetBundleCreateRequest request) { return request == null ? "null" : Keep(key, request.assetBundle); }

        public static string LoadFromFile(string key, string path, int crc, long offset, bool async)
        {
            return Outcome.Value(() => async ? KeepRequested(key, AssetBundle.LoadFromFileAsync(path, (uint)crc, (ulong)offset))
                                             : Keep(key, AssetBundle.LoadFromFile(path, (uint)crc, (ulong)offset)));
        }

        public static string LoadFromMemory(string key, byte[] bytes, int crc, bool async)
        {
            return Outcome.Value(() => async ? KeepRequested(key, AssetBundle.LoadFromMemoryAsync(bytes, (uint)crc))
                                             : Keep(key, AssetBundle.LoadFromMemory(bytes, (uint)crc)));
        }

        // The streams a load can be given: "memory" a MemoryStream over the bytes, "throws" one
        // whose reads throw, "turns unreadable" one that stops being readable once the load's
        // own check has passed, "closed" a disposed MemoryStream.
        static Stream NewStream(string kind, byte[] bytes)
        {
            switch (kind)
            {
                case "memory": return new MemoryStream(bytes, false);
                case "throws":
                {
                    CountingStream stream = new CountingStream(bytes);
                    stream.throwOnRead = true;
                    return stream;
                }
                case "turns unreadable":
                {
                    CountingStream stream = new CountingStream(bytes);
                    stream.readableAnswers = 1;
                    return stream;
                }
                case "closed":
                {
                    MemoryStream stream = new MemoryStream(bytes, false);
                    stream.Dispose();
                    return stream;
                }
            }
            throw new ArgumentException(kind);
        }

        public static string LoadFromStream(string key, byte[] bytes, string kind, int crc, int bufferSize, bool async)
        {
            return Outcome.Value(() =>
            {
                Stream stream = NewStream(kind, bytes);
                return async ? KeepRequested(key, AssetBundle.LoadFromStreamAsync(stream, (uint)crc, (uint)bufferSize))
                             : Keep(key, AssetBundle.LoadFromStream(stream, (uint)crc, (uint)bufferSize));
            });
        }

        // A background load from a stream only the load and a weak reference know of.
        [MethodImpl(MethodImplOptions.NoInlining)]
        public static string StartLoadFromStream(byte[] bytes)
        {
            return Outcome.Of(() =>
            {
                Stream stream = new MemoryStream(bytes, false);
                s_Stream = new WeakReference(stream);
                s_CreateRequest = AssetBundle.LoadFromStreamAsync(stream);
            });
        }

        // Whether the stream of StartLoadFromStream was collected.
        public static string StreamCollected()
        {
            for (int i = 0; i < 3; ++i)
                Finalizers.CollectAndWait();
            return (!s_Stream.IsAlive).ToString();
        }

        // What the request's finalizer does, done now: its engine side goes.
        public static string DestroyRequest()
        {
            AsyncOperation request = s_CreateRequest;
            s_CreateRequest = null;
            typeof(AsyncOperation).GetMethod("InternalDestroy", BindingFlags.NonPublic | BindingFlags.Instance).Invoke(request, null);
            GC.SuppressFinalize(request);
            return "destroyed";
        }

        // The request is kept; the bundle is read later.
        public static string StartLoadFromFile(string path, bool disableChecks)
        {
            return Outcome.Of(() =>
            {
                s_CreateRequest = AssetBundle.LoadFromFileAsync(path);
                if (disableChecks)
                    s_CreateRequest.DisableCompatibilityChecks();
            });
        }

        public static string ReadRequestedBundle(string key)
        {
            return Outcome.Value(() => s_CreateRequest.isDone + " " + Keep(key, s_CreateRequest.assetBundle));
        }

        public static string Query(string key, string call, string name, string typeName)
        {
            AssetBundle bundle = Bundle(key);
            return Outcome.Value(() =>
            {
                switch (call)
                {
                    case "mainAsset": return Describe(bundle.mainAsset);
                    case "isStreamedSceneAssetBundle": return bundle.isStreamedSceneAssetBundle;
                    case "Contains": return bundle.Contains(name);
                    case "Load": return Describe(bundle.Load(name, TypeNamed(typeName)));
                    case "LoadAsync": return bundle.LoadAsync(name, TypeNamed(typeName)) == null ? "null" : "request";
                    case "LoadAll": return Describe(bundle.LoadAll(TypeNamed(typeName)));
                    case "LoadAsset": return Describe(bundle.LoadAsset(name, TypeNamed(typeName)));
                    case "LoadAssetWithSubAssets": return Describe(bundle.LoadAssetWithSubAssets(name, TypeNamed(typeName)));
                    case "LoadAllAssets": return Describe(bundle.LoadAllAssets(TypeNamed(typeName)));
                    case "LoadAssetAsync":
                        s_AssetRequest = bundle.LoadAssetAsync(name, TypeNamed(typeName));
                        return "request";
                    case "LoadAssetWithSubAssetsAsync":
                        s_AssetRequest = bundle.LoadAssetWithSubAssetsAsync(name, TypeNamed(typeName));
                        return "request";
                    case "GetAllAssetNames": return Describe(bundle.GetAllAssetNames());
                    case "GetAllScenePaths": return Describe(bundle.GetAllScenePaths());
                    case "Unload":
                        bundle.Unload(name == "all");
                        return "unloaded";
                }
                throw new ArgumentException(call);
            });
        }

        public static string RequestedAssets()
        {
            return Outcome.Value(() => s_AssetRequest.isDone + " " + Describe(s_AssetRequest.asset) + " " + Describe(s_AssetRequest.allAssets));
        }

        // The calls of requests that have no operation.
        public static string EmptyRequest(string call)
        {
            return Outcome.Value(() =>
            {
                switch (call)
                {
                    case "assetBundle": return Describe(new AssetBundleCreateRequest().assetBundle);
                    case "DisableCompatibilityChecks": new AssetBundleCreateRequest().DisableCompatibilityChecks(); return "returned";
                    case "asset": return Describe(new AssetBundleRequest().asset);
                    case "allAssets": return Describe(new AssetBundleRequest().allAssets);
                }
                throw new ArgumentException(call);
            });
        }

        public static string Loaded() { return Outcome.Value(() => Describe(AssetBundle.GetAllLoadedAssetBundles())); }

        public static string UnloadAll(bool objects) { return Outcome.Of(() => AssetBundle.UnloadAllAssetBundles(objects)); }

        public static string TakeManifest(string key)
        {
            return Outcome.Value(() =>
            {
                s_Manifest = (AssetBundleManifest)Bundle(key).LoadAsset("assetbundlemanifest", typeof(AssetBundleManifest));
                return Describe(s_Manifest);
            });
        }

        public static string Manifest(string call, string name)
        {
            AssetBundleManifest manifest = s_Manifest;
            return Outcome.Value(() =>
            {
                switch (call)
                {
                    case "GetAllAssetBundles": return Describe(manifest.GetAllAssetBundles());
                    case "GetAllAssetBundlesWithVariant": return Describe(manifest.GetAllAssetBundlesWithVariant());
                    case "GetAssetBundleHash": return manifest.GetAssetBundleHash(name).ToString();
                    case "GetDirectDependencies": return Describe(manifest.GetDirectDependencies(name));
                    case "GetAllDependencies": return Describe(manifest.GetAllDependencies(name));
                }
                throw new ArgumentException(call);
            });
        }

        // Every InternalCall method declared by Caching and Cache, as registered names.
        public static string CachingInternalCallNames()
        {
            System.Collections.Generic.List<string> names = new System.Collections.Generic.List<string>();
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance | BindingFlags.DeclaredOnly;
            foreach (Type type in new Type[] { typeof(Caching), typeof(Cache) })
                foreach (MethodInfo method in type.GetMethods(all))
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                        names.Add("MorixEngine." + type.Name + "::" + method.Name);
            return string.Join("\n", names.ToArray());
        }

        public static string CachedVersions(string name) { return Outcome.Value(() => Describe(Caching.GetCachedVersions(name))); }

        // The list filled in place: its count, whether its array was kept, whether an
        // enumeration begun before saw the change, and the versions.
        public static string CachedVersionsIntoList(string name, int capacity, int entries)
        {
            return Outcome.Value(() =>
            {
                System.Collections.Generic.List<Hash128> list = new System.Collections.Generic.List<Hash128>(capacity);
                for (int i = 0; i < entries; ++i)
                    list.Add(new Hash128(9, 9, 9, 9));
                FieldInfo items = typeof(System.Collections.Generic.List<Hash128>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance);
                object before = items.GetValue(list);
                System.Collections.Generic.List<Hash128>.Enumerator walk = list.GetEnumerator();
                Caching.GetCachedVersions(name, list);
                bool noticed = false;
                try { walk.MoveNext(); } catch (InvalidOperationException) { noticed = true; }
                Hash128[] array = (Hash128[])items.GetValue(list);
                return list.Count + " kept:" + ReferenceEquals(before, array) + " length:" + array.Length + " noticed:" + noticed + " " + Describe(list.ToArray());
            });
        }

        // One step on the cache list, caches named by path ("a|b" for a pair); the outcome or
        // the exception's type and message.
        public static string CacheList(string step, string argument)
        {
            return Outcome.Value(() =>
            {
                string[] pair = (argument ?? "").Split('|');
                switch (step)
                {
                    case "paths":
                        StringBuilder text = new StringBuilder();
                        for (int i = 0; i < Caching.cacheCount; ++i)
                            text.Append(Caching.GetCacheAt(i).path).Append(";");
                        return text.Append(" writing:").Append(Caching.currentCacheForWriting.path).ToString();
                    case "at": return Caching.GetCacheAt(int.Parse(argument)).path;
                    case "byPath":
                        Cache found = Caching.GetCacheByPath(argument);
                        return found.valid ? found.path : "none";
                    case "add": return Caching.AddCache(argument).index.ToString();
                    case "remove": return Caching.RemoveCache(Caching.GetCacheByPath(argument)).ToString();
                    case "before": Caching.MoveCacheBefore(Caching.GetCacheByPath(pair[0]), Caching.GetCacheByPath(pair[1])); return "moved";
                    case "after": Caching.MoveCacheAfter(Caching.GetCacheByPath(pair[0]), Caching.GetCacheByPath(pair[1])); return "moved";
                    case "write": Caching.currentCacheForWriting = Caching.GetCacheByPath(argument); return "set";
                    case "maximum": Caching.maximumAvailableDiskSpace = long.Parse(argument); return "set";
                    case "space": return Caching.spaceFree + "/" + Caching.maximumAvailableDiskSpace + "/" + Caching.spaceOccupied;
                    case "delay": Caching.expirationDelay = int.Parse(argument); return Caching.expirationDelay.ToString();
                    case "compression": Caching.compressionEnabled = argument == "on"; return Caching.compressionEnabled.ToString();
                    case "default": return Caching.defaultCache.index + " " + Caching.defaultCache.path;
                    case "ready": return Caching.ready.ToString();
                    case "cached": return Caching.IsVersionCached("", pair[0], Hash128.Parse(pair[1])).ToString();
                    case "mark": return Caching.MarkAsUsed("", pair[0], Hash128.Parse(pair[1])).ToString();
                    case "clearVersion": return Caching.ClearCachedVersion(pair[0], Hash128.Parse(pair[1])).ToString();
                    case "clearOthers": return Caching.ClearOtherCachedVersions(pair[0], Hash128.Parse(pair[1])).ToString();
                    case "clearAll": return Caching.ClearAllCachedVersions(argument).ToString();
                }
                throw new ArgumentException(step);
            });
        }

        public static string CacheFolders()
        {
            return Outcome.Value(() =>
            {
                StringBuilder text = new StringBuilder();
#pragma warning disable 618
                foreach (CacheIndex index in Caching.index)
#pragma warning restore 618
                    text.Append(index.name).Append(":").Append(index.bytesUsed).Append(":").Append(index.expires).Append(";");
                return text.ToString();
            });
        }

        public static void Release()
        {
            s_Bundles.Clear();
            s_CreateRequest = null;
            s_AssetRequest = null;
            s_Manifest = null;
            s_Stream = null;
        }
    }
}
