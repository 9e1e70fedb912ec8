#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QRadioButton;

namespace wf {

class LedgerTransactionsPane;

// The register's page in the View Options panel: a check box per column the account type offers (laid out from
// the bottom, with separators and gaps), the text size, the scroller and the scope of the settings.
class RegisterViewOptionsView : public QWidget {
public:
    // scopeChosen(true): this account's or document's own settings; false: shared ones.
    RegisterViewOptionsView(LedgerTransactionsPane& pane, std::function<void(bool local)> scopeChosen,
                            QWidget* parent = nullptr);

    // Fills the controls from the register.
    void refresh();
    void showScope(bool local);
    QGroupBox* columnsBox() const { return m_columnsBox; }
    QCheckBox* columnCheckBox(const QString& identifier) const;
    QComboBox* fontSizePopUp() const { return m_fontSize; }
    QCheckBox* autohidesHorizontalScrollerButton() const { return m_autohides; }
    QRadioButton* scopeChoice(int tag) const { return tag == 0 ? m_local : m_shared; }

private:
    void loadColumnButtons();

    LedgerTransactionsPane& m_pane;
    std::function<void(bool)> m_scopeChosen;
    QGroupBox* m_columnsBox;
    QComboBox* m_fontSize;
    QCheckBox* m_autohides;
    QRadioButton* m_local;
    QRadioButton* m_shared;
    bool m_refreshing = false;
};

} // namespace wf
