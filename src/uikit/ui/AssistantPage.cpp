/*
 * Keeps one page's title, settles who deletes its view and makes its text labels.
 */
#include "uikit/ui/AssistantPage.h"

#include <QLabel>
#include <QWidget>

namespace wf {

AssistantPage::AssistantPage(QString title, QObject* parent) : QObject(parent), m_title(std::move(title)) {}

AssistantPage::~AssistantPage() {
    // m_view is a QPointer, null once the view is deleted elsewhere.
    if (m_view && !m_view->parent())
        delete m_view;
}

QLabel* AssistantPage::plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace wf
