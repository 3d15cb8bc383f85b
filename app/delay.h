#pragma once

// Waits in a local event loop so serial data, timers and window input keep flowing
// while the caller waits (the tool's only way of waiting for the chip).
void delayMs(int milliseconds);

class QIODevice;
// The same, ended early when `device` closes (a lost serial port is closed by its
// owner): true when it is still open afterwards.
bool delayMsWhileOpen(int milliseconds, QIODevice *device);
