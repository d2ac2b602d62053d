#pragma once

// The plug-ins every host registers at start, in this order, each under a fixed name.

#include "tv_engine.h"

using GetRegistrar = TvPluginRegistrar* (*)(TvEngine* engine, const char* name);

// Asks the engine for each plug-in's registrar and hands it to the plug-in's registration function;
// answers the name of the first plug-in the engine gave no registrar, or nullptr.
const char* registerHostPlugins(TvEngine* engine, GetRegistrar getRegistrar);
