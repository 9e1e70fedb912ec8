#pragma once

#include <QString>

namespace wf {

class LedgerTransactionsViewController;

// What the register says of itself in words: the heading (the shown accounts, their currency, the view), the
// status line (rows shown, hidden and selected, the date range), the loading caption and the window's title.
class RegisterCaptions {
public:
    explicit RegisterCaptions(LedgerTransactionsViewController& pane);
    RegisterCaptions(const RegisterCaptions&) = delete;
    RegisterCaptions& operator=(const RegisterCaptions&) = delete;

    // The heading and the status line, as the rows and the selection now stand.
    void refreshStatusBarCaption();
    QString willDisplayLoadingCaption(const QString& proposed) const;
    QString willDisplayTitle(const QString& proposed) const;
    // The single shown account's name, else their count.
    QString currentAccountDescription() const;

private:
    LedgerTransactionsViewController& m_pane;
};

} // namespace wf
