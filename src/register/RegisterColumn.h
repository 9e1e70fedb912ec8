#pragma once

#include "foundation/TextSearch.h"
#include "platform/core/Alert.h"
#include "platform/core/KeyValueTable.h"
#include "register/RegisterColumnHost.h"
#include "uikit/OutlineItem.h"
#include "uikit/TableColumnDefinition.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>
#include <typeinfo>
#include <vector>

namespace wf {

class CalendarDateFormatter;
class Currency;
class Formatter;
class GenericGroup;
class LedgerTransaction;
class MoneyFormatter;
class ManagedObject;
class TemplateTransaction;

// What a cell shows: one preparation for the view, searching, copying and printing.
struct CellContent {
    QVariant value;
    QString text;
    QColor textColour; // invalid: the standard text colour
    bool bold = false;
    bool enabled = true;
    bool checkBox = false;
    bool checked = false;
    QString image;          // an image at the right edge, by name
    QString toolTip;        // why the image is there
    bool suggested = false; // a memorized value shown while a name is typed
};

// One column of the register, made once from its definition in the register's column files: what a row's cell
// holds and shows, whether it may be edited, how typed text reads, how a value reaches the books, its
// completions and its sort key. The identifier picks the kind; kinds that behave alike share a class.
class RegisterColumn {
public:
    using Host = RegisterColumnHost;

    // Typed text read into a value; a non-empty error refuses it, and the cell shows why.
    struct Reading {
        QVariant value;
        QString error;
    };

    static std::unique_ptr<RegisterColumn> make(const QVariantMap& definition, Host& pane);
    // Made by make(): the kinds inherit this constructor.
    RegisterColumn(const QString& identifier, Host& pane);
    // A column no definition names, for keys asked by name: shown as read, committed as typed.
    static std::unique_ptr<RegisterColumn> undefined(const QString& identifier, Host& pane);
    virtual ~RegisterColumn();
    RegisterColumn(const RegisterColumn&) = delete;
    RegisterColumn& operator=(const RegisterColumn&) = delete;

    // As the definition says.
    QString identifier;
    QString title;
    bool editable = false;
    bool sortable = false;
    bool visible = false;
    bool isOutlineColumn = false;
    double width = 80;
    TableColumnDefinition definition;
    std::shared_ptr<Formatter> formatter; // null: values shown as they are
    bool isDate = false;
    bool isMoney = false;
    bool isCheckBox = false;

    // The value of a leg's row (entered, memorized or scheduled).
    virtual QVariant value(ManagedObject* leg, OutlineItem& item) const;
    // A group's row: by default the value of its last shown row.
    virtual QVariant groupValue(GenericGroup* group, OutlineItem& item) const;
    // The value of any row.
    QVariant valueOf(OutlineItem& item) const;
    // The whole cell: value, text, colour, image.
    CellContent content(OutlineItem& item, double width, bool selected) const;
    // Only the text the cell shows, as content() gives it: what a search looks in.
    QString shownText(OutlineItem& item, double width) const;
    // A figure of the whole register (a balance caption) in the currency's look, as the rows of that currency
    // show theirs in this column.
    QString figureText(const QVariant& value, const Currency* currency) const;
    // Whether shownText() holds the text, case-insensitively; an amount whose formatter could show no such text
    // is not formatted.
    bool showsText(OutlineItem& item, double width, const QString& text) const;
    // A row as a search reads it once for all its cells: its object, whether it is a group's or a plain leg, and
    // what the cells ask in turn.
    struct Row {
        ManagedObject* object = nullptr;
        bool group = false;
        LedgerTransaction* plain = nullptr; // the object, when it is a plain leg
        // Read once a cell asked: whether the row is being edited, and the leg's currency as its amounts look by it.
        mutable std::optional<bool> edited;
        mutable std::optional<const Currency*> currency;
    };
    static Row rowOf(const OutlineItem& item);
    // showsText() of a row already read.
    bool showsText(OutlineItem& item, const Row& row, double width, const QString& text) const;
    // The text an editor opens with.
    QString editingString(OutlineItem& item) const;

    // Whether a leg's cell may be edited (the definition's flag is asked first).
    virtual bool isEditable(ManagedObject* leg) const;
    virtual bool isEditableInGroup() const { return false; }

