#pragma once

#include "foundation/Formatter.h"
#include "foundation/Sorting.h"

#include <QStringList>
#include <QVariantList>

namespace wf {

class TypeAheadFormatter;

// May veto the candidates a type-ahead formatter offers.
class TypeAheadFormatterDelegate {
public:
    virtual ~TypeAheadFormatterDelegate() = default;
    // The candidate's object, or its string when the formatter has no objects.
    virtual bool shouldAcceptObjectValue(const TypeAheadFormatter& formatter, const QVariant& objectValue) = 0;
};

// Completes typed text from a sorted list of strings, and reads listed strings as the objects
// that belong to them. Editing goes through isPartialStringValid, a pure function of the
// field's text and selections; the widget adapter applies its answer.
class TypeAheadFormatter : public Formatter {
public:
    // Three-way string orderings (-1, 0, 1) that also decide which strings are the same.
    using CompareFunction = int (*)(const QString& a, const QString& b);
    static int caseInsensitiveCompare(const QString& a, const QString& b);
    static int compare(const QString& a, const QString& b);

    TypeAheadFormatter() = default;

    void loadStringValues(const QStringList& strings);
    // Both lists have the same length; each object belongs to the string at its index.
    void loadStringValues(const QStringList& strings, const QVariantList& objects);
    QStringList stringValues() const;
    // Empty when the strings were loaded without objects.
    const QVariantList& objectValues() const { return m_objectValues; }
    bool hasObjectValues() const { return m_hasObjectValues; }

    CompareFunction compareSelector() const { return m_compare; }
    void setCompareSelector(CompareFunction compare) { m_compare = compare ? compare : caseInsensitiveCompare; }
    bool requiresValidation() const { return m_requiresValidation; }
    void setRequiresValidation(bool validates) { m_requiresValidation = validates; }
    bool allowsEmptyString() const { return m_allowsEmptyString; }
    void setAllowsEmptyString(bool allows) { m_allowsEmptyString = allows; }
    // How far after the typed text its last character may lie in a candidate (0: anywhere).
    unsigned typeAheadLimit() const { return m_typeAheadLimit; }
    void setTypeAheadLimit(unsigned limit) { m_typeAheadLimit = limit; }
    // Not owned.
    TypeAheadFormatterDelegate* delegate() const { return m_delegate; }
    void setDelegate(TypeAheadFormatterDelegate* delegate) { m_delegate = delegate; }

    static QString prefixForPartialString(const QString& text);
    static QString typeAheadCharacterForPartialString(const QString& text);
    // Where the character first stands in the candidate at or after the prefix's length,
    // ignoring case; -1 when it does not (or there is no candidate or character).
    static qsizetype rangeOfCharacter(const QString& character, const QString& candidate, const QString& prefix);
    // The listed string that the prefix and the next character lead to; a null string for none.
    QString typeAheadStringWithPrefix(const QString& prefix, const QString& character) const;

    // The listed string that a field's text completes to while typed: the first one, in list order and
    // accepted by the delegate, that begins with the whole text; a listed string equal to the text wins over
    // every longer one, and when the delegate refuses it nothing is offered. A null string for none.
    QString completionForTypedText(const QString& text) const;

    // After a keystroke: answers whether the text may stand as typed; when not, partialString and
    // proposedSelectedRange hold the replacement text and selection.
    bool isPartialStringValid(QString* partialString, IndexRange* proposedSelectedRange, const QString& originalString,
                              IndexRange originalSelectedRange, QString* errorDescription) const;

    QString stringForObjectValue(const QVariant& value) const override;

protected:
    bool readObjectValue(QVariant* value, const QString& text, QString* errorDescription) const override;
    bool readsEmptyText() const override { return true; }

private:
    qsizetype insertionIndex(const QString& string) const;
    // The completion and the position of the character in it.
    struct Completion {
        qsizetype index = -1;
        qsizetype position = -1;
    };
    Completion completion(const QString& prefix, const QString& character) const;

    QVariantList m_stringValues; // QStrings, for the sorted-array search
    QVariantList m_objectValues;
    bool m_hasObjectValues = false;
    CompareFunction m_compare = caseInsensitiveCompare;
    bool m_requiresValidation = true;
    bool m_allowsEmptyString = true;
    unsigned m_typeAheadLimit = 0;
    TypeAheadFormatterDelegate* m_delegate = nullptr;
};

} // namespace wf
