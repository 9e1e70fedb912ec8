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

    // The figures are those of a whole walk over the tree as it is: the last walk ended, and the tree has
    // not changed since except for values restarted below.
    bool complete = false;
    // The walk gave figures to leaves only and every sum started once and held, so the figures before any
    // leaf are the sum up to the last leaf with a figure before it.
    bool simple = true;
    // The pending walk starts at this leaf (null: at the top); once started, the leaf is walked first.
    OutlineItemPtr restartFrom;
    bool restartPending = false;
    // A walk restarted at a changed leaf yields after one frame the first time, showing the rows below it.
    bool firstSlice = false;
    // The last item a walk restarted at a leaf has reached: the figures after it are not yet this walk's.
    OutlineItemPtr reached;

    void resetWalk() {
        enumerator.reset();
        previous.reset();
        broken = false;
        blanked.clear();
        restartFrom.reset();
        restartPending = false;
        firstSlice = false;
        reached.reset();
    }
};

} // namespace wf
