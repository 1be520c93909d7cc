/*
 * Fills closed standard descriptors from 0 upwards; open takes the lowest free number, so the null
 * device normally lands in place without dup2.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "host/standard_streams.h"

namespace brdshufl::host {

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null_fd = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::dup2(null_fd, fd);
      ::close(null_fd);
    }
  }
}

}  // namespace brdshufl::host
