/*
 * Runs the import and shows its progress. load() gives the controller its document and reader,
 * locks the assistant's navigation, makes the other windows refuse input and starts the background
 * import. From there the notification handlers take over: one moves the progress display, the
 * other lifts the hold and then turns the page or shows the failure alert, which closes the
 * assistant.
 */
#include "translators/ui/ImportingPage.h"

#include "model/Currency.h"
#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"
#include "platform/desktop/SheetPresenter.h"
#include "translators/ImportController.h"
#include "translators/Translator.h"
#include "translators/ui/ImportWindowController.h"

#include <QLabel>
#include <QProgressBar>

namespace wf {

ImportingPage::ImportingPage(ImportWindowController& assistant)
    : ImportAssistantPage(assistant, ImportPage::Importing, tr("Importing")) {
    setView(m_progress.makePage());
}

void ImportingPage::load() {
    ImportController& importController = *m_assistant.importController();
    // A controller that already has its document keeps it, and the currencies are not matched a
    // second time.
    if (!importController.importedDocument()) {
        importController.setImportedDocument(m_assistant.importDocument());
        const QList<Currency*> currencies = sortedByName<Currency>(
            ImportController::objectsForRelation(QStringLiteral("currencies"), m_assistant.importDocument()));
        // The list is rebuilt because a QList of Currency pointers does not convert to one of
        // ManagedObject pointers, though each pointer does.
        importController.matchObjects(QList<ManagedObject*>(currencies.begin(), currencies.end()), false);
    }
    importController.copier().setReader(m_assistant.translator());
    m_assistant.setNextPageButtonEnabled(false);
    m_assistant.clearPageHistory();
    m_assistant.setPreviousPageButtonShown(false);
    m_progress.bar->setValue(0);
    m_progress.countdown->clear();
    // Taken before the import starts, so there is no moment in which it runs without the hold. The
    // finish handler is what releases it.
    m_importHold.emplace(m_assistant.window());
    try {
        importController.importInBackground(true);
    } catch (const Exception& error) {
        // A start that throws is reported as a finish with status 2, so the hold is released and
        // the alert shown in the same place as for a later failure.
        handleDidFinishImporting(
            Notification{ImportController::DidFinishImportingNotification, &importController,
                         QVariantMap{{QStringLiteral("status"), 2}, {QStringLiteral("reason"), error.reason()}}});
    }
}

void ImportingPage::handleDidImportData(const Notification& notification) {
    const QVariantMap& info = notification.userInfo;
    const float fraction = ImportAssistantFlow::progressFraction(info.value(QStringLiteral("currentIndex")).toDouble(),
                                                                 info.value(QStringLiteral("objectCount")).toDouble());
    m_progress.show(fraction, info.value(QStringLiteral("timeInterval")).toDouble(),
                    info.value(QStringLiteral("caption")).toString());
}

void ImportingPage::handleDidFinishImporting(const Notification& notification) {
    // Released before the status is looked at, so every outcome gives the other windows back.
    m_importHold.reset();
    const int status = notification.userInfo.value(QStringLiteral("status")).toInt();
    if (status == 1) {
        m_progress.showDone();
        m_assistant.turnPageAfterDelay(int(ImportPage::Importing));
    } else if (status == 2) {
        Alert alert;
        alert.title = tr("An error occurred while importing into the current document. The import has been aborted.");
        // The controller rolled the import back.
        const QString reason = notification.userInfo.value(QStringLiteral("reason")).toString();
        // A reason "Disk full" gives that text, a blank line, then "Nothing was imported."
        alert.message = reason.isEmpty() ? tr("Nothing was imported.") : tr("%1\n\nNothing was imported.").arg(reason);
        SheetPresenter::current().beginAlert(alert, m_assistant.window(), this, [this](SheetPresenter::Answer) {
            m_assistant.allowClose();
            m_assistant.close();
        });
    }
}

} // namespace wf
