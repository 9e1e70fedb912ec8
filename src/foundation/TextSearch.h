#pragma once

#include <QStringView>
#include <array>

namespace wf {

// Whether the text holds the sought text as QString::contains(sought, Qt::CaseInsensitive) finds it. Where both
// are ASCII, whose folding is lower-casing A to Z, they are compared a unit at a time; otherwise Qt folds them.
// A search looks in every cell of every row.
bool containsIgnoringCase(QStringView text, QStringView sought);

// The sought text of containsIgnoringCase() folded once, for a search that looks for it in many texts. It reads
// the sought text's units where they are: they must stay there while this lives.
class SoughtText {
public:
    explicit SoughtText(QStringView sought);
    SoughtText(const SoughtText&) = delete;
    SoughtText& operator=(const SoughtText&) = delete;
    QStringView text() const { return m_sought; }
    bool isIn(QStringView text) const;

private:
    static constexpr qsizetype Longest = 64;
    QStringView m_sought;
    bool m_folded = false; // ASCII of at most Longest units, folded into m_units
    std::array<char16_t, Longest> m_units{};
};

} // namespace wf
