using System.Collections.Generic;
using RemovedDependency;

namespace Morix.Tests
{
    public class SearchBase
    {
        public void Update()
        {
        }

        public static void StaticOnly()
        {
        }

        public void InstanceOnly()
        {
        }

        public void WithArgument(int value)
        {
        }
    }

    public class SearchDerived : SearchBase
    {
        public void Pick<T>(T value)
        {
        }

        public void Pick(int value)
        {
        }

        // Its signature names a type of an assembly that is not there.
        public void Broken(Gone gone)
        {
        }

        public void AfterBroken()
        {
        }
    }

    // A user class named like the core library's list.
    public class List<T>
    {
        public T[] items;
    }

    public abstract class AbstractThing
    {
    }

    public interface IThing
    {
    }

    public struct Plain
    {
        public int a;
        public float b;
    }

    public struct Nested
    {
        public Plain inner;
        public long c;
    }

    public struct WithReference
    {
        public int a;
        public string text;
    }

    public enum LongEnum : long
    {
        First,
    }

    public class EnumHolder
    {
        public LongEnum wide;
    }

    public class Constructed
    {
        public int value = 5;
    }

    public class ThrowingConstructor
    {
        public ThrowingConstructor()
        {
            throw new System.InvalidOperationException("constructor failed");
        }
    }

    public static class Generics
    {
        public static object IntList()
        {
            return new System.Collections.Generic.List<int>();
        }

        public static object StringDictionary()
        {
            return new Dictionary<string, int>();
        }

        public static System.Reflection.MethodInfo PickMethod()
        {
            return typeof(SearchDerived).GetMethod("AfterBroken");
        }
    }
}
