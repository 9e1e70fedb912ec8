/*
 * Completes typed text from a sorted list of strings and converts between those strings and the
 * values they stand for. Loading inserts each string at its sorted place, with an optional object
 * at the same index in a second list. While the user types, isPartialStringValid() splits off the
 * last typed character, asks completion() for the best candidate and selects the part that was
 * filled in. Finished text goes through readObjectValue(), which looks it up with the same binary
 * search. The searches hold only while the list stays sorted by m_compare.
 */
#include "foundation/TypeAheadFormatter.h"

#include "platform/core/Exception.h"

#include <algorithm>

namespace wf {

int TypeAheadFormatter::caseInsensitiveCompare(const QString& a, const QString& b) {
    const int result = a.compare(b, Qt::CaseInsensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

int TypeAheadFormatter::compare(const QString& a, const QString& b) {
    const int result = a.compare(b, Qt::CaseSensitive);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

// Gives a place even for a string that is not listed, up to the size of the list, so callers must
// check what stands there. Among equal strings it may land on any of them.
qsizetype TypeAheadFormatter::insertionIndex(const QString& string) const {
    const CompareFunction compare = m_compare;
    return Sorting::sortedIndexOfObject(m_stringValues, string,
                                        [compare](const QVariant& element, const QVariant& object) {
                                            return compare(element.toString(), object.toString());
                                        });
}

void TypeAheadFormatter::loadStringValues(const QStringList& strings) {
    m_stringValues.clear();
    m_objectValues.clear();
    m_hasObjectValues = false;
    m_stringValues.reserve(strings.size());
    // Equal strings are all kept, next to each other.
    for (const QString& string : strings)
        m_stringValues.insert(insertionIndex(string), string);
}

void TypeAheadFormatter::loadStringValues(const QStringList& strings, const QVariantList& objects) {
    WF_ASSERT(strings.size() == objects.size());
    m_stringValues.clear();
    m_objectValues.clear();
    m_hasObjectValues = true;
    m_stringValues.reserve(strings.size());
    m_objectValues.reserve(objects.size());
    for (qsizetype i = 0; i < strings.size(); ++i) {
        // One index serves both lists, which keeps each object paired with its string. It must be
        // found before either insertion.
        const qsizetype index = insertionIndex(strings.at(i));
        m_stringValues.insert(index, strings.at(i));
        m_objectValues.insert(index, objects.at(i));
    }
}

QStringList TypeAheadFormatter::stringValues() const {
    QStringList strings;
    strings.reserve(m_stringValues.size());
    for (const QVariant& string : m_stringValues)
        strings.append(string.toString());
    return strings;
}

QString TypeAheadFormatter::prefixForPartialString(const QString& text) {
    return text.isEmpty() ? QString(text) : text.left(text.size() - 1);
}

QString TypeAheadFormatter::typeAheadCharacterForPartialString(const QString& text) {
    return text.isEmpty() ? text : text.right(1);
}

// Answers a position in the whole candidate, not one counted from the prefix: for prefix "Jo" and
// character "n", "Johnson" gives 3 and "Jones" gives 2. The search begins after the prefix, so its
// own letters never match.
qsizetype TypeAheadFormatter::rangeOfCharacter(const QString& character, const QString& candidate,
                                               const QString& prefix) {
    if (character.isEmpty() || candidate.isNull() || prefix.size() > candidate.size())
        return -1;
    return candidate.indexOf(character, prefix.size(), Qt::CaseInsensitive);
}

// Among the accepted candidates that begin with the prefix, picks the one where the character
// comes soonest after it; on a tie the earlier in the list wins. With "Jo" and "n", "Jones" at 2
// beats "Johnson" at 3, although "Johnson" is sorted first.
TypeAheadFormatter::Completion TypeAheadFormatter::completion(const QString& prefix, const QString& character) const {
    Completion best;
    for (qsizetype i = insertionIndex(prefix); i < m_stringValues.size(); ++i) {
        const QString candidate = m_stringValues.at(i).toString();
        const qsizetype position = rangeOfCharacter(character, candidate, prefix);
        // The limit counts characters from the end of the prefix, so 1 accepts only a character
        // directly after it; 0 sets no limit. For "Jo" and "n", "Johnson" has a distance of 3 - 2
        // + 1 = 2.
        if (m_typeAheadLimit > 0 && (position < 0 || position - prefix.size() + 1 > qsizetype(m_typeAheadLimit)))
            continue;
        if (!prefix.isEmpty() && !candidate.startsWith(prefix, Qt::CaseInsensitive))
            break;
        if (m_delegate &&
            !m_delegate->shouldAcceptObjectValue(*this, m_hasObjectValues ? m_objectValues.at(i) : QVariant(candidate)))
            continue;
        if (position >= 0 && (best.index < 0 || position < best.position)) {
            best.index = i;
            best.position = position;
        }
        // Position 0 can occur only with an empty prefix, and no later candidate can improve on
        // it.
        if (best.index >= 0 && best.position == 0)
            break;
    }
    return best;
}

QString TypeAheadFormatter::typeAheadStringWithPrefix(const QString& prefix, const QString& character) const {
    const Completion found = completion(prefix, character);
    return found.index < 0 ? QString() : m_stringValues.at(found.index).toString();
}

QString TypeAheadFormatter::completionForTypedText(const QString& text) const {
    if (text.isEmpty())
        return {};
    const auto accepted = [&](qsizetype i) {
        return !m_delegate || m_delegate->shouldAcceptObjectValue(*this, m_hasObjectValues ? m_objectValues.at(i)
                                                                                           : m_stringValues.at(i));
    };
    // The first string not before the text: the strings that begin with it follow it in the sorted list.
    const auto first = std::partition_point(m_stringValues.cbegin(), m_stringValues.cend(),
                                            [&](const QVariant& s) { return m_compare(s.toString(), text) < 0; });
    qsizetype i = first - m_stringValues.cbegin();
    // A name typed in full is never completed to a longer one, even when it may not be chosen.
    bool exact = false;
    // Several entries may share one string but carry different objects, so the delegate is asked
    // about each before the text is given up.
    for (; i < m_stringValues.size() && m_compare(m_stringValues.at(i).toString(), text) == 0; ++i) {
        if (accepted(i))
            return m_stringValues.at(i).toString();
        exact = true;
    }
    if (exact)
        return {};
    // Strings that begin with the text stand together, so the first that does not ends the search.
    // The result is the first one accepted, with no preference for shorter strings.
    for (; i < m_stringValues.size(); ++i) {
        const QString candidate = m_stringValues.at(i).toString();
        if (m_compare(candidate.left(text.size()), text) != 0)
            break;
        if (accepted(i))
            return candidate;
    }
    return {};
}

// Answers true to leave the text as typed, and false after writing both a replacement and a new
// selection. Typing "o" after "J" with "Jones" listed gives prefix "J", a movement of 1 and a
// selection from 2, so "nes" is selected and the next key replaces it.
bool TypeAheadFormatter::isPartialStringValid(QString* partialString, IndexRange* proposedSelectedRange,
                                              const QString& originalString, IndexRange originalSelectedRange,
                                              QString* errorDescription) const {
    if (!partialString || !proposedSelectedRange)
        return true;
    const QString text = *partialString;
    if (text.isEmpty() && m_allowsEmptyString)
        return true;
    // A proposed caret outside the text would otherwise give a wrong split. Only what stands
    // before the caret is used to find a completion.
    const qsizetype caret = std::clamp<qsizetype>(proposedSelectedRange->location, 0, text.size());
    // The selection was deleted: free text may stay as it is.
    if (!m_requiresValidation && caret == originalSelectedRange.location && originalSelectedRange.length > 0)
        return true;

    const QString typed = text.left(caret);
    const QString prefix = prefixForPartialString(typed);
    const QString character = typeAheadCharacterForPartialString(typed);
    const Completion found = completion(prefix, character);
    const QString candidate = found.index < 0 ? QString() : m_stringValues.at(found.index).toString();
    qsizetype movement = caret - originalSelectedRange.location;

    QString replacement;
    if (m_requiresValidation) {
        if (found.index >= 0) {
            replacement = candidate;
        } else {
            // A refused key brings back the earlier text. If "Jones" had "ones" selected and "x"
            // is typed, the prefix is "J" and the movement 0, so the selection starts at 1 again,
            // as before the key.
            replacement = originalString;
            movement = 0;
        }
    } else {
        // Free text completes only when the typed character continues the candidate; spreading a
        // completion around a character found further on would rewrite what was typed.
        if (found.index < 0 || found.position != prefix.size())
            return true;
        // Keeps the typed letters as they are and takes just the rest from the candidate: "jo"
        // with "Jones" becomes "jones".
        replacement = prefix + character + candidate.mid(prefix.size() + 1);
    }
    // Characters skipped to reach the typed one count as entered. For "Jo" and "n" with "Johnson"
    // this is 3 - 2 = 1, so the selection starts at 2 + 1 + 1 = 4 and covers "son".
    const qsizetype further = found.index < 0 ? 0 : found.position - prefix.size();
    const qsizetype start = std::clamp<qsizetype>(prefix.size() + movement + further, 0, replacement.size());
    *partialString = replacement;
    *proposedSelectedRange = IndexRange{start, replacement.size() - start};
    return false;
}

bool TypeAheadFormatter::readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const {
    // Where empty text is allowed it succeeds without writing to value, which keeps what the
    // caller put there.
    if (text.isEmpty()) {
        if (m_allowsEmptyString)
            return true;
        *errorDescription = QStringLiteral("A value is required.");
        return false;
    }
    if (!m_requiresValidation) {
        *value = text;
        return true;
    }
    const qsizetype index = insertionIndex(text);
    // Equality is judged by m_compare, so the value returned has the listed spelling, which may
    // differ from the text if that comparison ignores case.
    if (index >= m_stringValues.size() || m_compare(m_stringValues.at(index).toString(), text) != 0) {
        *errorDescription = QStringLiteral("\"%1\" is not in the list.").arg(text.left(80));
        return false;
    }
    *value = m_hasObjectValues ? m_objectValues.at(index) : m_stringValues.at(index);
    return true;
}

QString TypeAheadFormatter::stringForObjectValue(const QVariant& value) const {
    if (!m_requiresValidation)
        return value.isValid() ? value.toString() : QString();
    if (!value.isValid())
        return QString();
    if (m_hasObjectValues) {
        // Objects are not sorted, so this is a linear search by equality; when equal objects are
        // listed, the first one's string is shown.
        const qsizetype index = m_objectValues.indexOf(value);
        return index < 0 ? QString() : m_stringValues.at(index).toString();
    }
    QVariant listed;
    QString error;
    const QString text = value.toString();
    // Without objects the lookup for reading is reused, so a value outside the list shows as a
    // null string. The error text is discarded, since display has no way to report it.
    if (text.isEmpty() || !readObjectValue(&listed, text, &error))
        return QString();
    return listed.toString();
}

} // namespace wf
