using System;
using System.Runtime.CompilerServices;

namespace MorixEngine
{
    public partial class ScriptableObject
    {
        // Every scriptable object's constructor: one made with "new" gets its native object here.
        public ScriptableObject() { Internal_CreateScriptableObject(this); }

        // By class name, "Namespace.Class" or "Class"; null after the logged reason.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ScriptableObject CreateInstance(string className);
        public static ScriptableObject CreateInstance(Type type) { return CreateInstanceFromType(type); }
        public static T CreateInstance<T>() where T : ScriptableObject { return (T)CreateInstance(typeof(T)); }

        [MethodImpl(MethodImplOptions.InternalCall)] static extern void Internal_CreateScriptableObject(ScriptableObject self);
        [MethodImpl(MethodImplOptions.InternalCall)] static extern ScriptableObject CreateInstanceFromType(Type type);
    }
}
