/* A disk of limited room for one folder, preloaded into a test's child
 * process (or linked into the test and set with DiskRoom_Set): the files below LS_DISK_ROOM_DIR share LS_DISK_ROOM bytes, as the
 * files of a small disk do. A write that does not fit writes what fits and
 * then fails with ENOSPC, whichever way it comes: write, writev, pwrite,
 * fwrite (flushed at once, so that the room counts what reached the file),
 * copy_file_range or sendfile (how a file is copied). Room set aside beyond a file's end (fallocate with
 * FALLOC_FL_KEEP_SIZE) counts as taken until it is written or punched out.
 * Removed files give their room back. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "testkit/diskroom/DiskRoom.h"

static char g_dir[PATH_MAX];
static size_t g_dirLength;
static long long g_room = -1;
static pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

void DiskRoom_Set(const char* dir, long long room) {
    pthread_mutex_lock(&g_lock);
    g_room = -1;
    if (dir && room >= 0 && strlen(dir) + 2 <= sizeof g_dir) {
        snprintf(g_dir, sizeof g_dir, "%s/", dir);
        g_dirLength = strlen(g_dir);
        g_room = room;
    }
    pthread_mutex_unlock(&g_lock);
}

__attribute__((constructor)) static void Init(void) {
    const char* room = getenv("LS_DISK_ROOM");
    if (room) DiskRoom_Set(getenv("LS_DISK_ROOM_DIR"), atoll(room));
}

static int InFolder(int fd) {
    if (g_room < 0 || fd < 0) return 0;
    char link[64], path[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0) return 0;
    path[n] = '\0';
    return strncmp(path, g_dir, g_dirLength) == 0;
}

/* Room set aside beyond the end of a file, by its inode. */
static struct Reserved {
    dev_t dev;
    ino_t ino;
    long long end;
} g_reserved[64];

static struct Reserved* ReservedOf(const struct stat* st, int add) {
    struct Reserved* free = NULL;
    for (size_t i = 0; i < sizeof g_reserved / sizeof g_reserved[0]; ++i) {
        if (g_reserved[i].end != 0 && g_reserved[i].dev == st->st_dev && g_reserved[i].ino == st->st_ino)
            return &g_reserved[i];
        if (g_reserved[i].end == 0 && !free) free = &g_reserved[i];
    }
    if (!add || !free) return NULL;
    free->dev = st->st_dev;
    free->ino = st->st_ino;
    return free;
}

/* The bytes a file takes: its size, or the end of the room set aside for it. */
static long long Taken(const struct stat* st) {
    const struct Reserved* r = ReservedOf(st, 0);
    return r && r->end > st->st_size ? r->end : st->st_size;
}

static long long SizeBelow(const char* dir) {
    long long total = 0;
    DIR* d = opendir(dir);
    if (!d) return 0;
    for (struct dirent* e; (e = readdir(d)) != NULL;) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        char path[PATH_MAX];
        struct stat st;
        snprintf(path, sizeof path, "%s/%s", dir, e->d_name);
        if (lstat(path, &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) total += SizeBelow(path);
        else if (S_ISREG(st.st_mode)) total += Taken(&st);
    }
    closedir(d);
    return total;
}

/* How many of n bytes written at `at` into fd fit the room. */
static size_t Fits(int fd, off_t at, size_t n) {
    struct stat st;
    if (fstat(fd, &st) != 0) return n;
    const long long end = (long long)at + (long long)n, taken = Taken(&st);
    const long long growth = end > taken ? end - taken : 0;
    const long long free = g_room - SizeBelow(g_dir);
    if (growth <= free) return n;
    const long long room = taken + (free > 0 ? free : 0) - (long long)at;
    return room > 0 ? (size_t)room : 0;
}

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))

static ssize_t Short(ssize_t written) {
    if (written > 0) return written;
    errno = ENOSPC;
    return -1;
}

ssize_t write(int fd, const void* data, size_t n) {
    if (!InFolder(fd)) return REAL(write)(fd, data, n);
    pthread_mutex_lock(&g_lock);
    const size_t fits = Fits(fd, lseek(fd, 0, SEEK_CUR), n);
    ssize_t put = fits ? REAL(write)(fd, data, fits) : 0;
    pthread_mutex_unlock(&g_lock);
    return put < 0 || fits == n ? put : Short(put);
}

