/*
 * Holds a value record and a nested part that describe their own fields, so one Transfer body
 * serves whichever transfer object visits it. The visitor is told the structure's version first,
 * then gets each member by reference under a string key; containers of parts and the single part
 * lead it on into the nested Transfer. A builder function fills a record with boundary, negative,
 * non-ASCII and asymmetric values, so that a lost sign, a narrowed width or swapped components
 * change the result. No state is shared between records.
 */
#pragma once
// The engine structure the JSON read fuzz target fills and its seed writer writes: one field of
// every kind the JSON read converts (numbers of every width, the toggle byte and the
// hexadecimal 64-bit form, strings, every engine value type and a GUI style, object
// references in both forms, a typeless
// block, arrays of numbers, strings and structures, a nested structure with a version).

#include <cstdint>
#include <vector>

#include "Foundation/Containers/DynamicArray.h"
#include "Foundation/Math/AABB.h"
#include "Foundation/Math/AnimationCurve.h"
#include "Foundation/Math/BoundsInt.h"
#include "Foundation/Math/Color.h"
#include "Foundation/Math/Gradient.h"
#include "Foundation/Math/Matrix4x4.h"
#include "Foundation/Math/Quaternion.h"
#include "Foundation/Math/Rect.h"
#include "Foundation/Math/RectOffset.h"
#include "Foundation/Math/Vector2.h"
#include "Foundation/Math/Vector3.h"
#include "Foundation/Math/Vector4.h"
#include "Foundation/Math/VectorInt.h"
#include "Foundation/Strings/PropertyName.h"
#include "Foundation/Strings/String.h"
#include "Foundation/Utilities/BitField.h"
#include "Runtime/Objects/BaseObject/PPtr.h"
#include "Runtime/Objects/Scripting/GUIStyle.h"
#include "Runtime/Serialization/TypelessData.h"

namespace morix::test
{
struct JsonFuzzPart
{
    static const char* GetTypeString() { return "JsonFuzzPart"; }
    int32_t id = 0;
    String label;
    std::vector<float> weights;
    template<class T>
    void Transfer(T& transfer)
    {
        // Set before the fields are visited, and different from the record's own 2, so the
        // versions of the outer and nested structures can be told apart.
        transfer.SetVersion(3);
        transfer.Transfer(id, "id");
        transfer.Transfer(label, "label");
        transfer.Transfer(weights, "weights");
    }
};

struct JsonFuzzRecord
{
    static const char* GetTypeString() { return "JsonFuzzRecord"; }
    bool flag = false;
    int8_t tiny = 0;
    uint8_t byte = 0;
    // Same storage as the plain byte above; only the flag passed in Transfer sets the two apart.
    uint8_t toggle = 0;
    int16_t shortValue = 0;
    uint16_t character = 0;
    int32_t count = 0;
    uint32_t mask = 0;
    int64_t big = 0;
    // Told apart from an ordinary 64-bit number only by its flag in Transfer.
    uint64_t hexadecimal = 0;
    float ratio = 0;
    double precise = 0;
    String name;
    Vector2f v2;
    Vector3f v3;
    Vector4f v4;
    Quaternionf rotation;
    Vector2Int i2;
    Vector3Int i3;
    Rectf rect;
    RectInt rectInt;
    RectOffset offset;
    ColorRGBA color;
    ColorRGBA32 color32;
    AABB bounds;
    BoundsInt boundsInt;
    Matrix4x4f matrix;
    BitField layers;
    AnimationCurveTpl<float> curve;
    Gradient gradient;
    PropertyName property;
    GUIStyle style;
    PPtr<Object> reference;
    TypelessData blob;
    dynamic_array<int32_t> numbers;
    dynamic_array<String> names;
    std::vector<JsonFuzzPart> parts;
    JsonFuzzPart part;

