/*
 * Puts NUL on each standard descriptor whose handle lookup gives -1, for reading on 0, for writing
 * on 1 and 2.
 */
#include <fcntl.h>
#include <io.h>

#include "host/standard_streams.h"

namespace brdshufl::host {

void EnsureStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::_get_osfhandle(fd) != -1) continue;
    const int null_fd = ::_open("NUL", fd == 0 ? _O_RDONLY : _O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      ::_dup2(null_fd, fd);
      ::_close(null_fd);
    }
  }
}

}  // namespace brdshufl::host
