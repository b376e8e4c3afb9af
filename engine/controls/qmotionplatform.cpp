/*
 * Gives the motion-platform drivers a replaceable pause, text and dump helpers and a UDP link.
 * Open creates the sockets and fixes the destination, Send writes there, and ReadOne passes on
 * only what comes back from there, using the reply socket if there is one and the send socket
 * otherwise. The sockets are non-blocking, so a driver's waiting is done through Sleep and not in
 * a read. The link owns both sockets, and while it is closed Send does nothing and ReadOne returns
 * 0.
 */
#include "engine/controls/qmotionplatform.h"

#include "engine/controls/rpeer.h"
#include "ulmo/qnsocket.h"
#include "vendax/core/qcomm.h"
#include "vendax/core/qsleep.h"

#include <cstdarg>

#include <cstdio>
#include <string>

namespace {
void (*sleeper)(int) = nullptr;
}

void QMotionPlatform::SetSleeper(void (*sleep)(int)) { sleeper = sleep; }

void QMotionPlatform::Sleep(int ms) {
  if (sleeper)
    sleeper(ms);
  else
    QSleep(ms);
}

const char *QMotionPlatform::GetErrorReportText(int bits, char *buffer, int size) {
  std::string text;
  const struct {
    int bit;
    const char *text;
  } TEXTS[] = {{1, "Ctrl&Model timeout"}, {4, "IOCard problem"}, {8, "IOCard not found"}};
  // Bits 5, for example, match 1 and 4 and give "Ctrl&Model timeout - IOCard problem".
  for (const auto &t : TEXTS) {
    if (!(bits & t.bit)) continue;
    if (!text.empty()) text += " - ";
    text += t.text;
  }
  snprintf(buffer, size_t(size), "%s", text.empty() ? "OK" : text.c_str());
  return buffer;
}

void QMotionPlatform::Print(QComm *comm, const char *fmt, ...) {
  if (!comm) return;
  char line[512];
  va_list args;
  va_start(args, fmt);
  vsnprintf(line, sizeof line, fmt, args);
  va_end(args);
  // The finished line goes through "%s" so that a percent sign in it is not taken as a format
  // again. Text beyond 511 characters has been cut by then.
  comm->Printf("%s", line);
}

void QMotionPlatform::DumpRecord(FILE *f, const QMotionDumpView &v) {
  auto three = [f](const char *label, const float *x) {
    fprintf(f, label, double(x[0]), double(x[1]), double(x[2]));
  };
  fprintf(f, "--- Dump ---\n");
  fprintf(f, "controlCommand=%d\n", v.controlCommand);
  three("a=%f, %f, %f", v.a);
  three("angleA=%f, %f, %f\n", v.angleA);
  three("buffetA=%f, %f, %f\n", v.buffetA);
  fprintf(f, "groundFlightSwitch=%f\n", double(v.groundFlightSwitch));
  if (v.velRollPitch) three("vel=%f, roll=%f, pitch=%f\n", v.velRollPitch);
  three("vehiclePQRb=%f, %f, %f\n", v.vehiclePQRb);
  if (v.terrSlopeRoll) fprintf(f, "terrSlopeRoll=%f\n", double(*v.terrSlopeRoll));
  fprintf(f, "channelCmd=%d\n", v.channelCmd);
  fprintf(f, "forceInput=%f, forceOff=%f, forceGrad=%f\n", double(v.forceInput), double(v.forceOff),
          double(v.forceGrad));
  fprintf(f, "fwdDamping=%f, jamPos=%f, jamOvrd=%f\n", double(v.fwdDamping), double(v.jamPos),
          double(v.jamOvrd));
  fprintf(f, "rpm=%f, clutch=%f, systemModelSw=%d\n", double(v.rpm), double(v.clutch),
          v.systemModelSw);
  fprintf(f, "maxGear=%d\n", v.maxGear);
  const char *names[6] = {"X", "Y", "Z", "XA", "YA", "ZA"};
  // Each axis has three values in a row, so YA (i = 4) prints pva[12] to pva[14].
  for (int i = 0; i < 6; i++)
    fprintf(f, "pvaP%s/V%s/A%s=%f %f %f\n", names[i], names[i], names[i], double(v.pva[i * 3]),
            double(v.pva[i * 3 + 1]), double(v.pva[i * 3 + 2]));
  fflush(f);
}

QMotionLink::~QMotionLink() {
  delete send_;
  delete read_;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
bool QMotionLink::Open(const char *host, int port, bool hasReadPort, int readPort,
                       const char *sendFailure, const char *readFailure) {
  delete send_;
  delete read_;
  // Cleared before anything can fail, so that an early return leaves no pointer to a deleted
  // socket for the destructor to delete again.
  send_ = read_ = nullptr;
  host_ = host;
  port_ = port;
  send_ = new QNSocket;
  // With a reply port of its own the send socket needs no fixed port.
  if (!send_->Open(hasReadPort ? 0 : port, QNSocket::UDP, 0, nullptr)) {
    qwarn(sendFailure, port);
    delete send_;
    send_ = nullptr;
    return false;
  }
  send_->SetNonBlocking(true);
  destination_.SetPort(port);
  destination_.GetByName(host);
  if (!hasReadPort) return true;
  read_ = new QNSocket;
  if (!read_->Open(readPort, QNSocket::UDP, 0, nullptr)) {
    qwarn(readFailure, readPort);
    delete read_;
    read_ = nullptr;
    // The send socket goes too, because IsOpen looks only at send_ and would report a link that
    // cannot hear replies as open.
    delete send_;
    send_ = nullptr;
    return false;
  }
  read_->SetNonBlocking(true);
  // Asks the socket for its port, since readPort may be 0 and the system then picks one.
  read_->GetLocalAddress(&readAddress_);
  return true;
}
#pragma GCC diagnostic pop

int QMotionLink::GetReadPort() const { return read_ ? readAddress_.GetPort() : 0; }

void QMotionLink::Send(const void *data, int n) {
  if (send_) send_->Write(data, n, &destination_);
}

int QMotionLink::ReadOne(unsigned char *buffer, int size, int &reads) {
  QNSocket *s = read_ ? read_ : send_;
  if (!s) return 0;
  QNAddress sender;
  int n = 0;
  while (reads > 0 && (n = s->Read(buffer, size, &sender)) > 0) {
    reads--;
    if (RIsFromPeer(sender, destination_, port_)) return n;
    dropped_++;
  }
  // If the last permitted read was a stranger's, n still holds its size: with reads at 1 and a
  // stranger's 40 bytes, the loop ends with reads 0 and n 40, and 0 must be returned.
  return reads > 0 ? n : 0;
}
