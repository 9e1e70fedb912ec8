#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QWidget;

namespace wf {

// One page of an assistant on the paged window: its view and its own steps, which the window asks of the page
// it shows. A page without an answer leaves the window's own: its delegate's, else the next page in order.
class AssistantPage : public QObject {
    Q_OBJECT
public:
    explicit AssistantPage(QString title, QObject* parent = nullptr);
    // The view goes with the page unless a window still holds it.
    ~AssistantPage() override;

    const QString& title() const { return m_title; }
    QWidget* view() const { return m_view; }

    // The page is shown.
    virtual void load() {}
    // Whether the page shown may be left for `toPage`, by Next or Previous; a page that refuses says why.
    virtual bool validate(int toPage) { return true; }
    // The page that follows this one.
    virtual std::optional<int> next() { return std::nullopt; }
    // Whether Previous comes back to this page once it is left.
    virtual std::optional<bool> entersHistory() { return std::nullopt; }

    // A page's text: plain, never read as markup, wrapped to the page's width.
    static QLabel* plainLabel(const QString& text, QWidget* parent);

protected:
    // The subclass's view, made once as the page is made.
    void setView(QWidget* view) { m_view = view; }

private:
    QString m_title;
    QPointer<QWidget> m_view;
};

} // namespace wf
