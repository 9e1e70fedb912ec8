#pragma once

#include <QIcon>
#include <QString>

namespace wf {

// The main window's images, drawn here by name: the source list's row icons and the toolbar's.
// An unknown name gives a null icon.
QIcon libraryIcon(const QString& name);

} // namespace wf
