#pragma once
// A file system of a test's own, mounted under a scratch directory and
// unmounted when the test ends: an overlay (as in a container), a tmpfs, or
// an ext4 image on a loop device. Mounting needs root, and a sandbox may
// refuse it; the test then skips with the reason.

#include <memory>
#include <string>

namespace morvick::test {

enum class ScratchKind { Overlay, Tmpfs, Ext4 };

// "overlay", "tmpfs", "ext4": the type the mount table gives it.
const char* scratchKindName(ScratchKind kind);

class ScratchMount {
public:
    // The mounted file system, or nullptr with *whyNot saying what refused.
    static std::unique_ptr<ScratchMount> make(ScratchKind kind, std::string* whyNot);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    // The mount point, without a trailing separator; empty and writable.
    const std::string& root() const { return root_; }
    // For an overlay, the layer below (the real files' directory); else "".
    const std::string& lower() const { return lower_; }

private:
    ScratchMount() = default;
    std::string base_;   // the scratch directory that holds everything
    std::string root_;
    std::string lower_;
    std::string loop_;   // the loop device of an ext4 image
};

}  // namespace morvick::test
