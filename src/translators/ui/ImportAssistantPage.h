#pragma once

#include "platform/store/ManagedObject.h"
#include "translators/ImportAssistantFlow.h"
#include "uikit/ui/AssistantPage.h"

#include <QList>

#include <algorithm>

namespace wf {

class GroupedMenu;
class ImportWindowController;

// A page of the import assistant: its place in the assistant's order, which ImportAssistantFlow decides from
// the state the assistant shares among its pages.
class ImportAssistantPage : public AssistantPage {
    Q_OBJECT
public:
    ImportAssistantPage(ImportWindowController& assistant, ImportPage page, QString title);

    ImportPage page() const { return m_page; }
    bool isShown() const;

    bool validate(int toPage) override;
    std::optional<int> next() override;
    std::optional<bool> entersHistory() override;

protected:
    // The account menus group by type in the order of the books' own lists.
    static void groupByAccountType(GroupedMenu* menu);
    template <class T> static QList<T*> sortedByName(const QList<ManagedObject*>& objects) {
        QList<T*> out;
        for (ManagedObject* object : objects)
            if (auto* typed = dynamic_cast<T*>(object))
                out << typed;
        std::stable_sort(out.begin(), out.end(),
                         [](const T* a, const T* b) { return a->name().localeAwareCompare(b->name()) < 0; });
        return out;
    }

    ImportWindowController& m_assistant;

private:
    ImportPage m_page;
};

} // namespace wf
