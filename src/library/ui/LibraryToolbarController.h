#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QLineEdit;
class QMainWindow;
class QToolBar;

namespace wf {

class LibraryWindowSettings;
class Responder;

// The main window's toolbar: its items as the toolbar's description makes them, kept with the window's settings,
// the search field, the Customize Toolbar sheet of the allowed items, its context menu and Show Toolbar, and the
// items' validation against the window's chain. Its items send their actions along that chain; it knows nothing
// else of the window.
class LibraryToolbarController : public QObject {
    Q_OBJECT
public:
    static inline const QString CustomizeToolbarSheetName = QStringLiteral("customizeToolbarSheet");

    // chain: the window's responder, where the items' actions start; searchAnswered: whether the pane in front
    // answers the search field.
    LibraryToolbarController(Responder& chain, LibraryWindowSettings& settings, std::function<bool()> searchAnswered);

    // Made once the window is: filled and added to it, hidden when the settings say so.
    void makeToolbar(QMainWindow* window);
    void registerActions(Responder& window);
    QToolBar* toolbar() const { return m_toolbar; }
    QAction* toolbarItem(const QString& identifier) const { return m_toolbarItems.value(identifier); }
    QLineEdit* searchField() const { return m_searchField; }
    // The toolbar's items: those the window's settings keep, else the description's defaults.
    QStringList toolbarIdentifiers() const;
    // Keeps the items with the window's settings and shows them.
    void setToolbarIdentifiers(const QStringList& identifiers);
    void toggleToolbarShown();
    // The Customize Toolbar sheet: the allowed items, ticked when shown, in the toolbar's order.
    void runToolbarCustomizationPalette();
    // Enables each item whose action the window's chain answers and validates.
    void validateToolbar();

private:
    void fillToolbar();
    void setUpToolbarMenus();
    QAction* newToolbarItem(const QString& identifier);

    Responder& m_chain;
    LibraryWindowSettings& m_settings;
    std::function<bool()> m_searchAnswered;
    QMainWindow* m_window = nullptr;
    QToolBar* m_toolbar = nullptr;
    QHash<QString, QAction*> m_toolbarItems;
    QList<QAction*> m_toolbarFillers; // spaces and separators, made anew for each filling
    QLineEdit* m_searchField = nullptr;
};

} // namespace wf
