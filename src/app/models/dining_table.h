#pragma once

// A branch's tables stay raw records ("table_name", "capacity", "status"); the cashier and the
// table board read a table's name the same way.

#include "utils/json.h"

#include <QString>

QString tableName(const Json& table);
