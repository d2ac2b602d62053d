/*
 * Reads the field through valueText; an absent "table_name" gives an empty name.
 */
#include "models/dining_table.h"

#include "utils/json_value.h"

QString tableName(const Json& table)
{
    const Json* name = fieldValue(table, "table_name");
    return name ? valueText(*name) : QString();
}
