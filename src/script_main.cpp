#include <cstdio>

int main()
{
    std::puts("oboro-script: no subcommands yet.");
    return 0;
}
