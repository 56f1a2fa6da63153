/*
 * Asks the terminal driver for its window width through ioctl.
 */
#include "batch/terminal_width.h"

#include <sys/ioctl.h>

namespace zelvane {

int terminalColumns(int fd) {
  winsize size{};
  if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace zelvane
