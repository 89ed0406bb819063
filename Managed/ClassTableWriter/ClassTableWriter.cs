using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Text;
using System.Text.RegularExpressions;

// Writes the C# source of the engine managed class table's required entries that the core
// module's hand-written sources lack, so that the module and the engine's list
// (Runtime/Mono/Runtime/ManagedClassTable.inc) cannot drift:
//     mono ClassTableWriter.exe <hand-written assembly> <table list> <output .cs> [omitted class...]
// A missing class is written as an empty public class, a missing method as an empty method of
// the entry's call kind, argument and result types. A hand-written class that lacks one of
// its required methods stops the build. Omitted classes (full names) are written neither by
// hand nor here: a build of the module without them.
static class ClassTableWriter
{
    sealed class Entry
    {
        public bool required;
        public string nameSpace;
        public string className;
        public string methodName; // null for a class entry
        public bool isStatic;
        public string result;
        public string[] arguments;
    }

    static readonly Regex ClassLine = new Regex(@"^MORIX_MANAGED_CLASS\(\w+, (\w+), ""([^""]*)"", ""([^""]*)""\)$");
    static readonly Regex MethodLine = new Regex(
        @"^MORIX_MANAGED_METHOD\(\w+, (\w+), ""([^""]*)"", ""([^""]*)"", ""([^""]*)"", (\w+), (\w+), \(([^)]*)\)\)$");

    static int Main(string[] arguments)
    {
        if (arguments.Length < 3)
        {
            Console.Error.WriteLine("usage: ClassTableWriter <hand-written assembly> <table list> <output .cs> [omitted class...]");
            return 2;
        }
        Assembly handWritten = Assembly.LoadFrom(arguments[0]);
        List<Entry> entries = ReadEntries(arguments[1]);
        List<string> omitted = new List<string>();
        for (int i = 3; i < arguments.Length; ++i)
            omitted.Add(arguments[i]);

        // Classes to write, in table order, each with its missing methods.
        List<string> order = new List<string>();
        Dictionary<string, List<Entry>> written = new Dictionary<string, List<Entry>>();
        foreach (Entry entry in entries)
        {
            if (!entry.required)
                continue;
            string fullName = entry.nameSpace.Length > 0 ? entry.nameSpace + "." + entry.className : entry.className;
            if (omitted.Contains(fullName))
                continue;
            Type existing = handWritten.GetType(fullName, false);
            if (existing != null)
            {
                if (entry.methodName != null && FindMethod(existing, entry.methodName) == null)
                {
                    Console.Error.WriteLine("ClassTableWriter: " + fullName + " is written by hand but has no method " + entry.methodName);
                    return 1;
                }
                continue;
            }
            List<Entry> methods;
            if (!written.TryGetValue(fullName, out methods))
            {
                methods = new List<Entry>();
                written.Add(fullName, methods);
                order.Add(fullName);
            }
            if (entry.methodName != null)
                methods.Add(entry);
        }

        StringBuilder source = new StringBuilder();
        source.Append("// Written by the build from ").Append(Path.GetFileName(arguments[1])).Append(": the required entries the sources lack.\n");
        source.Append("using System;\n");
        foreach (string fullName in order)
        {
            int dot = fullName.LastIndexOf('.');
            string nameSpace = dot >= 0 ? fullName.Substring(0, dot) : "";
            string className = fullName.Substring(dot + 1);
            if (nameSpace.Length > 0)
                source.Append("namespace ").Append(nameSpace).Append("\n{\n");
            source.Append("    public class ").Append(className).Append("\n    {\n");
            foreach (Entry method in written[fullName])
                WriteMethod(source, method);
            source.Append("    }\n");
            if (nameSpace.Length > 0)
                source.Append("}\n");
        }
        File.WriteAllText(arguments[2], source.ToString());
        return 0;
    }

    static List<Entry> ReadEntries(string path)
    {
        List<Entry> entries = new List<Entry>();
        foreach (string rawLine in File.ReadAllLines(path))
        {
            string line = rawLine.Trim();
            Match match = ClassLine.Match(line);
            if (match.Success)
            {
                entries.Add(new Entry { required = match.Groups[1].Value == "Required", nameSpace = match.Groups[2].Value,
                                        className = match.Groups[3].Value });
                continue;
            }
            match = MethodLine.Match(line);
            if (!match.Success)
            {
                if (line.StartsWith("MORIX_MANAGED_"))
                    throw new FormatException("ClassTableWriter cannot read the line: " + line);
                continue;
            }
            string argumentList = match.Groups[7].Value.Trim();
            entries.Add(new Entry {
                required = match.Groups[1].Value == "Required",
                nameSpace = match.Groups[2].Value,
                className = match.Groups[3].Value,
                methodName = match.Groups[4].Value,
                isStatic = match.Groups[5].Value == "Static",
                result = match.Groups[6].Value,
                arguments = argumentList.Length == 0 ? new string[0] : argumentList.Split(new[] { ", " }, StringSplitOptions.None),
            });
        }
        return entries;
    }

    // As the engine looks methods up: by name, in the class and then its bases.
    static MethodInfo FindMethod(Type type, string name)
    {
        const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance |
                                 BindingFlags.DeclaredOnly;
        for (Type current = type; current != null; current = current.BaseType)
            foreach (MethodInfo method in current.GetMethods(all))
                if (method.Name == name)
                    return method;
        return null;
    }

    static void WriteMethod(StringBuilder source, Entry method)
    {
        source.Append("        internal ");
        if (method.isStatic)
            source.Append("static ");
        source.Append(ResultType(method.result)).Append(' ').Append(method.methodName).Append('(');
        List<string> outNames = new List<string>();
        for (int i = 0; i < method.arguments.Length; ++i)
        {
            if (i > 0)
                source.Append(", ");
            string name = "argument" + i;
            if (method.arguments[i] == "OutRef")
            {
                source.Append("out object ").Append(name);
                outNames.Add(name);
            }
            else
                source.Append(ArgumentType(method.arguments[i])).Append(' ').Append(name);
        }
        source.Append(")\n        {\n");
        foreach (string name in outNames)
            source.Append("            ").Append(name).Append(" = null;\n");
        string neutral = NeutralResult(method.result);
        if (neutral != null)
            source.Append("            return ").Append(neutral).Append(";\n");
        source.Append("        }\n");
    }

    static string ArgumentType(string kind)
    {
        switch (kind)
        {
            case "String": return "string";
            case "Int": return "int";
            case "Enum": return "int";
            case "Bool": return "bool";
            case "Float": return "float";
            case "Int64": return "long";
            case "UInt64": return "ulong";
            case "IntPtr": return "IntPtr";
            case "Object": return "object";
            case "Array": return "Array";
            // The engine passes the address of its value; a written entry reads its first word.
            case "Struct": return "int";
        }
        throw new FormatException("ClassTableWriter knows no argument kind " + kind);
    }

    static string ResultType(string kind)
    {
        switch (kind)
        {
            case "RawResult": return "void";
            case "Bool": return "bool";
            case "Int": return "int";
            case "Object": return "object";
            case "EngineString": return "string";
        }
        throw new FormatException("ClassTableWriter knows no result kind " + kind);
    }

    static string NeutralResult(string kind)
    {
        switch (kind)
        {
            case "Bool": return "false";
            case "Int": return "0";
            case "Object": return "null";
            case "EngineString": return "\"\"";
        }
        return null;
    }
}
