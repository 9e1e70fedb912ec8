#pragma once

#include "model/QueryProjection.h"
#include "model/ReportTemplate.h"
#include "reports/QueryRecord.h"
#include "reports/QueryRecordGroup.h"
#include "reports/ReportTemplateReader.h"
#include "support/LedgerBooks.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"

#include <QString>
#include <functional>

namespace wf::test {

// Every group of a run's tree with its key and totals, depth first, each value shown by text; with the records
// (their objects and values) when records is true.
inline void dumpGroups(const QueryRecordGroup& group, QString& out, const std::function<QString(const QVariant&)>& text,
                       bool records) {
    out += QStringLiteral("G%1").arg(group.nestingLevel());
    if (group.groupKey())
        out += QLatin1Char(' ') + text(group.projectedValueForIdentifier(group.groupKey()->identifier()));
    QStringList keys = group.aggregateValues().keys();
    keys.sort();
    for (const QString& key : keys)
        out += QLatin1Char(' ') + key + QLatin1Char('=') + text(group.aggregateValueForKey(key));
    out += QLatin1Char('\n');
    for (const auto& record : records ? group.records() : decltype(group.records()){}) {
        out += QStringLiteral(" R%1").arg(quintptr(toObject(record->object())));
        const QHash<QString, QVariant> values = record->projectedValues();
        QStringList ids = values.keys();
        ids.sort();
        for (const QString& id : ids)
            out += QLatin1Char(' ') + id + QLatin1Char('=') + text(values.value(id));
        out += QLatin1Char('\n');
    }
    for (const auto& sub : group.subgroups())
        dumpGroups(*sub, out, text, records);
}

// Books with a report template read from XML text.
class ReportFixture : public LedgerBooks {
public:
    ReportTemplate* newTemplate() {
        auto* t = context->insert<ReportTemplate>(ReportTemplate::EntityName);
        t->setLibrary(library);
        return t;
    }
    // Reads the text into a new template; null (and *error) when it does not read.
    ReportTemplate* read(const QString& xml, Error* error = nullptr) {
        ReportTemplate* t = newTemplate();
        Error e;
        if (!ReportTemplateReader::loadContentsOfData(t, xml.toUtf8(), QStringLiteral("test.report"), &e)) {
            if (error)
                *error = e;
            context->deleteObject(t);
            return nullptr;
        }
        return t;
    }
    // A report of one section whose query is the given inner XML.
    static QString withQuery(const QString& query, const QString& more = {}) {
        return QStringLiteral("<report><sections><section><query>%1</query>%2</section></sections></report>")
            .arg(query, more);
    }
    // Objects of the context that are not deleted, over every root entity.
    qsizetype liveObjects() const {
        qsizetype n = 0;
        for (const EntityDescription* e : context->model().entities())
            if (!e->parent())
                n += context->executeFetch(FetchRequest(e->name())).size();
        return n;
    }
};

} // namespace wf::test
