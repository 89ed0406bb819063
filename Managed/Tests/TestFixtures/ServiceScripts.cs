using System;
using System.Reflection;
using MorixEngine;
using MorixEngine.Experimental.Playables;
using MorixEngine.Playables;
using Object = MorixEngine.Object;

namespace Morix.Tests
{
    // Scripts calling Invoke and its kin on a behaviour.
    public static class InvokeScripts
    {
        public static string Invoke(MonoBehaviour target, string name, float time) { return Outcome.Of(() => target.Invoke(name, time)); }
        public static string Repeat(MonoBehaviour target, string name, float time, float rate)
        {
            return Outcome.Of(() => target.InvokeRepeating(name, time, rate));
        }
        public static void Cancel(MonoBehaviour target, string name) { target.CancelInvoke(name); }
        public static void CancelAll(MonoBehaviour target) { target.CancelInvoke(); }
        public static bool IsInvoking(MonoBehaviour target, string name) { return target.IsInvoking(name); }
        public static bool IsInvokingAny(MonoBehaviour target) { return target.IsInvoking(); }
        public static string OnDestroyed(MonoBehaviour target) { return Outcome.Of(() => target.Invoke("Tick", 0)); }
    }

    // Lists filled by the component queries: count items of filler, in an item array of exactly
    // that length.
    public static class QueryLists
    {
        public static System.Collections.Generic.List<Component> Filled(int count, Component filler)
        {
            System.Collections.Generic.List<Component> list = new System.Collections.Generic.List<Component>(count);
            for (int i = 0; i < count; ++i)
                list.Add(filler);
            return list;
        }

        public static int Capacity(System.Collections.Generic.List<Component> list) { return list.Capacity; }
        public static Component At(System.Collections.Generic.List<Component> list, int index) { return ((Component[])typeof(System.Collections.Generic.List<Component>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list))[index]; }
    }

    // The component query run with the settings of GetComponent, through a call the test registers.
    public static class QueryBindings
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        static extern object Run(GameObject gameObject, Type type);

