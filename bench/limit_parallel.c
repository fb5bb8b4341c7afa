/* The limit line with several threads: the same work as bench/limit.c, split
 * among N threads, so that a ratio to it says what morvick's readers cost
 * above the least that N readers can cost.
 *
 *     morvick-limit-parallel [-j N] [-b FILES] [--survey] DIR
 *
 * One stack of work, shared under a mutex and a condition variable, holds
 * two kinds of task: a directory to list, and a batch of a directory's
 * entries to deal with. A thread that lists a directory pushes each of its
 * subdirectories at once, as the listing yields it, and deals its other
 * entries out in batches, 1, 2, 4, ... growing to at most FILES (default 8),
 * so that the files of one folder, a flat folder of thousands included, are
 * shared by every thread, and a slow file holds up one thread only, not the
 * folder's other files nor its subfolders.
 * 1. the first walk stats each entry (following links, as the survey does)
 *    and adds up the sizes of the regular files; the thread that finds a
 *    subdirectory by its stat pushes it;
 * 2. the second walk reads each regular file whole in reads of 65,535 bytes
 *    into the thread's own buffer, up to the read that returns 0, the type
 *    taken from d_type where the file system gives it (limit.c's rules).
 * Files are opened and statted relative to their directory's descriptor,
 * which stays open until its listing and its last batch are done (a path
 * from the top would cost a look-up per level on a share). The stack goes
 * depth first: it holds at most the tree's width times its depth of
 * directories, and of batches at most one folder's entries. Each thread
 * counts into its own slot; the slots are summed once all are done.
 * --survey stops after the first walk. N is 1 to 256 (default 1).
 *
 * Prints one JSON line with limit.c's fields (and "threads"): the totals and
 * each walk's own time on a monotonic clock, process start and exit left
 * out. Every failure is named on stderr with its path and cause; the exit
 * status is then 1; 2 for a usage error. Loops through links are not looked
 * for: the benchmark trees have none.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

enum { READ_SIZE = 65535, MAX_THREADS = 256 };

/* One thread's counts, padded to its own cache lines so that no two
 * threads write the same line. */
struct slot {
    long long files, bytes, dirs, failures;
    char pad[128 - 4 * sizeof(long long)];
};

static struct slot slots[MAX_THREADS];

/* An open directory, shared by its listing and its batches; closed by
 * whichever lets it go last. */
struct dir {
    DIR *d;
    char *path;
    int refs; /* under the lock */
};

/* A task: a directory to list (path set, dir NULL), or a batch of the
 * entries of an open directory (dir set). */
struct task {
    char *path;
    struct dir *dir;
    int count;
    char **names;
};

/* The shared stack: tasks owned by it until popped, then by the thread
 * that popped them. `busy` counts threads working on a task; the walk is
 * over when the stack is empty and none is busy. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t more = PTHREAD_COND_INITIALIZER;
static struct task *queue;
static size_t queued, capacity;
static int busy;
static int reading; /* which walk: 0 survey, 1 read */
static int batch_files = 8;

static void fail(struct slot *s, const char *what, const char *dir, const char *name) {
    fprintf(stderr, "morvick-limit-parallel: %s %s%s%s: %s\n", what, dir, name ? "/" : "", name ? name : "",
            strerror(errno));
    ++s->failures;
}

static void *checked(void *p) {
    if (!p) {
        perror("morvick-limit-parallel");
        exit(1);
    }
    return p;
}

/* Takes ownership of the task's parts. Called with the lock held. */
static void push_locked(struct task t) {
    if (queued == capacity) {
        capacity = capacity ? 2 * capacity : 1024;
        queue = checked(realloc(queue, capacity * sizeof *queue));
    }
    queue[queued++] = t;
    pthread_cond_signal(&more);
}

static void push(struct task t) {
    pthread_mutex_lock(&lock);
    push_locked(t);
    pthread_mutex_unlock(&lock);
}

/* The next task, owned by the caller; 0 when the walk is over. */
static int pop(struct task *t) {
    pthread_mutex_lock(&lock);
    while (queued == 0 && busy > 0) {
        pthread_cond_wait(&more, &lock);
    }
    int got = 0;
    if (queued > 0) {
        *t = queue[--queued];
        ++busy;
        got = 1;
    } else {
        pthread_cond_broadcast(&more); /* over: wake the others to leave too */
    }
    pthread_mutex_unlock(&lock);
    return got;
}

static void done_with_task(void) {
    pthread_mutex_lock(&lock);
    if (--busy == 0 && queued == 0) pthread_cond_broadcast(&more);
    pthread_mutex_unlock(&lock);
}

