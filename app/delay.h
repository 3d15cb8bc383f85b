#pragma once

// Waits in a local event loop so serial data, timers and window input keep flowing
// while the caller waits (the tool's only way of waiting for the chip).
void delayMs(int milliseconds);
