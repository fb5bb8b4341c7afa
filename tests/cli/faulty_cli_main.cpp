// morvick-cli on a disk that fails on command: the same program, with the
// failures named in MORVICK_FAULTS injected through the platform's fault
// seam. One rule per line, "op|errno|path", where op is one of
//   dir     the opening of the directory text `path` fails
//   readdir the listing of directory text `path` breaks after its first entry
//   stat    the stat of the file `path` fails
//   open    the opening of the file `path` fails
//   read    the second system read of the file `path` fails
//   evict   the eviction of the file `path` fails
// and a path of "*" matches every directory or file.

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_options.h"
#include "cli/cli_run.h"
#include "platform/fault_hooks.h"
#include "platform/terminal.h"

namespace {

struct Rule {
    std::string op;
    int error = 0;
    std::string path;
    bool matches(std::string_view p) const { return path == "*" || path == p; }
};

std::vector<Rule> parseRules(const char* text) {
    std::vector<Rule> rules;
    std::string_view rest = text ? text : "";
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        const std::size_t a = line.find('|');
        const std::size_t b = a == std::string_view::npos ? a : line.find('|', a + 1);
        if (b == std::string_view::npos) continue;
        rules.push_back(Rule{std::string(line.substr(0, a)), std::atoi(std::string(line.substr(a + 1, b - a - 1)).c_str()),
                             std::string(line.substr(b + 1))});
    }
    return rules;
}

class FailingDisk : public morvick::platform::FaultHooks {
public:
    explicit FailingDisk(std::vector<Rule> rules) : rules_(std::move(rules)) {}

    int openDirectory(const std::string& d) override { return find("dir", d); }
    int readDirectory(const std::string& d, std::size_t n) override { return n == 1 ? find("readdir", d) : 0; }
    int statEntry(const std::string& d, std::string_view name) override { return find("stat", d + std::string(name)); }
    int openFile(const std::string& p) override { return find("open", p); }
    void fileOpened(const std::string& p, morvick::platform::FileHandle f) override {
        // The worker is one thread: a plain field is enough.
        current_ = f;
        currentPath_ = p;
        reads_ = 0;
    }
    int readFile(morvick::platform::FileHandle f, std::uint32_t&) override {
        if (f != current_) return 0;
        return ++reads_ == 2 ? find("read", currentPath_) : 0;
    }
    int dropCachedPages(morvick::platform::FileHandle f) override {
        return f == current_ ? find("evict", currentPath_) : 0;
    }

private:
    int find(std::string_view op, std::string_view path) const {
        for (const Rule& r : rules_)
            if (r.op == op && r.matches(path)) return r.error;
        return 0;
    }

    std::vector<Rule> rules_;
    morvick::platform::FileHandle current_ = morvick::platform::kNoFile;
    std::string currentPath_;
    int reads_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // Left alive on purpose: a worker may still be inside it at exit.
    morvick::platform::installFaultHooks(new FailingDisk(parseRules(std::getenv("MORVICK_FAULTS"))));
    int code = 0;
    const auto options = morvick::cli::parseCli(argc, argv, code);
    if (!options) return code;
    return morvick::cli::runCli(*options, stdout, stderr, !options->quiet && morvick::platform::isTerminal(stderr));
}
