// Entry point of the web process, zumbrahomepage.
#include "shell/WebProc.h"

int main(int argc, char** argv)
{
    return WebProcMain(argc, argv);
}
