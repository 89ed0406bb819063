/*
 * Turns a class description into the form the type registry accepts, without registering anything
 * or reading the base record.
 */
#include "Runtime/Objects/Types/ClassRegistration.h"

namespace morix
{
TypeRegistrationDesc MakeTypeRegistrationDesc(TypeRecord* type, int32_t size, const ClassDescription& description)
{
    const bool isAbstract = HasAnyFlag(description.flags, kClassAbstract);
    TypeRegistrationDesc desc;
    desc.type = type;
    desc.init.base = description.base;
    // The abstract flag outranks a factory named in the description. MakeClassRegistrationDesc
    // fills in a default factory from the C++ type alone, so a class flagged abstract but
    // constructible in C++ loses it here.
    desc.init.factory = isAbstract ? nullptr : description.factory;
    desc.init.className = description.className;
    desc.init.classNamespace = description.classNamespace;
    desc.init.module = description.module;
    desc.init.classID = description.classID;
    desc.init.size = size;
    desc.init.isAbstract = isAbstract ? 1 : 0;
    desc.init.isSealed = HasAnyFlag(description.flags, kClassSealed) ? 1 : 0;
    desc.init.isEditorOnly = HasAnyFlag(description.flags, kClassEditorOnly) ? 1 : 0;
    desc.init.attributes = description.attributes.items;
    desc.init.attributeCount = description.attributes.count;
    desc.initializeClass = description.initializeClass;
    desc.postInitializeClass = description.postInitializeClass;
    desc.cleanupClass = description.cleanupClass;
    return desc;
}
} // namespace morix
