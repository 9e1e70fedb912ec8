#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace wf {

// An XML document as the OFX reader walks it: elements and merged character data, nothing else. Nodes live
// in one array and link by index, so building, counting and walking need no recursion however deep the file.
class OFXTree {
public:
    static constexpr int MaxDepth = 256;
    static constexpr int32_t None = -1;

    enum class Kind : uint8_t { Document, Element, Text };

    struct Node {
        Kind kind = Kind::Document;
        QString value; // element name or text
        int32_t parent = None;
        int32_t firstChild = None;
        int32_t lastChild = None;
        int32_t nextSibling = None;
    };

    // Fails with the parser's line and message on malformed XML, a document type declaration or nesting past
    // MaxDepth. Text that is only white space is dropped; text around entities arrives as one node.
    bool parse(const QString& xml, QString* error);

    int32_t root() const { return nodes.empty() ? None : 0; }
    const Node& node(int32_t index) const { return nodes[size_t(index)]; }
    // Every node below the root.
    uint32_t numberOfElements() const { return nodes.empty() ? 0 : uint32_t(nodes.size() - 1); }
    // Nodes below the given one (its whole subtree, itself excluded).
    uint32_t numberOfElementsBelow(int32_t index) const;

    std::vector<Node> nodes;

private:
    int32_t append(Kind kind, const QString& value, int32_t parent);
};

} // namespace wf
