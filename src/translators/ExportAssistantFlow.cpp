/*
 * Works out what an export contains and which assistant page comes next. ExportContents holds the
 * format flags and the three boxes and corrects them whenever a choice changes. The page functions
 * keep no state: they answer from the ExportFlowState passed in, with nextPage() naming the page
 * to go to and shouldLoadPage() deciding whether the current one may be left. The remaining
 * functions check date ranges, keep the recent ones and turn them to settings text and back, and
 * propose a file name.
 */
#include "translators/ExportAssistantFlow.h"
#include "document/DocumentRelation.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace wf {

const QStringList& ExportContents::relations() {
    // The order must match Box, because selectedRelations() uses a box's number as the index here.
    static const QStringList names = {DocumentRelation::Accounts, DocumentRelation::Currencies,
                                      DocumentRelation::Entries};
    return names;
}

// Delimited text forces a custom export with the box last kept alone; other formats refill the
// boxes only while no custom export is chosen. So leaving delimited text stays custom, with at
// most its single box on.
void ExportContents::chooseFormat(bool qif, bool delimited) {
    m_qif = qif;
    m_delimited = delimited;
    if (m_qif)
        m_boxes[CurrenciesBox] = false;
    if (m_delimited)
        chooseCustomExport(m_lastSelected);
    else if (!m_custom)
        chooseFullExport();
}

void ExportContents::chooseFullExport() {
    if (m_delimited)
        return; // the full-export cell is disabled for delimited text
    m_custom = false;
    m_boxes = {true, !m_qif, true};
}

// Outside delimited text `selectedBox` is ignored and the boxes stay as they were, apart from
// currencies under QIF.
void ExportContents::chooseCustomExport(int selectedBox) {
    m_custom = true;
    if (m_qif)
        m_boxes[CurrenciesBox] = false;
    if (m_delimited)
        keepSingleBox(selectedBox);
}

void ExportContents::toggleBox(int box) {
    if (!boxEnabled(box))
        return;
    // In delimited text a click cannot clear the last box: the flip turns it off and
    // keepSingleBox() turns it on again.
    m_boxes[size_t(box)] = !m_boxes[size_t(box)];
    if (m_delimited)
        keepSingleBox(box);
}

// A number out of range, or currencies under QIF, falls back to accounts. The box kept is
// remembered for the next switch to delimited text.
void ExportContents::keepSingleBox(int box) {
    if (box < 0 || box >= BoxCount || (m_qif && box == CurrenciesBox))
        box = AccountsBox;
    m_boxes = {false, false, false};
    m_boxes[size_t(box)] = true;
    m_lastSelected = box;
}

QStringList ExportContents::selectedRelations() const {
    // A full export lists currencies even for QIF; ExportSegments::selectedSegments() leaves them
    // out for that format.
    if (!m_custom)
        return relations();
    QStringList selected;
    for (int box = 0; box < BoxCount; ++box) {
        if (m_boxes[size_t(box)])
            selected.append(relations().at(box));
    }
    return selected;
}

bool ExportContents::choosesAccounts() const { return m_custom && (m_boxes[AccountsBox] || m_boxes[EntriesBox]); }

