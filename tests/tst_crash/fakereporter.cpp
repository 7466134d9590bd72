// Stands in for the crash reporter: appends its arguments, one per line
// after their count, to the file named by TESS_REPORTER_OUT.
#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const char *out = std::getenv("TESS_REPORTER_OUT");
    if (!out)
        return 2;
    FILE *f = std::fopen(out, "a");
    if (!f)
        return 3;
    std::fprintf(f, "%d\n", argc - 1);
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "%s\n", argv[i]);
    std::fclose(f);
    return 0;
}
