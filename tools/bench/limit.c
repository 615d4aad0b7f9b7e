/* The least that packing a folder of files can cost on N cores: N processes
   take the files one at a time, deflate each through one level-6 zlib stream
   and write the deflated data into one output file, which is synced and
   renamed into place, as an archive's commit does. The pieces of the streams
   land where each process reserved room for them: the output measures the
   writing, it is no archive. The benchmark times it beside zvpack p.

     limit N OUT DIR    (every regular file under DIR)

   The largest files go first, so that no process is left with a large one at
   the end while the others have nothing to do. */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

enum { kChunk = 256 << 10 };

struct file {
    char* path;
    off_t size;
};
static struct file* files;
static size_t count, room;

static int add(const char* path, off_t size) {
    if (count == room) {
        room = room ? room * 2 : 1024;
        struct file* grown = realloc(files, room * sizeof *files);
        if (!grown) return 0;
        files = grown;
    }
    files[count].size = size;
    return (files[count++].path = strdup(path)) != NULL;
}

static int walk(const char* dir) {
    DIR* d = opendir(dir);
    if (!d) return 0;
    int ok = 1;
    struct dirent* e;
    while (ok && (e = readdir(d))) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        char path[4096];
        struct stat st;
        if (snprintf(path, sizeof path, "%s/%s", dir, e->d_name) >= (int)sizeof path ||
            lstat(path, &st) != 0)
            ok = 0;
        else if (S_ISDIR(st.st_mode))
            ok = walk(path);
        else if (S_ISREG(st.st_mode))
            ok = add(path, st.st_size);
    }
    closedir(d);
    return ok;
}

static int largest_first(const void* a, const void* b) {
    const struct file *x = a, *y = b;
    return x->size != y->size ? (x->size < y->size ? 1 : -1) : strcmp(x->path, y->path);
}

/* Shared by the processes: the next file to take and the end of the output. */
struct shared {
    atomic_size_t next;
    atomic_llong end;
};

static int put(int out, struct shared* s, const unsigned char* data, size_t n) {
    long long at = atomic_fetch_add(&s->end, (long long)n);
    while (n > 0) {
        ssize_t w = pwrite(out, data, n, at);
        if (w <= 0) return 0;
        data += w, n -= (size_t)w, at += w;
    }
    return 1;
}

static int deflate_file(const char* path, int out, struct shared* s, z_stream* z, unsigned char* in,
                        unsigned char* buf) {
    int fd = open(path, O_RDONLY);
    if (fd < 0) return 0;
    int ok = deflateReset(z) == Z_OK, flush = Z_NO_FLUSH;
    while (ok && flush != Z_FINISH) {
        ssize_t n = read(fd, in, kChunk);
        if (n < 0) {
            ok = 0;
            break;
        }
        flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
        z->next_in = in;
        z->avail_in = (uInt)n;
        int r;
        do {
            z->next_out = buf;
            z->avail_out = kChunk;
            r = deflate(z, flush);
            size_t have = kChunk - z->avail_out;
            if (r == Z_STREAM_ERROR || (have && !put(out, s, buf, have))) ok = 0;
        } while (ok && z->avail_out == 0);
        if (flush == Z_FINISH && r != Z_STREAM_END) ok = 0;
    }
    close(fd);
    return ok;
}

static int work(int out, struct shared* s) {
    z_stream z;
    memset(&z, 0, sizeof z);
    unsigned char* in = malloc(kChunk);
    unsigned char* buf = malloc(kChunk);
    if (!in || !buf || deflateInit(&z, 6) != Z_OK) return 0;
    size_t i;
    while ((i = atomic_fetch_add(&s->next, 1)) < count)
        if (!deflate_file(files[i].path, out, s, &z, in, buf)) {
            fprintf(stderr, "limit: cannot deflate %s\n", files[i].path);
            return 0;
        }
    deflateEnd(&z);
    return 1;
}

int main(int argc, char** argv) {
    int n = argc == 4 ? atoi(argv[1]) : 0;
    if (n < 1) {
        fprintf(stderr, "use: limit N OUT DIR\n");
        return 2;
    }
    if (!walk(argv[3])) {
        fprintf(stderr, "limit: cannot read %s\n", argv[3]);
        return 1;
    }
    qsort(files, count, sizeof *files, largest_first);
    char tmp[4096];
    snprintf(tmp, sizeof tmp, "%s.tmp~", argv[2]);
    int out = open(tmp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    struct shared* s =
        mmap(NULL, sizeof *s, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (out < 0 || s == MAP_FAILED) return 1;
    atomic_init(&s->next, 0);
    atomic_init(&s->end, 0);
    int ok = 1;
    for (int k = 0; k < n; k++) {
        pid_t pid = fork();
        if (pid == 0) _exit(work(out, s) ? 0 : 1);
        if (pid < 0) ok = 0;
    }
    int status;
    while (wait(&status) > 0)
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = 0;
    ok = ok && fsync(out) == 0;
    ok = close(out) == 0 && ok;
    if (!ok || rename(tmp, argv[2]) != 0) {
        unlink(tmp);
        return 1;
    }
    return 0;
}
