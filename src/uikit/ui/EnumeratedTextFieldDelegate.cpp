/*
 * Shows a cell's numeric code as its title from an enumeration list and lets the user change it in
 * two ways. Typing goes through a combo box, whose text the formatter turns back into a code; a
 * mouse press on the active area opens a menu, whose chosen action carries the code. Both ways
 * write to the model under the edit role, which titleForIndex reads first. loadTitlesAndValues
 * must come before either, since the titles, the editor and the menu draw on the list it stores.
 */
#include "uikit/ui/EnumeratedTextFieldDelegate.h"

#include "platform/core/EventGuard.h"
#include "platform/core/ModalDepth.h"
#include "platform/core/VariantNumber.h"
#include "uikit/CellGeometry.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

namespace wf {

EnumeratedTextFieldDelegate::EnumeratedTextFieldDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    m_presenter = [](QMenu& menu, const QPoint& at) {
        // Timers of time-sliced work stand still while the list tracks the mouse.
        ModalSession modal;
        // Blocks until the menu closes, so the modal session lasts as long as the menu is open.
        // The result is null when nothing was chosen.
        return menu.exec(at);
    };
}

void EnumeratedTextFieldDelegate::loadTitlesAndValues(const EnumerationList& list) {
    m_list = list;
    // The list gives titles for codes and the formatter codes for titles, so both must be loaded
    // from the same list.
    m_formatter.loadStringValues(list.titles(), list.values());
}

QString EnumeratedTextFieldDelegate::titleForIndex(const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (isNumberVariant(value)) {
        // A code that is not in the list gives a null title, and the cell then falls back to its
        // display text, as it does for a value that is not a number.
        const QString title = m_list.titleForValue(value.toInt());
        if (!title.isNull())
            return title;
    }
    return index.data(Qt::DisplayRole).toString();
}

bool EnumeratedTextFieldDelegate::showsPopUp(const QModelIndex& index) const {
    const QVariant shown = index.data(PopUpShownRole);
    // A model that returns nothing for this role gets the pop-up; only an explicit false hides it.
    return !shown.isValid() || shown.toBool();
}

void EnumeratedTextFieldDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // With the text cleared, the style draws just the cell's background and selection. The title
    // is drawn below in the frame that leaves room for the pop-up, and would otherwise appear
    // twice.
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const bool popUpShown = showsPopUp(index);
    const QRectF text =
        popUpShown ? CellGeometry::enumerationTextFrame(opt.rect, m_popUpEdge, m_spacing) : QRectF(opt.rect);
    painter->save();
    painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    // The 2 points taken from the left are also taken from the width for eliding, so the shortened
    // title ends inside its frame.
    painter->drawText(text.adjusted(2, 0, 0, 0), popUpShown ? Qt::AlignVCenter | Qt::AlignLeft : opt.displayAlignment,
                      opt.fontMetrics.elidedText(titleForIndex(index), Qt::ElideRight, int(text.width()) - 2));
    painter->restore();
    const QRectF popUp = CellGeometry::enumerationPopUpFrame(opt.rect, m_popUpEdge);
    if (!popUp.isNull() && popUpShown) {
        // A small downward triangle in the pop-up area.
        const QPointF c = popUp.center();
        const QPolygonF arrow({c + QPointF(-3.5, -2), c + QPointF(3.5, -2), c + QPointF(0, 2.5)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(
            opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawPolygon(arrow);
        painter->restore();
    }
}

QSize EnumeratedTextFieldDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // The room is added even for cells that hide their pop-up, so the hint does not depend on that
    // role.
    size.rwidth() += int(CellGeometry::PopUpButtonSize.width() + m_spacing);
    return size;
}

QWidget* EnumeratedTextFieldDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                                   const QModelIndex&) const {
    auto* editor = new QComboBox(parent);
    editor->setEditable(true);
    // Otherwise pressing Return would add the typed text to the box as a new entry.
    editor->setInsertPolicy(QComboBox::NoInsert);
    for (const EnumerationList::Entry& entry : m_list.entries) {
        if (entry.separator)
            editor->insertSeparator(editor->count());
        else
            editor->addItem(entry.title, entry.value);
    }
    // The completer exists only because the box was made editable above; on a box that is not
    // editable, completer() returns null.
    editor->completer()->setCaseSensitivity(Qt::CaseInsensitive);
    editor->completer()->setCompletionMode(QCompleter::InlineCompletion);
    return editor;
}

void EnumeratedTextFieldDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    // On an editable box this sets the text even when no entry matches, so a value outside the
    // list still appears as it did in the cell.
    if (auto* box = qobject_cast<QComboBox*>(editor))
        box->setCurrentText(titleForIndex(index));
}

void EnumeratedTextFieldDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                               const QModelIndex& index) const {
    auto* box = qobject_cast<QComboBox*>(editor);
    if (!box)
        return;
    // The conversion starts from the text and not from the box's current index, which need not
    // follow what was typed.
    QVariant code;
    QString error;
    // Only a listed title is taken; anything else leaves the cell as it was.
    if (m_formatter.getObjectValue(&code, box->currentText(), &error) && code.isValid())
        model->setData(index, code, Qt::EditRole);
}

void EnumeratedTextFieldDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                       const QModelIndex&) const {
    editor->setGeometry(option.rect);
}

bool EnumeratedTextFieldDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                              const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonPress)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool editable = index.flags() & Qt::ItemIsEditable;
    const bool enabled = index.flags() & Qt::ItemIsEnabled;
    // In an editable cell only the pop-up area opens the list, which leaves presses on the text to
    // the base class. In any other cell the whole rectangle opens it.
    const QRectF active =
        editable ? CellGeometry::enumerationPopUpFrame(option.rect, m_popUpEdge) : QRectF(option.rect);
    if (!enabled || !showsPopUp(index) || !active.contains(mouse->position()))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    QMenu menu;
    const QString current = titleForIndex(index);
    for (const EnumerationList::Entry& entry : m_list.entries) {
        if (entry.separator) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(entry.title);
        action->setData(entry.value);
        action->setCheckable(true);
        // Ticked by title and not by code, so entries that share a title are ticked together.
        action->setChecked(entry.title == current);
    }
    const QPersistentModelIndex target(index);
    const QPoint at = option.widget ? option.widget->mapToGlobal(option.rect.bottomLeft()) : QPoint();
    // Stays null unless the presenter returns an action, so a dismissed list writes nothing. The
    // action belongs to the menu, which must outlive the use of its data below.
    QAction* chosen = nullptr;
    guarded([&] { chosen = m_presenter(menu, at); }, "enumeration cell list");
    // The model may have changed while the list was open: write only to a cell that is still there.
    if (chosen && target.isValid())
        model->setData(target, chosen->data(), Qt::EditRole);
    // The press counts as handled even when nothing was chosen.
    return true;
}

} // namespace wf
