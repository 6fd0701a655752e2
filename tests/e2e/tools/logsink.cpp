// A stand-in for the system log daemon: receives syslog(3) datagrams on a Unix socket and
// appends each message as one line to a file. Usage: logsink SOCKET_PATH OUTPUT_FILE
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOCKET_PATH OUTPUT_FILE\n", argv[0]);
        return 2;
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof address.sun_path) {
        std::fprintf(stderr, "socket path too long\n");
        return 2;
    }
    std::strcpy(address.sun_path, argv[1]);
    unlink(argv[1]);
    const int fd = socket(AF_UNIX, SOCK_DGRAM, 0);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("logsink");
        return 1;
    }
    FILE* out = std::fopen(argv[2], "a");
    if (!out) {
        std::perror("logsink");
        return 1;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
        if (n < 0)
            continue;
        size_t length = static_cast<size_t>(n);
        while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\0'))
            --length;
        std::fwrite(buffer, 1, length, out);
        std::fputc('\n', out);
        std::fflush(out);
    }
}
