using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using System.Reflection.Emit;
using System.Runtime.InteropServices;
using System.Text;
using System.Threading;
using MorixEngine;
using Object = MorixEngine.Object;

namespace Morix.Tests
{
    // The internal calls of Object, Component, Behaviour, GameObject and MonoBehaviour made by
    // their registered names ("GameObject::get_layer"), private ones too, on any target. The
    // call is emitted as a plain call; the runtime still refuses a null `this` itself before an
    // instance call reaches the engine.
    public static class EngineCalls
    {
        delegate object[] Arguments(Object target, MonoBehaviour live);

        // Where the fast path writes when it is called by name: one pointer before the middle.
        static readonly IntPtr s_FastPathSlots = Marshal.AllocHGlobal(3 * IntPtr.Size);
        static IntPtr FastPathAddress { get { return new IntPtr(s_FastPathSlots.ToInt64() + 2 * IntPtr.Size); } }

        static object[] None(Object target, MonoBehaviour live) { return new object[0]; }
        static IEnumerator Forever(MonoBehaviour live) { return (IEnumerator)live.GetType().GetMethod("Forever").Invoke(live, null); }

        // The arguments of each call; an instance call is made on the target, a static one gets
        // the target where the key says (after '/': the argument the target stands for).
        static readonly Dictionary<string, Arguments> s_Calls = new Dictionary<string, Arguments> {
            {"Object::Destroy", (t, l) => new object[] {t, 0.0f}},
            {"Object::DestroyObject", (t, l) => new object[] {t, 0.0f}},
            {"Object::DestroyImmediate", (t, l) => new object[] {t, false}},
            {"Object::DontDestroyOnLoad", (t, l) => new object[] {t}},
            {"Object::get_hideFlags", None},
            {"Object::set_hideFlags", (t, l) => new object[] {HideFlags.None}},
            {"Object::get_name", None},
            {"Object::set_name", (t, l) => new object[] {"renamed"}},
            {"Object::ToString", (t, l) => new object[] {t}},
            {"Object::Internal_CloneSingle", (t, l) => new object[] {t}},
            {"Object::Internal_CloneSingleWithParent/source", (t, l) => new object[] {t, l.transform, false}},
            {"Object::Internal_CloneSingleWithParent/parent", (t, l) => new object[] {l.gameObject, t, false}},
            {"Object::INTERNAL_CALL_Internal_InstantiateSingle", (t, l) => new object[] {t, Vector3.zero, Quaternion.identity}},
            {"Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent/source",
             (t, l) => new object[] {t, l.transform, Vector3.zero, Quaternion.identity}},
            {"Object::INTERNAL_CALL_Internal_InstantiateSingleWithParent/parent",
             (t, l) => new object[] {l.gameObject, t, Vector3.zero, Quaternion.identity}},

            {"Component::get_gameObject", None},
            {"Component::get_transform", None},
            {"Component::GetComponent", (t, l) => new object[] {"Transform"}},
            {"Component::GetComponentFastPath", (t, l) => new object[] {typeof(Transform), FastPathAddress}},
            {"Component::GetComponentsForListInternal", (t, l) => new object[] {typeof(Component), new System.Collections.Generic.List<Component>()}},
            {"Component::SendMessage", (t, l) => new object[] {"Ping", null, SendMessageOptions.DontRequireReceiver}},
            {"Component::SendMessageUpwards", (t, l) => new object[] {"Ping", null, SendMessageOptions.DontRequireReceiver}},
            {"Component::BroadcastMessage", (t, l) => new object[] {"Ping", null, SendMessageOptions.DontRequireReceiver}},

            {"Behaviour::get_enabled", None},
            {"Behaviour::set_enabled", (t, l) => new object[] {true}},
            {"Behaviour::get_isActiveAndEnabled", None},

            {"GameObject::get_transform", None},
            {"GameObject::INTERNAL_get_scene", (t, l) => new object[] {default(MorixEngine.SceneManagement.Scene)}},
            {"GameObject::get_layer", None},
            {"GameObject::set_layer", (t, l) => new object[] {3}},
            {"GameObject::get_activeSelf", None},
            {"GameObject::get_activeInHierarchy", None},
            {"GameObject::get_active", None},
            {"GameObject::SetActive", (t, l) => new object[] {true}},
            {"GameObject::set_active", (t, l) => new object[] {true}},
            {"GameObject::SetActiveRecursively", (t, l) => new object[] {true}},
            {"GameObject::get_isStatic", None},
            {"GameObject::get_isStaticBatchable", None},
            {"GameObject::set_isStatic", (t, l) => new object[] {true}},
            {"GameObject::get_tag", None},
            {"GameObject::set_tag", (t, l) => new object[] {"Player"}},
            {"GameObject::CompareTag", (t, l) => new object[] {"Player"}},
            {"GameObject::GetComponent", (t, l) => new object[] {typeof(Transform)}},
            {"GameObject::GetComponentInChildren", (t, l) => new object[] {typeof(Transform), true}},
            {"GameObject::GetComponentInParent", (t, l) => new object[] {typeof(Transform)}},
            {"GameObject::GetComponentsInternal", (t, l) => new object[] {typeof(Transform), false, false, true, false, null}},
            {"GameObject::GetComponentFastPath", (t, l) => new object[] {typeof(Transform), FastPathAddress}},
            {"GameObject::GetComponentByName", (t, l) => new object[] {"Transform"}},
            {"GameObject::Internal_AddComponentWithType", (t, l) => new object[] {typeof(Transform)}},
            {"GameObject::AddComponentInternal", (t, l) => new object[] {"Transform"}},
            {"GameObject::SendMessage", (t, l) => new object[] {"Ping", null, SendMessageOptions.DontRequireReceiver}},
            {"GameObject::SendMessageUpwards", (t, l) => new object[] {"Ping", null, SendMessageOptions.DontRequireReceiver}},
            {"GameObject::BroadcastMessage", (t, l) => new object[] {"Ping", null, SendMessageOptions.DontRequireReceiver}},

            {"MonoBehaviour::Invoke", (t, l) => new object[] {"Tick", 1.0f}},
            {"MonoBehaviour::InvokeRepeating", (t, l) => new object[] {"Tick", 1.0f, 1.0f}},
            {"MonoBehaviour::CancelInvoke", (t, l) => new object[] {"Tick"}},
            {"MonoBehaviour::Internal_CancelInvokeAll", None},
            {"MonoBehaviour::IsInvoking", (t, l) => new object[] {"Tick"}},
            {"MonoBehaviour::Internal_IsInvokingAll", None},
            {"MonoBehaviour::StartCoroutine", (t, l) => new object[] {"Forever", null}},
            {"MonoBehaviour::StartCoroutine_Auto_Internal", (t, l) => new object[] {Forever(l)}},
            {"MonoBehaviour::StopCoroutine", (t, l) => new object[] {"Forever"}},
            {"MonoBehaviour::StopCoroutineViaEnumerator_Auto", (t, l) => new object[] {Forever(l)}},
            {"MonoBehaviour::StopCoroutine_Auto", (t, l) => new object[] {l.StartCoroutine("Forever")}},
            {"MonoBehaviour::StopAllCoroutines", None},
            {"MonoBehaviour::get_useGUILayout", None},
            {"MonoBehaviour::set_useGUILayout", (t, l) => new object[] {true}},
            {"MonoBehaviour::GetScriptClassName", None},
        };

