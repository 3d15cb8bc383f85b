#pragma once
// The baud rate the far end of a pseudo-terminal set on its side (0 when unknown).
int ptyHostBaud(int masterFd);
