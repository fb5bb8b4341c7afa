#include "cli/start_directory.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/interrupt.h"
#include "platform/directory_reader.h"

namespace morvick::cli {
namespace {

struct Probe {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    bool open = false;
    int error = 0;
};

}  // namespace

StartCheck checkStartDirectory(const std::string& directoryText, int& error) {
    auto probe = std::make_shared<Probe>();
    std::thread([probe, directoryText] {
        platform::DirectoryReader reader(directoryText);
        std::lock_guard g(probe->m);
        probe->open = reader.isOpen();
        probe->error = reader.error();
        probe->done = true;
        probe->cv.notify_all();
    }).detach();

    std::unique_lock lk(probe->m);
    // A signal cannot wake the wait, so Ctrl-C is looked at every 10 ms.
    while (!probe->cv.wait_for(lk, std::chrono::milliseconds(10), [&] { return probe->done; }))
        if (interrupted()) return StartCheck::Interrupted;
    error = probe->error;
    return probe->open ? StartCheck::Open : StartCheck::Failed;
}

}  // namespace morvick::cli
