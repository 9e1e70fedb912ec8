/*
 * Keeps one flat list in menu order and finds its groups by scanning, with no index stored beside
 * it. Adding a window finds or makes its document's group, then places the item by title within
 * that range; removing the last window of a group takes the document's item and a separator with
 * it. Retitling and renaming are built from removal and insertion, so they sort by the same rules.
 * Any change shifts positions, so a range holds only until the next insertion or removal.
 */
#include "app/WindowsMenuModel.h"

namespace wf {

namespace {
// An em dash and the space after it; the space before it is added by localisedWindowTitle().
const QString TitleSeparator = QString(QChar(0x2014)) + QLatin1Char(' ');
}

qsizetype WindowsMenuModel::indexOfWindow(quint64 id) const {
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].kind == Item::Window && m_items[i].id == id)
            return i;
    return -1;
}

void WindowsMenuModel::insert(qsizetype index, Item item) {
    m_items.insert(qBound(qsizetype(0), index, m_items.size()), std::move(item));
}

void WindowsMenuModel::addWindow(const WindowInfo& window) {
    if (indexOfWindow(window.id) >= 0)
        return;
    const QString title =
        windowsMenuItemTitle(window.title, window.isFilename, window.documentId ? window.documentName : QString());
    addItem(Item{Item::Window, window.id, window.documentId, title}, window.documentName);
}

// With two fixed items, the second being BringAllToFront, a first document gets i = 2: the
// separator goes to 2, the document's item to 3, and the empty range {4, 0} puts the window at 4.
void WindowsMenuModel::addItem(Item item, const QString& documentName) {
    Range range;
    if (item.documentId != 0) {
        range = rangeOfItemsForDocument(item.documentId);
        if (range.location < 0) {
            const Item document{Item::Document, item.documentId, 0, documentName};
            const qsizetype i = insertionIndexForDocument(documentName);
            if (i > 0) {
                insert(i, Item{Item::Separator});
                insert(i + 1, document);
                range = {i + 2, 0};
            } else if (!m_items.isEmpty()) {
                // First in the menu: the document's item leads and its separator follows the group.
                insert(i, Item{Item::Separator});
                insert(i, document);
                range = {i + 1, 0};
            } else {
                insert(i, document);
                range = {i + 1, 0};
            }
        }
    } else {
        const Range documents = rangeOfDocumentItems();
        const qsizetype end = documents.location + documents.length;
        if (!m_items.isEmpty() && end == m_items.size())
            m_items.append(Item{Item::Separator});
        // The range may begin with the separator. Its empty title never compares greater than
        // another, so the window lands behind it.
        range = {end, m_items.size() - end};
    }
    const qsizetype at = insertionIndexForString(item.title, range);
    insert(at, std::move(item));
}

void WindowsMenuModel::removeWindow(quint64 id) {
    const qsizetype i = indexOfWindow(id);
    if (i < 0)
        return;
    m_items.removeAt(i);
    // After the removal, index i holds whatever followed the window. If that is no window of the
    // same document, the group is empty. The document's item goes before the separator, from back
    // to front, so that i - 2 still points at the right item.
    if (i > 0 && m_items[i - 1].kind == Item::Document) {
        const quint64 document = m_items[i - 1].id;
        const bool othersListed =
            i < m_items.size() && m_items[i].kind == Item::Window && m_items[i].documentId == document;
        if (!othersListed) {
            m_items.removeAt(i - 1);
            if (i > 1 && m_items[i - 2].kind == Item::Separator)
                m_items.removeAt(i - 2);
        }
    } else if (!m_items.isEmpty() && m_items.last().kind == Item::Separator) {
        m_items.removeLast();
    }
}

// The window is removed first, so if it was alone in its group, renameDocument() finds no group
// and addWindow() makes one under the new name. Otherwise the remaining windows move first and
// this one joins them.
void WindowsMenuModel::changeWindow(const WindowInfo& window) {
    removeWindow(window.id);
    renameDocument(window.documentId, window.documentName);
    addWindow(window);
}

