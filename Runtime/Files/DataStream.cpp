/*
 * Gives the stream interface's virtual destructor its one out-of-line definition.
 */
#include "Runtime/Files/DataStream.h"

namespace morix
{
DataStream::~DataStream() = default;
} // namespace morix
