/*
 * Draws, measures and opens the register's cells for a LedgerTransactionsPane. An edit begins in
 * createEditor, which builds a bare QLineEdit and hands it to the pane's cell editor to be filled;
 * the line edit's events then come back through eventFilter and go to that same cell editor. A
 * non-empty image name under ImageRole is what sizeHint, paint and editorEvent go by, so room is
 * kept, drawn and clickable for the same cells.
 */
#include "register/ui/RegisterCellDelegate.h"

#include "platform/core/CommandNames.h"
#include "register/ui/LedgerTransactionsPane.h"
#include "register/ui/RegisterImages.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace wf {

RegisterCellDelegate::RegisterCellDelegate(LedgerTransactionsPane* pane) : QStyledItemDelegate(pane), m_pane(pane) {}

// Text 88 pixels wide needs 100. In a cell with left 100 and width 50, a right-aligned editor
// keeps its right edge at 149 and moves its left to 49, while other alignments keep the left and
// widen to 100. The left edge stops at 0, so the editor doesn't start outside the viewport.
QRect RegisterCellDelegate::fittedEditorRect(QLineEdit* line, QRect r) {
    const int needed = line->fontMetrics().horizontalAdvance(line->text()) + 12;
    if (needed > r.width()) {
        if (line->alignment() & Qt::AlignRight)
            r.setLeft(std::max(0, r.right() - needed));
        else
            r.setWidth(needed);
    }
    return r;
}

QWidget* RegisterCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                            const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    // The editor keeps the cell's alignment: amounts stay at the right edge while they are typed.
    const QVariant alignment = index.data(Qt::TextAlignmentRole);
    if (alignment.metaType() == QMetaType::fromType<Qt::Alignment>())
        editor->setAlignment(alignment.value<Qt::Alignment>() | Qt::AlignVCenter);
    else if (alignment.isValid())
        editor->setAlignment(Qt::Alignment(alignment.toInt()) | Qt::AlignVCenter);
    // The text is set in here, before the view calls updateEditorGeometry, so the first geometry
    // already fits it; setEditorData does nothing.
    m_pane->cellEditor().editorOpened(editor, index);
    return editor;
}

void RegisterCellDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                const QModelIndex&) const {
    auto* line = qobject_cast<QLineEdit*>(editor);
    editor->setGeometry(line ? fittedEditorRect(line, option.rect) : option.rect);
}

QSize RegisterCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A cell with an image keeps its right edge for it.
    if (!index.data(ImageRole).toString().isEmpty())
        size.rwidth() += ImageSize + 2;
    if (rowHeight > 0)
        size.setHeight(rowHeight);
    return size;
}

void RegisterCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QString image = index.data(ImageRole).toString();
    if (image.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The image sits at the cell's right edge; the text keeps the rest.
    const bool selected = option.state & QStyle::State_Selected;
    const bool active = option.state & QStyle::State_Active;
    if (image == QStringLiteral("SplitTransactionIcon") && selected && active)
        image = QStringLiteral("SplitTransactionHilitedIcon");
    // The cell's background spans the image too.
    QStyleOptionViewItem panel(option);
    initStyleOption(&panel, index);
    const QWidget* widget = option.widget;
    (widget ? widget->style() : QApplication::style())
        ->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, widget);
    QStyleOptionViewItem text(option);
    // In a cell from x 0 to 99 the text ends at 83 and the image covers 85 to 98.
    text.rect.setRight(option.rect.right() - ImageSize - 2);
    QStyledItemDelegate::paint(painter, text, index);
    const QRect r = imageRect(option.rect);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(r.topLeft(), registerImage(image, ImageSize, ratio));
}

bool RegisterCellDelegate::editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    // The press still selects the row.
    const auto type = event->type();
    // The type is tested first because the cast holds only for mouse events. A double click on the
    // image is swallowed, so it doesn't open an editor.
    if ((type == QEvent::MouseButtonRelease || type == QEvent::MouseButtonDblClick) &&
        !index.data(ImageRole).toString().isEmpty() &&
        imageRect(option.rect).contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        if (type == QEvent::MouseButtonRelease)
            m_pane->tryToPerform(cmd::ToggleSplitTransactionWindowShown, {});
        return true;
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// The base class filter is not called: its own handling of Tab, Return, Escape and focus loss
// would close the editor behind the cell editor's back.
bool RegisterCellDelegate::eventFilter(QObject* object, QEvent* event) {
    if (auto* editor = qobject_cast<QLineEdit*>(object))
        return m_pane->cellEditor().editorEvent(editor, event);
    return false;
}

} // namespace wf
