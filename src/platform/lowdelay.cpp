#include "platform/lowdelay.h"

#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<bool> GEnabled { false };
std::atomic<int> GCount { 0 };

using TConnect = int (*)(int, const sockaddr*, socklen_t);

// The C library's connect (or whatever interposes it after the program,
// such as a sanitizer's wrapper).
TConnect NextConnect()
{
    static const TConnect Next = reinterpret_cast<TConnect>(dlsym(RTLD_NEXT, "connect"));
    return Next;
}

bool IsTcp(int Fd, const sockaddr* Address)
{
    if (!Address || (Address->sa_family != AF_INET && Address->sa_family != AF_INET6))
        return false;
    int Type = 0;
    socklen_t Size = sizeof Type;
    return getsockopt(Fd, SOL_SOCKET, SO_TYPE, &Type, &Size) == 0 && Type == SOCK_STREAM;
}
} // namespace

void EnableLowDelayConnections()
{
    GEnabled = true;
}

int LowDelayConnections()
{
    return GCount;
}

// The program's definition of the C library's connect. The caller's errno is
// left as the connect call sets it.
extern "C" int connect(int Fd, const sockaddr* Address, socklen_t Length)
{
    if (GEnabled && IsTcp(Fd, Address)) {
        const int Saved = errno;
        const int On = 1;
        if (setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &On, sizeof On) == 0)
            ++GCount;
        errno = Saved;
    }
    if (const TConnect Next = NextConnect())
        return Next(Fd, Address, Length);
    return static_cast<int>(syscall(SYS_connect, Fd, Address, Length));
}