    // Typed, trimmed, non-empty text into a value; by default through the formatter.
    virtual Reading read(const QString& text) const;
    // A figure typed in the currency's look, as figureText() shows it (its places, its code where the accounts mix
    // currencies), into a value; a column of no money reads as read() does.
    Reading readFigure(const QString& text, const Currency* currency) const;
    // Whether a cleared leg asks before this column changes it.
    virtual bool guardsClearedLegs() const { return false; }
    // What to ask before committing the value, if anything.
    virtual std::optional<Alert> confirmation(OutlineItem&, const QVariant&) const { return std::nullopt; }
    // The value into the leg, inside the caller's undo step. A value the books refuse throws its reason.
    virtual void commit(const QVariant& value, ManagedObject* leg, OutlineItem& item) const;
    virtual void commitToGroup(const QVariant& value, GenericGroup* group) const;

    virtual QStringList completions() const { return {}; }
    virtual bool acceptsCompletion(const QString& candidate) const;
    // The key the rows sort by when the column's heading is clicked.
    virtual QString sortKeyPath() const { return identifier; }
    // What a memorized transaction suggests for the cell while its name is typed.
    virtual QVariant suggestedValue(TemplateTransaction* memorized) const;

    // Whether the object answers every key of the path, asked of its class and entity, not by trying.
    static bool answersKeyPath(const ManagedObject* object, const QString& keyPath);
    // The value at the path; nothing when the object does not answer it.
    static QVariant keyPathValue(const ManagedObject* object, const QString& keyPath);
    static bool isEmptyValue(const QVariant& v);

protected:
    // Text, colour and image from the value; the cell's value is set.
    virtual void dress(CellContent& cell, ManagedObject* leg, OutlineItem& item, double width, bool selected) const;
    // The text alone, which dress() sets through this.
    virtual void dressText(CellContent& cell, ManagedObject* leg, OutlineItem& item, double width) const;
    // The value as the cell shows it in the width.
    virtual QString text(const QVariant& value, ManagedObject* leg, double width) const;
    // False when the text dressText() would give the valued cell cannot hold the text looked for: an amount its
    // money formatter could show in no such text. A kind that words its cells otherwise says true.
    virtual bool dressedTextMayHold(const CellContent& cell, ManagedObject* leg, const QString& text) const;
    // True when the leg's value is an amount or nothing, never a text or a date, and is worded by text(): a
    // search then asks whether the leg's money look may show the text before reading the value.
    virtual bool holdsOnlyAmounts(ManagedObject*) const { return false; }
    // Whether a plain leg's cell, not being edited, shows the text, read straight from the leg where the kind
    // knows how its value and text are made; none where it does not, and the value is read and dressed.
    virtual std::optional<bool> plainLegShowsText(LedgerTransaction&, double /*width*/, const QString& /*text*/) const {
        return std::nullopt;
    }
    // The text last looked for, folded once.
    const SoughtText& sought(const QString& text) const;
    // Whether the text of a date shows the text; rows in date order share their days.
    bool dateShowsText(const QDateTime& date, ManagedObject* leg, double width, const QString& text) const;
    // How the leg's amounts show, each part unset left as the column's formatter has it.
    struct MoneyLook {
        std::optional<bool> displaysCurrency;
        std::optional<QString> currencyCode;
        std::optional<unsigned> decimalPlaces;
        bool operator==(const MoneyLook&) const = default;
    };
    // Amounts and balances: codes show when the shown accounts mix currencies. A kind that looks otherwise says
    // so in lookCurrency() too.
    virtual MoneyLook moneyLook(ManagedObject* leg) const;
    // The currency whose look moneyLook() gives the leg, where it depends on nothing else of the leg than that
    // currency (a search then judges each currency's look once); none where it does. The row's, when given, keeps
    // the leg's currency for its other cells.
    virtual std::optional<const Currency*> lookCurrency(ManagedObject* leg, const Row* row) const;
    // Whether the shown accounts are kept in more than one currency: amounts then show their codes.
    bool accountsMixCurrencies() const;
    // The value set by key path when the object answers it.
    void setIfAnswered(ManagedObject* object, const QVariant& value, const QString& keyPath) const;

