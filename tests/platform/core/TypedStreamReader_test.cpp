/*
 * Feeds TypedStreamReader hand-built, damaged and freshly archived streams and checks the values
 * and error codes that come back. Small helpers compose the hand-built streams from bytes, and
 * codeOf reduces a read to one number. Strings for types and class names are numbered in one
 * series, objects and classes in another, both from 0, and a reference is 0x92 plus that number,
 * so these inputs depend on the exact order of their parts. Node and SetValue write custom content
 * through the writer, and NodeReader supplies the callbacks that read nodes back.
 */
#include "platform/core/AttributedText.h"
#include "platform/core/Exception.h"
#include "platform/core/Object.h"
#include "platform/core/TypedStreamCodable.h"
#include "platform/core/TypedStreamReader.h"
#include "platform/core/TypedStreamWriter.h"

#include <QColor>
#include <QDateTime>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace wf;

namespace {

// Hand-made big-endian streams for inputs the writer never produces.
QByteArray bytes(std::initializer_list<int> list) {
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}
// 0x84 announces a new string, followed by its length and its bytes. The length is written as a
// single byte, so s may have at most 127 bytes; larger numbers need a prefixed, wider form.
QByteArray newString(const QByteArray& s) { return bytes({0x84, int(s.size())}) + s; }
// 0x0b is the length of the signature, 11 bytes. 0x81 announces a two-byte integer, here 0x03e8,
// which is 1000.
QByteArray header() { return bytes({0x04, 0x0b}) + "typedstream" + bytes({0x81, 0x03, 0xe8}); }
// A new object of a new class whose superclass is a new NSObject; the slots it takes: object, class, NSObject.
QByteArray newObjectOfNewClass(const QByteArray& name, int version = 0) {
    // The first 0x84 opens the object and the second its class; the one after the version opens
    // the superclass, and 0x85 ends the chain. The caller still has to add the content and the
    // closing 0x86.
    return bytes({0x84, 0x84}) + newString(name) + bytes({version, 0x84}) + newString("NSObject") + bytes({0x00, 0x85});
}
// Strings 0 to 2 are now "@", "NSArray" and "NSObject", so a count type passed in as a new string
// becomes number 3, written 0x95 when it is referred to later.
QByteArray rootArray(QByteArray countTypeAndValue) {
    return header() + newString("@") + newObjectOfNewClass("NSArray") + countTypeAndValue;
}

// Success is 0, so this relies on error codes being nonzero. On failure it also checks the error
// domain and that no value came back, which spares the callers those checks.
int codeOf(const QByteArray& data, const TypedStreamLimits& limits = {}) {
    Error error;
    const QVariant value = TypedStreamReader::unarchive(data, &error, limits);
    if (error.isNull())
        return 0;
    EXPECT_EQ(error.domain, ErrorDomain::TypedStream);
    EXPECT_FALSE(value.isValid());
    return error.code;
}

// Builds arrays that each hold one element, the next array. The first level spells out its class
// and type strings in full, because the references in the later levels need something to point at.
QByteArray nestedArrays(int depth) {
    QByteArray data = header() + newString("@") + newObjectOfNewClass("NSArray") + newString("i") + bytes({1});
    // Later levels refer to the type strings "@" (0x92) and "i" (0x95) and the NSArray class (slot 1, 0x93).
    for (int i = 1; i < depth; ++i)
        data += bytes({0x92, 0x84, 0x93, 0x95, 1});
    // The innermost array also announced one element, so a nil (0x85) fills that place before the
    // arrays are closed one by one.
    data += bytes({0x92, 0x85});
    for (int i = 0; i < depth; ++i)
        data += bytes({0x86});
    return data;
}

struct Malformed {
    const char* name;
    QByteArray data;
    TypedStreamError code;
};

// Sizes fail in two ways. A number above the reader's limit, such as 0x7fffffff, gives
// LimitExceeded at once, while one within the limit but larger than the remaining data gives
// Truncated.
std::vector<Malformed> malformedInputs() {
    // A string object that stops right before its length, so that rows can append a bad length or
    // a bad ending.
    const QByteArray string = header() + newString("@") + newObjectOfNewClass("NSString", 1) + newString("+");
    // In the array rows object 0 is the root array, 1 its class and 2 NSObject, and string 0 is
    // "@". So 0x92, 0x92 is an element that refers to the unfinished root array, 0x92, 0x93 points
    // at a class instead, and 0x84, 0x94 opens an object of class NSObject. After 0x82 a number
    // has four bytes: 0x00100000 promises 1048576 bytes where three follow. The dictionary key is
    // a number of type "i" (0x95) with the value 7. The last row gives the two-character text "ab"
    // a run of length 3.
    return {
        {"empty", QByteArray(), TypedStreamError::BadHeader},
        {"wrong signature", bytes({0x04, 0x0b}) + "streamtypes" + bytes({0x81, 0x03, 0xe8}),
         TypedStreamError::BadHeader},
        {"unknown streamer version", bytes({0x09, 0x0b}) + "typedstream" + bytes({0x81, 0x03, 0xe8}),
         TypedStreamError::BadHeader},
        {"header only", header(), TypedStreamError::Truncated},
        {"huge string length", string + bytes({0x82, 0x7f, 0xff, 0xff, 0xff}), TypedStreamError::LimitExceeded},
        {"string longer than the data", string + bytes({0x82, 0x00, 0x10, 0x00, 0x00}) + "abc",
         TypedStreamError::Truncated},
        {"negative length", string + bytes({0x81, 0xff, 0x00}), TypedStreamError::Malformed},
        {"huge array count", rootArray(newString("i") + bytes({0x82, 0x7f, 0xff, 0xff, 0xff})),
         TypedStreamError::LimitExceeded},
        {"array count with no elements", rootArray(newString("i") + bytes({0x82, 0x00, 0x0f, 0x00, 0x00})),
         TypedStreamError::Truncated},
        {"huge data",
         header() + newString("@") + newObjectOfNewClass("NSData") + newString("i") +
             bytes({0x82, 0x03, 0x00, 0x00, 0x00}) + newString("[50331648c]"),
         TypedStreamError::Truncated},
        {"huge array type", rootArray(newString("[99999999999999999999i]")), TypedStreamError::LimitExceeded},
        {"struct type", rootArray(newString("{ii}")), TypedStreamError::Malformed},
        {"too deep", nestedArrays(200), TypedStreamError::LimitExceeded},
        {"reference to an undefined object", header() + newString("@") + bytes({0x92}), TypedStreamError::BadReference},
        {"reference to an undefined type string", header() + bytes({0x93}), TypedStreamError::BadReference},
        {"reference number out of range", header() + newString("@") + bytes({0x82, 0x7f, 0, 0, 0}),
         TypedStreamError::BadReference},
        {"class where an object belongs", rootArray(newString("i") + bytes({1, 0x92, 0x93})),
         TypedStreamError::BadReference},
        {"object where a class belongs", rootArray(newString("i") + bytes({1, 0x92, 0x84, 0x92})),
         TypedStreamError::BadReference},
        {"array that holds itself", rootArray(newString("i") + bytes({1, 0x92, 0x92, 0x86})), TypedStreamError::Cycle},
        {"class not allowed", header() + newString("@") + newObjectOfNewClass("NSTask") + bytes({0x86}),
         TypedStreamError::ClassNotAllowed},
        {"root class as object", rootArray(newString("i") + bytes({1, 0x92, 0x84, 0x94})),
         TypedStreamError::ClassNotAllowed},
        {"object without class", header() + newString("@") + bytes({0x84, 0x85}), TypedStreamError::Malformed},
        {"stray label", header() + newString("@") + bytes({0x80}), TypedStreamError::Malformed},
        {"string typed as integer",
         header() + newString("@") + newObjectOfNewClass("NSString", 1) + newString("i") + bytes({5, 0x86}),
         TypedStreamError::TypeMismatch},
        {"object without its end", string + bytes({1}) + "a" + bytes({0x85}), TypedStreamError::Malformed},
        {"non-string dictionary key",
         header() + newString("@") + newObjectOfNewClass("NSDictionary") + newString("i") + bytes({1, 0x92}) +
             newObjectOfNewClass("NSNumber") + newString("*") + bytes({0x84, 0x95, 0x95, 7, 0x86}),
         TypedStreamError::BadValue},
        {"number of unknown type",
         header() + newString("@") + newObjectOfNewClass("NSNumber") + newString("*") + bytes({0x84}) + newString("@"),
         TypedStreamError::BadValue},
        {"date that is not a number",
         header() + newString("@") + newObjectOfNewClass("NSDate") + newString("d") +
             bytes({0x83, 0x7f, 0xf8, 0, 0, 0, 0, 0, 0, 0x86}),
         TypedStreamError::BadValue},
        {"colour of unknown kind",
         header() + newString("@") + newObjectOfNewClass("NSColor") + newString("c") + bytes({9}),
         TypedStreamError::BadValue},
        {"attribute run past its text",
         header() + newString("@") + newObjectOfNewClass("NSAttributedString") + bytes({0x92}) + bytes({0x84, 0x84}) +
             newString("NSString") + bytes({1, 0x94}) + // NSObject is slot 2
             newString("+") + bytes({2}) + "ab" + bytes({0x86}) + newString("iI") + bytes({1, 3, 0x92, 0x85}),
         TypedStreamError::BadValue},
    };
}

TEST(TypedStreamReader, RejectsMalformedInputsWithTheRightError) {
    for (const Malformed& row : malformedInputs()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(codeOf(row.data), int(row.code));
    }
    // Together with the row of depth 200, this places the bound between the two depths.
    EXPECT_EQ(codeOf(nestedArrays(100)), 0); // nesting within the bound is fine
}

// The colour must still read under the narrowed list, which shows that the string is refused for
// its class and not because a list was set.
TEST(TypedStreamReader, RejectsAClassOutsideTheCallersAllowList) {
    TypedStreamLimits coloursOnly;
    coloursOnly.allowedClasses = {QStringLiteral("NSColor")};
    EXPECT_EQ(codeOf(TypedStreamWriter::archive(QColor(Qt::red)), coloursOnly), 0);
    EXPECT_EQ(codeOf(TypedStreamWriter::archive(QStringLiteral("x")), coloursOnly),
              int(TypedStreamError::ClassNotAllowed));
}

// Level n is an array holding level n-1 ten times, once new and then by reference: 10^n leaves
// from a few bytes per level.
QByteArray sharedLevels(int levels) {
    int nextSlot = 3; // the root array, its class and NSObject come first
    bool countTypeWritten = false;
    // Takes 24 bytes per level once the type "i" has been written, so seven levels describe ten
    // million leaves in under 200 bytes. The outermost call runs first and writes "i" as a new
    // string; the nested ones refer to it as 0x95.
    std::function<QByteArray(int)> content = [&](int level) {
        QByteArray out = countTypeWritten ? bytes({0x95}) : newString("i");
        countTypeWritten = true;
        out += bytes({level == 0 ? 0 : 10});
        if (level == 0)
            return out;
        // The number must be taken before the recursion, because the reader numbers an object
        // where it starts, ahead of the objects inside it. For two levels the children get 3 and
        // 4, referred to as 0x95 and 0x96.
        const int child = nextSlot++;
        out += bytes({0x92, 0x84, 0x93}) + content(level - 1) + bytes({0x86});
        for (int i = 1; i < 10; ++i)
            out += bytes({0x92, 0x92 + child});
        return out;
    };
    return header() + newString("@") + newObjectOfNewClass("NSArray") + content(levels) + bytes({0x86});
}

TEST(TypedStreamReader, BoundsTheExpansionOfSharedValues) {
    Error error;
    const QVariantList small = TypedStreamReader::unarchive(sharedLevels(2), &error).toList();
    ASSERT_TRUE(error.isNull()) << error.localizedDescription().toStdString();
    ASSERT_EQ(small.size(), 10);
    // The last element was stored as a reference, yet it has to expand to a full list like the
    // first.
    EXPECT_EQ(small[9].toList().size(), 10);
    EXPECT_EQ(codeOf(sharedLevels(7)), int(TypedStreamError::LimitExceeded));
}

TEST(TypedStreamReader, FailsCleanlyOnEveryTruncationAndMutationOfAValidArchive) {
    AttributedText text(QStringLiteral("rich"), {{QStringLiteral("NSColor"), QColor(Qt::green)}});
    const QVariantMap value{{QStringLiteral("text"), QVariant::fromValue(text)},
                            {QStringLiteral("numbers"), QVariantList{true, qint64(1) << 40, 0.1, qint64(-300)}},
                            {QStringLiteral("data"), QByteArray("\x01\x02", 2)},
                            {QStringLiteral("when"), QDateTime(QDate(2001, 1, 2), QTime(), Qt::UTC)}};
    for (ByteOrder order : {ByteOrder::Big, ByteOrder::Little}) {
        const QByteArray data = TypedStreamWriter::archive(value, order);
        // The intact archive must read without error, or the failures below would prove nothing
        // about the cuts.
        ASSERT_EQ(codeOf(data), 0);
        for (qsizetype cut = 0; cut < data.size(); ++cut)
            EXPECT_NE(codeOf(data.left(cut)), 0) << "cut at " << cut;
        // Any single changed byte must read or fail, never crash or hang.
        for (qsizetype at = 0; at < data.size(); ++at) {
            // Several of these bytes steer the reader: 0x84 opens a new item, 0x85 is nil, 0x86
            // ends an object and 0x92 is the first reference. A replacement may equal the original
            // byte, and the read then simply succeeds.
            for (int replacement : {0x00, 0x01, 0x7f, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x92, 0xff}) {
                QByteArray mutated = data;
                mutated[at] = char(replacement);
                Error error;
                // The result is ignored on purpose, since both a value and an error are acceptable
                // here.
                TypedStreamReader::unarchive(mutated, &error);
            }
        }
    }
}

// A custom class of the kind that previous-generation documents and pasteboard archives hold.
class Node : public Object, public TypedStreamCodable {
public:
    QString name;
    // Not owned. The peer must stay alive for as long as it is used or archived through this node.
    Node* peer = nullptr;