    // Members are passed by non-const reference because a reading transfer assigns through them,
    // while a writing one takes their values. The string is the key in the text, so changing one
    // makes existing inputs miss that field.
    template<class T>
    void Transfer(T& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(flag, "flag");
        transfer.Transfer(tiny, "tiny");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(toggle, "toggle", kMetaFlagEnabledToggle);
        transfer.Transfer(shortValue, "shortValue");
        transfer.Transfer(character, "character");
        transfer.Transfer(count, "count");
        transfer.Transfer(mask, "mask");
        transfer.Transfer(big, "big");
        transfer.Transfer(hexadecimal, "hexadecimal", kMetaFlagHexadecimalInJson);
        transfer.Transfer(ratio, "ratio");
        transfer.Transfer(precise, "precise");
        transfer.Transfer(name, "name");
        transfer.Transfer(v2, "v2");
        transfer.Transfer(v3, "v3");
        transfer.Transfer(v4, "v4");
        transfer.Transfer(rotation, "rotation");
        transfer.Transfer(i2, "i2");
        transfer.Transfer(i3, "i3");
        transfer.Transfer(rect, "rect");
        transfer.Transfer(rectInt, "rectInt");
        transfer.Transfer(offset, "offset");
        transfer.Transfer(color, "color");
        transfer.Transfer(color32, "color32");
        transfer.Transfer(bounds, "bounds");
        transfer.Transfer(boundsInt, "boundsInt");
        transfer.Transfer(matrix, "matrix");
        transfer.Transfer(layers, "layers");
        transfer.Transfer(curve, "curve");
        transfer.Transfer(gradient, "gradient");
        transfer.Transfer(property, "property");
        transfer.Transfer(style, "style");
        transfer.Transfer(reference, "reference");
        transfer.Transfer(blob, "blob");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(names, "names");
        transfer.Transfer(parts, "parts");
        transfer.Transfer(part, "part");
    }
};

// A record with a value in every field.
inline JsonFuzzRecord MakeSampleJsonFuzzRecord()
{
    JsonFuzzRecord record;
    record.flag = true;
    record.tiny = -5;
    // Above 127, so it survives only as an unsigned byte.
    record.byte = 200;
    record.toggle = 1;
    record.shortValue = -300;
    record.character = 0x263A;
    record.count = -123456;
    // 4294901760, which is above INT32_MAX and would turn negative if narrowed to a signed 32-bit
    // value.
    record.mask = 0xFFFF0000u;
    // Its magnitude is one more than INT64_MAX, so negating a parsed positive int64_t cannot
    // produce it.
    record.big = INT64_MIN;
    // Eight different bytes show any reordering. The value spans 54 significant bits, one more
    // than a double holds, so a detour through double would alter it.
    record.hexadecimal = 0x0102030405060708u;
    record.ratio = 0.1f;
    record.precise = 1.0 / 3.0;
    // UTF-8 text: four characters in five bytes, the last two forming one character.
    record.name = "caf\xC3\xA9";
    record.v2 = Vector2f(1, 2);
    record.v3 = Vector3f(3, 4, 5);
    record.v4 = Vector4f(6, 7, 8, 9);
    // The squares of the two nonzero components add up to about 1, so this is a unit quaternion.
    record.rotation = Quaternionf(0, 0.70710677f, 0, 0.70710677f);
    record.i2 = Vector2Int(-1, 1);
    record.i3 = Vector3Int(2, -2, 3);
    record.rect = Rectf(0.5f, 1.5f, 2, 3);
    record.rectInt = RectInt(1, 2, 3, 4);
    record.offset = RectOffset(4, 3, 2, 1);
    record.color = ColorRGBA(1, 0.5f, 0.25f, 0);
    record.color32 = ColorRGBA32(1, 2, 3, 4);
    record.bounds = AABB(Vector3f(1, 1, 1), Vector3f(2, 2, 2));
    record.boundsInt = BoundsInt(Vector3Int(0, 1, 2), Vector3Int(3, 4, 5));
    record.matrix.SetIdentity();
    // An identity matrix equals its transpose; this one off-diagonal element makes swapped rows
    // and columns visible.
    record.matrix.Get(2, 3) = 9;
    record.layers = BitField(0x20);
    record.curve.AddKey(KeyframeTpl<float>(0, 0));
    record.curve.AddKey(KeyframeTpl<float>(1, 1));
    record.property = PropertyName(77);
    record.style.m_Name = "box";
    record.style.m_States[2].m_Background = 41;
    record.style.m_Font = -6;
    record.reference.SetInstanceID(-12);
    record.blob.GetData().push_back(1);
    // The largest byte value, which a signed reading would turn into -1.
    record.blob.GetData().push_back(255);
    record.numbers.push_back(3);
    record.numbers.push_back(-4);
    record.names.push_back(String("x"));
    // An empty string still counts as an element, so the array has length 2.
    record.names.push_back(String(""));
    // Element 0 keeps its defaults (id 0, empty label, no weights), which puts an empty nested
    // array beside the filled one in element 1.
    record.parts.resize(2);
    record.parts[1].id = 8;
    record.parts[1].label = "second";
    // Both are powers of two and so exact in binary, unlike the 0.1f in ratio.
    record.parts[1].weights = {0.5f, 0.25f};
    record.part.id = 9;
    record.part.weights = {1.0f};
    return record;
}
} // namespace morix::test
