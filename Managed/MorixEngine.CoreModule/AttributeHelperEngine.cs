using System;
using System.Collections.Generic;
using System.Reflection;

namespace MorixEngine
{
    // Marks an assembly of the editor: its scripts do not run in the player.
    [AttributeUsage(AttributeTargets.Assembly)]
    public class AssemblyIsEditorAssembly : Attribute
    {
    }

    // The order in which a script's Awake, OnEnable and updates run against others (lower
    // first); scripts without it have order 0.
    [AttributeUsage(AttributeTargets.Class)]
    public class DefaultExecutionOrder : Attribute
    {
        public DefaultExecutionOrder(int order)
        {
            this.order = order;
        }

        public int order { get; private set; }
    }

    // A game object holds at most one component of the class (and of the classes derived
    // from it).
    [AttributeUsage(AttributeTargets.Class, Inherited = false)]
    public sealed class DisallowMultipleComponent : Attribute
    {
    }

    // Components the class needs on its game object; they are added with it.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public class RequireComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequireComponent(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }

        public RequireComponent(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }

        public RequireComponent(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // What the engine asks about script classes' attributes.
    internal static class AttributeHelperEngine
    {
        static bool CheckIsEditorScript(Type klass)
        {
            return klass != null && klass.Assembly.IsDefined(typeof(AssemblyIsEditorAssembly), false);
        }

        // Asked of every script class as its cache is made: the test for the attribute comes
        // first, since making the attribute objects costs far more and most classes have none.
        static int GetDefaultExecutionOrderFor(Type klass)
        {
            if (klass == null || !klass.IsDefined(typeof(DefaultExecutionOrder), false))
                return 0;
            object[] attributes = klass.GetCustomAttributes(typeof(DefaultExecutionOrder), false);
            return attributes.Length > 0 ? ((DefaultExecutionOrder)attributes[0]).order : 0;
        }

        // The class of the ancestry below MonoBehaviour, the class itself included, that
        // forbids several instances; the one nearest MonoBehaviour when several do, so that
        // every class derived from it counts as the same kind.
        static Type GetParentTypeDisallowingMultipleInclusion(Type klass)
        {
            Type disallowing = null;
            for (Type current = klass; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
                if (current.IsDefined(typeof(DisallowMultipleComponent), false))
                    disallowing = current;
            return disallowing;
        }

        // Every type named by RequireComponent on the class and its bases below MonoBehaviour,
        // nearest class first; null when there is none.
        static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> required = null;
            for (Type current = klass; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
            {
                if (!current.IsDefined(typeof(RequireComponent), false))
                    continue;
                foreach (RequireComponent attribute in current.GetCustomAttributes(typeof(RequireComponent), false))
                {
                    if (required == null)
                        required = new List<Type>();
                    foreach (Type type in new[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 })
                        if (type != null)
                            required.Add(type);
                }
            }
            return required != null ? required.ToArray() : null;
        }
    }
}