    QList<TypedStreamClass> archiveClassChain() const override {
        return {{QStringLiteral("Node"), 3}, {QStringLiteral("NSObject"), 0}};
    }
    // The order is a contract with NodeReader: first the map with the name, then the peer. A peer
    // that has already been started is written as a reference, so two nodes that point at each
    // other do not recurse without end.
    void encodeContent(TypedStreamWriter& writer) const override {
        writer.encodeObject(QVariantMap{{QStringLiteral("name"), name}});
        writer.encodeObject(objectValue(peer));
    }
};

// Owns the nodes that its callbacks make, while the decoded values and peer links come from raw
// pointers into made. The callbacks also capture this, so a NodeReader must stay in place and
// outlive both the read and the use of its results.
struct NodeReader {
    std::vector<std::unique_ptr<Node>> made;
    TypedStreamClassDecoder decoder(bool withCreate) {
        TypedStreamClassDecoder d;
        if (withCreate)
            d.create = [this](const TypedStreamClass&) {
                // Runs before the content is read, so that a reference back to this node already
                // has an object to resolve to.
                made.push_back(std::make_unique<Node>());
                return objectValue(made.back().get());
            };
        d.decode = [this](TypedStreamReader& reader, const TypedStreamClass& cls, const QVariant& created) {
            // Without a create callback there is no node here yet, and one is made now, too late
            // for references from inside its own content.
            Node* node = objectAs<Node>(created);
            if (!node) {
                made.push_back(std::make_unique<Node>());
                node = made.back().get();
            }
            node->name = reader.decodeObject().toMap().value(QStringLiteral("name")).toString();
            // Reading the peer can re-enter this callback and grow made. The node pointer stays
            // valid, because the vector moves its unique_ptrs and not the nodes.
            node->peer = objectAs<Node>(reader.decodeObject());
            return objectValue(node);
        };
        return d;
    }
};

// While "entry" is being read, its peer "translation" is read inside it, and that one refers back
// to the unfinished "entry". The create callback makes this possible. The second list element is
// then just a reference to the node already read.
TEST(TypedStreamCustomClasses, ReadObjectsThatReferToEachOther) {
    Node a, b;
    a.name = QStringLiteral("entry");
    b.name = QStringLiteral("translation");
    a.peer = &b;
    b.peer = &a;
    const QByteArray data = TypedStreamWriter::archive(QVariantList{objectValue(&a), objectValue(&b)});
    EXPECT_EQ(data.count("translation"), 1); // each object is written once

    NodeReader nodes;
    TypedStreamReader reader(data);
    reader.registerClass(QStringLiteral("Node"), nodes.decoder(true));
    const QVariantList list = reader.decodeObject().toList();
    ASSERT_FALSE(reader.failed()) << reader.error().localizedDescription().toStdString();
    ASSERT_EQ(list.size(), 2);
    Node* first = objectAs<Node>(list[0]);
    Node* second = objectAs<Node>(list[1]);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, QStringLiteral("entry"));
    EXPECT_EQ(first->peer, second);
    EXPECT_EQ(second->peer, first);
    // The version comes from the archive, where archiveClassChain put 3, and is known once the
    // class has been read.
    EXPECT_EQ(reader.classVersion(QStringLiteral("Node")), 3u);

