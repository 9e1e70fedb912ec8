#pragma once

#include "platform/desktop/ModalInput.h"
#include "translators/ui/AssistantProgress.h"
#include "translators/ui/ImportAssistantPage.h"

#include <optional>

namespace wf {

struct Notification;

// The import's running page: the import as one undo step in the background, its progress, the other windows
// refusing input while it runs, and the failure sheet.
class ImportingPage : public ImportAssistantPage {
    Q_OBJECT
public:
    explicit ImportingPage(ImportWindowController& assistant);

    void load() override;
    const AssistantProgress& progress() const { return m_progress; }

    void handleDidImportData(const Notification& notification);
    void handleDidFinishImporting(const Notification& notification);

private:
    AssistantProgress m_progress;
    // While the import runs the other windows refuse input, as under a modal progress: the import holds the books.
    std::optional<ModalInput> m_importHold;
};

} // namespace wf
