#include <cstdio>

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    fputs("----------------- Orvan C Compiler v0.002 -----------------\n", stdout);
    return 0;
}
