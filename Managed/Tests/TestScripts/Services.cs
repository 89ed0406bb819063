using System;
using MorixEngine;

// The scripts of the script-service tests: message receivers, invoke targets, scriptable
// objects, classes the component queries look for and the methods run on load.

public class MessageReceiver : MonoBehaviour
{
    public string label = "";
    void Ping() { ScriptLog.Add("Ping " + label); }
    void Echo(object value) { ScriptLog.Add("Echo " + label + " " + value); }
    void DestroyOwner()
    {
        ScriptLog.Add("DestroyOwner " + label);
        ScriptHooks.DestroyGameObjectImmediate(this);
    }
    void Fail()
    {
        ScriptLog.Add("Fail " + label);
        throw new InvalidOperationException("receiver failed");
    }
    static void Quiet() { ScriptLog.Add("Quiet"); }
}

// Destroys its own game object at once when it gets the message.
public class DestroyingReceiver : MonoBehaviour
{
    public string label = "";
    void Ping()
    {
        ScriptLog.Add("Destroy " + label);
        ScriptHooks.DestroyGameObjectImmediate(this);
    }
}

// Receives through the method its base declares.
public class DerivedReceiver : MessageReceiver
{
}

public class InvokeTarget : MonoBehaviour
{
    void Tick() { ScriptLog.Add("Tick"); }
    static void StaticTick() { ScriptLog.Add("StaticTick"); }
    void Throws()
    {
        ScriptLog.Add("Throws");
        throw new InvalidOperationException("invoked method failed");
    }
    void TakesOne(int value) { ScriptLog.Add("TakesOne"); }
}

public class GlobalSettingsAsset : ScriptableObject
{
    void OnEnable() { ScriptLog.Add("GlobalSettingsAsset.OnEnable"); }
    void OnDisable() { ScriptLog.Add("GlobalSettingsAsset.OnDisable"); }
}

namespace Morix.Services
{
    public class NamespacedSettings : ScriptableObject
    {
        public int value = 7;
        public NamespacedSettings() { ScriptLog.Add("NamespacedSettings()"); }
        void Awake() { ScriptLog.Add("NamespacedSettings.Awake"); }
    }

    // A behaviour script of the same class name as a scriptable object of the global namespace.
    public class GlobalSettingsAsset : MonoBehaviour
    {
    }

    public static class ScriptableMaker
    {
        public static object MakeNamespaced() { return new NamespacedSettings(); }
        public static object MakeGlobal() { return new global::GlobalSettingsAsset(); }
        public static int ValueOf(object settings) { return ((NamespacedSettings)settings).value; }
    }

    public static class EngineRunOnLoad
    {
        static void Engine() { ScriptLog.Add("Engine"); }
    }
}

public interface IQueryTarget
{
}

public class QueryScript : MonoBehaviour, IQueryTarget
{
}

public class DerivedQueryScript : QueryScript
{
}

public class OtherQueryScript : MonoBehaviour
{
}

public class PlainQueryClass
{
}

// A script class with no script asset until AddComponent makes one.
public class AddedWithoutAsset : MonoBehaviour
{
    void Awake() { ScriptLog.Add("AddedWithoutAsset.Awake"); }
}

// A plain class named like an engine component, in a namespace of its own: adding it by type
// adds the engine class of that name.
namespace Morix.Services
{
    public class Camera
    {
    }
}

public static class RunOnLoadMethods
{
    static void First() { ScriptLog.Add("First"); }
    static void Second() { ScriptLog.Add("Second"); }
    static void Throws()
    {
        ScriptLog.Add("Throws");
        throw new InvalidOperationException("run-on-load failure");
    }
    static void Overloaded() { ScriptLog.Add("Overloaded"); }
    static void Overloaded(int value) { ScriptLog.Add("Overloaded"); }
}

public class RunOnLoadBase
{
    static void Inherited() { ScriptLog.Add("Inherited"); }
}

public class RunOnLoadDerived : RunOnLoadBase
{
}

// Behaviours whose scripts the awake-order tests give different execution orders.
public class AwakeEarly : MonoBehaviour
{
    void Awake() { ScriptLog.Add("AwakeEarly"); }
}

public class AwakeLate : MonoBehaviour
{
    void Awake() { ScriptLog.Add("AwakeLate"); }
}