ssize_t pwrite(int fd, const void* data, size_t n, off_t at) {
    if (!InFolder(fd)) return REAL(pwrite)(fd, data, n, at);
    pthread_mutex_lock(&g_lock);
    const size_t fits = Fits(fd, at, n);
    ssize_t put = fits ? REAL(pwrite)(fd, data, fits, at) : 0;
    pthread_mutex_unlock(&g_lock);
    return put < 0 || fits == n ? put : Short(put);
}

ssize_t pwrite64(int fd, const void* data, size_t n, off_t at) { return pwrite(fd, data, n, at); }

ssize_t writev(int fd, const struct iovec* iov, int count) {
    if (!InFolder(fd)) return REAL(writev)(fd, iov, count);
    size_t n = 0;
    for (int i = 0; i < count; ++i) n += iov[i].iov_len;
    pthread_mutex_lock(&g_lock);
    size_t fits = Fits(fd, lseek(fd, 0, SEEK_CUR), n);
    ssize_t put = 0;
    if (fits == n) {
        put = REAL(writev)(fd, iov, count);
    } else {
        for (int i = 0; i < count && fits > 0; ++i) {
            const size_t part = iov[i].iov_len < fits ? iov[i].iov_len : fits;
            const ssize_t w = REAL(write)(fd, iov[i].iov_base, part);
            if (w <= 0) break;
            put += w;
            fits -= (size_t)w;
        }
        put = Short(put);
    }
    pthread_mutex_unlock(&g_lock);
    return put;
}

size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    const int fd = fileno(stream);
    if (!InFolder(fd) || size == 0) return REAL(fwrite)(data, size, count, stream);
    pthread_mutex_lock(&g_lock);
    /* What the stream held is in the file first, so that the room counts it. */
    REAL(fflush)(stream);
    const size_t n = size * count;
    const size_t fits = Fits(fd, ftello(stream), n);
    size_t put = fits ? REAL(fwrite)(data, 1, fits, stream) : 0;
    REAL(fflush)(stream);
    pthread_mutex_unlock(&g_lock);
    if (put < n) errno = ENOSPC;
    return put / size;
}

ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t n, unsigned flags) {
    if (!InFolder(out)) return REAL(copy_file_range)(in, inAt, out, outAt, n, flags);
    pthread_mutex_lock(&g_lock);
    const size_t fits = Fits(out, outAt ? *outAt : lseek(out, 0, SEEK_CUR), n);
    ssize_t put = fits ? REAL(copy_file_range)(in, inAt, out, outAt, fits, flags) : 0;
    pthread_mutex_unlock(&g_lock);
    return put < 0 || fits == n ? put : Short(put);
}

ssize_t sendfile(int out, int in, off_t* inAt, size_t n) {
    if (!InFolder(out)) return REAL(sendfile)(out, in, inAt, n);
    pthread_mutex_lock(&g_lock);
    const size_t fits = Fits(out, lseek(out, 0, SEEK_CUR), n);
    ssize_t put = fits ? REAL(sendfile)(out, in, inAt, fits) : 0;
    pthread_mutex_unlock(&g_lock);
    return put < 0 || fits == n ? put : Short(put);
}

ssize_t sendfile64(int out, int in, off_t* inAt, size_t n) { return sendfile(out, in, inAt, n); }

int fallocate(int fd, int mode, off_t at, off_t length) {
    if (!InFolder(fd) || (mode != FALLOC_FL_KEEP_SIZE && mode != (FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE)))
        return REAL(fallocate)(fd, mode, at, length);
    pthread_mutex_lock(&g_lock);
    struct stat st;
    int rc = fstat(fd, &st);
    if (rc == 0 && mode == FALLOC_FL_KEEP_SIZE) {
        if (Fits(fd, at, (size_t)length) < (size_t)length) {
            errno = ENOSPC;
            rc = -1;
        } else if ((rc = REAL(fallocate)(fd, mode, at, length)) == 0) {
            struct Reserved* r = ReservedOf(&st, 1);
            if (r && at + length > r->end) r->end = at + length;
        }
    } else if (rc == 0) {
        struct Reserved* r = ReservedOf(&st, 0);
        if (r && at + length >= r->end && at < r->end) r->end = at > st.st_size ? at : 0;
        rc = REAL(fallocate)(fd, mode, at, length);
    }
    pthread_mutex_unlock(&g_lock);
    return rc;
}
