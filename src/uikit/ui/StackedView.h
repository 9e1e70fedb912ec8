#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QToolButton;

namespace wf {

class StackedView;

// Where a stacked view's segments come from; all three are asked without a check.
class StackedViewDataSource {
public:
    virtual ~StackedViewDataSource() = default;
    virtual int numberOfSegmentsForStackedView(StackedView& view) = 0;
    // Empty shows "untitled".
    virtual QString titleForSegment(StackedView& view, int segment) = 0;
    // Asked each time the segment is expanded; the view stays the data source's and keeps its height.
    virtual QWidget* viewForSegment(StackedView& view, int segment) = 0;
};

// Hears of expansions and collapses and chooses which segments start expanded; every method is optional.
class StackedViewDelegate {
public:
    virtual ~StackedViewDelegate() = default;
    virtual bool segmentIsInitiallyVisible(StackedView& view, int segment) { return false; }
    virtual void willExpandSegment(StackedView& view, int segment) {}
    virtual void didExpandSegment(StackedView& view, int segment) {}
    virtual void willCollapseSegment(StackedView& view, int segment) {}
    virtual void didCollapseSegment(StackedView& view, int segment) {}
};

// A vertical stack of titled segments, each with a disclosure button that shows or hides its view; it sizes
// itself to its content, normally inside a scroll area. Children are placed by hand. The segments' views stay
// their data source's: the stack never deletes one, and one destroyed elsewhere leaves its segment collapsed.
class StackedView : public QWidget {
public:
    explicit StackedView(QWidget* parent = nullptr);
    ~StackedView() override;

    StackedViewDataSource* dataSource() const { return m_dataSource; }
    void setDataSource(StackedViewDataSource* source) { m_dataSource = source; }
    StackedViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(StackedViewDelegate* delegate) { m_delegate = delegate; }
    static QFont titleFont();

    // Builds every segment again from the data source.
    void reloadSubviews();
    // Expands or collapses the segment of the button's index by the button's state.
    void toggleViewShown(QToolButton* button);
    // Asks the data source for the segment's view and shows it; false (logged) when there is none.
    bool loadViewForSegment(int index);
    void tile();

    int numberOfSegments() const { return m_numberOfSegments; }
    QToolButton* disclosureButton(int segment) const { return m_disclosureButtons.value(segment); }
    QLabel* titleView(int segment) const { return m_titleViews.value(segment); }
    QWidget* segmentView(int segment) const { return m_views.value(segment); }
    const QList<QFrame*>& separators() const { return m_separators; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void releaseViews();
    void setExpanded(QToolButton* button, bool expanded);

    int m_numberOfSegments = 0;
    QList<QLabel*> m_titleViews;
    QList<QPointer<QWidget>> m_views; // null: the placeholder
    QList<QToolButton*> m_disclosureButtons;
    QList<QFrame*> m_separators;
    StackedViewDataSource* m_dataSource = nullptr;
    StackedViewDelegate* m_delegate = nullptr;
    bool m_tilingInProgress = false;
};

} // namespace wf
