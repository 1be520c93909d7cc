#include "menus/menu_step.h"

namespace brdshufl {

void AddMenusPreflight(Preflight& /*preflight*/, Console& /*console*/,
                       const Installation& /*inst*/) {}

void RenumberMenus(Console& /*console*/, const Installation& /*inst*/,
                   const AreaTables& /*tables*/) {}

}  // namespace brdshufl