    Host& m_pane;
    bool m_coloursBySign = false; // gains green, losses red
    bool m_blankInGroups = false;

private:
    // The cell's value (or the memorized suggestion in its place) and weight, before it is dressed.
    CellContent valued(OutlineItem& item, ManagedObject* object, bool group) const;
    // The value of a row whose object and kind are known.
    QVariant valueOf(OutlineItem& item, ManagedObject* object, bool group) const;
    // Formatters made ready for a date style or a money look, kept while the user's defaults stay as they were:
    // a screen of rows, or a search through every row, would otherwise build one per cell.
    struct Formatters;
    const CalendarDateFormatter& dateFormatter(int style) const;
    const MoneyFormatter& moneyFormatter(const MoneyFormatter& column, const MoneyLook& look) const;
    mutable std::unique_ptr<Formatters> m_formatters;
    // The column's formatter as a money formatter, or null: cast once per formatter.
    const MoneyFormatter* columnMoneyFormatter() const;
    // The look of figureText() in a currency.
    MoneyLook figureLook(const Currency* currency) const;
    // Text into a value through the given formatter; money the books could not keep exactly is refused.
    Reading readThrough(const Formatter& reader, const QString& text) const;
    mutable const Formatter* m_castFormatter = nullptr;
    mutable const std::type_info* m_castType = nullptr;
    mutable const MoneyFormatter* m_castMoney = nullptr;
    // Whether the leg's amounts, as the column's money formatter shows them in the leg's look, may hold the text;
    // none when the column formats no money.
    std::optional<bool> moneyMayShow(ManagedObject* leg, const QString& text, const Row* row) const;
    // Whether the look of a currency may show a text, as last judged: good while the books, the user's defaults,
    // the accounts' mix and the text (held, so that no other text takes its place) stay as they were.
    struct LookAnswer {
        const Currency* currency = nullptr;
        bool mixed = false;
        quint64 writes = 0;
        quint64 defaults = 0;
        QString text;
        bool may = false;
    };
    mutable std::optional<LookAnswer> m_lookAnswer;
    // Whether the text of a date holds a text, as last judged: rows in date order share their days. Good for an
    // equal date of the same kind while the style, the user's defaults and the text (held) stay as they were.
    struct DateAnswer {
        QDateTime date;
        int style = 0;
        quint64 defaults = 0;
        QString text;
        bool found = false;
    };
    mutable std::optional<DateAnswer> m_dateAnswer;
    // The text last looked for, folded once.
    struct Sought {
        explicit Sought(const QString& text) : text(text), folded(this->text) {}
        QString text; // held, so that its units stay where the folded text reads them
        SoughtText folded;
    };
    mutable std::optional<Sought> m_sought;
    // Whether legs answer the identifier, by the class's key table and the entity last asked about: the view
    // asks every row as it lays them out, and a plain key's answer depends on nothing else.
    struct EditableAnswer {
        const void* table = nullptr;
        const void* entity = nullptr;
        bool answers = false;
    };
    mutable std::optional<EditableAnswer> m_editableAnswer;
    // Whether the identifier is a path of several keys, judged for the identifier's text held here.
    bool isKeyPath() const;
    mutable QString m_keyPathOf;
    mutable bool m_isKeyPath = false;
    // The identifier's accessor in the key table last read from, when it is a plain key the table holds.
    struct PlainKey {
        const KeyValueTable* table = nullptr;
        const KeyValueTable::Accessor* accessor = nullptr;
    };
    mutable PlainKey m_plainKey;
};

// The columns of a register, in definition order and by identifier.
class RegisterColumnList {
public:
    class const_iterator {
    public:
        using Base = std::vector<std::unique_ptr<RegisterColumn>>::const_iterator;
        explicit const_iterator(Base it) : m_it(it) {}
        const RegisterColumn& operator*() const { return **m_it; }
        const RegisterColumn* operator->() const { return m_it->get(); }
        const_iterator& operator++() {
            ++m_it;
            return *this;
        }
        bool operator==(const const_iterator&) const = default;

    private:
        Base m_it;
    };

    const_iterator begin() const { return const_iterator(m_columns.begin()); }
    const_iterator end() const { return const_iterator(m_columns.end()); }
    bool isEmpty() const { return m_columns.empty(); }
    qsizetype size() const { return qsizetype(m_columns.size()); }
    // The view asks by the same identifiers over and over (for each row it lays out): the last one asked,
    // held so that its text stays as it was, is known by where its text lies.
    const RegisterColumn* find(const QString& identifier) const {
        if (identifier.constData() != m_lastAsked.constData() || identifier.size() != m_lastAsked.size()) {
            m_lastAsked = identifier;
            m_lastFound = m_byIdentifier.value(identifier);
        }
        return m_lastFound;
    }
    void append(std::unique_ptr<RegisterColumn> column);
    void clear();
    // Counts the changes of the list: columns found by identifier are the same while it stays.
    quint64 version() const { return m_version; }

private:
    std::vector<std::unique_ptr<RegisterColumn>> m_columns;
    QHash<QString, const RegisterColumn*> m_byIdentifier;
    quint64 m_version = 0;
    mutable QString m_lastAsked;
    mutable const RegisterColumn* m_lastFound = nullptr;
};

} // namespace wf
