#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace wf {

// The Windows menu grouped by document, as plain items: the menu's own items, then per document (in order of
// display name) a separator, the document's item and its windows (in order of title), then the windows of no
// document after a separator of their own. Windows and documents are known by id only.
class WindowsMenuModel {
public:
    struct Item {
        enum Kind { Fixed, BringAllToFront, Separator, Document, Window };
        Kind kind = Fixed;
        quint64 id = 0;         // the window's or the document's
        quint64 documentId = 0; // a window's document; 0 for none
        QString title;
        bool operator==(const Item&) const = default;
    };
    struct Range {
        qsizetype location = -1; // -1: not found
        qsizetype length = 0;
        bool operator==(const Range&) const = default;
    };
    struct WindowInfo {
        quint64 id = 0;
        QString title;
        bool isFilename = false;
        quint64 documentId = 0;
        QString documentName;
    };

    explicit WindowsMenuModel(QList<Item> fixedItems = {}) : m_items(std::move(fixedItems)) {}

    const QList<Item>& items() const { return m_items; }
    // The window's item, or -1.
    qsizetype indexOfWindow(quint64 id) const;

    void addWindow(const WindowInfo& window);
    void removeWindow(quint64 id);
    // A retitled window; a new name of its document renames the document's group.
    void changeWindow(const WindowInfo& window);
    // The document's group under its new name, moved to where that name sorts.
    void renameDocument(quint64 documentId, const QString& name);

    Range rangeOfItemsForDocument(quint64 documentId) const;
    Range rangeOfDocumentItems() const;
    qsizetype insertionIndexForDocument(const QString& displayName) const;
    qsizetype insertionIndexForString(const QString& title, Range range) const;

    // "Books — Register" from "Register" (the part after the title's last separator) and "Books".
    static QString localisedWindowTitle(const QString& title, const QString& documentName);
    // A document window's menu title: indented, without the document's name in front.
    static QString windowsMenuItemTitle(const QString& title, bool isFilename, const QString& documentName);

private:
    void insert(qsizetype index, Item item);
    // A window's item into its document's group, made under the name when there is none.
    void addItem(Item item, const QString& documentName);

    QList<Item> m_items;
};

} // namespace wf
