#pragma once

#include "translators/ui/AssistantProgress.h"
#include "translators/ui/ExportAssistantPage.h"

namespace wf {

struct Notification;

// The export's writing page: the chosen layouts, sets and range kept, the file written in the background with
// its progress, the turn to the end a second after, and the failure sheet.
class ExportWritingPage : public ExportAssistantPage {
    Q_OBJECT
public:
    explicit ExportWritingPage(ExportWindowController& assistant);

    void load() override;
    const AssistantProgress& progress() const { return m_progress; }

    void handleTranslatorUpdate(const Notification& notification);
    void handleTranslatorFinish(const Notification& notification);

private:
    void saveRecentDateRange();
    bool segmentsWritable(const QVariantList& segments, QString* reason);

    AssistantProgress m_progress;
};

} // namespace wf
