#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace wf {

class LedgerTransactionsViewController;
class OutlineItem;
class RegisterColumn;
class TimerQueue;

// The register's search: the typed text looked for, as a plain case-insensitive substring, in the text every
// shown cell of every row displays, in time slices on a TimerQueue; at the end only the rows found are shown.
// Hiding, focusing on and showing rows by the selection end in the same kind of state. A new search drops the
// one running, a reload of the rows ends it unapplied, and the queue ends with this object.
class RegisterSearch : public QObject {
public:
    explicit RegisterSearch(LedgerTransactionsViewController& pane);
    ~RegisterSearch() override;

    const QString& searchString() const { return m_searchString; }
    // No text while a text is stored also empties the window's search fields, through the given call.
    void setSearchString(const QString& text);
    void setSearchFieldsClearer(std::function<void()> clear) { m_clearSearchFields = std::move(clear); }
    // Starts a search for the text, or shows every row when it is empty.
    void performSearch(const QString& text);
    bool isSearching() const { return m_queue != nullptr; }
    // The rows changed under the search (a reload): it ends without hiding anything.
    void rowsWillReload();

    void hideSelection();
    void focusOnSelection();
    // Every row, also those the user hid.
    void showAll();

    // The progress caption after a slice of i rows done out of n.
    static QString progressCaption(unsigned done, unsigned total);
    // Whether a row shows the text in any of the columns, each at its width.
    bool rowMatches(OutlineItem& item, const QStringList& columns, const QMap<QString, double>& widths,
                    const QString& text) const;
    // The longest slice of the last search, in seconds: the benchmark reads it.
    double longestSlice() const { return m_longestSlice; }
    // Seconds a slice may run.
    void setSliceInterval(double seconds) { m_sliceInterval = seconds; }

private:
    // The same with the columns' widths in their order.
    bool rowMatches(OutlineItem& item, const QStringList& columns, const std::vector<double>& widths,
                    const QString& text) const;
    void finish();
    void cancel();
    void afterHiding();
    // The search field emptied: the rows the search hid come back, those the user hid stay hidden.
    void endSearch();
    // Every row but those the user hid, with no search and nothing selected.
    void showRowsNotHidden();
    void rememberHiddenRows();
    void hideRememberedRows();

    LedgerTransactionsViewController& m_pane;
    QString m_searchString;
    std::shared_ptr<TimerQueue> m_queue;
    // The queue carries the indexes of blocks of these; a row gone meanwhile is skipped.
    static constexpr std::size_t BlocksOfALongList = 256;
    std::vector<std::weak_ptr<OutlineItem>> m_rows;
    std::vector<std::shared_ptr<OutlineItem>> m_found;
    // The rows the user hid before the search, or while its result is shown.
    std::vector<std::weak_ptr<OutlineItem>> m_hiddenByUser;
    QStringList m_columns;
    std::vector<double> m_widths; // the columns' widths in their order, read once per search
    // The columns of the list last searched through, while the table's columns stay as they were.
    mutable QStringList m_foundFor;
    mutable quint64 m_foundVersion = 0;
    mutable std::vector<const RegisterColumn*> m_foundColumns;
    double m_sliceStart = 0;
    double m_longestSlice = 0;
    double m_sliceInterval = 0.33;
    std::function<void()> m_clearSearchFields;
};

} // namespace wf
