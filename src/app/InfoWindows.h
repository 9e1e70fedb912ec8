#pragma once

#include "platform/core/PrintInfo.h"
#include "platform/desktop/PrintOperation.h"
#include "platform/desktop/WindowController.h"

#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QTextBrowser;

namespace wf {

// The about box: version and copyright from the Info.plist strings; never listed in the Windows menu.
class AboutBoxController : public WindowController {
    Q_OBJECT
public:
    using WindowController::WindowController;
    QLabel* versionOutlet() const { return m_version; }
    QLabel* copyrightText() const { return m_copyright; }
    // The version field's own text is a format with one argument, the version.
    void setupVersionOutlet();

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

private:
    QLabel* m_version = nullptr;
    QLabel* m_copyright = nullptr;
};

// The print settings the application's own windows share; what one print sets stays for the next.
PrintInfo& applicationPrintInfo();
// Prints a text view's document laid out at the width between the margins, cut into pages between them; the
// print panel on the window.
void printTextView(const QTextBrowser* text, const PrintInfo& info, QWidget* window,
                   PrintOperation::Completion completion = {});

// The release notes: a pop-up of releases ("ReleaseNotesController.plist": "title", and "rtfFile" naming an
// HTML page of the release notes) and the chosen release's notes.
class ReleaseNotesController : public WindowController {
    Q_OBJECT
public:
    explicit ReleaseNotesController(QObject* parent = nullptr);
    QComboBox* versionPopUp() const { return m_popUp; }
    QTextBrowser* textView() const { return m_text; }
    // Entries without a title are left out; an entry whose page is missing shows nothing.
    void buildVersionPopUpWithContentsOfFile(const QString& path);
    void showReleaseNotes();
    // File > Print: the notes fit to the page's width (which the shared settings keep for later).
    void printDocument(PrintOperation::Completion completion = {});

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

private:
    QComboBox* m_popUp = nullptr;
    QTextBrowser* m_text = nullptr;
};

// The one tip window: a title, a description and a box to stop showing the tip (kept per identifier).
class TipWindowController : public WindowController {
    Q_OBJECT
public:
    static TipWindowController& shared();

    void setTipTitle(const QString& title);
    void setTipDescription(const QString& description);
    const QString& userDefaultsIdentifier() const { return m_identifier; }
    void setUserDefaultsIdentifier(const QString& identifier) { m_identifier = identifier; }
    // "TipWindowController Suppress <identifier>"; empty without an identifier.
    QString userDefaultsKey() const;
    bool suppressed() const;
    QCheckBox* suppressionButton() const { return m_suppression; }
    // Nothing when the tip is suppressed.
    void showWindow() override;

protected:
    QWidget* makeWindow() override;
    // A platform that gives every window it shows the focus: the tip hands it back to the window that had it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TipWindowController();
    void windowClosing();

    QPointer<QWidget> m_keyBefore;

    QLabel* m_title = nullptr;
    QLabel* m_description = nullptr;
    QCheckBox* m_suppression = nullptr;
    QString m_identifier;
};

// The license agreement; with an Accept button until it has been accepted.
class EULAWindowController : public WindowController {
    Q_OBJECT
public:
    static inline const QString AcceptedKey = QStringLiteral("AcceptedEULA");
    static bool hasAcceptedEULA();

    explicit EULAWindowController(QObject* parent = nullptr);
    // "FullEULAWindowController" once accepted, else "EULAWindowController".
    const QString& layoutName() const { return m_layout; }
    QTextBrowser* textView() const { return m_text; }
    void acceptEULA();
    // File > Print: the agreement's pages, the print panel a sheet on its window.
    void printDocument(PrintOperation::Completion completion = {});

protected:
    QWidget* makeWindow() override;
    void windowDidLoad() override;

private:
    QString m_layout;
    QTextBrowser* m_text = nullptr;
};

} // namespace wf
