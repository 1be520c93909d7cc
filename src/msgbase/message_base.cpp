#include "msgbase/message_base.h"

namespace brdshufl {

void CheckHeaderCount(Console& /*console*/, const host::RecordFile& /*headers*/) {}

void AddMessageBasePreflight(Preflight& /*preflight*/, const Installation& /*inst*/) {}

void RenumberHeaders(Console& /*console*/, host::RecordFile& /*headers*/,
                     const AreaTables& /*tables*/) {}

void RebuildMessageIndexes(Console& /*console*/, const Installation& /*inst*/,
                           host::RecordFile& headers, const AreaTables& /*tables*/) {
  headers.Close();
}

}  // namespace brdshufl
