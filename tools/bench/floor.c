/* The least that one compile of a small script must cost the system: start a
   static program, read the script, write its first 2 KB under a temporary
   name, sync it and rename it over the output (what orvanc does with its
   module). The benchmark times it against the peer compiler; with a third
   argument, "nosync", the sync is left out, which shows what the sync costs. */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char buf[65536], tmp[4096];
    if (argc != 3 && !(argc == 4 && strcmp(argv[3], "nosync") == 0)) return 2;
    int sync = argc == 3;
    int in = open(argv[1], O_RDONLY);
    if (in < 0) return 1;
    ssize_t n = read(in, buf, sizeof buf);
    close(in);
    if (n < 0) return 1;
    snprintf(tmp, sizeof tmp, "%s.tmp~", argv[2]);
    int out = open(tmp, O_WRONLY | O_CREAT | O_EXCL, 0666);
    if (out < 0) return 1;
    int ok = write(out, buf, n > 2048 ? 2048 : (size_t)n) >= 0 && (!sync || fsync(out) == 0);
    ok = close(out) == 0 && ok;
    return ok && rename(tmp, argv[2]) == 0 ? 0 : 1;
}
