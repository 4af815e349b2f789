#include "common/plain_file.h"

#include <sys/stat.h>
#include <unistd.h>

int KeepIfPlainFile(int fd) {
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, 0);
    return fd;
}
