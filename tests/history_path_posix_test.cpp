// Where the history lives on a POSIX system: the base-directory rules.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "display/run_history.h"

namespace morvick {
namespace {

// Sets the variable, or unsets it when value is null, for one scope, and on destruction puts back
// what was there before: the old value if there was one, otherwise no variable at all. name_ keeps
// only the pointer, so the name must outlive the object; string literals do here.
class Env {
public:
    Env(const char* name, const char* value) : name_(name) {
        // The old value is copied into a std::string before setenv runs, because setenv may
        // invalidate the pointer that getenv returned.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1); else ::unsetenv(name);
    }
    ~Env() {
        if (old_) ::setenv(name_, old_->c_str(), 1); else ::unsetenv(name_);
    }
private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(HistoryPath, FollowsXdgDataHomeOnlyWhenItIsAbsolute) {
    struct Case { const char* xdg; const char* home; const char* expected; };
    const Case cases[] = {
        {"/data/me", "/home/me", "/data/me/Tolvane/Morvick/history.jsonl"},
        {"/data/me/", "/home/me", "/data/me/Tolvane/Morvick/history.jsonl"},
        {nullptr, "/home/me", "/home/me/.local/share/Tolvane/Morvick/history.jsonl"},
        {"", "/home/me", "/home/me/.local/share/Tolvane/Morvick/history.jsonl"},
        {"relative/dir", "/home/me/", "/home/me/.local/share/Tolvane/Morvick/history.jsonl"},
    };
    // Both Env objects die at the end of each iteration, HOME first, so every case starts from the
    // variables as they were.
    for (const Case& c : cases) {
        Env xdg("XDG_DATA_HOME", c.xdg);
        Env home("HOME", c.home);
        std::string problem;
        // The cases show that a trailing slash on either base gives no doubled slash, and that an
        // unset, empty or relative XDG_DATA_HOME falls back to HOME plus .local/share.
        EXPECT_EQ(historyFilePath(problem), c.expected) << (c.xdg ? c.xdg : "(unset)");
        EXPECT_EQ(problem, "");
    }
}

}  // namespace
}  // namespace morvick
