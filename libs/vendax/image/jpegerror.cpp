/*
 * Routes libjpeg's messages to the log and turns its fatal errors into a jump to the caller's
 * setjmp point.
 */
#include "vendax/image/jpegerror.h"

#include "vendax/core/log.h"

namespace {

void PrintMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  qwarn("libjpeg: %s", text);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  PrintMessage(cinfo);
  // The cast needs mgr to stay the first member of QJpegError, and back must have been filled by
  // setjmp in a frame that is still active.
  longjmp(reinterpret_cast<QJpegError *>(cinfo->err)->back, 1);
}

// Corrupt-data warnings repeat once a line; one is enough.
void EmitMessage(j_common_ptr cinfo, int level) {
  // Negative levels are warnings; trace messages, from 0 up, are dropped.
  if (level < 0 && cinfo->err->num_warnings++ == 0) PrintMessage(cinfo);
}

} // namespace

jpeg_error_mgr *QJpegErrorInit(QJpegError *err) {
  jpeg_std_error(&err->mgr);
  err->mgr.error_exit = ErrorExit;
  err->mgr.emit_message = EmitMessage;
  err->mgr.output_message = PrintMessage;
  return &err->mgr;
}
