/*
 * Turns XML bytes into a tree of nodes within fixed bounds. The parse keeps a stack whose top is
 * the open element: a start tag hangs a node under it and pushes that node, an end tag pops, and
 * text is hung without pushing. A refusal returns null, and the partial tree is freed with it.
 */
#include "reports/ReportXmlNode.h"

#include "reports/ReportTemplateError.h"

#include <QXmlStreamReader>

namespace wf {

QList<const ReportXmlNode*> ReportXmlNode::elements() const {
    QList<const ReportXmlNode*> out;
    for (const auto& child : children)
        if (child->isElement())
            out.append(child.get());
    return out;
}

std::shared_ptr<ReportXmlNode> ReportXmlNode::parse(const QByteArray& data, const QString& sourceName, Error* error) {
    if (data.size() > MaxBytes) {
        setError(error, ReportTemplateError::make(sourceName, 0, 0,
                                                  QStringLiteral("the file is larger than %1 bytes").arg(MaxBytes)));
        return nullptr;
    }
    QXmlStreamReader reader(data);
    auto document = std::make_shared<ReportXmlNode>();
    // The document node stays at the bottom, so top-level nodes have a parent too. The raw
    // pointers stay valid because the nodes they name are owned through their parents' children.
    QList<ReportXmlNode*> stack{document.get()};
    int elements = 0;
    auto fail = [&](const QString& reason) {
        setError(error, ReportTemplateError::make(sourceName, reader.lineNumber(), reader.columnNumber(), reason));
        return nullptr;
    };
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        switch (token) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty() || !reader.notationDeclarations().isEmpty())
                return fail(QStringLiteral("the document type declaration declares entities"));
            break;
        case QXmlStreamReader::StartElement: {
            if (++elements > MaxElements)
                return fail(QStringLiteral("more than %1 elements").arg(MaxElements));
            // The stack also counts the document node: with 64 allowed, the 64th nested element
            // sees a size of 64 and passes, the 65th sees 65 and is refused.
            if (stack.size() > MaxDepth)
                return fail(QStringLiteral("elements nested deeper than %1").arg(MaxDepth));
            auto node = std::make_shared<ReportXmlNode>();
            node->name = reader.name().toString();
            node->line = reader.lineNumber();
            node->column = reader.columnNumber();
            for (const QXmlStreamAttribute& a : reader.attributes())
                node->attributes.insert(a.qualifiedName().toString(), a.value().toString());
            ReportXmlNode* raw = node.get();
            stack.last()->children.append(std::move(node));
            stack.append(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.removeLast();
            break;
        case QXmlStreamReader::Characters: {
            // Indentation between tags is dropped, but whitespace written in a CDATA section is
            // kept as text.
            if (reader.isWhitespace() && !reader.isCDATA())
                break;
            auto node = std::make_shared<ReportXmlNode>();
            node->kind = Kind::Text;
            node->text = reader.text().toString();
            node->line = reader.lineNumber();
            node->column = reader.columnNumber();
            stack.last()->children.append(std::move(node));
            break;
        }
        case QXmlStreamReader::EntityReference:
            return fail(QStringLiteral("the entity \"%1\" is not one of XML's own").arg(reader.name().toString()));
        default:
            break;
        }
    }
    // atEnd is also true after an error, so malformed or cut-off input leaves the loop too; this
    // test tells it from a finished document.
    if (reader.hasError())
        return fail(reader.errorString());
    return document;
}

} // namespace wf
