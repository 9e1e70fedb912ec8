#pragma once

#include <QStyledItemDelegate>
#include <functional>

namespace wf {

// A text cell with an optional image (the index's decoration) at its left or right edge. A press on the image
// runs the image action instead of starting an edit; editing and text stay beside the image.
class ImageAndTextDelegate : public QStyledItemDelegate {
public:
    explicit ImageAndTextDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

    int imageEdge() const { return m_imageEdge; }
    void setImageEdge(int edge) { m_imageEdge = edge; } // CellGeometry::LeftEdge or RightEdge
    // Run with the index whose image was pressed; none: the press does nothing.
    void setImageAction(std::function<void(const QModelIndex&)> action) { m_imageAction = std::move(action); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    QSizeF imageSize(const QModelIndex& index) const;

    int m_imageEdge = 2;
    std::function<void(const QModelIndex&)> m_imageAction;
};

} // namespace wf
