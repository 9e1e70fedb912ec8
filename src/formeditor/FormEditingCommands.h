#pragma once

#include "platform/core/FourCharCode.h"

#include <QByteArray>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace wf {

class FormEditor;
class Object;

// The form editor's Edit commands over the selection (Cut, Copy, Paste, Duplicate, Delete, the arrow keys'
// nudge) and the palette's drops, each one named undo step. The archive is a typed stream of the data source's
// plain pasteboard objects; pasted elements cascade from the originals. The data source's questions name the
// editor, so the commands are given the editor and use only its public functions.
class FormEditingCommands {
public:
    static inline const QString PboardType = QStringLiteral("FormEditorPboardType");
    static inline const QString ElementTypeKey = QStringLiteral("FormElementType");
    static inline const QString ElementPropertiesKey = QStringLiteral("FormElementProperties");
    static inline const QString DefaultButtonTitleKey = QStringLiteral("DefaultButtonTitle");

    explicit FormEditingCommands(FormEditor& editor) : m_editor(editor) {}

    QPointF pasteCascadeOffset() const { return m_cascadeOffset; }
    void setPasteCascadeOffset(const QPointF& offset) { m_cascadeOffset = offset; }
    // The elements were chosen afresh: the next paste cascades from the first step again.
    void restartPasteCascade() { m_cascadeOffset = QPointF(20, 20); }
    unsigned pasteCascadeCount() const { return m_cascadeCount; }
    void setPasteCascadeCount(unsigned count) { m_cascadeCount = count; }

    // Null when nothing is selected.
    QByteArray copyToArchive();
    // Empty archive: nothing to paste. Answers the new elements.
    QList<Object*> pasteFromArchive(const std::optional<QByteArray>& archive, const QString& undoName);
    QByteArray cut();
    QByteArray copy();
    QList<Object*> paste(const std::optional<QByteArray>& archive);
    QList<Object*> duplicate();
    void deleteSelection(const QString& undoName = QStringLiteral("Delete"));
    // True when the element was kept on the edited page.
    bool offsetPastedElement(Object* element);
    // Moves each selected element, without snapping, as one undo step.
    void nudge(double dx, double dy);

    // A palette entry dropped with its image's top-left at the point; false refuses the drop.
    bool performPaletteDrop(const std::optional<QByteArray>& archive, const QPointF& imageTopLeft);
    static QByteArray paletteArchive(FourCharCode type, const QVariantMap& properties,
                                     const QString& defaultButtonTitle = {});

private:
    bool editedPageIsUsable() const;
    static void applyDroppedProperties(Object* element, const QVariantMap& properties);

    FormEditor& m_editor;
    QPointF m_cascadeOffset{20, 20};
    unsigned m_cascadeCount = 1;
};

} // namespace wf
