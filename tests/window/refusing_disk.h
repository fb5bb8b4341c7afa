#pragma once
// A disk that refuses what the test names: directories whose text contains a
// marker cannot be opened, files whose path contains one cannot be opened,
// each with EACCES, as for a user without rights (the tests run as root,
// whom file modes do not stop).

#include <cerrno>
#include <string>
#include <vector>

#include "platform/fault_hooks.h"

namespace morvick::test {

class RefusingDisk : public platform::FaultHooks {
public:
    // Installed until the object goes; set the markers before.
    RefusingDisk(std::vector<std::string> dirMarkers, std::vector<std::string> fileMarkers)
        : dirs_(std::move(dirMarkers)), files_(std::move(fileMarkers)) {
        platform::installFaultHooks(this);
    }
    // The worker of a test has ended by then: every test waits for its run
    // to complete before it lets this go.
    ~RefusingDisk() override { platform::installFaultHooks(nullptr); }

    int openDirectory(const std::string& dir) override { return matches(dir, dirs_) ? EACCES : 0; }
    int openFile(const std::string& path) override { return matches(path, files_) ? EACCES : 0; }

private:
    static bool matches(const std::string& s, const std::vector<std::string>& markers) {
        for (const std::string& m : markers)
            if (s.find(m) != std::string::npos) return true;
        return false;
    }
    const std::vector<std::string> dirs_, files_;
};

}  // namespace morvick::test
