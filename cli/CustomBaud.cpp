// The kernel's own terminal structure, which takes any baud rate. It cannot
// share a file with <termios.h>, whose definitions clash with it.
#include "cli/PosixSerial.h"

#if defined(__linux__)
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace kiv::cli {

bool setCustomBaud(int fd, uint32_t baud) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD);
    t.c_cflag |= BOTHER;
    t.c_ispeed = baud;
    t.c_ospeed = baud;
    return ioctl(fd, TCSETS2, &t) == 0;
}

}  // namespace kiv::cli
#else
namespace kiv::cli {
bool setCustomBaud(int, uint32_t) { return false; }
}  // namespace kiv::cli
#endif
