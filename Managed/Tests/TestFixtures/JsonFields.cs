// The engine writes these fields; the compiler does not see it.
#pragma warning disable 0169, 0414, 0649

// Script classes of the JSON kinds' tests, beside those of the other kinds (SerializedFields.cs).
namespace Morix.Tests.Serialized
{
    using System;
    using System.Collections.Generic;
    using MorixEngine;

    public class JsonNumbers : MonoBehaviour
    {
        public int int32Value;
        public uint uint32Value;
        public long int64Value;
        public ulong uint64Value;
        public short int16Value;
        public ushort uint16Value;
        public char charValue;
        public sbyte sbyteValue;
        public byte byteValue;
        public bool boolValue;
        public float singleValue;
        public double doubleValue;
        public string text;
        public string nullText;
    }

    public class JsonValues : MonoBehaviour
    {
        public Vector2 vector2;
        public Vector3 vector3;
        public Vector4 vector4;
        public Quaternion rotation;
        public Vector2Int vector2Int;
        public Vector3Int vector3Int;
        public Rect rect;
        public RectInt rectInt;
        public Bounds bounds;
        public BoundsInt boundsInt;
        public Matrix4x4 matrix;
        public Color color;
        public Color32 color32;
        public LayerMask layers;
        public PropertyName property;
    }

    public class JsonArrays : MonoBehaviour
    {
        public int[] ints;
        public List<int> intList;
        public bool[] bools;
        public string[] texts;
        public List<string> textList;
        public Vector3[] vectors;
        public LayerMask[] masks;
        public Bounds[] boundsArray;
        public GameObject[] objects;
        public List<Transform> transforms;
    }

    public class JsonEmpty : MonoBehaviour
    {
    }

    // Nested classes two deep: the inner one's fields are looked up under its own name.
    [Serializable]
    public class JsonInner
    {
        public int depth;
        public string note;
    }

    [Serializable]
    public class JsonMiddle
    {
        public int count;
        public JsonInner inner;
    }

    public class JsonNesting : MonoBehaviour
    {
        public JsonMiddle middle;
        public JsonMiddle[] middles;
        public Inner[] inners;
        public int after;
    }

    // What JsonUtility makes new instances of.
    [Serializable]
    public class JsonPlain
    {
        public int number = 7;
        public string name = "made";
        public JsonInner inner;
    }

    [Serializable]
    public struct JsonPoint
    {
        public int x;
        public int y;
    }

    [Serializable]
    public abstract class JsonAbstract
    {
        public int x;
    }

    public class JsonScriptable : ScriptableObject
    {
        public int value;
    }

    public class JsonBacked : MonoBehaviour
    {
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public AnimationCurve[] curves;
        public Gradient[] gradients;
        public List<RectOffset> offsets;
    }

    // Fields of the style class of the tests' GUI module (SerializedFields.cs).
    public class JsonStyles : MonoBehaviour
    {
        public TestGUIStyle style;
        public TestGUIStyle[] styles;
        public List<TestGUIStyle> styleList;

        public int StyleListCount() { return styleList == null ? -1 : styleList.Count; }
    }

    // A GUI style class as a test's GUI module reports it: the engine calls its base class's
    // InternalOnAfterDeserialize after reading it.
    public class JsonStyleBase
    {
        public int count;

        void InternalOnAfterDeserialize() { CallbackLog.Add("style after " + count); }
    }

    public class JsonStyle : JsonStyleBase
    {
    }

    // Its constructor says when it runs.
    [Serializable]
    public class JsonCounted
    {
        public int value;

        public JsonCounted() { CallbackLog.Add("constructed"); }
    }
}