    // Without a way to make the object first, the back reference is a cycle.
    NodeReader strict;
    TypedStreamReader strictReader(data);
    strictReader.registerClass(QStringLiteral("Node"), strict.decoder(false));
    strictReader.decodeObject();
    EXPECT_EQ(strictReader.error().code, int(TypedStreamError::Cycle));

    // Unregistered, the class is not allowed.
    EXPECT_EQ(codeOf(data), int(TypedStreamError::ClassNotAllowed));
}

TEST(TypedStreamCustomClasses, DecoderMismatchesAndFailuresEndTheRead) {
    Node lone;
    lone.name = QStringLiteral("lone");
    const QByteArray data = TypedStreamWriter::archive(objectValue(&lone));

    struct Case {
        const char* name;
        std::function<QVariant(TypedStreamReader&)> decode;
        int code;
    };
    // The node's content is two objects. Reading one leaves the peer where the end of the object
    // is expected, which is Malformed, and asking for an integer meets an object type, which is
    // TypeMismatch. The third decoder consumes both, so the error that remains is its own.
    const std::vector<Case> cases = {
        {"reads less than was written", [](TypedStreamReader& r) { return r.decodeObject(); },
         int(TypedStreamError::Malformed)},
        {"reads other types", [](TypedStreamReader& r) { return QVariant::fromValue(r.decodeInteger().value_or(0)); },
         int(TypedStreamError::TypeMismatch)},
        {"rejects the content",
         [](TypedStreamReader& r) {
             r.decodeObject();
             r.decodeObject();
             r.fail(TypedStreamError::BadValue, QStringLiteral("no"));
             return QVariant();
         },
         int(TypedStreamError::BadValue)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TypedStreamReader reader(data);
        reader.registerClass(QStringLiteral("Node"), {nullptr, [&](TypedStreamReader& r, const TypedStreamClass&,
                                                                   const QVariant&) { return c.decode(r); }});
        // Holds even for the decoders that return a valid variant: a failed read discards what the
        // decoder returned.
        EXPECT_FALSE(reader.decodeObject().isValid());
        EXPECT_EQ(reader.error().code, c.code);
    }

    // An exception raised by a decoder travels to the caller of the read.
    TypedStreamReader reader(data);
    reader.registerClass(QStringLiteral("Node"),
                         {nullptr, [](TypedStreamReader&, const TypedStreamClass&, const QVariant&) -> QVariant {
                              // raise leaves by throwing, so the lambda has no return statement
                              // and must state its return type itself.
                              Exception::raise(ExceptionName::InvalidArgument, QStringLiteral("abstract"));
                          }});
    EXPECT_THROW(reader.decodeObject(), Exception);
}

// Writes a set the way the classic archiver does, so that reading one can be checked.
class SetValue : public Object, public TypedStreamCodable {
public:
    QVariantList items;
    QList<TypedStreamClass> archiveClassChain() const override {
        return {{QStringLiteral("NSSet"), 0}, {QStringLiteral("NSObject"), 0}};
    }
    // Writes the count as "I" and then the items one by one. The reader is expected to give them
    // back as a list in this order.
    void encodeContent(TypedStreamWriter& writer) const override {
        writer.encodeValues("I", {items.size()});
        for (const QVariant& item : items)
            writer.encodeObject(item);
    }
};

TEST(TypedStreamReader, ReadsSetsAsListsAndMutableClassesAsTheirValues) {
    SetValue set;
    set.items = {QStringLiteral("a"), qint64(2)};
    EXPECT_EQ(TypedStreamReader::unarchive(TypedStreamWriter::archive(objectValue(&set)), nullptr),
              QVariant(set.items));

    // The chain runs from NSMutableString through NSString to NSObject, each class new and
    // followed by its version. The value must come back as a plain string, with no trace of the
    // mutable class.
    const QByteArray mutableString = header() + newString("@") + bytes({0x84, 0x84}) + newString("NSMutableString") +
                                     bytes({1, 0x84}) + newString("NSString") + bytes({1, 0x84}) +
                                     newString("NSObject") + bytes({0, 0x85}) + newString("+") + bytes({2}) + "hi" +
                                     bytes({0x86});
    EXPECT_EQ(TypedStreamReader::unarchive(mutableString, nullptr), QVariant(QStringLiteral("hi")));
}

} // namespace
