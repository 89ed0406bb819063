/*
 * Runs an object's VirtualTransfer against a JSON transfer, in either direction. Writing goes
 * through a JsonWriteTransfer straight to the string. Reading goes through ReadJsonText, which
 * owns the text copy and the transfer and hands control to a callback once the root is known to be
 * an object. The userData pointer carries the target in and, for a new object, the result back
 * out.
 */
#include "Runtime/Serialization/Json/JsonObjectConversion.h"

#include <cstring>

#include "Foundation/Memory/MemorySystem.h"
#include "Foundation/Strings/Formatting.h"
#include "Runtime/Objects/BaseObject/Object.h"
#include "Runtime/Serialization/Json/JsonReadTransfer.h"
#include "Runtime/Serialization/Json/JsonWriteTransfer.h"

namespace morix
{
namespace
{
// clang-format off
constexpr const char* kParseErrorMessages[] = {
    "No error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};
// clang-format on
constexpr int kParseErrorMessageCount = static_cast<int>(sizeof(kParseErrorMessages) / sizeof(kParseErrorMessages[0]));

struct ObjectRead
{
    Object* object;
};

// An existing object gets the transfer alone, with no Reset or AwakeFromLoad here, so the text is
// read over the state it already has.
void ReadIntoObject(JsonReadTransfer& transfer, void* userData) { static_cast<ObjectRead*>(userData)->object->VirtualTransfer(transfer); }

struct NewObjectRead
{
    const TypeRecord* type;
    Object* created;
};

void ReadIntoNewObject(JsonReadTransfer& transfer, void* userData)
{
    NewObjectRead& read = *static_cast<NewObjectRead*>(userData);
    read.created = ProduceObject(nullptr, read.type, 0, kMemBaseObject, CreationMode::kRegister);
    if (read.created == nullptr)
        return;
    // Reset comes before the read, so that fields the text lacks hold what Reset gave them;
    // AwakeFromLoad comes last, once the fields are filled.
    read.created->Reset();
    read.created->VirtualTransfer(transfer);
    read.created->AwakeFromLoad(kAwakeModeDefault);
}
} // namespace

const char* GetJsonParseErrorMessage(int code)
{
    // Codes index the table directly: 3 gives "Invalid value.", while -1 and 18 fall outside its
    // 18 entries.
    return code >= 0 && code < kParseErrorMessageCount ? kParseErrorMessages[code] : "Unknown error.";
}

void ObjectToJson(Object* object, String& out, bool pretty, TransferOptionFlags flags)
{
    if (object == nullptr)
        return;
    JsonWriteTransfer transfer(flags | kTransferOptionNoComponentLinks);
    object->VirtualTransfer(transfer);
    transfer.OutputToString(out, pretty);
}

bool ReadJsonText(const char* text, TransferOptionFlags flags, MemoryLabel label, String& error, JsonReadFunction read, void* userData)
{
    // The parse is in place, over a copy of the caller's text.
    const size_t length = text != nullptr ? std::strlen(text) : 0;
    // One byte more than the text, for the terminator; a null text becomes an empty copy, which
    // the parser refuses.
    char* copy = static_cast<char*>(MORIX_MALLOC(kMemTempAlloc, length + 1));
    if (copy == nullptr)
        return false;
    if (length != 0)
        std::memcpy(copy, text, length);
    copy[length] = '\0';

    JsonReadTransfer* transfer = MORIX_NEW(JsonReadTransfer, kMemTempAlloc, copy, flags | kTransferOptionNoComponentLinks, label, true);
    bool accepted = false;
    if (transfer != nullptr)
    {
        if (transfer->HasParseError())
            error.Assign(FormatString("JSON parse error: %s", GetJsonParseErrorMessage(transfer->GetParseErrorCode())));
        else if (!transfer->IsRootObject())
            error.Assign(String("JSON must represent an object type."));
        else
        {
            // A callback cannot report failure from here: accepted means that the text was usable.
            read(*transfer, userData);
            accepted = true;
        }
    }
    // The transfer goes first: after an in-place parse its strings point into the copy.
    MORIX_DELETE(transfer, kMemTempAlloc);
    MORIX_FREE(kMemTempAlloc, copy);
    return accepted;
}

bool JsonToObjectOverwrite(const char* text, Object& object, String& error, TransferOptionFlags flags)
{
    ObjectRead read{&object};
    return ReadJsonText(text, flags, kMemDefault, error, &ReadIntoObject, &read);
}

Object* JsonToNewObject(const char* text, const TypeRecord* type, String& error, TransferOptionFlags flags)
{
    NewObjectRead read{type, nullptr};
    if (!ReadJsonText(text, flags, kMemDefault, error, &ReadIntoNewObject, &read))
        return nullptr;
    // Still null when the text was accepted but ProduceObject gave no object; the error is not set
    // then.
    return read.created;
}
} // namespace morix
