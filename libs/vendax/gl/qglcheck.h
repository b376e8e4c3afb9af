// Reporting pending OpenGL errors.
#pragma once

// Reads every pending OpenGL error of the current context and reports each
// as "<where>: OpenGL error (<code>): <text>". True when there was any;
// false and silent without a current context.
bool QCheckGLErrors(const char *where);
