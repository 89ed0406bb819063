using System;
using System.Collections.Generic;
using System.IO;
using System.Linq;
using System.Reflection;
using System.Reflection.Emit;
using System.Text;

// Writes what the engine's managed surface is: one row per public member of every public type
// of the given assemblies, with the internal calls the member reaches, so that a call no script
// can reach, or a member that reaches a call nobody registers, shows as a row:
//     mono SurfaceTableWriter.exe <output> <plumbing list> <assembly>...
// A row is "<type>\t<member>\t<calls>": the type as the runtime names it ("MorixEngine.Input",
// "MorixEngine.ParticleSystem/MainModule"), the member with its parameter types, and the
// registered names ("MorixEngine.Input::GetKeyInt") of the internal calls its body reaches
// through the methods of these assemblies, space-separated, or "managed" when its work is all
// managed. After the members, one "internal-call\t<name>\t<state>" row per internal call the
// assemblies declare: "public" when a public member reaches it, "plumbing\t<reason>" when none
// does and the reviewed plumbing list gives it with its reason (a call only the engine's own
// managed code makes), else "unreached": a gap.
static class SurfaceTableWriter
{
    const BindingFlags Declared = BindingFlags.Public | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
    const BindingFlags AllDeclared = Declared | BindingFlags.NonPublic;

    static readonly Dictionary<short, OpCode> s_OpCodes = new Dictionary<short, OpCode>();
    static readonly HashSet<Assembly> s_Engine = new HashSet<Assembly>();
    static readonly Dictionary<MethodBase, SortedSet<string>> s_Reached = new Dictionary<MethodBase, SortedSet<string>>();

    static int Main(string[] arguments)
    {
        if (arguments.Length < 3)
        {
            Console.Error.WriteLine("usage: SurfaceTableWriter <output> <plumbing list> <assembly>...");
            return 2;
        }
        Dictionary<string, string> plumbing = ReadPlumbingList(arguments[1]);
        if (plumbing == null)
            return 1;
        foreach (FieldInfo field in typeof(OpCodes).GetFields(BindingFlags.Public | BindingFlags.Static))
        {
            OpCode code = (OpCode)field.GetValue(null);
            s_OpCodes[code.Value] = code;
        }
        AppDomain.CurrentDomain.AssemblyResolve += (sender, args) => {
            string file = Path.Combine(Path.GetDirectoryName(arguments[2]), new AssemblyName(args.Name).Name + ".dll");
            return File.Exists(file) ? Assembly.LoadFrom(file) : null;
        };
        for (int i = 2; i < arguments.Length; ++i)
            s_Engine.Add(Assembly.LoadFrom(arguments[i]));

        List<string> rows = new List<string>();
        HashSet<string> publicCalls = new HashSet<string>();
        SortedSet<string> declaredCalls = new SortedSet<string>(StringComparer.Ordinal);
        foreach (Assembly assembly in s_Engine)
            foreach (Type type in Types(assembly))
            {
                foreach (MethodBase method in type.GetMethods(AllDeclared).Cast<MethodBase>().Concat(type.GetConstructors(AllDeclared)))
                    if (IsInternalCall(method))
                        declaredCalls.Add(CallName(method));
                if (!IsVisible(type))
                    continue;
                foreach (MemberInfo member in type.GetMembers(Declared))
                {
                    if (member is MethodInfo && ((MethodInfo)member).IsSpecialName)
                        continue; // accessors are rows of their property or event
                    if (member is Type)
                        continue;
                    SortedSet<string> calls = new SortedSet<string>(StringComparer.Ordinal);
                    foreach (MethodBase body in Bodies(member))
                        calls.UnionWith(Reach(body));
                    publicCalls.UnionWith(calls);
                    rows.Add(TypeName(type) + "\t" + MemberText(member) + "\t" + (calls.Count == 0 ? "managed" : string.Join(" ", calls)));
                }
            }
        rows.Sort(StringComparer.Ordinal);
        foreach (string call in declaredCalls)
        {
            string reason;
            string state = publicCalls.Contains(call) ? "public" : plumbing.TryGetValue(call, out reason) ? "plumbing\t" + reason : "unreached";
            rows.Add("internal-call\t" + call + "\t" + state);
        }
        File.WriteAllText(arguments[0], string.Join("\n", rows) + "\n", new UTF8Encoding(false));
        return 0;
    }

