using System;
using System.IO;
using System.Reflection;
using System.Text;

// Writes a C# source that forwards every public type of an assembly to it, so that an
// assembly built from the source answers for the original's types:
//     mono TypeForwarderWriter.exe <assembly> <output .cs>
// Nested types go with their declaring types.
static class TypeForwarderWriter
{
    static int Main(string[] arguments)
    {
        if (arguments.Length != 2)
        {
            Console.Error.WriteLine("usage: TypeForwarderWriter <assembly> <output .cs>");
            return 2;
        }
        Assembly assembly = Assembly.LoadFrom(arguments[0]);
        StringBuilder source = new StringBuilder();
        source.Append("// Written by the build from ").Append(Path.GetFileName(arguments[0])).Append(".\n");
        foreach (Type type in assembly.GetExportedTypes())
        {
            if (type.IsNested)
                continue;
            source.Append("[assembly: System.Runtime.CompilerServices.TypeForwardedTo(typeof(global::").Append(Name(type)).Append("))]\n");
        }
        File.WriteAllText(arguments[1], source.ToString());
        return 0;
    }

    static string Name(Type type)
    {
        string name = type.FullName;
        if (!type.IsGenericTypeDefinition)
            return name;
        int tick = name.IndexOf('`');
        int arity = type.GetGenericArguments().Length;
        return name.Substring(0, tick) + "<" + new string(',', arity - 1) + ">";
    }
}
