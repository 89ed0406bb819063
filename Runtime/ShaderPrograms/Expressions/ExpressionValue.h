#pragma once
// The one value of the shader expression language: up to four components of one base type,
// packed from byte 0 of a 16-byte data block. Bool components take one byte each (0 or 1),
// Int and Float components four. Values are 32-byte records copied by value everywhere.
//
// Every operation that produces a typed value clears the whole data block first, so bytes
// past the last component are zero; the helpers below keep that rule.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace morix
{
// Where two types meet, the larger value is the wider type.
enum class ExpressionType : int32_t
{
    None = 0,
    Bool = 1,
    Int = 2,
    Float = 3,
};

// At most four components take part in any operation, whatever count a caller stored.
constexpr uint64_t kExpressionMaxComponents = 4;

struct ExpressionValue
{
    uint8_t data[16];
    ExpressionType type;
    // 1 to 4; 0 only in a value nothing has set (a zero-filled environment slot).
    uint64_t count;

    // The bytes one component takes in a value of the type.
    static constexpr size_t ComponentWidth(ExpressionType type) { return type == ExpressionType::Bool ? 1 : 4; }

    // A typed value with cleared data.
    static ExpressionValue Cleared(ExpressionType type, uint64_t count)
    {
        ExpressionValue value;
        std::memset(value.data, 0, sizeof(value.data));
        value.type = type;
        value.count = count;
        return value;
    }
    static ExpressionValue FromBool(bool b)
    {
        ExpressionValue value = Cleared(ExpressionType::Bool, 1);
        value.data[0] = b ? 1 : 0;
        return value;
    }
    static ExpressionValue FromInt(int32_t i)
    {
        ExpressionValue value = Cleared(ExpressionType::Int, 1);
        value.SetInt(0, i);
        return value;
    }
    static ExpressionValue FromFloat(float f)
    {
        ExpressionValue value = Cleared(ExpressionType::Float, 1);
        value.SetFloat(0, f);
        return value;
    }

    // Component access at the width of Int and Float (index 0 to 3) and of Bool (0 to 15).
    int32_t GetInt(size_t index) const
    {
        int32_t i;
        std::memcpy(&i, data + 4 * index, 4);
        return i;
    }
    float GetFloat(size_t index) const
    {
        float f;
        std::memcpy(&f, data + 4 * index, 4);
        return f;
    }
    uint8_t GetBool(size_t index) const { return data[index]; }
    void SetInt(size_t index, int32_t i) { std::memcpy(data + 4 * index, &i, 4); }
    void SetFloat(size_t index, float f) { std::memcpy(data + 4 * index, &f, 4); }
    void SetBool(size_t index, uint8_t b) { data[index] = b; }

    // The count bounded to what the data block holds.
    uint64_t UsableCount() const { return count < kExpressionMaxComponents ? count : kExpressionMaxComponents; }
};

static_assert(sizeof(ExpressionValue) == 32, "an expression value is a 32-byte record");
static_assert(offsetof(ExpressionValue, type) == 16 && offsetof(ExpressionValue, count) == 24, "data, type, count");
} // namespace morix
