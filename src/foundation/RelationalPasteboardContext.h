#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace wf {

class ManagedObject;
class RelationalPasteboardObject;

// One copy or one paste: owns the pasteboard objects it makes and maps each object to its counterpart, so
// that an object reached along several paths is copied or inserted once.
class RelationalPasteboardContext {
public:
    RelationalPasteboardContext();
    ~RelationalPasteboardContext();
    RelationalPasteboardContext(const RelationalPasteboardContext&) = delete;
    RelationalPasteboardContext& operator=(const RelationalPasteboardContext&) = delete;

    // The document whose objects are copied, or into which they are pasted: proxies carry it and their
    // object ids, and a paste into the same document finds them by id.
    const QString& documentIdentifier() const { return m_documentIdentifier; }
    void setDocumentIdentifier(const QString& identifier) { m_documentIdentifier = identifier; }

    RelationalPasteboardObject* make(const QString& entityName, bool isProxy);
    const std::vector<std::unique_ptr<RelationalPasteboardObject>>& objects() const { return m_objects; }

    RelationalPasteboardObject* copyOf(const ManagedObject* object) const { return m_copies.value(object); }
    void setCopy(const ManagedObject* object, RelationalPasteboardObject* copy) { m_copies.insert(object, copy); }
    bool hasPasted(const RelationalPasteboardObject* object) const { return m_pasted.contains(object); }
    // Null for an object that was skipped.
    ManagedObject* pasted(const RelationalPasteboardObject* object) const { return m_pasted.value(object); }
    void setPasted(const RelationalPasteboardObject* object, ManagedObject* pasted) {
        m_pasted.insert(object, pasted);
        if (pasted)
            m_pastedInOrder.append(pasted);
    }
    // The objects made by the paste, in the order they were made.
    const QList<ManagedObject*>& pastedObjects() const { return m_pastedInOrder; }

    // Objects left out of a paste, one line each, for the user.
    const QStringList& skipped() const { return m_skipped; }
    void noteSkipped(const QString& reason) { m_skipped.append(reason); }

private:
    QString m_documentIdentifier;
    std::vector<std::unique_ptr<RelationalPasteboardObject>> m_objects;
    QHash<const ManagedObject*, RelationalPasteboardObject*> m_copies;
    QHash<const RelationalPasteboardObject*, ManagedObject*> m_pasted;
    QList<ManagedObject*> m_pastedInOrder;
    QStringList m_skipped;
};

} // namespace wf