static void let_go(struct dir *d) {
    pthread_mutex_lock(&lock);
    int last = --d->refs == 0;
    pthread_mutex_unlock(&lock);
    if (last) {
        closedir(d->d);
        free(d->path);
        free(d);
    }
}

static int open_at(int dirfd, const char *name, int flags) {
    int fd = openat(dirfd, name, flags | O_CLOEXEC | O_NOATIME);
    if (fd < 0 && errno == EPERM) fd = openat(dirfd, name, flags | O_CLOEXEC); /* not our file */
    return fd;
}

static char *child_path(const char *path, const char *name) {
    size_t a = strlen(path), b = strlen(name);
    char *p = checked(malloc(a + b + 2));
    memcpy(p, path, a);
    p[a] = '/';
    memcpy(p + a + 1, name, b + 1);
    return p;
}

static int is_dot(const char *n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

static void read_file(struct slot *s, char *buffer, int dirfd, const char *name, const char *path) {
    int fd = open_at(dirfd, name, O_RDONLY | O_NOCTTY);
    if (fd < 0) {
        fail(s, "open", path, name);
        return;
    }
    ssize_t n;
    while ((n = read(fd, buffer, READ_SIZE)) > 0) s->bytes += n;
    if (n < 0) fail(s, "read", path, name);
    close(fd);
    ++s->files;
}

/* One entry of a batch: in the survey any entry, statted, a directory
 * found so pushed; in the read walk a regular file, read. */
static void deal_with_entry(struct slot *s, char *buffer, struct dir *dir, const char *name) {
    int fd = dirfd(dir->d);
    if (!reading) {
        struct stat st;
        if (fstatat(fd, name, &st, 0) != 0) {
            fail(s, "stat", dir->path, name);
            return;
        }
        if (S_ISREG(st.st_mode)) {
            ++s->files;
            s->bytes += st.st_size;
        } else if (S_ISDIR(st.st_mode)) {
            ++s->dirs;
            push((struct task){child_path(dir->path, name), NULL, 0, NULL});
        }
        return;
    }
    read_file(s, buffer, fd, name, dir->path);
}

static void run_batch(struct slot *s, char *buffer, struct task *t) {
    for (int i = 0; i < t->count; ++i) {
        deal_with_entry(s, buffer, t->dir, t->names[i]);
        free(t->names[i]);
    }
    free(t->names);
    let_go(t->dir);
}

/* Hands the batch under way out, with a reference to its directory. */
static void deal_out(struct dir *dir, char ***names, int *count) {
    if (*count == 0) return;
    pthread_mutex_lock(&lock);
    ++dir->refs;
    push_locked((struct task){NULL, dir, *count, *names});
    pthread_mutex_unlock(&lock);
    *names = NULL;
    *count = 0;
}

/* Lists one directory of either walk: its subdirectories go on the stack
 * at once, its other entries in batches. */
static void list_directory(struct slot *s, char *path) {
    int fd = open_at(AT_FDCWD, path, O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        fail(s, "open directory", path, NULL);
        free(path);
        return;
    }
    struct dir *dir = checked(malloc(sizeof *dir));
    dir->d = fdopendir(fd);
    if (!dir->d) {
        fail(s, "list", path, NULL);
        close(fd);
        free(path);
        free(dir);
        return;
    }
    dir->path = path;
    dir->refs = 1; /* the listing's own */
    char **names = NULL;
    /* The first batches of a listing are small, 1, 2, 4, ... files, so that
     * the other threads get work at once, and grow to batch_files, so that
     * a long listing costs a push and a wake-up per batch, not per file.
     * (Dealing a file at once to any idle thread cost a wake-up per file on
     * a hot local tree, where the others are idle most of the time.) */
    int count = 0, want = 1;
    struct dirent *e;
    errno = 0;
    while ((e = readdir(dir->d))) {
        if (is_dot(e->d_name)) continue;
        unsigned char type = reading ? e->d_type : DT_UNKNOWN;
        if (type == DT_LNK) {
            struct stat st;
            if (fstatat(dirfd(dir->d), e->d_name, &st, 0) != 0) {
                fail(s, "stat", path, e->d_name);
                errno = 0;
                continue;
            }
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
        }
        if (reading && type == DT_DIR) {
            push((struct task){child_path(path, e->d_name), NULL, 0, NULL});
        } else if (reading && type == DT_UNKNOWN) {
            /* No type from the listing: its stat settles it here. */
            struct stat st;
            if (fstatat(dirfd(dir->d), e->d_name, &st, 0) != 0) {
                fail(s, "stat", path, e->d_name);
            } else if (S_ISDIR(st.st_mode)) {
                push((struct task){child_path(path, e->d_name), NULL, 0, NULL});
            } else if (S_ISREG(st.st_mode)) {
                type = DT_REG;
            }
        }
        if (!reading || type == DT_REG) {
            if (!names) names = checked(malloc((size_t)batch_files * sizeof *names));
            names[count++] = checked(strdup(e->d_name));
            if (count == want) {
                deal_out(dir, &names, &count);
                if (want < batch_files) want *= 2;
            }
        }
        errno = 0;
    }
    if (errno) fail(s, "list", path, NULL);
    deal_out(dir, &names, &count);
    free(names);
    let_go(dir);
}

static void *worker(void *arg) {
    struct slot *s = arg;
    char *buffer = checked(malloc(READ_SIZE + 1));
    struct task t;
    while (pop(&t)) {
        if (t.dir) run_batch(s, buffer, &t);
        else list_directory(s, t.path);
        done_with_task();
    }
    free(buffer);
    return NULL;
}

/* Runs one walk of the tree below top with n threads. */
static void walk(const char *top, int n) {
    pthread_t threads[MAX_THREADS];
    size_t len = strlen(top);
    char *first = checked(malloc(len + 1));
    memcpy(first, top, len + 1);
    push((struct task){first, NULL, 0, NULL});
    for (int i = 0; i < n; ++i) {
        int e = pthread_create(&threads[i], NULL, worker, &slots[i]);
        if (e) {
            fprintf(stderr, "morvick-limit-parallel: start thread %d: %s\n", i + 1, strerror(e));
            exit(1);
        }
    }
    for (int i = 0; i < n; ++i) pthread_join(threads[i], NULL);
}

static double now_s(void) {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

static int usage(void) {
    fprintf(stderr, "usage: morvick-limit-parallel [-j N] [-b FILES] [--survey] DIR   (N: 1 to %d, FILES: 1 to 4096)\n",
            MAX_THREADS);
    return 2;
}

int main(int argc, char **argv) {
    int n = 1, survey_only = 0;
    const char *top = NULL;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--survey") == 0) {
            survey_only = 1;
        } else if (strcmp(argv[i], "-j") == 0 && i + 1 < argc) {
            char *end;
            long v = strtol(argv[++i], &end, 10);
            if (*argv[i] == 0 || *end != 0 || v < 1 || v > MAX_THREADS) return usage();
            n = (int)v;
        } else if (strcmp(argv[i], "-b") == 0 && i + 1 < argc) {
            char *end;
            long v = strtol(argv[++i], &end, 10);
            if (*argv[i] == 0 || *end != 0 || v < 1 || v > 4096) return usage();
            batch_files = (int)v;
        } else if (argv[i][0] == '-' || top) {
            return usage();
        } else {
            top = argv[i];
        }
    }
    if (!top) return usage();
    /* A start directory that cannot be opened ends the run before any
     * thread starts, as limit.c does. */
    int probe = open_at(AT_FDCWD, top, O_RDONLY | O_DIRECTORY);
    if (probe < 0) {
        fprintf(stderr, "morvick-limit-parallel: open directory %s: %s\n", top, strerror(errno));
        return 1;
    }
    close(probe);

    double t0 = now_s();
    walk(top, n);
    double t1 = now_s(), t2 = t1;
    long long total_files = 0, total_bytes = 0, total_dirs = 0, read_files = 0, read_bytes = 0, failures = 0;
    for (int i = 0; i < n; ++i) {
        total_files += slots[i].files;
        total_bytes += slots[i].bytes;
        total_dirs += slots[i].dirs;
        failures += slots[i].failures;
        slots[i].files = slots[i].bytes = slots[i].failures = 0;
    }
    if (!survey_only) {
        reading = 1; /* no thread runs between the walks */
        walk(top, n);
        t2 = now_s();
        for (int i = 0; i < n; ++i) {
            read_files += slots[i].files;
            read_bytes += slots[i].bytes;
            failures += slots[i].failures;
        }
    }
    free(queue);

    printf("{\"threads\": %d, \"total_files\": %lld, \"total_size\": %lld, \"total_dirs\": %lld, "
           "\"processed_files\": %lld, \"processed_bytes\": %lld, \"survey_s\": %.6f, \"read_s\": %.6f, "
           "\"elapsed_s\": %.6f, \"failures\": %lld}\n",
           n, total_files, total_bytes, total_dirs, read_files, read_bytes, t1 - t0, t2 - t1, t2 - t0, failures);
    return failures ? 1 : 0;
}
