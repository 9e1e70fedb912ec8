/*
 * Lays a pane's stored page settings over the document's print info and runs the sheet that
 * changes them. Both methods ask m_place where the settings are: printInfo() to read them, and
 * run() a second time when the sheet is accepted, to store the picked layout.
 */
#include "library/ui/PanePageLayout.h"

#include "document/AccountingDocument.h"
#include "document/PaneSettings.h"
#include "library/PanePageSettings.h"
#include "platform/desktop/SheetPresenter.h"

#include <QPageLayout>
#include <QPrinterInfo>

namespace wf {

namespace {
PaneSettings settingsAt(const PanePageLayout::Place& place) {
    PaneSettings settings(place.domain);
    settings.setTarget(place.target);
    return settings;
}
} // namespace

PanePageLayout::PanePageLayout(std::function<Place()> place) : m_place(std::move(place)) {}

PanePageLayout::~PanePageLayout() { *m_alive = false; }

PrintInfo PanePageLayout::printInfo() const {
    const Place place = m_place();
    if (!place.document)
        return {};
    // The lambda reports whether a printer of the given name is known to this system.
    return PanePageSettings::printInfo(place.document->printInfo(), settingsAt(place),
                                       [](const QString& name) { return !QPrinterInfo::printerInfo(name).isNull(); });
}

void PanePageLayout::run(QWidget* window, std::function<void()> chosen) {
    const PrintInfo info = printInfo();
    std::weak_ptr<bool> alive = m_alive;
    SheetPresenter::current().beginPageLayout(info.pageLayout(), window,
                                              [this, alive, info, chosen](bool accepted, const QPageLayout& layout) {
                                                  // The weak pointer expires with the holder's
                                                  // m_alive, so this test must come before anything
                                                  // that uses this.
                                                  if (alive.expired() || !accepted)
                                                      return;
                                                  const Place place = m_place();
                                                  if (!place.document)
                                                      return;
                                                  // Starting from the info the sheet was opened with
                                                  // keeps everything in it but the page layout.
                                                  PrintInfo picked = info;
                                                  picked.setPageLayout(layout);
                                                  PaneSettings settings = settingsAt(place);
                                                  PanePageSettings::store(picked, settings);
                                                  if (chosen)
                                                      chosen();
                                              });
}

} // namespace wf
