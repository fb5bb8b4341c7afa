/*
 * Starts a program with fork and execv, its stdin on /dev/null and its stdout and stderr on pipes
 * the parent reads, then gathers its output and reaps it by a deadline. pump is the one reader:
 * waitForOut, waitForErr and finish call it in a loop until their text appears, both pipes close
 * or time runs out. finish marks the child reaped, which stops the destructor from killing it;
 * otherwise the destructor sends SIGKILL and waits. Runs that ended in time and printed a JSON
 * report are copied aside for a schema test.
 */
#include "tests/cli/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include <nlohmann/json.hpp>

namespace morvick::test {
namespace {
using Clock = std::chrono::steady_clock;

// With MORVICK_TEST_REPORTS set (tests/cli/CMakeLists.txt sets it), each
// report a child printed is kept in that folder, where the test
// report_schema.cli_tests checks every one against the reports' schema.
void keepReport(const std::string& out) {
    const char* dir = std::getenv("MORVICK_TEST_REPORTS");
    if (!dir || !*dir) return;
    // Parsed without exceptions: anything that is not a JSON object holding "kind" is not kept.
    const nlohmann::json j = nlohmann::json::parse(out, nullptr, false);
    if (!j.is_object() || !j.contains("kind")) return;
    static std::atomic<int> kept{0};
    // The process id and a static counter give each kept report its own name, e.g. "4321-0.json"
    // then "4321-1.json".
    const std::string path =
        std::string(dir) + "/" + std::to_string(::getpid()) + "-" + std::to_string(kept++) + ".json";
    std::ofstream(path, std::ios::binary) << out;
}
}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath,
                           const std::map<std::string, std::string>& env) {
    int outPipe[2], errPipe[2];
    // O_CLOEXEC keeps the pipes out of the executed program; the copies dup2 puts on 1 and 2 do
    // not carry the flag, so only those stay open there.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    std::vector<char*> args;
    // execv takes the first element as the program's path and searches no PATH, so argv must be
    // non-empty and start with a path.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        if (!stdoutPath.empty()) {
            const int o = ::open(stdoutPath.c_str(), O_WRONLY);
            ::dup2(o, 1);
        } else {
            ::dup2(outPipe[1], 1);
        }
        ::dup2(errPipe[1], 2);
        // Entries replace any inherited variable of the same name.
        for (const auto& [k, v] : env) ::setenv(k.c_str(), v.c_str(), 1);
        ::signal(SIGINT, SIG_DFL);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Only the read ends stay open in the parent, so each pipe reaches end of file once every
    // writer in the child has closed.
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
}

ChildProcess::~ChildProcess() {
    // Unless finish reaped the child, it is killed and waited for so no zombie is left.
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

bool ChildProcess::pump(Clock::time_point until) {
    pollfd fds[2];
    int n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (n == 0) return false;
    // The time left is rounded down to milliseconds; a deadline already past polls without
    // waiting.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // A timeout or a failed poll still reports open pipes; the callers test the deadline
    // themselves.
    if (::poll(fds, static_cast<nfds_t>(n), left > 0 ? static_cast<int>(left) : 0) <= 0) return true;
    for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        // fds[i].fd is a copy, so this picks the member that must be closed and set to -1.
        int& fd = fds[i].fd == outFd_ ? outFd_ : errFd_;
        std::string& dest = fds[i].fd == outFd_ ? out_ : err_;
        if (got > 0) {
            dest.append(buf, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ::close(fd);
            fd = -1;
        }
    }
    return true;
}

bool ChildProcess::waitForErr(std::string_view text, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (err_.find(text) == std::string::npos) {
        // On the deadline or with both pipes closed, the last read may still have brought the
        // text, so it is looked for once more.
        if (Clock::now() >= until || !pump(until)) return err_.find(text) != std::string::npos;
    }
    return true;
}

bool ChildProcess::waitForOut(std::string_view text, std::chrono::milliseconds limit) {
    const auto until = Clock::now() + limit;
    while (out_.find(text) == std::string::npos) {
        if (Clock::now() >= until || !pump(until)) return out_.find(text) != std::string::npos;
    }
    return true;
}

void ChildProcess::signal(int sig) { ::kill(pid_, sig); }

ChildOutcome ChildProcess::finish(std::chrono::milliseconds limit) {
    ChildOutcome r;
    const auto until = Clock::now() + limit;
    // Reads until the deadline or until both pipes close, so a child writing more than a pipe
    // holds is not stalled before the wait.
    while (Clock::now() < until && pump(until)) {
    }
    int status = 0;
    for (;;) {
        // WNOHANG checks for the exit every 2 ms; at the deadline the child is killed and then
        // waited for without limit.
        const pid_t got = ::waitpid(pid_, &status, WNOHANG);
        if (got == pid_) break;
        if (Clock::now() >= until) {
            r.timedOut = true;
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reaped_ = true;
    // Example: exit(3) gives 3; death by SIGKILL, signal 9, gives 137.
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = out_;
    r.err = err_;
    // Only a run that ended in time has its stdout kept as a report.
    if (!r.timedOut) keepReport(out_);
    return r;
}

ChildOutcome runChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit,
                      const std::string& stdoutPath) {
    // No added environment; finish always reaps the child before returning.
    ChildProcess p(argv, stdoutPath);
    return p.finish(limit);
}

}  // namespace morvick::test
