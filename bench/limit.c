/* The "limit" line of the benchmarks: the same work as a whole morvick run,
 * done as plainly as C on POSIX allows, so that a ratio to it says what the
 * engine costs above the least that the work can cost.
 *
 *     morvick-limit [--survey] DIR
 *
 * 1. Walks the tree once, stat'ing each entry (following links, as the survey
 *    does) and adding up the sizes of the regular files.
 * 2. Walks it again and reads each regular file from start to end in reads of
 *    65,535 bytes into one buffer, up to the read that returns 0. The type
 *    comes from the listing's d_type, with a stat only where the file system
 *    does not give it or a link must be followed; files are opened with
 *    O_NOATIME where the system allows it, relative to their directory.
 *
 * No masks (every file, as "*.*"), no figures kept per file, no progress, no
 * threads. --survey stops after the first walk (for the survey figures,
 * whose trees hold a million files). Prints one JSON line: the survey's totals, the read's totals,
 * each walk's own time and the whole run's (elapsed_s: from before the first
 * walk's open to after the second walk's end), on a monotonic clock, so that
 * process start and exit are left out, as morvick's survey_ms and
 * read_seconds leave them out. Every
 * failure is reported on stderr with its path and cause; the exit status is
 * then 1. Loops through links are not looked for: the benchmark trees have
 * none.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { READ_SIZE = 65535 };

static char buffer[65536];
static long long total_files, total_bytes, total_dirs;
static long long read_files, read_bytes;
static int failures;

static void fail(const char *what, const char *dir, const char *name) {
    fprintf(stderr, "morvick-limit: %s %s%s%s: %s\n", what, dir, name ? "/" : "", name ? name : "",
            strerror(errno));
    ++failures;
}

static int open_at(int dirfd, const char *name, int flags) {
    int fd = openat(dirfd, name, flags | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = openat(dirfd, name, flags | O_CLOEXEC); /* not our file */
    return fd;
}

/* Opens the directory `name` below `dirfd` as a listing; NULL on failure. */
static DIR *open_dir(int dirfd, const char *name, const char *path) {
    int fd = open_at(dirfd, name, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        fail("open directory", path, NULL);
        return NULL;
    }
    DIR *d = fdopendir(fd);
    if (!d) {
        fail("list", path, NULL);
        close(fd);
    }
    return d;
}

/* The child's path, for messages only: built once per directory, never per file. */
static char *child_path(const char *path, const char *name) {
    size_t a = strlen(path), b = strlen(name);
    char *p = malloc(a + b + 2);
    if (!p) {
        perror("morvick-limit");
        exit(1);
    }
    memcpy(p, path, a);
    p[a] = '/';
    memcpy(p + a + 1, name, b + 1);
    return p;
}

static int is_dot(const char *n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

static void survey(DIR *d, const char *path) {
    struct dirent *e;
    errno = 0;
    while ((e = readdir(d))) {
        if (is_dot(e->d_name)) continue;
        struct stat st;
        if (fstatat(dirfd(d), e->d_name, &st, 0) != 0) {
            fail("stat", path, e->d_name);
        } else if (S_ISREG(st.st_mode)) {
            ++total_files;
            total_bytes += st.st_size;
        } else if (S_ISDIR(st.st_mode)) {
            ++total_dirs;
            char *sub = child_path(path, e->d_name);
            DIR *c = open_dir(dirfd(d), e->d_name, sub);
            if (c) {
                survey(c, sub);
                closedir(c);
            }
            free(sub);
        }
        errno = 0;
    }
    if (errno) fail("list", path, NULL);
}

static void read_file(int dirfd, const char *name, const char *path) {
    int fd = open_at(dirfd, name, O_RDONLY | O_NOCTTY);
    if (fd < 0) {
        fail("open", path, name);
        return;
    }
    ssize_t n;
    while ((n = read(fd, buffer, READ_SIZE)) > 0) read_bytes += n;
    if (n < 0) fail("read", path, name);
    close(fd);
    ++read_files;
}

static void read_tree(DIR *d, const char *path) {
    struct dirent *e;
    errno = 0;
    while ((e = readdir(d))) {
        if (is_dot(e->d_name)) continue;
        unsigned char type = e->d_type;
        if (type == DT_UNKNOWN || type == DT_LNK) {
            struct stat st;
            if (fstatat(dirfd(d), e->d_name, &st, 0) != 0) {
                fail("stat", path, e->d_name);
                type = DT_UNKNOWN;
            } else {
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
        }
        if (type == DT_REG) {
            read_file(dirfd(d), e->d_name, path);
        } else if (type == DT_DIR) {
            char *sub = child_path(path, e->d_name);
            DIR *c = open_dir(dirfd(d), e->d_name, sub);
            if (c) {
                read_tree(c, sub);
                closedir(c);
            }
            free(sub);
        }
        errno = 0;
    }
    if (errno) fail("list", path, NULL);
}

static double now_s(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    int survey_only = argc == 3 && strcmp(argv[1], "--survey") == 0;
    if (argc != 2 + survey_only) {
        fprintf(stderr, "usage: morvick-limit [--survey] DIR\n");
        return 2;
    }
    const char *top = argv[1 + survey_only];

    double t0 = now_s();
    DIR *d = open_dir(AT_FDCWD, top, top);
    if (!d) return 1;
    survey(d, top);
    closedir(d);
    double t1 = now_s(), t2 = t1;

    if (!survey_only) {
        d = open_dir(AT_FDCWD, top, top);
        if (!d) return 1;
        read_tree(d, top);
        closedir(d);
        t2 = now_s();
    }

    printf("{\"total_files\": %lld, \"total_size\": %lld, \"total_dirs\": %lld, \"processed_files\": %lld, "
           "\"processed_bytes\": %lld, \"survey_s\": %.6f, \"read_s\": %.6f, \"elapsed_s\": %.6f, "
           "\"failures\": %d}\n",
           total_files, total_bytes, total_dirs, read_files, read_bytes, t1 - t0, t2 - t1, t2 - t0, failures);
    return failures ? 1 : 0;
}
