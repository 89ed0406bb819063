#pragma once
// The scanner of the expression language: one instance over a private copy of a source text,
// handing out tokens one at a time (longest match; the rule listed first wins a tie). A byte no
// rule knows is written to the standard output and skipped. Out of memory inside the scanner
// ends the process with exit status 2 after a message on the standard error.

#include <cstddef>

#include "Runtime/ShaderPrograms/Expressions/ExpressionGrammar.h"

namespace morix
{
struct ExpressionParseContext;
struct ExpressionScanner;

// A new instance under the Utility label over a copy of the text. The context (may be null)
// receives the scanner's own reports. A length the scanner's buffer cannot hold together with
// its two terminating zero bytes is fatal, as out of memory is.
ExpressionScanner* ExpressionScanSource(const char* text, size_t length, ExpressionParseContext* context);
// The next token's code, with its value filled for FLOAT, INTEGER, BOOLEAN, IDENTIFIER and SWZ;
// End at the end of the text.
ExpressionToken ExpressionScanToken(ExpressionScanner* scanner, ExpressionTokenValue* value);
void ExpressionScanDestroy(ExpressionScanner* scanner);
} // namespace morix
