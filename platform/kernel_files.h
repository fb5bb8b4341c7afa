#pragma once
// Whether an open file lies on one of the kernel's own file systems, asked of
// the open file itself: a link in a measured tree may lead to /proc/kmsg or
// to /sys, and what the path looked like says nothing of where it led.

#include "platform/file_access.h"

namespace morvick::platform {

// True when `file` (open, from openForReading) is on proc, sysfs, debugfs,
// tracefs, securityfs, cgroup or cgroup2, devpts, mqueue, configfs, bpf,
// pstore, efivarfs, selinuxfs, fusectl or binfmt_misc: files that are no
// data, some of which are consumed by reading (/proc/kmsg) or never end. One
// look at the open file's file system (fstatfs on Linux). False when the
// look fails (the caller's device check still stands), and on Windows, which
// has no such file systems.
bool onKernelFileSystem(FileHandle file);

}  // namespace morvick::platform
