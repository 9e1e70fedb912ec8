#pragma once

#include <QString>

namespace wf {

// Posted by an UndoManager, the sender, as one of its groups is about to close, at every level (the outermost at
// groupingLevel() 1): what an observer registers then still joins the group.
inline const QString UndoManagerWillCloseUndoGroupNotification =
    QStringLiteral("NSUndoManagerWillCloseUndoGroupNotification");

} // namespace wf
