// morvick-cli with a dead share under it: the same program, but the read of
// the file named by MORVICK_STALL_READ (its second read), the opening of the
// directory text named by MORVICK_STALL_DIR or the append to the history file
// named by MORVICK_STALL_APPEND never comes back. It says
// "stalled" on stderr when it gets there, so a test knows when to press
// Ctrl-C.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "platform/fault_hooks.h"

namespace {

class DeadShare : public morvick::platform::FaultHooks {
public:
    DeadShare(std::string file, std::string dir, std::string append)
        : file_(std::move(file)), dir_(std::move(dir)), append_(std::move(append)) {}

    int appendFile(const std::string& path) override {
        if (!append_.empty() && path == append_) hang();
        return 0;
    }

    int openDirectory(const std::string& d) override {
        if (!dir_.empty() && d == dir_) hang();
        return 0;
    }
    void fileOpened(const std::string& path, morvick::platform::FileHandle f) override {
        if (!file_.empty() && path == file_) stuckHandle_ = f;
    }
    int readFile(morvick::platform::FileHandle f, std::uint32_t&) override {
        if (f == stuckHandle_ && ++reads_ == 2) hang();
        return 0;
    }

private:
    // Never returns: a plain sleep loop, which nothing at exit tears down.
    [[noreturn]] static void hang() {
        static const char kSaid[] = "stalled\n";
        (void)!::write(2, kSaid, sizeof kSaid - 1);
        for (;;) ::pause();
    }

    std::string file_, dir_, append_;
    morvick::platform::FileHandle stuckHandle_ = morvick::platform::kNoFile;
    int reads_ = 0;
};

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

int main(int argc, char** argv) {
    // Left alive on purpose: the stuck worker is still inside it at exit.
    morvick::platform::installFaultHooks(new DeadShare(env("MORVICK_STALL_READ"), env("MORVICK_STALL_DIR"), env("MORVICK_STALL_APPEND")));
    int code = 0;
    const auto options = morvick::cli::parseCli(argc, argv, code);
    if (!options) return code;
    return morvick::cli::runCli(*options, stdout, stderr, false);
}
