#pragma once
// Runs a program as a child with its output captured, for tests of exit
// codes, signals and what a program prints. Every wait is bounded; a child
// still running when its handle goes is killed.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace morvick::test {

struct ChildOutcome {
    int exitCode = -1;    // the child's exit status, or 128 + signal when killed by one
    bool timedOut = false;  // it did not end in time and was killed
    std::string out, err;
};

class ChildProcess {
public:
    // stdin is /dev/null. stdoutPath, when given, replaces the captured
    // stdout (e.g. "/dev/full"). env entries are added to the environment.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& stdoutPath = {},
                          const std::map<std::string, std::string>& env = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads output until stderr (or stdout) holds text; false on time-out or
    // when the child closed both streams first.
    bool waitForErr(std::string_view text, std::chrono::milliseconds limit);
    bool waitForOut(std::string_view text, std::chrono::milliseconds limit);
    void signal(int sig);
    // Reads the rest of the output and reaps the child, killing it after limit.
    ChildOutcome finish(std::chrono::milliseconds limit);

    const std::string& out() const { return out_; }
    pid_t pid() const { return pid_; }
    const std::string& err() const { return err_; }

private:
    // Moves what the pipes hold into out_/err_, waiting up to `until`;
    // false when both pipes are closed.
    bool pump(std::chrono::steady_clock::time_point until);

    pid_t pid_ = -1;
    int outFd_ = -1, errFd_ = -1;
    std::string out_, err_;
    bool reaped_ = false;
};

// A whole run of a program, bounded.
ChildOutcome runChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit = std::chrono::seconds(30),
                      const std::string& stdoutPath = {});

}  // namespace morvick::test
