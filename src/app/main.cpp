// C entry point of data/app.so, called by the host program.
#include "tavelo_app.h"

extern "C" __attribute__((visibility("default"))) int tavelo_main()
{
    return runTaveloApplication();
}