    // "<registered name> <reason>" a line, '#' lines and empty ones aside. A name without a
    // reason is refused: the reason is what a reviewer checked.
    static Dictionary<string, string> ReadPlumbingList(string path)
    {
        Dictionary<string, string> list = new Dictionary<string, string>(StringComparer.Ordinal);
        string[] lines;
        try
        {
            lines = File.ReadAllLines(path);
        }
        catch (Exception exception)
        {
            Console.Error.WriteLine("SurfaceTableWriter: cannot read the plumbing list " + path + ": " + exception.Message);
            return null;
        }
        bool whole = true;
        for (int at = 0; at < lines.Length; ++at)
        {
            string line = lines[at].Trim();
            if (line.Length == 0 || line[0] == '#')
                continue;
            int space = line.IndexOfAny(new[] { ' ', '\t' });
            string name = space < 0 ? line : line.Substring(0, space);
            string reason = space < 0 ? "" : line.Substring(space + 1).Trim();
            if (reason.Length == 0 || list.ContainsKey(name))
            {
                Console.Error.WriteLine(path + ":" + (at + 1) + ": " + (reason.Length == 0 ? "a call without its reason: " : "a call listed twice: ") + name);
                whole = false;
                continue;
            }
            list[name] = reason;
        }
        return whole ? list : null;
    }

    static IEnumerable<Type> Types(Assembly assembly)
    {
        try
        {
            return assembly.GetTypes();
        }
        catch (ReflectionTypeLoadException exception)
        {
            return exception.Types.Where(t => t != null);
        }
    }

    static bool IsVisible(Type type)
    {
        for (; type != null; type = type.DeclaringType)
            if (!(type.IsPublic || type.IsNestedPublic))
                return false;
        return true;
    }

    static string TypeName(Type type) { return type.FullName.Replace('+', '/'); }
    static string CallName(MethodBase method) { return TypeName(method.DeclaringType) + "::" + method.Name; }

