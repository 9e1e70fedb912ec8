#pragma once

#include "foundation/TypeAheadFormatter.h"
#include "uikit/EnumerationList.h"

#include <QStyledItemDelegate>
#include <functional>

class QMenu;

namespace wf {

// A cell for a code chosen from titled codes: the title shown as text with a small pop-up at one edge. The pop-up
// (the whole cell when the cell is not editable) offers the list with the current title checked; typing completes
// a title. Both write the code through the model at the cell's own index.
class EnumeratedTextFieldDelegate : public QStyledItemDelegate {
public:
    // Opens the list at a point and answers the action chosen, or null; tests give their own.
    using MenuPresenter = std::function<QAction*(QMenu& menu, const QPoint& globalPosition)>;

    explicit EnumeratedTextFieldDelegate(QObject* parent = nullptr);

    void loadTitlesAndValues(const EnumerationList& list);
    const EnumerationList& titlesAndValues() const { return m_list; }
    const TypeAheadFormatter& formatter() const { return m_formatter; }
    int popUpEdge() const { return m_popUpEdge; }
    void setPopUpEdge(int edge) { m_popUpEdge = edge; }
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing) { m_spacing = spacing; }
    void setMenuPresenter(MenuPresenter presenter) { m_presenter = std::move(presenter); }

    // A cell whose data for this role is false takes no code from the list: it draws and opens no pop-up.
    static constexpr int PopUpShownRole = Qt::UserRole + 0x454e;
    bool showsPopUp(const QModelIndex& index) const;

    // The title of the cell's code (the edit value), or its display text when it holds no known code.
    QString titleForIndex(const QModelIndex& index) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    EnumerationList m_list;
    TypeAheadFormatter m_formatter;
    int m_popUpEdge = 2;
    double m_spacing = 3;
    MenuPresenter m_presenter;
};

} // namespace wf
