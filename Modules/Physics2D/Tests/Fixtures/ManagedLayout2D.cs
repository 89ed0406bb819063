// Prints the managed layouts the 2D physics module writes into, as the runtime's metadata gives
// them: "<type>.<field> <offset>" for every field of Collision2D (its explicit offsets after the
// object's header) and of ContactPoint2D (its marshalled offsets), then "ContactPoint2D.size <bytes>".
using System;
using System.Reflection;
using System.Runtime.InteropServices;

public static class ManagedLayout2D
{
    const BindingFlags Fields = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.DeclaredOnly;

    public static int Main()
    {
        Assembly module = Assembly.LoadFrom(Environment.GetCommandLineArgs()[1]);
        Type collision = module.GetType("MorixEngine.Collision2D");
        Type contact = module.GetType("MorixEngine.ContactPoint2D");
        foreach (FieldInfo field in collision.GetFields(Fields))
        {
            object[] offsets = field.GetCustomAttributes(typeof(FieldOffsetAttribute), false);
            Console.WriteLine("Collision2D." + field.Name + " " + (offsets.Length == 1 ? 16 + ((FieldOffsetAttribute)offsets[0]).Value : -1));
        }
        foreach (FieldInfo field in contact.GetFields(Fields))
            Console.WriteLine("ContactPoint2D." + field.Name + " " + Marshal.OffsetOf(contact, field.Name).ToInt32());
        Console.WriteLine("ContactPoint2D.size " + Marshal.SizeOf(contact));
        return 0;
    }
}