    static bool IsInternalCall(MethodBase method)
    {
        return (method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0;
    }

    static IEnumerable<MethodBase> Bodies(MemberInfo member)
    {
        if (member is MethodBase)
            yield return (MethodBase)member;
        else if (member is PropertyInfo)
        {
            foreach (MethodInfo accessor in ((PropertyInfo)member).GetAccessors(true))
                yield return accessor;
        }
        else if (member is EventInfo)
        {
            EventInfo info = (EventInfo)member;
            if (info.GetAddMethod(true) != null)
                yield return info.GetAddMethod(true);
            if (info.GetRemoveMethod(true) != null)
                yield return info.GetRemoveMethod(true);
        }
    }

    static string MemberText(MemberInfo member)
    {
        if (member is MethodBase)
        {
            MethodBase method = (MethodBase)member;
            string name = method is ConstructorInfo ? (method.IsStatic ? ".cctor" : ".ctor") : method.Name;
            return name + "(" + string.Join(", ", method.GetParameters().Select(p => ParameterText(p))) + ")";
        }
        if (member is PropertyInfo)
        {
            PropertyInfo property = (PropertyInfo)member;
            ParameterInfo[] index = property.GetIndexParameters();
            return index.Length == 0 ? property.Name : property.Name + "[" + string.Join(", ", index.Select(p => ParameterText(p))) + "]";
        }
        return member.Name;
    }

    static string ParameterText(ParameterInfo parameter)
    {
        Type type = parameter.ParameterType;
        string prefix = "";
        if (type.IsByRef)
        {
            prefix = parameter.IsOut ? "out " : "ref ";
            type = type.GetElementType();
        }
        return prefix + type.Name + (parameter.IsOptional ? " = default" : "");
    }

    // The internal calls the method reaches: itself when it is one, else those of every method
    // of these assemblies its body calls, loads or constructs.
    static SortedSet<string> Reach(MethodBase method)
    {
        SortedSet<string> found;
        if (s_Reached.TryGetValue(method, out found))
            return found;
        found = new SortedSet<string>(StringComparer.Ordinal);
        s_Reached[method] = found; // a cycle sees what is found so far
        if (IsInternalCall(method))
        {
            found.Add(CallName(method));
            return found;
        }
        foreach (MethodBase callee in Callees(method))
            if (s_Engine.Contains(callee.Module.Assembly))
                found.UnionWith(Reach(callee));
        return found;
    }

    static IEnumerable<MethodBase> Callees(MethodBase method)
    {
        MethodBody body;
        try
        {
            body = method.GetMethodBody();
        }
        catch (Exception)
        {
            yield break;
        }
        if (body == null)
            yield break;
        byte[] il = body.GetILAsByteArray();
        Type[] typeArguments = method.DeclaringType != null && method.DeclaringType.IsGenericType ? method.DeclaringType.GetGenericArguments() : null;
        Type[] methodArguments = method.IsGenericMethod ? method.GetGenericArguments() : null;
        for (int at = 0; at < il.Length;)
        {
            short value = il[at++];
            if (value == 0xFE && at < il.Length)
                value = (short)(0xFE00 | il[at++]);
            OpCode code;
            if (!s_OpCodes.TryGetValue(value, out code))
                yield break;
            int size = OperandSize(code.OperandType, il, at);
            if (code.OperandType == OperandType.InlineMethod && at + 4 <= il.Length)
            {
                MethodBase callee = null;
                try
                {
                    callee = method.Module.ResolveMethod(BitConverter.ToInt32(il, at), typeArguments, methodArguments);
                }
                catch (Exception)
                {
                }
                if (callee != null)
                {
                    yield return callee;
                    if (code.Value == OpCodes.Newobj.Value && !IsVisible(callee.DeclaringType))
                        foreach (MethodBase member in EscapingMembers(callee.DeclaringType))
                            yield return member;
                }
            }
            at += size;
        }
    }

    // A hidden type's object that a method makes escapes into the caller's hands, which reach it
    // only through its interfaces and its base's virtual members (an enumerator's MoveNext and
    // Current): those count as reached by the maker. Finalizers are the collector's, not the
    // caller's.
    static IEnumerable<MethodBase> EscapingMembers(Type type)
    {
        List<MethodBase> members = new List<MethodBase>();
        for (Type at = type; at != null && s_Engine.Contains(at.Assembly); at = at.BaseType)
        {
            if (!at.IsInterface)
                foreach (Type face in at.GetInterfaces())
                {
                    InterfaceMapping map;
                    try
                    {
                        map = at.GetInterfaceMap(face);
                    }
                    catch (Exception)
                    {
                        continue;
                    }
                    foreach (MethodInfo target in map.TargetMethods)
                        if (target.DeclaringType == at)
                            members.Add(target);
                }
            foreach (MethodInfo method in at.GetMethods(AllDeclared))
                if (method.IsVirtual && method.Name != "Finalize" && method.GetBaseDefinition().DeclaringType != at)
                    members.Add(method);
        }
        return members;
    }

    static int OperandSize(OperandType type, byte[] il, int at)
    {
        switch (type)
        {
            case OperandType.InlineNone: return 0;
            case OperandType.ShortInlineBrTarget:
            case OperandType.ShortInlineI:
            case OperandType.ShortInlineVar: return 1;
            case OperandType.InlineVar: return 2;
            case OperandType.InlineI8:
            case OperandType.InlineR: return 8;
            case OperandType.InlineSwitch: return at + 4 <= il.Length ? 4 + 4 * BitConverter.ToInt32(il, at) : il.Length - at;
            default: return 4;
        }
    }
}