        // The internal call of the class with the name ("GameObject::get_layer", a suffix after
        // '/' ignored): the one method of that name the class implements in the engine.
        public static MethodInfo Native(string key)
        {
            int separator = key.IndexOf("::");
            Type type = typeof(Object).Assembly.GetType("MorixEngine." + key.Substring(0, separator), true);
            string name = key.Substring(separator + 2);
            int slash = name.IndexOf('/');
            if (slash >= 0)
                name = name.Substring(0, slash);
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            foreach (MethodInfo method in type.GetMethods(all))
                if (method.Name == name && (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    return method;
            throw new MissingMethodException(type.FullName, name);
        }

        // The method called with `call`; arguments by reference are passed as copies.
        public static object Invoke(MethodInfo method, object target, object[] arguments)
        {
            DynamicMethod caller = new DynamicMethod("Call" + method.Name, typeof(object), new Type[] {typeof(object), typeof(object[])},
                                                     typeof(EngineCalls).Module, true);
            ILGenerator il = caller.GetILGenerator();
            if (!method.IsStatic)
            {
                il.Emit(OpCodes.Ldarg_0);
                il.Emit(OpCodes.Castclass, method.DeclaringType);
            }
            ParameterInfo[] parameters = method.GetParameters();
            for (int i = 0; i < parameters.Length; ++i)
            {
                Type type = parameters[i].ParameterType;
                Type value = type.IsByRef ? type.GetElementType() : type;
                il.Emit(OpCodes.Ldarg_1);
                il.Emit(OpCodes.Ldc_I4, i);
                il.Emit(OpCodes.Ldelem_Ref);
                il.Emit(value.IsValueType ? OpCodes.Unbox_Any : OpCodes.Castclass, value);
                if (type.IsByRef)
                {
                    LocalBuilder local = il.DeclareLocal(value);
                    il.Emit(OpCodes.Stloc, local);
                    il.Emit(OpCodes.Ldloca, local);
                }
            }
            il.Emit(OpCodes.Call, method);
            if (method.ReturnType == typeof(void))
                il.Emit(OpCodes.Ldnull);
            else if (method.ReturnType.IsValueType)
                il.Emit(OpCodes.Box, method.ReturnType);
            il.Emit(OpCodes.Ret);
            Func<object, object[], object> call = (Func<object, object[], object>)caller.CreateDelegate(typeof(Func<object, object[], object>));
            return call(target, arguments);
        }

        public static object Invoke(string key, object target, params object[] arguments) { return Invoke(Native(key), target, arguments); }

        public static bool IsStatic(string key) { return Native(key).IsStatic; }

        // Every key of the table.
        public static string[] Keys()
        {
            System.Collections.Generic.List<string> keys = new System.Collections.Generic.List<string>(s_Calls.Keys);
            return keys.ToArray();
        }

        // The call of the key on the target, as Outcome gives it.
        public static string Call(string key, Object target, MonoBehaviour live)
        {
            return Outcome.Value(() => {
                MethodInfo method = Native(key);
                object[] arguments = s_Calls[key](target, live);
                return Invoke(method, method.IsStatic ? null : target, arguments);
            });
        }
    }

    // What the fast path leaves around its slot: the call's outcome, whether the words before
    // and after the slot kept their marks, and the slot (it starts out holding the preset).
    public static unsafe class FastPathProbes
    {
        [StructLayout(LayoutKind.Sequential)]
        struct Probe
        {
            public IntPtr before;
            public object slot;
            public IntPtr after;
        }

        public static string Run(string key, Object target, Type type, object preset)
        {
            Probe probe = new Probe();
            probe.before = new IntPtr(0x1111);
            probe.slot = preset;
            probe.after = new IntPtr(0x2222);
            IntPtr address = new IntPtr(&probe.after);
            string outcome = Outcome.Of(() => EngineCalls.Invoke(key, target, type, address));
            string slot = probe.slot == null ? "null" : probe.slot.ToString();
            return outcome + " " + (probe.before.ToInt64() == 0x1111 ? "kept" : "written") + " " + slot + " " +
                   (probe.after.ToInt64() == 0x2222 ? "kept" : "written");
        }
    }

    // Scripts on engine objects through the public members of the engine's classes.
    public static class ObjectModelScripts
    {
        static string Names(IEnumerable objects)
        {
            StringBuilder text = new StringBuilder();
            foreach (object item in objects)
            {
                if (text.Length > 0)
                    text.Append(',');
                Object engineObject = item as Object;
                text.Append(engineObject != null ? engineObject.name : item == null ? "null" : item.ToString());
            }
            return text.ToString();
        }

        static string ArrayText(Array array)
        {
            return array == null ? "null" : array.GetType().GetElementType().Name + "[" + Names(array) + "]";
        }

        // ---- Object

        public static int InstanceID(Object target) { return target.GetInstanceID(); }
        public static int InstanceIDOffset() { return (int)EngineCalls.Invoke("Object::GetOffsetOfInstanceIDInCPlusPlusObject", null); }
        public static string Name(Object target) { return Outcome.Value(() => target.name); }
        public static void Rename(Object target, string name) { target.name = name; }
        public static int HideFlagsAfterSetting(Object target, int flags)
        {
            target.hideFlags = (HideFlags)flags;
            return (int)target.hideFlags;
        }
        public static string Text(Object target) { return target.ToString(); }
        public static string Destroy(Object target, float delay) { return Outcome.Of(() => Object.Destroy(target, delay)); }
        public static string DestroyObject(Object target) { return Outcome.Of(() => Object.DestroyObject(target)); }
        public static string DestroyImmediate(Object target) { return Outcome.Of(() => Object.DestroyImmediate(target)); }
        public static string DontDestroyOnLoad(Object target) { return Outcome.Of(() => Object.DontDestroyOnLoad(target)); }
        public static bool Exists(int instanceID) { return (bool)EngineCalls.Invoke("Object::DoesObjectWithInstanceIDExist", null, instanceID); }
        public static string EnsureRunningOnMainThread() { return Outcome.Of(() => EngineCalls.Invoke("Object::EnsureRunningOnMainThread", null)); }
        public static string EnsureRunningOnMainThreadFromWorker()
        {
            string outcome = null;
            Thread worker = new Thread(() => outcome = EnsureRunningOnMainThread());
            worker.Start();
            worker.Join();
            return outcome;
        }

        // "scene", "sceneObjects" or "includingAssets".
        public static string Find(string form, Type type)
        {
            return Outcome.Value(() => {
                Object[] found = form == "scene" ? Object.FindObjectsOfType(type)
                                 : form == "sceneObjects" ? Object.FindSceneObjectsOfType(type) : Object.FindObjectsOfTypeIncludingAssets(type);
                return ArrayText(found);
            });
        }

        // 0 Instantiate(original), 1 (original, parent), 2 (original, parent, worldPositionStays),
        // 3 (original, position, rotation), 4 (original, position, rotation, parent).
        public static Object Copy(int form, Object original, Transform parent, bool worldPositionStays, Vector3 position, Quaternion rotation)
        {
            switch (form)
            {
                case 0: return Object.Instantiate(original);
                case 1: return Object.Instantiate(original, parent);
                case 2: return Object.Instantiate(original, parent, worldPositionStays);
                case 3: return Object.Instantiate(original, position, rotation);
                default: return Object.Instantiate(original, position, rotation, parent);
            }
        }
        public static string CopyOutcome(int form, Object original, Transform parent, bool worldPositionStays, Vector3 position, Quaternion rotation)
        {
            return Outcome.Value(() => Copy(form, original, parent, worldPositionStays, position, rotation));
        }
        public static GameObject CopyTyped(GameObject original) { return Object.Instantiate<GameObject>(original); }

        // ---- GameObject

        public static GameObject Primitive(int kind) { return GameObject.CreatePrimitive((PrimitiveType)kind); }
        public static int SceneHandle(GameObject gameObject) { return gameObject.scene.handle; }
        public static string SetLayer(GameObject gameObject, int layer) { return Outcome.Of(() => gameObject.layer = layer); }
        public static int Layer(GameObject gameObject) { return gameObject.layer; }
        public static string Tag(GameObject gameObject) { return Outcome.Value(() => gameObject.tag); }
        public static string SetTag(GameObject gameObject, string tag) { return Outcome.Of(() => gameObject.tag = tag); }
        public static string CompareTag(GameObject gameObject, string tag) { return Outcome.Value(() => gameObject.CompareTag(tag)); }
        public static string FindWithTag(string tag) { return Outcome.Value(() => GameObject.FindWithTag(tag)); }
        public static string FindAllWithTag(string tag) { return Outcome.Value(() => ArrayText(GameObject.FindGameObjectsWithTag(tag))); }
        public static string FindByPath(string path) { return Outcome.Value(() => GameObject.Find(path)); }

        // "isStatic isStaticBatchable" after isStatic was set.
        public static string StaticAfterSetting(GameObject gameObject, bool value)
        {
            gameObject.isStatic = value;
            return gameObject.isStatic + " " + EngineCalls.Invoke("GameObject::get_isStaticBatchable", gameObject);
        }

        // "activeSelf activeInHierarchy active".
        public static string Activity(GameObject gameObject)
        {
#pragma warning disable 618
            return gameObject.activeSelf + " " + gameObject.activeInHierarchy + " " + gameObject.active;
#pragma warning restore 618
        }

        // 0 SetActive, 1 the active property, 2 SetActiveRecursively.
        public static void Activate(GameObject gameObject, int form, bool value)
        {
#pragma warning disable 618
            if (form == 0)
                gameObject.SetActive(value);
            else if (form == 1)
                gameObject.active = value;
            else
                gameObject.SetActiveRecursively(value);
#pragma warning restore 618
        }

        // The owners (game object names) of what each lookup of the public surface finds.
        public static string Lookup(string form, GameObject gameObject, Type type, bool includeInactive)
        {
            return Outcome.Value(() => {
                switch (form)
                {
                    case "GetComponent": return Owner(gameObject.GetComponent(type));
                    case "GetComponentInChildren": return Owner(gameObject.GetComponentInChildren(type, includeInactive));
                    case "GetComponentInParent": return Owner(gameObject.GetComponentInParent(type));
                    case "GetComponents": return Owners(gameObject.GetComponents(type));
                    case "GetComponentsInChildren": return Owners(gameObject.GetComponentsInChildren(type, includeInactive));
                    case "GetComponentsInParent": return Owners(gameObject.GetComponentsInParent(type, includeInactive));
                    case "GetComponentsTyped": return Owners(Typed(gameObject, type, false, false, includeInactive));
                    case "GetComponentsInChildrenTyped": return Owners(Typed(gameObject, type, true, false, includeInactive));
                    case "GetComponentsInParentTyped": return Owners(Typed(gameObject, type, true, true, includeInactive));
                    case "GetComponentsIntoList":
                    {
                        System.Collections.Generic.List<Component> list = new System.Collections.Generic.List<Component>();
                        gameObject.GetComponents(type, list);
                        return "List[" + OwnerNames(list) + "]";
                    }
                    case "GetComponentByName": return Owner(gameObject.GetComponent(type.Name));
                    default: throw new ArgumentException(form);
                }
            });
        }

        // GetComponentsInternal with the typed array, as GetComponents<T> and its kin ask.
        static Array Typed(GameObject gameObject, Type type, bool recursive, bool reverse, bool includeInactive)
        {
            return (Array)EngineCalls.Invoke("GameObject::GetComponentsInternal", gameObject, type, true, recursive, includeInactive, reverse, null);
        }

        static string Owner(Component component) { return component == null ? "null" : component.gameObject.name + ":" + component.GetType().Name; }
        static string OwnerNames(IEnumerable components)
        {
            StringBuilder text = new StringBuilder();
            foreach (object item in components)
            {
                if (text.Length > 0)
                    text.Append(',');
                text.Append(Owner(item as Component));
            }
            return text.ToString();
        }
        static string Owners(Array components) { return components == null ? "null" : components.GetType().GetElementType().Name + "[" + OwnerNames(components) + "]"; }

        public static void SetLabel(MonoBehaviour receiver, string label) { receiver.GetType().GetField("label").SetValue(receiver, label); }
        public static Transform TransformOf(GameObject gameObject) { return gameObject.GetComponent<Transform>(); }
        public static Component ScriptOf(GameObject gameObject, Type type) { return gameObject.GetComponent(type); }
        public static Component AddByName(GameObject gameObject, string className)
        {
            return (Component)EngineCalls.Invoke("GameObject::AddComponentInternal", gameObject, className);
        }

        // 0 SendMessage, 1 SendMessageUpwards, 2 BroadcastMessage, on the game object or the component.
        public static string Send(Object target, int kind, string methodName, object value)
        {
            return Outcome.Of(() => {
                GameObject gameObject = target as GameObject;
                Component component = target as Component;
                if (gameObject != null && kind == 0)
                    gameObject.SendMessage(methodName, value);
                else if (gameObject != null && kind == 1)
                    gameObject.SendMessageUpwards(methodName, value);
                else if (gameObject != null)
                    gameObject.BroadcastMessage(methodName, value);
                else if (kind == 0)
                    component.SendMessage(methodName, value);
                else if (kind == 1)
                    component.SendMessageUpwards(methodName, value);
                else
                    component.BroadcastMessage(methodName, value);
            });
        }

        // ---- Component and Behaviour

        public static string GameObjectOf(Component component) { return Outcome.Value(() => component.gameObject); }
        public static string TransformOfComponent(Component component) { return Outcome.Value(() => component.transform); }
        public static string ComponentByName(Component component, string name) { return Outcome.Value(() => component.GetComponent(name)); }
        public static string TransformThroughComponent(Component component) { return Outcome.Value(() => component.GetComponent<Transform>()); }
        public static string ComponentsIntoList(Component component, Type type)
        {
            return Outcome.Value(() => {
                System.Collections.Generic.List<Component> list = new System.Collections.Generic.List<Component>();
                component.GetComponents(type, list);
                return "List[" + OwnerNames(list) + "]";
            });
        }

        // "enabled isActiveAndEnabled".
        public static string BehaviourState(Behaviour behaviour) { return behaviour.enabled + " " + behaviour.isActiveAndEnabled; }
        public static void Enable(Behaviour behaviour, bool enabled) { behaviour.enabled = enabled; }

        // ---- MonoBehaviour

        public static IEnumerator Enumerator(MonoBehaviour behaviour, string method)
        {
            return (IEnumerator)behaviour.GetType().GetMethod(method).Invoke(behaviour, null);
        }
        public static Coroutine Started;
        // A Coroutine object the engine never gave a record.
        public static Coroutine CoroutineWithoutRecord()
        {
            return (Coroutine)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Coroutine));
        }
        public static string StartByName(MonoBehaviour behaviour, string method)
        {
            return Outcome.Value(() => Started = behaviour.StartCoroutine(method));
        }
        public static string StartByNameWithValue(MonoBehaviour behaviour, string method, object value)
        {
            return Outcome.Value(() => Started = behaviour.StartCoroutine(method, value));
        }
        public static string StartByEnumerator(MonoBehaviour behaviour, IEnumerator routine)
        {
            return Outcome.Value(() => Started = behaviour.StartCoroutine(routine));
        }
        public static string StopByName(MonoBehaviour behaviour, string method) { return Outcome.Of(() => behaviour.StopCoroutine(method)); }
        public static string StopByEnumerator(MonoBehaviour behaviour, IEnumerator routine) { return Outcome.Of(() => behaviour.StopCoroutine(routine)); }
        public static string StopByCoroutine(MonoBehaviour behaviour, Coroutine routine) { return Outcome.Of(() => behaviour.StopCoroutine(routine)); }
        public static string StopStarted(MonoBehaviour behaviour) { return Outcome.Of(() => behaviour.StopCoroutine(Started)); }
        public static string StopAll(MonoBehaviour behaviour) { return Outcome.Of(() => behaviour.StopAllCoroutines()); }
        public static string ScriptClassName(MonoBehaviour behaviour) { return (string)EngineCalls.Invoke("MonoBehaviour::GetScriptClassName", behaviour); }
        public static bool UseGUILayoutAfterSetting(MonoBehaviour behaviour, bool value)
        {
            behaviour.useGUILayout = value;
            return behaviour.useGUILayout;
        }
    }
}
