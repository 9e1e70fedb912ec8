#pragma once

#include "platform/core/Error.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace wf {

// A report file parsed into a tree that keeps where each node stood. Element and character-data nodes only:
// whitespace-only text, comments and processing instructions are dropped. Report files are outside input: the
// parse refuses document type declarations that declare entities, and bounds the size, the depth, the number
// of elements and the text.
class ReportXmlNode {
public:
    static constexpr qsizetype MaxBytes = 4 * 1024 * 1024;
    static constexpr int MaxDepth = 64;
    static constexpr int MaxElements = 200000;

    enum class Kind { Element, Text };

    Kind kind = Kind::Element;
    // The element's name, or the characters of a text node.
    QString name;
    QString text;
    QHash<QString, QString> attributes;
    QList<std::shared_ptr<ReportXmlNode>> children;
    qint64 line = 0;
    qint64 column = 0;

    bool isElement() const { return kind == Kind::Element; }
    QString attribute(const QString& key) const { return attributes.value(key); }
    bool hasAttribute(const QString& key) const { return attributes.contains(key); }
    QList<const ReportXmlNode*> elements() const;

    // The document node (its children are the top level), or null with *error set (line and column included).
    static std::shared_ptr<ReportXmlNode> parse(const QByteArray& data, const QString& sourceName, Error* error);
};

} // namespace wf
