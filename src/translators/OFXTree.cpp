#include "translators/OFXTree.h"

#include <QHash>
#include <QXmlStreamReader>

namespace wf {

int32_t OFXTree::append(Kind kind, const QString& value, int32_t parent) {
    const auto index = int32_t(nodes.size());
    Node n;
    n.kind = kind;
    n.value = value;
    n.parent = parent;
    nodes.push_back(std::move(n));
    if (parent != None) {
        Node& p = nodes[size_t(parent)];
        if (p.lastChild == None)
            p.firstChild = index;
        else
            nodes[size_t(p.lastChild)].nextSibling = index;
        p.lastChild = index;
    }
    return index;
}

uint32_t OFXTree::numberOfElementsBelow(int32_t index) const {
    // Nodes are stored in document order, so a subtree is the run up to the next node outside it.
    int32_t end = index;
    while (end != None && nodes[size_t(end)].nextSibling == None)
        end = nodes[size_t(end)].parent;
    const size_t stop = end == None ? nodes.size() : size_t(nodes[size_t(end)].nextSibling);
    return uint32_t(stop - size_t(index) - 1);
}

bool OFXTree::parse(const QString& xml, QString* error) {
    nodes.clear();
    // About one element and one text per "<" pair: enough room up front spares the copies of growing.
    nodes.reserve(size_t(xml.count(u'<')) + 1);
    append(Kind::Document, QString(), None);
    QHash<QStringView, QString> names; // one shared string per element name
    QXmlStreamReader reader(xml);
    int32_t current = 0;
    int depth = 0;
    QString pending; // character data of the current element since its last child
    auto flush = [&] {
        if (!pending.isEmpty()) {
            bool blank = true;
            for (QChar c : std::as_const(pending))
                if (!c.isSpace()) {
                    blank = false;
                    break;
                }
            if (!blank)
                append(Kind::Text, pending, current);
            pending.clear();
        }
    };
    auto fail = [&](const QString& message) {
        if (error)
            *error =
                QStringLiteral("The OFX data could not be read (line %1): %2").arg(reader.lineNumber()).arg(message);
        nodes.clear();
        return false;
    };
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("a document type declaration is not allowed."));
        case QXmlStreamReader::StartElement:
            flush();
            if (++depth > MaxDepth)
                return fail(QStringLiteral("elements are nested more than %1 deep.").arg(MaxDepth));
            {
                const QStringView name = reader.name();
                auto known = names.constFind(name);
                if (known == names.cend()) {
                    const QString copy = name.toString();
                    known = names.insert(QStringView(copy), copy);
                }
                current = append(Kind::Element, *known, current);
            }
            break;
        case QXmlStreamReader::EndElement:
            flush();
            --depth;
            current = nodes[size_t(current)].parent;
            break;
        case QXmlStreamReader::Characters:
            if (current != 0)
                pending += reader.text();
            break;
        case QXmlStreamReader::EntityReference:
            // Only the predefined entities can occur without a DTD; anything else is no text.
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        return fail(reader.errorString());
    return true;
}

} // namespace wf