void WindowsMenuModel::renameDocument(quint64 documentId, const QString& name) {
    const Range range = rangeOfItemsForDocument(documentId);
    if (documentId == 0 || range.location < 1 || m_items[range.location - 1].title == name)
        return;
    // The group moves whole to where its new name sorts; its windows keep their titles until each is retitled.
    const QList<Item> windows = m_items.mid(range.location, range.length);
    // This walks a copy, since each removal shifts m_items and the last one deletes the group. The
    // first addItem() then makes the group again under the new name.
    for (const Item& window : windows)
        removeWindow(window.id);
    for (const Item& window : windows)
        addItem(window, name);
}

// The range covers the windows after the document's item, not that item itself; length 0 means a
// group without windows, location -1 no group.
WindowsMenuModel::Range WindowsMenuModel::rangeOfItemsForDocument(quint64 documentId) const {
    Range range;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (range.location < 0) {
            if (item.kind == Item::Document && item.id == documentId)
                range = {i + 1, 0};
            continue;
        }
        if (item.kind != Item::Window || item.documentId != documentId)
            break;
        ++range.length;
    }
    return range;
}

// Spans from the first document's item to the last document window. For two fixed items,
// separator, document, two windows, separator and a window of no document, the result is {3, 3},
// whose end, 6, is the second separator. Without documents the length is 0 and the location
// follows the leading items that are not windows.
WindowsMenuModel::Range WindowsMenuModel::rangeOfDocumentItems() const {
    Range range{0, 0};
    bool metDocument = false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.kind == Item::Window && item.documentId == 0)
            break;
        if (!metDocument) {
            if (item.kind == Item::Document) {
                metDocument = true;
                range.location = i;
            } else if (item.kind != Item::Window) {
                ++range.location;
            }
        } else if (item.kind == Item::Window) {
            // Set at windows only, so a separator between groups is counted once a later window
            // follows, and a trailing one is not.
            range.length = i - range.location + 1;
        }
    }
    return range;
}

qsizetype WindowsMenuModel::insertionIndexForDocument(const QString& displayName) const {
    bool anyDocument = false;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.kind != Item::Document)
            continue;
        anyDocument = true;
        // One before the document's item is its separator, so the new group goes in front of both.
        if (item.title.compare(displayName) > 0)
            return i > 0 ? i - 1 : 0;
    }
    // Last by name: after the last document's group, so the groups stay in order of name.
    if (anyDocument) {
        const Range documents = rangeOfDocumentItems();
        return documents.location + documents.length;
    }
    for (qsizetype i = 0; i < m_items.size(); ++i)
        if (m_items[i].kind == Item::BringAllToFront)
            return i + 1;
    return 0;
}

// Needs a range already in order of title. An equal title does not stop the scan, so a new window
// goes after those of the same name.
qsizetype WindowsMenuModel::insertionIndexForString(const QString& title, Range range) const {
    qsizetype index = range.location;
    const qsizetype end = qMin(range.location + range.length, m_items.size());
    for (qsizetype i = range.location; i < end; ++i) {
        if (m_items[i].title.compare(title) > 0)
            break;
        ++index;
    }
    return index;
}

QString WindowsMenuModel::localisedWindowTitle(const QString& title, const QString& documentName) {
    const qsizetype at = title.lastIndexOf(TitleSeparator);
    const QString rest = at < 0 ? title : title.mid(at + TitleSeparator.size());
    return documentName + QLatin1Char(' ') + TitleSeparator + rest;
}

// For "Books" the prefix is "Books — ", 8 characters, so "Books — Register" becomes "Register"
// behind four spaces. A title without the prefix is kept whole but still indented; a window
// without a document name is not indented.
QString WindowsMenuModel::windowsMenuItemTitle(const QString& title, bool isFilename, const QString& documentName) {
    if (isFilename || documentName.isEmpty())
        return title;
    const QString prefix = localisedWindowTitle(QString(), documentName);
    const qsizetype at = title.indexOf(prefix);
    return QStringLiteral("    ") + (at < 0 ? title : title.mid(at + prefix.size()));
}

} // namespace wf
