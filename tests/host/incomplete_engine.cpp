// A library that carries only part of the engine interface: the launcher must refuse it by name.
#include "tv_engine.h"

TvViewController* tv_view_controller_create(int, int, const TvProject*)
{
    return nullptr;
}

void tv_view_controller_destroy(TvViewController*) {}
