// Kept apart: the kernel's termios2 definitions clash with <termios.h>.
#include "hostrate.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

int ptyHostBaud(int masterFd)
{
    struct termios2 t {};
    if (masterFd < 0 || ioctl(masterFd, TCGETS2, &t) != 0)
        return 0;
    return int(t.c_ospeed);
}
