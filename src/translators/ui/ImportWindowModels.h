#pragma once

#include "translators/ImportColumns.h"
#include "uikit/ui/OutlineItemModel.h"

#include <QAbstractTableModel>

#include <functional>

namespace wf {

class DelimitedTextReader;

// The matching outlines' model: an imported row still marked as needing its candidates shows as expandable,
// and they are fetched the first time the view asks for its children.
class MatchingOutlineModel : public OutlineItemModel {
public:
    using Fetch = std::function<void(OutlineItem* item)>;
    MatchingOutlineModel(std::shared_ptr<OutlineController> controller, Fetch fetch, QObject* parent = nullptr);

    // The attribute that marks an imported row whose candidates are still to be fetched.
    static inline const QString NeedsUpdateKey = QStringLiteral("needsUpdate");
    static bool needsUpdate(const OutlineItem* item);

    int rowCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    Fetch m_fetch;
};

// The delimited preview: one column per field in display order, the records under the title row.
class ImportPreviewModel : public QAbstractTableModel {
public:
    explicit ImportPreviewModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void reload(const DelimitedTextReader* reader, const QList<ImportColumnInfo>& columns);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const DelimitedTextReader* m_reader = nullptr;
    QList<ImportColumnInfo> m_columns;
};

} // namespace wf
