// Integer expressions: every integer and boolean setting, numeric command
// argument and hex pair of the library is read through Eval.
//
//   numbers   8000, 0x1F / 0X1F / $1f (hex), #101 (binary), 017 (octal)
//   binary    * x / %   tighter than   + -   tighter than   & ^   tighter than   |
//   unary     + - ~ take the whole rest of the expression: '-2+3' is -5
//   other     '(' ... ')'; a space is skipped between tokens (a tab is not)
//
// Text that is not an expression gives the value of what was read before the
// first character the parser doesn't accept ('12a' is 12, 'abc' is 0). A binary
// operator without a right operand uses its left one twice ('1+' is 2).
// Arithmetic wraps around at 32 bits; division and remainder by 0 give 0.
#pragma once

// Limit of the postfix list and of the value stack; nesting of parentheses and
// unary forms is bounded the same way. Longer expressions give 0.
constexpr int EVAL_MAX_ITEMS = 40;

// Value of the text; 0 for an empty text, and 0 with a warning for a null one.
// Keeps its state per call, so it may be used from any thread.
int Eval(const char *s);
