// The log's UDP copy ("dev.udp_out") over a socket of this layer, handed
// to the log when networking starts.
#pragma once

void qnInstallLogUDP();
void qnRemoveLogUDP(); // closes the copy's socket
