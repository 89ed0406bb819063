/*
 * Holds the process's one no-follow set, hands it to a registry to be filled, and searches a type
 * record's attribute list for a key.
 */
#include "Runtime/Objects/Types/ClassAttributeSet.h"

#include "Runtime/Objects/Types/TypeRegistry.h"

namespace morix
{
namespace
{
constinit ClassAttributeSet s_NoFollowClassSet;

// The process's registry fills the set; a private registry of a test leaves it alone.
void RegisterNoFollowSet(TypeRegistry& registry) { registry.RegisterClassAttributeSet(&kNoFollowClassAttributeKey, &s_NoFollowClassSet); }
} // namespace

// The key's address is its identity: HasClassAttribute compares pointers and never reads the
// value, so each attribute needs a key object of its own.
const char kNoFollowClassAttributeKey = 0;
const ClassAttribute kNoFollowClassAttributes[] = {{&kNoFollowClassAttributeKey, nullptr}};

const ClassAttributeSet& GetNoFollowClassSet() { return s_NoFollowClassSet; }

bool HasClassAttribute(const TypeRecord* type, const void* attributeKey)
{
    if (type == nullptr || type->attributes == nullptr)
        return false;
    for (uint64_t i = 0; i < type->attributeCount; ++i)
        if (type->attributes[i].attributeTypeKey == attributeKey)
            return true;
    return false;
}

void RegisterBuiltinClassAttributeSets(TypeRegistry& registry) { RegisterNoFollowSet(registry); }
} // namespace morix
