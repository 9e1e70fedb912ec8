#pragma once

#include <QStyledItemDelegate>

class QLineEdit;

namespace wf {

class LedgerTransactionsPane;

// Cells of the register: a QLineEdit editor whose keys RegisterCellEditor maps to text movements; it commits, so
// the model is never written through Qt's own commit.
class RegisterCellDelegate : public QStyledItemDelegate {
public:
    static constexpr int ImageRole = Qt::UserRole + 1;
    static constexpr int ImageSize = 14;
    static QRect imageRect(const QRect& cell) {
        return QRect(cell.right() - ImageSize, cell.center().y() - ImageSize / 2 + 1, ImageSize, ImageSize);
    }
    // Wide enough for its text: an editor whose cell is narrower than its text grows away from its aligned edge.
    static QRect fittedEditorRect(QLineEdit* line, QRect r);

    explicit RegisterCellDelegate(LedgerTransactionsPane* pane);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override;
    // The text size's row height, when one is set.
    int rowHeight = 0;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget*, const QModelIndex&) const override {}
    void setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const override {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A click on the image toggles the split window instead of opening the cell.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    LedgerTransactionsPane* m_pane;
};

} // namespace wf
