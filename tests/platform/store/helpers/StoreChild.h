#pragma once

#include "platform/store/PersistentStore.h"

#include <QString>

namespace wf::test {

// One more file operation of the child; the one chosen by kill-at kills the process.
void storeChildTick();
// Opens the older document at path through the upgrade road and saves it in place, as the Save command does
// after an upgrade; false with the reason when it cannot.
bool upgradeSave(StoreKind kind, const QString& path, QString* reason);

} // namespace wf::test
