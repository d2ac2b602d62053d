#pragma once

#include "database.h"

namespace backend {

// The demo restaurant: one owner (demo@tavelo.test / demo1234, demo data only), two branches and
// a working catalog with recent sales. Does nothing when the demo owner already exists.
void seedDemo(Database& db);

inline constexpr const char* demoEmail = "demo@tavelo.test";
inline constexpr const char* demoPassword = "demo1234";

} // namespace backend
