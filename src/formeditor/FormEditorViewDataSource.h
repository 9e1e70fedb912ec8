#pragma once

#include "platform/core/FourCharCode.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

namespace wf {

class FormEditor;
class Object;

// What a form editor asks of the owner of the form. The editor owns neither the source nor the pages and
// elements it answers. Optional questions answer nothing (std::nullopt) when the source does not take them up.
class FormEditorViewDataSource {
public:
    virtual ~FormEditorViewDataSource() = default;

    // Pages (Objects adopting FormPage) in display order.
    virtual QList<Object*> pages(FormEditor& editor) = 0;
    // The page's elements in drawing order (later on top); an empty list for none.
    virtual QList<Object*> elementsForPage(FormEditor& editor, Object* page) = 0;
    virtual std::optional<QImage> backgroundImageForPage(FormEditor&, Object*) { return std::nullopt; }
    // Nothing: white.
    virtual std::optional<QColor> backgroundColourForPage(FormEditor&, Object*) { return std::nullopt; }
    // Nothing: the source makes no elements, every drop is refused. A null element cancels the drop. The new
    // element is listed by elementsForPage from now on.
    virtual std::optional<Object*> createElementOfType(FormEditor&, FourCharCode) { return std::nullopt; }
    // The element is listed no longer afterwards.
    virtual void deleteElement(FormEditor& editor, Object* element) = 0;
    // A plain value (lists, maps, numbers, strings, data) standing for the element on the pasteboard.
    virtual QVariant pasteboardObjectForElement(FormEditor& editor, Object* element) = 0;
    // A new element listed from now on, or null when the object cannot be made into one.
    virtual Object* makeElementForPasteboardObject(FormEditor& editor, const QVariant& object) = 0;
    virtual void willCopyElements(FormEditor&, const QList<Object*>&) {}
    virtual void didCopyData(FormEditor&, const QByteArray&) {}
    virtual void willPasteData(FormEditor&, const QByteArray&) {}
    virtual void didPasteElements(FormEditor&, const QList<Object*>&) {}
    // Asked while the editor draws captions or badges.
    virtual std::optional<QString> captionForElement(FormEditor&, Object*) { return std::nullopt; }
    virtual std::optional<QList<QImage>> iconBadgesForElement(FormEditor&, Object*) { return std::nullopt; }
    virtual std::optional<QString> toolTipForElement(FormEditor&, Object*) { return std::nullopt; }
};

// Finds misspelled words; the form editor marks them in text fields.
class SpellChecking {
public:
    virtual ~SpellChecking() = default;
    // False without a dictionary: nothing can be marked.
    virtual bool isAvailable() const = 0;
    // The next misspelled word at or after `from`, as (start, length).
    virtual std::optional<std::pair<int, int>> nextMisspelledWord(const QString& text, int from) = 0;
};

} // namespace wf
