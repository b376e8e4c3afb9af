// libjpeg's error handling for the reader and the writer: a fatal error
// jumps back to the caller (setjmp at the call site) instead of ending the
// process, and libjpeg's texts go through the log as warnings.
#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

struct QJpegError {
  jpeg_error_mgr mgr;
  jmp_buf back;
};

// Installs the handlers on err and returns the manager for cinfo.err.
jpeg_error_mgr *QJpegErrorInit(QJpegError *err);