        public static string RunWithNull(GameObject gameObject) { return Outcome.Value(() => Run(gameObject, null)); }
    }

    // Scripts making game objects and components, and scriptable objects through the bindings.
    public static class ObjectScripts
    {
        public static GameObject NewGameObject(string name) { return name == null ? new GameObject() : new GameObject(name); }
        public static Component AddByType(GameObject gameObject, Type type) { return gameObject.AddComponent(type); }
        public static ScriptableObject CreateByName(string name) { return ScriptableObject.CreateInstance(name); }
        public static ScriptableObject CreateByType(Type type) { return ScriptableObject.CreateInstance(type); }
        public static string[] UserAssemblies() { return ScriptingRuntime.GetAllUserAssemblies(); }
    }

    // Playable handles made from raw node pointers and versions, and the calls that check them;
    // answers as Outcome gives them.
    public static unsafe class PlayableScripts
    {
        static PlayableGraph Graph(long node, uint version)
        {
            PlayableGraph graph = new PlayableGraph();
            *(long*)&graph = node;
            *(uint*)((byte*)&graph + 8) = version;
            return graph;
        }

        static PlayableHandle Handle(long node, uint version)
        {
            PlayableHandle handle = new PlayableHandle();
            *(long*)&handle = node;
            *(uint*)((byte*)&handle + 8) = version;
            return handle;
        }

        static MaterialEffectPlayable Effect(long node, uint version)
        {
            MaterialEffectPlayable effect = new MaterialEffectPlayable();
            *(PlayableHandle*)&effect = Handle(node, version);
            return effect;
        }

        static CameraPlayable CameraOf(long node, uint version)
        {
            CameraPlayable playable = new CameraPlayable();
            *(PlayableHandle*)&playable = Handle(node, version);
            return playable;
        }

        static TexturePlayableOutput Output(long node, uint version)
        {
            TexturePlayableOutput output = new TexturePlayableOutput();
            PlayableOutputHandle handle = new PlayableOutputHandle();
            *(long*)&handle = node;
            *(uint*)((byte*)&handle + 8) = version;
            *(PlayableOutputHandle*)&output = handle;
            return output;
        }

        static PlayableOutputHandle OutputHandle(long node, uint version)
        {
            PlayableOutputHandle handle = new PlayableOutputHandle();
            *(long*)&handle = node;
            *(uint*)((byte*)&handle + 8) = version;
            return handle;
        }

        static object UserDataCall(string method, long node, uint version, object[] arguments)
        {
            object handle = OutputHandle(node, version);
            return typeof(PlayableOutputHandle).GetMethod(method, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(handle, arguments);
        }

        static string Text(PlayableHandle handle) { return (*(long*)&handle).ToString() + ":" + (*(uint*)((byte*)&handle + 8)); }
        static string Text(PlayableOutputHandle handle) { return (*(long*)&handle).ToString() + ":" + (*(uint*)((byte*)&handle + 8)); }

        public static string CreateEffect(long graph, uint version, Object material, int pass)
        {
            return Outcome.Value(() => Text(MaterialEffectPlayable.Create(Graph(graph, version), material, pass).GetHandle()));
        }
        public static string CreateMixer(long graph, uint version) { return Outcome.Value(() => Text(TextureMixerPlayable.Create(Graph(graph, version)).GetHandle())); }
        public static string CreateOutput(long graph, uint version, string name)
        {
            return Outcome.Value(() => Text(Graph(graph, version).CreateTextureOutput(name).GetHandle()));
        }
        public static string GetMaterial(long node, uint version) { return Outcome.Value(() => Effect(node, version).GetMaterial()); }
        public static string SetMaterial(long node, uint version, Object material) { return Outcome.Of(() => Effect(node, version).SetMaterial(material)); }
        public static string GetPass(long node, uint version) { return Outcome.Value(() => Effect(node, version).GetPass()); }
        public static string SetPass(long node, uint version, int pass) { return Outcome.Of(() => Effect(node, version).SetPass(pass)); }
        public static string IsEffect(long node, uint version)
        {
            return Outcome.Value(() => typeof(MaterialEffectPlayable).GetMethod("IsOfType", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] {Handle(node, version)}));
        }
        public static string CreateCamera(long graph, uint version, MorixEngine.Camera camera)
        {
            return Outcome.Value(() => Text(CameraPlayable.Create(Graph(graph, version), camera).GetHandle()));
        }
        // "null", or "same" when the answer is the very wrapper given, else its text.
        public static string GetCamera(long node, uint version, MorixEngine.Camera expected)
        {
            return Outcome.Value(() =>
            {
                MorixEngine.Camera camera = CameraOf(node, version).GetCamera();
                return (object)camera == null ? "null" : (object)camera == (object)expected ? "same" : camera.ToString();
            });
        }
        public static string SetCamera(long node, uint version, MorixEngine.Camera camera) { return Outcome.Of(() => CameraOf(node, version).SetCamera(camera)); }
        public static string IsCamera(long node, uint version)
        {
            return Outcome.Value(() => typeof(CameraPlayable).GetMethod("IsOfType", BindingFlags.NonPublic | BindingFlags.Static).Invoke(null, new object[] {Handle(node, version)}));
        }
        public static string GetTarget(long node, uint version) { return Outcome.Value(() => Output(node, version).GetTarget()); }
        public static string SetTarget(long node, uint version, Texture target) { return Outcome.Of(() => Output(node, version).SetTarget(target)); }

        // The output's user data, through the handle's own accessors; a fresh string each call,
        // so only the output's handle keeps it.
        public static string GetUserData(long node, uint version)
        {
            return Outcome.Value(() => UserDataCall("GetInternalUserData", node, version, new object[0]));
        }
        public static string SetUserData(long node, uint version, string prefix)
        {
            return Outcome.Of(() => UserDataCall("SetInternalUserData", node, version, new object[] {prefix == null ? null : prefix + " " + version}));
        }

        // "inputs weights destroy", each "True" or "False", through the restriction queries.
        public static string Restrictions(long node, uint version)
        {
            return Outcome.Value(() =>
            {
                PlayableHandle handle = Handle(node, version);
                string text = "";
                foreach (string query in new[] {"CanChangeInputs", "CanSetWeights", "CanDestroy"})
                    text += (text.Length > 0 ? " " : "") + typeof(PlayableHandle).GetMethod(query, BindingFlags.NonPublic | BindingFlags.Instance).Invoke(handle, null);
                return text;
            });
        }
    }

    // The low-level calls: safety handles, raw memory, property names.
    public static unsafe class LowLevelScripts
    {
        // "create release release": what each step came to.
        public static string DoubleRelease()
        {
            AtomicSafetyHandle handle = AtomicSafetyHandle.Create();
            string first = Outcome.Of(() => AtomicSafetyHandle.Release(handle));
            string second = Outcome.Of(() => AtomicSafetyHandle.Release(handle));
            string read = Outcome.Of(() => AtomicSafetyHandle.CheckReadAndThrow(handle));
            return first + " / " + second + " / " + read;
        }

        public static string Undisposable()
        {
            AtomicSafetyHandle handle = AtomicSafetyHandle.Create();
            AtomicSafetyHandle.PrepareUndisposable(ref handle);
            string deallocate = Outcome.Of(() => AtomicSafetyHandle.CheckDeallocateAndThrow(handle));
            string write = Outcome.Of(() => AtomicSafetyHandle.CheckWriteAndThrow(handle));
            AtomicSafetyHandle.Release(handle);
            return deallocate + " / " + write;
        }

        // A view on the secondary version is invalidated by a bump of the owner's secondary
        // version, the owner itself is not; the pointer check never throws.
        public static string SecondaryVersion()
        {
            AtomicSafetyHandle owner = AtomicSafetyHandle.Create();
            AtomicSafetyHandle view = owner;
            AtomicSafetyHandle.UseSecondaryVersion(ref view);
            string before = Outcome.Of(() => AtomicSafetyHandle.CheckReadAndThrow(view));
            AtomicSafetyHandle.CheckWriteAndBumpSecondaryVersion(owner);
            string after = Outcome.Of(() => AtomicSafetyHandle.CheckReadAndThrow(view));
            string ownerRead = Outcome.Of(() => AtomicSafetyHandle.CheckReadAndThrow(owner));
            AtomicSafetyHandle.EnforceAllBufferJobsHaveCompletedAndRelease(owner);
            string released = Outcome.Of(() => AtomicSafetyHandle.CheckGetSecondaryDataPointerAndThrow(owner));
            return before + " / " + after + " / " + ownerRead + " / " + released;
        }

        // Bytes copied, moved over themselves and cleared; negative sizes do nothing.
        public static string Memory(int allocator)
        {
            byte* block = (byte*)UnsafeUtility.Malloc(8, 16, allocator);
            if (block == null)
                return "null";
            for (int i = 0; i < 8; ++i)
                block[i] = (byte)(i + 1);
            UnsafeUtility.MemMove(block + 1, block, 4);
            UnsafeUtility.MemCpy(block + 6, block, -1);
            UnsafeUtility.MemClear(block + 7, 1);
            UnsafeUtility.MemClear(block, -5);
            string text = "";
            for (int i = 0; i < 8; ++i)
                text += block[i];
            UnsafeUtility.Free(block, allocator);
            return text;
        }

        public static long MallocAddress(int size, int allocator)
        {
            void* block = UnsafeUtility.Malloc(size, 16, allocator);
            if (block != null)
                UnsafeUtility.Free(block, allocator);
            return (long)block;
        }

        public static int SizeOf(Type type) { return UnsafeUtility.SizeOfStruct(type); }
        public static void LogError(string message, string file, int line) { UnsafeUtility.LogError(message, file, line); }
        public static int PropertyId(string name) { return PropertyNameUtils.PropertyNameFromString(name).id; }

        public static bool CacheValid(int handle)
        {
            Cache cache = new Cache();
            *(int*)&cache = handle;
            return cache.valid;
        }

        static Cache CacheOf(int handle)
        {
            Cache cache = new Cache();
            *(int*)&cache = handle;
            return cache;
        }

        // "name=value" per member of the cache, in one line; a refused read shows its exception.
        public static string CacheMembers(int handle)
        {
            Cache cache = CacheOf(handle);
            return "valid=" + cache.valid + " index=" + cache.index
                + " ready=" + Outcome.Value(() => cache.ready)
                + " readOnly=" + Outcome.Value(() => cache.readOnly)
                + " path=" + Outcome.Value(() => cache.path)
                + " spaceFree=" + Outcome.Value(() => cache.spaceFree)
                + " maximum=" + Outcome.Value(() => cache.maximumAvailableStorageSpace)
                + " occupied=" + Outcome.Value(() => cache.spaceOccupied)
                + " delay=" + Outcome.Value(() => cache.expirationDelay);
        }

        public static string ClearCache(int handle) { return Outcome.Value(() => CacheOf(handle).ClearCache()); }

        // The setters and the clear of expired versions, each "name=outcome".
        public static string CacheChanges(int handle, long maximum, int delay, int expiry)
        {
            Cache cache = CacheOf(handle);
            return "setMaximum=" + Outcome.Of(() => { cache.maximumAvailableStorageSpace = maximum; })
                + " setDelay=" + Outcome.Of(() => { cache.expirationDelay = delay; })
                + " clearExpired=" + Outcome.Value(() => cache.ClearCache(expiry));
        }
    }
}
