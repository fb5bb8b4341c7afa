#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "ui/answers_in_child.h"

namespace {

constexpr int kAnswerFd = 3;

// In the child of a process with many threads: system calls only, no lock
// that another thread may have held at the fork.
[[noreturn]] void askInChild(const char* path, int answer, int devNull) {
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::dup2(answer, kAnswerFd);
    ::close_range(kAnswerFd + 1, ~0U, 0);
    struct stat st{};
    struct statvfs vfs{};
    ::stat(path, &st);
    ::statvfs(path, &vfs);
    const char said = 1;
    if (::write(kAnswerFd, &said, 1) != 1) ::_exit(1);
    ::_exit(0);
}

// Polls until the child has written, or `ms` has passed.
bool answered(int fd, int ms) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, left > 0 ? static_cast<int>(left) : 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // out of time (or poll failed: counted as no answer)
        char said = 0;
        ssize_t got;
        do got = ::read(fd, &said, 1);
        while (got < 0 && errno == EINTR);
        return got == 1;  // 0: the child ended without a word (killed by someone)
    }
}

}  // namespace

bool answersInTime(const std::string& path, int ms) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return true;
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return true;
    }
    const pid_t child = ::fork();
    if (child == 0) askInChild(path.c_str(), pipeFds[1], devNull);
    ::close(pipeFds[1]);
    ::close(devNull);
    if (child < 0) {
        ::close(pipeFds[0]);
        return true;
    }
    const bool inTime = answered(pipeFds[0], ms);
    ::close(pipeFds[0]);
    const auto reap = [child] {
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    };
    if (inTime) {
        reap();  // it has written its answer and is ending
        return true;
    }
    // A child held by the share ends only when the share lets go (perhaps
    // never), whatever the signal: reaped by a thread that nobody waits for.
    ::kill(child, SIGKILL);
    std::thread(reap).detach();
    return false;
}
