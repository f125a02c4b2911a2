#include <cstdio>

int main()
{
    std::puts("oboro: the engine is being built; nothing to show yet.");
    return 0;
}
