#pragma once

#include "platform/desktop/WindowController.h"

#include <functional>

class QDialog;
class QLabel;
class QProgressBar;

namespace wf {

// Asks for the remote backup folder in an open panel on the window and stores a chosen folder; false when none
// was chosen.
bool chooseRemoteBackupFolder(QWidget* window);

// The sheet shown when no backup folder is set up: choosing a folder sets "RemoteBackupFolder".
class DotMacSignupWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int StoppedResponse = -1000;

    explicit DotMacSignupWindowController(QObject* parent = nullptr);
    ~DotMacSignupWindowController() override;

    QDialog* sheet() const { return m_sheet; }
    // Shows the sheet on the window; the controller frees itself when the sheet ends, telling done whether a
    // folder was chosen.
    void beginSheet(QWidget* window, std::function<void(bool chosen)> done = {});

    // An open panel for the folder; a chosen folder is stored and ends the sheet.
    void signupNewDotMacMember();
    void cancelSignupNewDotMacMember();
    void showDotMacSignUpHelp();

private:
    QDialog* m_sheet;
    QLabel* m_expiryCaption = nullptr;
};

// Progress of a backup under way.
class DotMacActivityWindowController : public WindowController {
    Q_OBJECT
public:
    explicit DotMacActivityWindowController(QObject* parent = nullptr);

    double percentComplete() const;
    void setPercentComplete(double percent);
    QString progressTitle() const;
    void setProgressTitle(const QString& title);
    double timeRemaining() const { return m_timeRemaining; }
    void setTimeRemaining(double seconds);

protected:
    QWidget* makeWindow() override;

private:
    QProgressBar* m_progress = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_countdown = nullptr;
    double m_timeRemaining = 0;
};

} // namespace wf
