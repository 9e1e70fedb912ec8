#pragma once

#include "platform/core/SliceTimer.h"
#include "uikit/OutlineEnumerator.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>

namespace wf {

// One registered balance key of an outline controller: its timer and the state of its walk.
class OutlineBalanceWalk {
public:
    QString key;
    quint32 attributeKey = 0; // the key's number among item attributes
    std::unique_ptr<SliceTimer> timer;
    // Absent before the walk's first tick.
    std::optional<OutlineEnumerator> enumerator;
    OutlineItemPtr previous;
    // A sum failed since the last reset: items stay blank until the next one.
    bool broken = false;
    // Containers above a failed sum: blank for the rest of the walk.
    QSet<const OutlineItem*> blanked;

    void resetWalk() {
        enumerator.reset();
        previous.reset();
        broken = false;
        blanked.clear();
    }
};

} // namespace wf
