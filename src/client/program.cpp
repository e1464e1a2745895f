// Placeholder until the main window lands.
#include <cstdio>
int main()
{
    std::puts("Built. The window is not part of this build yet.");
    return 0;
}
