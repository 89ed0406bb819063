#include "Runtime/Files/VfsHandler.h"

namespace morix
{
VfsStream::~VfsStream() = default;

const char* VfsHandler::Name() { return ""; }

bool VfsHandler::IsLocal(const char*) { return false; }
} // namespace morix
