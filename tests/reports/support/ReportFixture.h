#pragma once

#include "model/ReportTemplate.h"
#include "reports/ReportTemplateReader.h"
#include "support/LedgerBooks.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/FetchRequest.h"

#include <QString>

namespace wf::test {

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
