/*
 * Hands the arguments to runTessaloom() and returns its exit code.
 */
#include "startup.h"

int main(int argc, char *argv[])
{
    return runTessaloom(argc, argv);
}
