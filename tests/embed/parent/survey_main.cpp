// A parent project's own program on Morvick's engine: surveys a tree it makes
// in a fresh temporary folder and checks the counts. Exit 0 when the survey
// ended with the expected files, folders and bytes; 1, saying what differed
// or failed, otherwise.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include <unistd.h>

#include "worker/run_session.h"

namespace fs = std::filesystem;

namespace {

// Writes `size` bytes of 'm' and returns false if opening or writing the file failed.
bool writeFile(const fs::path& path, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'm');
    return static_cast<bool>(out);
}

}  // namespace

int main() {
    std::error_code ec;
    // The process id in the folder name keeps runs that happen at the same time from sharing a
    // tree.
    const fs::path root = fs::temp_directory_path(ec) / ("morvick-embed-" + std::to_string(::getpid()));
    // create_directories returns false when nothing was created, so a folder left over from an
    // earlier run with the same id is also a failure.
    if (ec || !fs::create_directories(root / "sub", ec)) {
        std::fprintf(stderr, "embed_survey: cannot make %s: %s\n", root.c_str(), ec.message().c_str());
        return 1;
    }
    const bool written = writeFile(root / "a.txt", 10) && writeFile(root / "b.dat", 20) &&
                         writeFile(root / "sub" / "c.txt", 30);

    int status = 1;
    if (!written) {
        std::fprintf(stderr, "embed_survey: cannot write the files under %s\n", root.c_str());
    } else {
        morvick::RunSession session;
        session.startSurvey(root.string(), {"*.*"}, true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // The loop polls every 5 ms while the survey is calculating, and gives up after 60 seconds
        // so a hung survey cannot block forever.
        while (session.state() == morvick::RunState::Calculating && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto& p = session.worker()->progress();
        const long long files = p.TotalFiles.load(), dirs = p.TotalDirs.load(), bytes = p.TotalSize.load();
        // The expected counts are 3 files, 1 directory (sub, not counting the root itself) and
        // 10+20+30 = 60 bytes.
        const bool ready = session.state() == morvick::RunState::ReadyToTest;
        std::printf("embed_survey: %s: %lld files, %lld directories, %lld bytes\n", root.c_str(), files, dirs, bytes);
        if (!ready) {
            std::fprintf(stderr, "embed_survey: the survey did not end ready to test (state %d)\n",
                         static_cast<int>(session.state().value_or(morvick::RunState::Idle)));
        } else if (files != 3 || dirs != 1 || bytes != 60) {
            std::fprintf(stderr, "embed_survey: expected 3 files, 1 directory, 60 bytes\n");
        } else {
            status = 0;
        }
        // The session is discarded before the tree it surveyed is removed.
        session.discard();
    }
    // The error_code overload keeps a failed cleanup from throwing and leaves the status
    // unchanged.
    fs::remove_all(root, ec);
    return status;
}
