// Prints "Class::member" for every internal-call method the given assembly declares in the
// "MorixEngine" namespace (property accessors included), one a line, as the runtime would
// look them up.
using System;
using System.Reflection;

static class ManagedDeclarations2D
{
    static int Main(string[] arguments)
    {
        Assembly assembly = Assembly.LoadFrom(arguments[0]);
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static |
                                 BindingFlags.DeclaredOnly;
        foreach (Type type in assembly.GetTypes())
        {
            if (type.Namespace != "MorixEngine" || type.IsNested)
                continue;
            foreach (MethodInfo method in type.GetMethods(all))
                if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0)
                    Console.WriteLine(type.Name + "::" + method.Name);
        }
        return 0;
    }
}
