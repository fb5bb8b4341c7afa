/*
 * Tells whether an open file lies on a file system the kernel makes up itself, such as proc, sysfs
 * or cgroup, by the type number that fstatfs reports for it. A missing handle or a failed query
 * answers false.
 */
#include <linux/magic.h>
#include <sys/vfs.h>

#include <cerrno>

#include "platform/kernel_files.h"

// Not in every kernel's headers.
#ifndef TRACEFS_MAGIC
#define TRACEFS_MAGIC 0x74726163
#endif
#ifndef BPF_FS_MAGIC
#define BPF_FS_MAGIC 0xcafe4a11
#endif
#ifndef CGROUP2_SUPER_MAGIC
#define CGROUP2_SUPER_MAGIC 0x63677270
#endif
#ifndef PSTOREFS_MAGIC
#define PSTOREFS_MAGIC 0x6165676C
#endif
#ifndef EFIVARFS_MAGIC
#define EFIVARFS_MAGIC 0xde5e81e4
#endif
#ifndef SELINUX_MAGIC
#define SELINUX_MAGIC 0xf97cff8c
#endif
#ifndef BINFMTFS_MAGIC
#define BINFMTFS_MAGIC 0x42494e4d
#endif

namespace morvick::platform {
namespace {
constexpr unsigned long kFuseCtlMagic = 0x65735543;
constexpr unsigned long kMqueueMagic = 0x19800202;
constexpr unsigned long kConfigFsMagic = 0x62656570;
}  // namespace

bool onKernelFileSystem(FileHandle file) {
    if (file == kNoFile) return false;
    struct statfs fs;
    int r;
    // The query is retried for as long as a signal interrupts it.
    do {
        r = ::fstatfs(static_cast<int>(file), &fs);
    } while (r != 0 && errno == EINTR);
    if (r != 0) return false;
    // The width and signedness of f_type differ among architectures, so it is cast to unsigned
    // long before it is compared with the constants.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case PROC_SUPER_MAGIC:
        case SYSFS_MAGIC:
        case DEBUGFS_MAGIC:
        case TRACEFS_MAGIC:
        case SECURITYFS_MAGIC:
        case CGROUP_SUPER_MAGIC:
        case CGROUP2_SUPER_MAGIC:
        case DEVPTS_SUPER_MAGIC:
        case BPF_FS_MAGIC:
        case PSTOREFS_MAGIC:
        case EFIVARFS_MAGIC:
        case SELINUX_MAGIC:
        case BINFMTFS_MAGIC:
        case kFuseCtlMagic:
        case kMqueueMagic:
        case kConfigFsMagic: return true;
        default: return false;
    }
}

}  // namespace morvick::platform
