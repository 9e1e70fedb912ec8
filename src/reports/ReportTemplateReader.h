#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace wf {

class ObjectContext;
class QueryExpression;
class QueryPredicate;
class ReportReadState;
class ReportSection;
class ReportTemplate;
class ReportXmlNode;

// Reads report files (XML) into report templates. Report files are outside input: every refusal (a malformed
// file, a missing "report" or "sections", a wrong child, an unknown operator, a number out of range, a
// document type that declares entities) is an Error naming the line and column, and a failed read deletes
// every object it made, leaving the template as it was given. The "stylesheet" element is accepted and never
// opened.
class ReportTemplateReader {
public:
    // One built-in template: its identifier (the report file's base name), its place among the templates when
    // the list gives one, and the resource path of its report file.
    struct BuiltInTemplate {
        QString identifier;
        int sortedIndex = 0;
        bool hasSortedIndex = false;
        QString path;
    };

    // The templates the resource list "ReportTemplates" names, by identifier; empty (logged) when the list
    // does not read. An identifier without a report file is skipped with the line
    // "Ignoring undefined report template "<identifier>"".
    static QList<BuiltInTemplate> builtInTemplates();

    // Fills a template that is already in a context (its identifier and sortedIndex set by the caller) from a
    // report file or resource. On false the template is as it was; the caller drops it.
    static bool loadContentsOfFile(ReportTemplate* reportTemplate, const QString& path, Error* error);
    static bool loadContentsOfData(ReportTemplate* reportTemplate, const QByteArray& data, const QString& sourceName,
                                   Error* error);

private:
    friend class ReportSegmentReader;
    static void readReport(ReportReadState& state, const ReportXmlNode* report);
    static void readParameters(ReportReadState& state, const ReportXmlNode* parameters);
    static void readSections(ReportReadState& state, const ReportXmlNode* sections);
    static void readQuery(ReportReadState& state, const ReportXmlNode* node, ReportSection* section);
    static QueryExpression* readExpression(ReportReadState& state, const ReportXmlNode* node);
    static QueryPredicate* readPredicate(ReportReadState& state, const ReportXmlNode* node);
};

} // namespace wf
