#include "usertables/user_tables.h"

namespace brdshufl {

void AddUserTablesPreflight(Preflight& /*preflight*/, Console& /*console*/,
                            const Installation& /*inst*/) {}

void RebuildCombined(Console& /*console*/, const Installation& /*inst*/,
                     const AreaTables& /*tables*/) {}

void UpdateConfigBoards(const Installation& /*inst*/, const AreaTables& /*tables*/) {}

void UpdateLastRead(Console& /*console*/, const Installation& /*inst*/,
                    const AreaTables& /*tables*/) {}

}  // namespace brdshufl
