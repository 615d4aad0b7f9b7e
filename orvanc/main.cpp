#include "driver.h"

int main(int argc, char** argv) {
    return OrvancMain(argc, argv);
}