namespace ExportAssistantFlow {

std::optional<ExportPage> nextPage(ExportPage pageLeft, const ExportFlowState& state) {
    // Delimited text with the entries box on goes Format, Columns, Accounts, DateRange, Writing,
    // End. A full export has choosesAccounts off and goes from Format straight to Writing.
    const ExportPage afterColumns = state.choosesAccounts ? ExportPage::Accounts : ExportPage::Writing;
    switch (pageLeft) {
    case ExportPage::Format:
        return state.delimited ? ExportPage::Columns : afterColumns;
    case ExportPage::Columns:
        return afterColumns;
    case ExportPage::Accounts:
        return state.exportsEntries ? ExportPage::DateRange : ExportPage::Writing;
    case ExportPage::DateRange:
        return ExportPage::Writing;
    case ExportPage::Writing:
        return ExportPage::End;
    case ExportPage::End:
        return std::nullopt;
    }
    return std::nullopt;
}

ExportPageGuard shouldLoadPage(ExportPage shown, const ExportFlowState& state) {
    if (shown == ExportPage::Format && !state.hasExportFile)
        return ExportPageGuard::RefuseAndChooseFile;
    // A wrong range holds the page in both directions.
    if (shown == ExportPage::DateRange && state.customDateRange && !state.dateRangeValid)
        return ExportPageGuard::RefuseInvalidRange;
    return ExportPageGuard::Allow;
}

bool addsPageToHistory(ExportPage pageLeft) { return pageLeft != ExportPage::Writing; }

ExportDateRangeCheck checkDateRange(const ExportDateRange& range) {
    // One side is enough: a start without an end passes, and so does a range whose two days are
    // the same.
    if (!range.start && !range.end)
        return ExportDateRangeCheck::NoDates;
    if (range.start && range.end && *range.start > *range.end)
        return ExportDateRangeCheck::StartAfterEnd;
    return ExportDateRangeCheck::Valid;
}

QString dateRangeMessage(ExportDateRangeCheck check) {
    switch (check) {
    case ExportDateRangeCheck::Valid:
        return {};
    case ExportDateRangeCheck::StartAfterEnd:
        return QCoreApplication::translate("ExportWindowController",
                                           "The start of the date range should not occur after the ending date.");
    case ExportDateRangeCheck::NoDates:
        return QCoreApplication::translate("ExportWindowController", "Enter a start date and an end date.");
    }
    return {};
}

QList<ExportDateRange> recentRangesAfterSaving(const ExportDateRange& range, const QList<ExportDateRange>& saved,
                                               int maximum) {
    QList<ExportDateRange> ranges{range};
    for (const ExportDateRange& earlier : saved) {
        // One matching side drops the earlier range, and two open sides match as well: saving 1
        // March with an open end removes the earlier ranges with an open end.
        if (earlier.start != range.start && earlier.end != range.end)
            ranges.append(earlier);
    }
    // With a maximum of 10, at most nine ranges stay. The empty check ends the loop when the
    // maximum is 0 or less, where the size test holds even for an empty list.
    while (!ranges.isEmpty() && ranges.size() >= maximum)
        ranges.removeLast();
    return ranges;
}

namespace {

QString isoDay(const std::optional<QDate>& day) { return day ? day->toString(Qt::ISODate) : QString(); }

// Empty is an open side; anything else must be a valid ISO day.
bool readIsoDay(const QString& text, std::optional<QDate>* day) {
    if (text.isEmpty()) {
        day->reset();
        return true;
    }
    const QDate parsed = QDate::fromString(text, Qt::ISODate);
    // On a bad text the caller's day is left untouched; decodeRecentRanges() then drops the whole
    // entry.
    if (!parsed.isValid())
        return false;
    *day = parsed;
    return true;
}

} // namespace

QStringList encodeRecentRanges(const QList<ExportDateRange>& ranges) {
    QStringList texts;
    // A start of 1 March 2024 with no end becomes "2024-03-01/". The slash is written even beside
    // an empty side, so that decoding finds two sides.
    for (const ExportDateRange& range : ranges)
        texts.append(isoDay(range.start) + QLatin1Char('/') + isoDay(range.end));
    return texts;
}

QList<ExportDateRange> decodeRecentRanges(const QStringList& texts) {
    QList<ExportDateRange> ranges;
    for (const QString& text : texts) {
        const QStringList sides = text.split(QLatin1Char('/'));
        ExportDateRange range;
        // The text "/" splits into two empty sides that both read well, so it takes the last test
        // to reject it.
        if (sides.size() != 2 || !readIsoDay(sides[0], &range.start) || !readIsoDay(sides[1], &range.end) ||
            (!range.start && !range.end))
            continue;
        ranges.append(range);
    }
    return ranges;
}

QString proposedExportFileName(const QString& documentFilePath, const QString& displayName, const QString& fileType) {
    // Just the last suffix is cut: "Books.2024.dat" gives "Books.2024".
    QString name = documentFilePath.isEmpty() ? displayName : QFileInfo(documentFilePath).completeBaseName();
    // A display name is not a path: no folder may sneak in through it.
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    if (fileType.isEmpty())
        return name;
    return name + QLatin1Char('.') + fileType;
}

} // namespace ExportAssistantFlow

} // namespace wf
