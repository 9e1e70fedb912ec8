/*
 * Tells the user which file was written, taking the name from the shared translator in load(),
 * because no file is known when the page is constructed.
 */
#include "translators/ui/ExportEndPage.h"

#include "translators/Translator.h"
#include "translators/ui/ExportWindowController.h"

#include <QFileInfo>
#include <QLabel>
#include <QVBoxLayout>

namespace wf {

ExportEndPage::ExportEndPage(ExportWindowController& assistant)
    : ExportAssistantPage(assistant, ExportPage::End, tr("Done")) {
    auto* page = new QWidget;
    setView(page);
    auto* layout = new QVBoxLayout(page);
    m_finishMessage = plainLabel(QString(), page);
    m_finishMessage->setObjectName(QStringLiteral("finishMessageTextField"));
    layout->addWidget(m_finishMessage);
    layout->addStretch(1);
}

void ExportEndPage::load() {
    const std::shared_ptr<Translator>& translator = m_assistant.translator();
    // Only the last part of the path is shown: "/tmp/books.csv" gives "books.csv". Without a
    // translator the quotes stay empty.
    m_finishMessage->setText(tr("Your document was exported to \"%1\".")
                                 .arg(QFileInfo(translator ? translator->exportFile() : QString()).fileName()));
    m_assistant.setPreviousPageButtonShown(false);
    m_assistant.setNextPageButtonTitle(tr("Done"));
}

} // namespace wf
