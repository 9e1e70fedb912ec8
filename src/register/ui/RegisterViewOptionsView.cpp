/*
 * Builds the page of a register's view options: a check box for each column on offer, the text
 * size, the scroller setting and the scope of the settings. A user's change goes to the pane, or
 * for the scope to the callback given at construction. In the other direction refresh and
 * showScope load the controls, with m_refreshing raised so that the controls' signals do not write
 * the same values back. Column boxes are made by loadColumnButtons and start unchecked, so refresh
 * has to follow it, as in the constructor.
 */
#include "register/ui/RegisterViewOptionsView.h"

#include "model/LedgerAccount.h"
#include "platform/core/EventGuard.h"
#include "platform/core/Log.h"
#include "register/RegisterViewOptions.h"
#include "register/ui/LedgerTransactionsPane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <cmath>

namespace wf {

namespace {
QString localized(const char* text) { return QCoreApplication::translate("LedgerTransactionsView", text); }
} // namespace

RegisterViewOptionsView::RegisterViewOptionsView(LedgerTransactionsPane& pane, std::function<void(bool)> scopeChosen,
                                                 QWidget* parent)
    : QWidget(parent), m_pane(pane), m_scopeChosen(std::move(scopeChosen)) {
    setObjectName(QStringLiteral("LedgerTransactionsViewOptions"));
    auto* column = new QVBoxLayout(this);
    m_columnsBox = new QGroupBox(localized("Columns"), this);
    m_columnsBox->setObjectName(QStringLiteral("viewOptionsColumnsBox"));
    column->addWidget(m_columnsBox);

    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(new QLabel(localized("Text size:"), this));
    m_fontSize = new QComboBox(this);
    m_fontSize->setObjectName(QStringLiteral("fontSizePopUp"));
    m_fontSize->setProperty("tag", 10);
    for (int size : RegisterViewOptions::offeredFontSizes())
        m_fontSize->addItem(QString::number(size), size);
    sizeRow->addWidget(m_fontSize);
    sizeRow->addStretch(1);
    column->addLayout(sizeRow);

    m_autohides = new QCheckBox(localized("Hide the horizontal scroller when the columns fit"), this);
    m_autohides->setObjectName(QStringLiteral("autohidesHorizontalScrollerButton"));
    column->addWidget(m_autohides);

    auto* scope = new QGroupBox(localized("Settings"), this);
    auto* scopeColumn = new QVBoxLayout(scope);
    // Left without a text here; refresh names it after the account or the document. The two
    // buttons share a parent, so Qt lets only one of them be checked.
    m_local = new QRadioButton(scope);
    m_local->setObjectName(QStringLiteral("scopeLocal"));
    m_local->setProperty("tag", 0);
    m_shared = new QRadioButton(localized("All registers of this type"), scope);
    m_shared->setObjectName(QStringLiteral("scopeShared"));
    m_shared->setProperty("tag", 1);
    scopeColumn->addWidget(m_local);
    scopeColumn->addWidget(m_shared);
    column->addWidget(scope);
    column->addStretch(1);

    // activated comes only from the user's choice, whereas toggled below is also raised by
    // setChecked. For the check boxes the m_refreshing test is what stops refresh from writing
    // settings.
    connectGuarded(
        m_fontSize, &QComboBox::activated, this,
        [this](int index) {
            if (!m_refreshing)
                m_pane.changeTextSize(m_fontSize->itemData(index).toDouble());
        },
        "register view options");
    connectGuarded(
        m_autohides, &QCheckBox::toggled, this,
        [this](bool on) {
            if (!m_refreshing)
                m_pane.setAutohidesHorizontalScroller(on);
        },
        "register view options");
    // Bound to clicked and not to toggled, because a change of scope toggles both buttons but
    // clicks one, and so is reported once. The callback may be empty.
    auto chooseScope = [this](bool local) {
        if (!m_refreshing && m_scopeChosen)
            m_scopeChosen(local);
    };
    connectGuarded(
        m_local, &QRadioButton::clicked, this, [chooseScope] { chooseScope(true); }, "register view options");
    connectGuarded(
        m_shared, &QRadioButton::clicked, this, [chooseScope] { chooseScope(false); }, "register view options");
    loadColumnButtons();
    refresh();
    // The panel shows a page at its own size.
    adjustSize();
}

void RegisterViewOptionsView::loadColumnButtons() {
    // Deleted at once and not later: the new boxes take the same object names, and columnCheckBox
    // could otherwise still find an old one.
    for (QWidget* child : m_columnsBox->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        delete child;
    LedgerTransactionsViewController& c = m_pane.controller();
    const int top = 24, side = 10;
    const int width = 260;
    // The function passed in tells the layout which identifiers have a column. The loop relies on
    // that when it uses a column's title without a null test.
    const RegisterViewOptions::Layout layout =
        RegisterViewOptions::layoutColumnButtons(c.viewOptionsColumnIdentifiers(), [&c](const QString& id) {
            return c.tableColumnWithIdentifier(id) != nullptr;
        });
    for (const RegisterViewOptions::Entry& entry : layout.entries) {
        // Laid out from the bottom: the top of the box is the layout's height.
        const int y = top + int(layout.height - entry.y - entry.height);
        if (entry.kind == RegisterViewOptions::Entry::Separator) {
            auto* line = new QFrame(m_columnsBox);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            line->setGeometry(side, y, width, int(entry.height));
            continue;
        }
        const RegisterColumn* column = c.tableColumnWithIdentifier(entry.identifier);
        auto* box = new QCheckBox(column->title, m_columnsBox);
        // The identifier doubles as the object name; columnCheckBox and refresh use it to match a
        // box to its column.
        box->setObjectName(entry.identifier);
        box->setGeometry(side, y, width, int(entry.height));
        // Copied for the lambda, since the entry goes with the layout when this method returns.
        const QString identifier = entry.identifier;
        connectGuarded(
            box, &QCheckBox::toggled, this,
            [this, identifier](bool on) {
                if (!m_refreshing)
                    m_pane.setColumnShown(identifier, on);
            },
            "register view options");
    }
    // The children are placed by hand, so the box has no layout to size it. A layout height of 100
    // gives 260 + 2 * 10 = 280 wide and 24 + 100 + 10 = 134 high.
    m_columnsBox->setFixedSize(width + 2 * side, top + int(layout.height) + 10);
}

// Null when the column has no box on this page.
QCheckBox* RegisterViewOptionsView::columnCheckBox(const QString& identifier) const {
    return m_columnsBox->findChild<QCheckBox*>(identifier, Qt::FindDirectChildrenOnly);
}

// refresh does not touch the choice of scope, so neither button is checked until this is called or
// the user clicks one.
void RegisterViewOptionsView::showScope(bool local) {
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    m_local->setChecked(local);
    m_shared->setChecked(!local);
}

void RegisterViewOptionsView::refresh() {
    // The rollback restores the earlier value, not plain false, so nested calls keep the flag
    // raised until the outermost one ends.
    const QScopedValueRollback<bool> refreshing(m_refreshing, true);
    LedgerTransactionsViewController& c = m_pane.controller();
    // The settings belong to whatever the controller names as their target: an account, or
    // otherwise the document.
    m_local->setText(dynamic_cast<LedgerAccount*>(c.userDefaultsTarget()) ? localized("This account only")
                                                                          : localized("This document only"));
    const int size = int(std::lround(RegisterViewOptions::fontSize(c)));
    // The size is rounded to match the whole numbers stored with the items, so 12.4 selects 12. A
    // size that is not offered gives -1, which leaves the combo box without a selection.
    const int index = m_fontSize->findData(size);
    m_fontSize->setCurrentIndex(index);
    // Without a view the list is empty and each box ends up unchecked.
    const QStringList shown = c.view() ? c.view()->tableColumnIdentifiers() : QStringList();
    for (QCheckBox* box : m_columnsBox->findChildren<QCheckBox*>(Qt::FindDirectChildrenOnly))
        box->setChecked(shown.contains(box->objectName()));
    m_autohides->setChecked(
        RegisterViewOptions::autohidesScroller(c.userDefaultsValueForKey(RegisterViewOptions::AutohidesScrollerKey)));
}

} // namespace wf
