/*
 * Reads the chosen files in the background and shows how far the read has come. load() takes the
 * settings of the assistant's current translator, has the assistant replace it with a new one of
 * the same format, hands the settings over and starts the read. The assistant then passes the
 * translator's update and finish notifications to the two handlers, and a good finish turns to the
 * next page.
 */
#include "translators/ui/ImportReadingPage.h"

#include "platform/core/NotificationCenter.h"
#include "translators/DelimitedTextReader.h"
#include "translators/Translator.h"
#include "translators/ui/ImportColumnsPage.h"
#include "translators/ui/ImportWindowController.h"

#include <QLabel>
#include <QProgressBar>

namespace wf {

ImportReadingPage::ImportReadingPage(ImportWindowController& assistant)
    : ImportAssistantPage(assistant, ImportPage::Reading, tr("Reading")) {
    setView(m_progress.makePage());
}

void ImportReadingPage::load() {
    m_assistant.setNextPageButtonEnabled(false);
    m_progress.bar->setValue(0);
    m_progress.countdown->clear();
    m_progress.caption->clear();
    const std::shared_ptr<Translator> last = m_assistant.translator();
    if (!last)
        return;
    // Every read is a fresh reader into a fresh import document: none resumes mid-file.
    const QStringList files = last->importFiles();
    // The settings are copied out before makeTranslator() replaces the assistant's translator.
    // From then on delimitedReader() gives the new reader, which knows none of them yet.
    const QString dateFormat = last->dateFormat();
    const DelimitedTextReader* lastReader = m_assistant.delimitedReader();
    const bool titleRow = lastReader && lastReader->usesTitleRow();
    const QString relation = lastReader ? lastReader->relation() : QString();
    m_assistant.makeTranslator(last->fileFormat());
    const std::shared_ptr<Translator>& translator = m_assistant.translator();
    // OFX prescribes its own date notation, so the chosen date format is carried over only for the
    // other formats.
    if (translator->fileFormat() != Translator::OFX)
        translator->setDateFormat(dateFormat);
    translator->setImportFiles(files);
    // The title row counts from the records the files gave.
    if (DelimitedTextReader* reader = m_assistant.delimitedReader()) {
        reader->setRelation(relation);
        reader->setUsesTitleRow(titleRow);
        reader->setAttributes(ImportColumns::readerAttributes(m_assistant.columnInfo()));
    }
    translator->internaliseInBackground(true);
}

void ImportReadingPage::handleTranslatorUpdate(const Notification& notification) {
    m_progress.showTranslatorUpdate(notification);
}

void ImportReadingPage::handleTranslatorFinish(const Notification& notification) {
    // Status 1 is a completed read and 2 a failed one. Any other value, or a missing key, which
    // toInt() turns into 0, leaves the page as it is.
    const int status = notification.userInfo.value(Translator::StatusKey).toInt();
    if (status == 1) {
        m_progress.showDone();
        m_assistant.turnPageAfterDelay(int(ImportPage::Reading));
    } else if (status == 2) {
        alertTranslatorFailure(m_assistant,
                               tr("An error occurred while reading the import file. The import has been aborted."),
                               notification);
    }
}

} // namespace wf
