// A module for the loader's tests, built into the "modules" folder beside the test programs.
#include "utils/on_demand_module.h"

TAVELO_MODULE_EXPORT int tavelo_fixture_answer()
{
    return 42;
}
