#pragma once

#include <QColor>
#include <QTreeView>
#include <functional>

namespace wf {

class OutlineItem;

// The register's outline view: a row's highlight colour drawn as a capsule behind it, group levels shaded with
// level bars, and no Tab navigation between widgets (Tab moves between cells while editing).
class LedgerOutlineView : public QTreeView {
public:
    using HighlightSource = std::function<QColor(const QModelIndex&)>;
    using ItemSource = std::function<OutlineItem*(const QModelIndex&)>;

    explicit LedgerOutlineView(QWidget* parent = nullptr);

    void setHighlightSource(HighlightSource source) { m_highlight = std::move(source); }
    bool drawsGroupLevels() const { return m_drawsGroupLevels; }
    void setDrawsGroupLevels(bool draws) {
        m_drawsGroupLevels = draws;
        viewport()->update();
    }
    int levelOf(const QModelIndex& index) const;

    // Every row laid out, the model asked only which rows may have children.
    void doItemsLayout() override;

protected:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool focusNextPrevChild(bool next) override;
    // The model learns where a drag comes from and the keys held before Qt asks it about the drop.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool drawHighlightForRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void drawGroupLevelsForRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    HighlightSource m_highlight;
    bool m_drawsGroupLevels = false;
};

} // namespace wf
