#pragma once

#include "translators/ui/AssistantProgress.h"
#include "translators/ui/ImportAssistantPage.h"

namespace wf {

struct Notification;

// The import's reading page: every read a fresh reader into a fresh import document, its progress, and the
// turn to the next page once it is done.
class ImportReadingPage : public ImportAssistantPage {
    Q_OBJECT
public:
    explicit ImportReadingPage(ImportWindowController& assistant);

    void load() override;
    const AssistantProgress& progress() const { return m_progress; }

    void handleTranslatorUpdate(const Notification& notification);
    void handleTranslatorFinish(const Notification& notification);

private:
    AssistantProgress m_progress;
};

} // namespace wf
