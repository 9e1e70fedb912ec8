/*
 * Runs the step in which the export is written. load() first stores the choices made on the other
 * pages, then resets the progress display, checks the segments and hands them to the assistant's
 * translator. What happens after that arrives as notifications: updates go straight to the
 * progress display, and the finish status decides between turning the page and showing an alert. A
 * failed check goes through the same finish handler as a failure of the translator, so both end in
 * the same alert.
 */
#include "translators/ui/ExportWritingPage.h"

#include "platform/core/Exception.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "translators/DelimitedTextWriter.h"
#include "translators/Translator.h"
#include "translators/ui/ExportAccountsPage.h"
#include "translators/ui/ExportColumnsPage.h"
#include "translators/ui/ExportDateRangePage.h"
#include "translators/ui/ExportWindowController.h"

#include <QLabel>
#include <QProgressBar>

namespace wf {

ExportWritingPage::ExportWritingPage(ExportWindowController& assistant)
    : ExportAssistantPage(assistant, ExportPage::Writing, tr("Exporting")) {
    setView(m_progress.makePage());
}

void ExportWritingPage::load() {
    if (m_assistant.exportsDelimitedText())
        m_assistant.columnsPage().saveAttributeSetDefaults();
    m_assistant.accountsPage().saveAccountSetDefaults();
    // Both conditions are needed: a range counts as recent when the export is a custom one and its
    // range was entered by hand.
    if (m_assistant.contents().isCustomExport() && m_assistant.dateRangePage().isCustomRange())
        saveRecentDateRange();
    m_assistant.setNextPageButtonEnabled(false);
    m_progress.bar->setValue(0);
    m_progress.countdown->clear();
    // Without a translator the page stays at zero progress with the next button disabled, although
    // the choices above are already stored.
    const std::shared_ptr<Translator>& translator = m_assistant.translator();
    if (!translator)
        return;
    const QVariantList segments = m_assistant.selectedSegments();
    QString reason;
    if (segmentsWritable(segments, &reason)) {
        translator->externaliseSegments(segments);
    } else {
        // This notification is built here and passed by a direct call, with status 2 and the
        // reason under the keys that a translator's own notification uses.
        QVariantMap info{{Translator::StatusKey, 2}, {Translator::ReasonKey, reason}};
        handleTranslatorFinish(Notification{Translator::DidFinishNotification, translator.get(), info});
    }
}

void ExportWritingPage::saveRecentDateRange() {
    UserDefaults& defaults = UserDefaults::standard();
    const QList<ExportDateRange> saved = ExportAssistantFlow::decodeRecentRanges(
        defaults.objectForKey(ExportWindowController::RecentDateRangesKey).toStringList());
    // The new list is built from the stored one, with the configured maximum passed along to limit
    // it, and then replaces the stored list as a whole.
    defaults.setObject(ExportAssistantFlow::encodeRecentRanges(ExportAssistantFlow::recentRangesAfterSaving(
                           m_assistant.selectedDateRange(), saved,
                           int(defaults.integerForKey(ExportWindowController::MaxDateRangesKey)))),
                       ExportWindowController::RecentDateRangesKey);
}

bool ExportWritingPage::segmentsWritable(const QVariantList& segments, QString* reason) {
    // The delimited writer orders each segment by values it may not be able to compare; finding that out
    // mid-task would fail there. The QIF writer orders by its own keys.
    const std::shared_ptr<Translator>& translator = m_assistant.translator();
    if (!dynamic_cast<DelimitedTextWriter*>(translator.get()))
        return true;
    // The objects themselves are thrown away; the call is made for the exception it may raise. The
    // first segment that raises one ends the check, and its reason becomes the alert's text.
    try {
        for (const QVariant& segment : segments)
            translator->objectsForSegment(segment);
    } catch (const Exception& error) {
        *reason = error.reason();
        return false;
    }
    return true;
}

void ExportWritingPage::handleTranslatorUpdate(const Notification& notification) {
    m_progress.showTranslatorUpdate(notification);
}

void ExportWritingPage::handleTranslatorFinish(const Notification& notification) {
    // A notification without a status reads as 0, which matches neither branch and leaves the page
    // as it is.
    const int status = notification.userInfo.value(Translator::StatusKey).toInt();
    if (status == 1) {
        m_progress.showDone();
        m_assistant.turnPageAfterDelay(int(ExportPage::Writing));
    } else if (status == 2) {
        alertTranslatorFailure(
            m_assistant, tr("An error occurred while exporting the current document. The export has been aborted."),
            notification);
    }
}

} // namespace wf
