#include "platform/core/TypedStreamReader.h"

#include <cstring>

namespace wf {

using namespace typedstream;

namespace {

constexpr int MaxClassChain = 64;
constexpr qsizetype MaxClassName = 256;

bool isIntegerCode(char c) { return std::strchr("cCsSiIlLqQB", c) && c; }
bool isRealCode(char c) { return c == 'f' || c == 'd'; }
bool isStringCode(char c) { return c == '*' || c == '%' || c == ':'; }

enum class Builtin { String, Number, Data, Date, List, Dictionary, Color, Font, AttributedString };

const QHash<QString, Builtin>& builtins() {
    static const QHash<QString, Builtin> table = {
        {QStringLiteral("NSString"), Builtin::String},
        {QStringLiteral("NSMutableString"), Builtin::String},
        {QStringLiteral("NSNumber"), Builtin::Number},
        {QStringLiteral("NSData"), Builtin::Data},
        {QStringLiteral("NSMutableData"), Builtin::Data},
        {QStringLiteral("NSDate"), Builtin::Date},
        {QStringLiteral("NSArray"), Builtin::List},
        {QStringLiteral("NSMutableArray"), Builtin::List},
        {QStringLiteral("NSSet"), Builtin::List},
        {QStringLiteral("NSMutableSet"), Builtin::List},
        {QStringLiteral("NSDictionary"), Builtin::Dictionary},
        {QStringLiteral("NSMutableDictionary"), Builtin::Dictionary},
        {QStringLiteral("NSColor"), Builtin::Color},
        {QStringLiteral("NSFont"), Builtin::Font},
        {QStringLiteral("NSAttributedString"), Builtin::AttributedString},
        {QStringLiteral("NSMutableAttributedString"), Builtin::AttributedString},
    };
    return table;
}

// Keeps the nesting count right however a decoder leaves (custom decoders may throw).
struct DepthGuard {
    int& depth;
    explicit DepthGuard(int& d) : depth(d) { ++depth; }
    ~DepthGuard() { --depth; }
};

} // namespace

QSet<QString> TypedStreamLimits::valueClasses() {
    const auto keys = builtins().keys();
    return QSet<QString>(keys.begin(), keys.end());
}

TypedStreamReader::TypedStreamReader(QByteArray data, TypedStreamLimits limits)
    : m_data(std::move(data)), m_limits(std::move(limits)) {
    readHeader();
}

QVariant TypedStreamReader::unarchive(const QByteArray& data, Error* error, const TypedStreamLimits& limits) {
    TypedStreamReader reader(data, limits);
    QVariant root = reader.decodeObject();
    if (reader.failed()) {
        setError(error, reader.error());
        return {};
    }
    setError(error, Error());
    return root;
}

void TypedStreamReader::registerClass(const QString& streamName, TypedStreamClassDecoder decoder) {
    m_custom.insert(streamName, std::move(decoder));
}

void TypedStreamReader::fail(TypedStreamError code, const QString& message) {
    if (!failed())
        m_error = Error::withDescription(ErrorDomain::TypedStream, int(code), message);
}

std::optional<quint32> TypedStreamReader::classVersion(const QString& name) const {
    auto it = m_versions.constFind(name);
    if (it == m_versions.constEnd())
        return std::nullopt;
    return *it;
}

// --- Bytes and integers ---

bool TypedStreamReader::need(qsizetype n) {
    if (failed())
        return false;
    if (n < 0 || n > m_data.size() - m_pos) {
        fail(TypedStreamError::Truncated, QStringLiteral("The archive ends unexpectedly at byte %1.").arg(m_pos));
        return false;
    }
    return true;
}

std::optional<quint8> TypedStreamReader::readByte() {
    if (!need(1))
        return std::nullopt;
    return quint8(m_data[m_pos++]);
}

void TypedStreamReader::readHeader() {
    auto version = readByte();
    auto length = readByte();
    if (!failed() && (*version == StreamerVersion || *version == 3) && *length == 11 && need(11)) {
        const QByteArray signature = m_data.mid(m_pos, 11);
        m_pos += 11;
        if (signature == "typedstream" || signature == "streamtyped") {
            m_order = signature == "typedstream" ? ByteOrder::Big : ByteOrder::Little;
            if (auto system = readInteger()) {
                m_systemVersion = *system;
                return;
            }
        }
    }
    m_error = Error::withDescription(ErrorDomain::TypedStream, int(TypedStreamError::BadHeader),
                                     QStringLiteral("The data is not a typed-stream archive."));
}

std::optional<qint64> TypedStreamReader::readTaggedInteger(quint8 head) {
    int size = 0;
    switch (head) {
    case Long2:
        size = 2;
        break;
    case Long4:
        size = 4;
        break;
    case Long8:
        size = 8;
        break;
    default:
        if (head >= 0x80 && head < 0x80 + 18) {
            fail(TypedStreamError::Malformed,
                 QStringLiteral("Unexpected label 0x%1 at byte %2.")
                     .arg(QString::number(head, 16).rightJustified(2), QString::number(m_pos - 1)));
            return std::nullopt;
        }
        return qint64(qint8(head));
    }
    if (!need(size))
        return std::nullopt;
    quint64 bits = 0;
    for (int i = 0; i < size; ++i) {
        const quint64 b = quint8(m_data[m_pos + i]);
        bits |= m_order == ByteOrder::Big ? b << (8 * (size - 1 - i)) : b << (8 * i);
    }
    m_pos += size;
    switch (size) {
    case 2:
        return qint64(qint16(quint16(bits)));
    case 4:
        return qint64(qint32(quint32(bits)));
    default:
        return qint64(bits);
    }
}

std::optional<qint64> TypedStreamReader::readInteger() {
    auto head = readByte();
    return head ? readTaggedInteger(*head) : std::nullopt;
}

std::optional<double> TypedStreamReader::readRealValue(char code) {
    auto head = readByte();
    if (!head)
        return std::nullopt;
    if (*head != Real) {
        auto integer = readTaggedInteger(*head);
        return integer ? std::optional<double>(double(*integer)) : std::nullopt;
    }
    const int size = code == 'f' ? 4 : 8;
    if (!need(size))
        return std::nullopt;
    quint64 bits = 0;
    for (int i = 0; i < size; ++i) {
        const quint64 b = quint8(m_data[m_pos + i]);
        bits |= m_order == ByteOrder::Big ? b << (8 * (size - 1 - i)) : b << (8 * i);
    }
    m_pos += size;
    if (size == 4) {
        const quint32 narrow = quint32(bits);
        float f;
        std::memcpy(&f, &narrow, 4);
        return double(f);
    }
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::optional<QByteArray> TypedStreamReader::readCounted() {
    auto length = readInteger();
    if (!length)
        return std::nullopt;
    if (*length < 0) {
        fail(TypedStreamError::Malformed, QStringLiteral("Negative length at byte %1.").arg(m_pos));
        return std::nullopt;
    }
    if (*length > m_limits.maxLength) {
        fail(TypedStreamError::LimitExceeded, QStringLiteral("A length of %1 bytes exceeds the limit.").arg(*length));
        return std::nullopt;
    }
    if (!need(*length))
        return std::nullopt;
    QByteArray bytes = m_data.mid(m_pos, *length);
    m_pos += *length;
    return bytes;
}

std::optional<int> TypedStreamReader::readReference(quint8 head, qsizetype tableSize, const char* what) {
    auto number = readTaggedInteger(head);
    if (!number)
        return std::nullopt;
    if (*number < ReferenceBias || *number >= tableSize + ReferenceBias) {
        fail(TypedStreamError::BadReference, QStringLiteral("Reference to an undefined %1 at byte %2.")
                                                 .arg(QLatin1String(what), QString::number(m_pos - 1)));
        return std::nullopt;
    }
    return int(*number - ReferenceBias);
}

std::optional<QByteArray> TypedStreamReader::readSharedString(bool allowNil, bool* isNil) {
    if (isNil)
        *isNil = false;
    auto head = readByte();
    if (!head)
        return std::nullopt;
    if (*head == Nil && allowNil) {
        if (isNil)
            *isNil = true;
        return QByteArray();
    }
    if (*head == New) {
        auto string = readCounted();
        if (string)
            m_strings.append(*string);
        return string;
    }
    auto index = readReference(*head, m_strings.size(), "string");
    return index ? std::optional<QByteArray>(m_strings[*index]) : std::nullopt;
}

// --- Classes and objects ---

std::optional<int> TypedStreamReader::readClass(int chainDepth) {
    if (chainDepth > MaxClassChain) {
        fail(TypedStreamError::LimitExceeded, QStringLiteral("A class chain is too long."));
        return std::nullopt;
    }
    auto head = readByte();
    if (!head)
        return std::nullopt;
    if (*head == Nil)
        return -1;
    if (*head != New) {
        auto index = readReference(*head, m_slots.size(), "class");
        if (index && m_slots[*index].kind != Slot::Class) {
            fail(TypedStreamError::BadReference, QStringLiteral("An object stands where a class belongs."));
            return std::nullopt;
        }
        return index;
    }
    const int index = int(m_slots.size());
    m_slots.append(Slot(Slot::Class));
    auto name = readSharedString(false);
    auto version = name ? readInteger() : std::nullopt;
    if (!version)
        return std::nullopt;
    if (name->isEmpty() || name->size() > MaxClassName || *version < INT32_MIN || *version > INT32_MAX) {
        fail(TypedStreamError::Malformed, QStringLiteral("A malformed class at byte %1.").arg(m_pos));
        return std::nullopt;
    }
    const TypedStreamClass cls{QString::fromUtf8(*name), qint32(*version)};
    m_slots[index].cls = cls;
    m_versions.insert(cls.name, quint32(cls.version)); // a stream names each class once
    auto superSlot = readClass(chainDepth + 1);
    if (!superSlot)
        return std::nullopt;
    m_slots[index].superSlot = *superSlot;
    return index;
}

std::optional<TypedStreamReader::Decoded> TypedStreamReader::readObject() {
    auto head = readByte();
    if (!head)
        return std::nullopt;
    if (*head == Nil)
        return Decoded{};
    if (*head != New) {
        auto index = readReference(*head, m_slots.size(), "object");
        if (!index)
            return std::nullopt;
        const Slot& slot = m_slots[*index];
        switch (slot.kind) {
        case Slot::Object:
            return Decoded{slot.value, slot.weight};
        case Slot::Pending:
            if (slot.value.isValid())
                return Decoded{slot.value, 1};
            fail(TypedStreamError::Cycle,
                 QStringLiteral("An object refers to itself while it is read, at byte %1.").arg(m_pos - 1));
            return std::nullopt;
        case Slot::Class:
            fail(TypedStreamError::BadReference, QStringLiteral("A class stands where an object belongs."));
            return std::nullopt;
        }
    }
    DepthGuard guard(m_depth);
    if (m_depth > m_limits.maxDepth) {
        fail(TypedStreamError::LimitExceeded, QStringLiteral("Objects are nested too deeply."));
        return std::nullopt;
    }
    const int index = int(m_slots.size());
    m_slots.append(Slot(Slot::Pending));
    auto classIndex = readClass(0);
    if (!classIndex)
        return std::nullopt;
    if (*classIndex < 0) {
        fail(TypedStreamError::Malformed, QStringLiteral("An object without a class at byte %1.").arg(m_pos));
        return std::nullopt;
    }
    const TypedStreamClass cls = m_slots[*classIndex].cls;
    auto custom = m_custom.constFind(cls.name);
    const bool isCustom = custom != m_custom.constEnd();
    if (!isCustom && !(m_limits.allowedClasses.contains(cls.name) && builtins().contains(cls.name))) {
        fail(TypedStreamError::ClassNotAllowed,
             QStringLiteral("The class “%1” is not allowed in this archive.").arg(cls.name.left(MaxClassName)));
        return std::nullopt;
    }
    QVariant created;
    if (isCustom && custom->create) {
        created = custom->create(cls);
        m_slots[index].value = created;
    }
    qint64 weight = 1;
    QVariant value = decodeContent(cls.name, cls, created, weight);
    auto end = readByte();
    if (!end)
        return std::nullopt;
    if (*end != EndOfObject) {
        fail(TypedStreamError::Malformed, QStringLiteral("An object of class “%1” does not end at byte %2.")
                                              .arg(cls.name, QString::number(m_pos - 1)));
        return std::nullopt;
    }
    m_slots[index] = Slot(Slot::Object, value, weight);
    return Decoded{value, weight};
}

QVariant TypedStreamReader::decodeContent(const QString& name, const TypedStreamClass& cls, const QVariant& created,
                                          qint64& weight) {
    auto custom = m_custom.constFind(name);
    if (custom != m_custom.constEnd()) {
        if (!custom->decode)
            return created;
        return custom->decode(*this, cls, created);
    }
    switch (builtins().value(name)) {
    case Builtin::String:
        return decodeString();
    case Builtin::Number:
        return decodeNumber();
    case Builtin::Data:
        return decodeData();
    case Builtin::Date:
        return decodeDate();
    case Builtin::List:
        return decodeList(weight);
    case Builtin::Dictionary:
        return decodeDictionary(weight);
    case Builtin::Color:
        return decodeColor();
    case Builtin::Font:
        return decodeFont();
    case Builtin::AttributedString:
        return decodeAttributedString(weight);
    }
    return {};
}

bool TypedStreamReader::addWeight(qint64& total, qint64 part) {
    total += part;
    if (total > m_limits.maxExpandedValues) {
        fail(TypedStreamError::LimitExceeded, QStringLiteral("The archive expands beyond the size limit."));
        return false;
    }
    return true;
}

// --- Typed values ---

std::optional<QList<TypedStreamReader::TypeItem>> TypedStreamReader::parseTypes(const QByteArray& types) {
    QList<TypeItem> items;
    bool ok = true;
    qsizetype i = 0;
    while (ok && i < types.size()) {
        const char c = types[i];
        if (std::strchr("rnNoORV", c) && c) {
            ++i; // qualifiers change nothing in the stream
        } else if (c == '[') {
            qint64 count = 0;
            int digits = 0;
            const qint64 limit = qMax(m_limits.maxCount, m_limits.maxLength); // bytes or elements; see readValue
            for (++i; i < types.size() && types[i] >= '0' && types[i] <= '9' && count <= limit; ++i, ++digits)
                count = count * 10 + (types[i] - '0');
            if (count > limit) {
                fail(TypedStreamError::LimitExceeded, QStringLiteral("An array of more than %1 elements.").arg(limit));
                return std::nullopt;
            }
            ok = digits > 0 && i + 1 < types.size() && types[i + 1] == ']' &&
                 (isIntegerCode(types[i]) || isRealCode(types[i]));
            if (ok)
                items.append(TypeItem{types[i], count, true});
            i += 2;
        } else {
            ok = isIntegerCode(c) || isRealCode(c) || isStringCode(c) || c == '@' || c == '#' || c == '+';
            if (ok)
                items.append(TypeItem{c});
            ++i;
        }
    }
    if (ok && !items.isEmpty())
        return items;
    fail(TypedStreamError::Malformed,
         QStringLiteral("Unsupported type “%1”.").arg(QString::fromLatin1(types.left(64))));
    return std::nullopt;
}

bool TypedStreamReader::compatible(const QList<TypeItem>& actual, const QList<TypeItem>& expected) const {
    if (actual.size() != expected.size())
        return false;
    for (qsizetype i = 0; i < actual.size(); ++i) {
        const TypeItem& a = actual[i];
        const TypeItem& e = expected[i];
        if (a.array != e.array || (a.array && a.count != e.count))
            return false;
        const bool same = (isIntegerCode(a.code) && isIntegerCode(e.code)) ||
                          (isRealCode(a.code) && isRealCode(e.code)) ||
                          (isStringCode(a.code) && isStringCode(e.code)) || a.code == e.code;
        if (!same)
            return false;
    }
    return true;
}

std::optional<TypedStreamReader::Decoded> TypedStreamReader::readValue(const TypeItem& item) {
    if (item.array) {
        if (item.code == 'c' || item.code == 'C') {
            if (item.count > m_limits.maxLength) {
                fail(TypedStreamError::LimitExceeded, QStringLiteral("Data beyond the length limit."));
                return std::nullopt;
            }
            if (!need(item.count))
                return std::nullopt;
            QByteArray bytes = m_data.mid(m_pos, item.count);
            m_pos += item.count;
            return Decoded{bytes, 1};
        }
        if (item.count > m_limits.maxCount) {
            fail(TypedStreamError::LimitExceeded, QStringLiteral("An array beyond the count limit."));
            return std::nullopt;
        }
        QVariantList list;
        list.reserve(qMin<qint64>(item.count, m_data.size() - m_pos));
        for (qint64 i = 0; i < item.count; ++i) {
            auto element = readValue(TypeItem{item.code});
            if (!element)
                return std::nullopt;
            list.append(element->value);
        }
        return Decoded{list, 1 + item.count};
    }
    switch (item.code) {
    case 'c':
    case 'C':
    case 'B': {
        auto byte = readByte();
        if (!byte)
            return std::nullopt;
        return Decoded{item.code == 'c' ? qint64(qint8(*byte)) : qint64(*byte)};
    }
    case 'f':
    case 'd': {
        auto real = readRealValue(item.code);
        return real ? std::optional<Decoded>(Decoded{*real}) : std::nullopt;
    }
    case '@':
        return readObject();
    case '*': {
        auto head = readByte();
        if (!head)
            return std::nullopt;
        if (*head == Nil)
            return Decoded{QByteArray()};
        if (*head != New) {
            fail(TypedStreamError::Malformed, QStringLiteral("A malformed C string at byte %1.").arg(m_pos - 1));
            return std::nullopt;
        }
        auto string = readSharedString(false);
        return string ? std::optional<Decoded>(Decoded{*string}) : std::nullopt;
    }
    case '%':
    case ':': {
        auto string = readSharedString(true);
        return string ? std::optional<Decoded>(Decoded{*string}) : std::nullopt;
    }
    case '+': {
        auto bytes = readCounted();
        return bytes ? std::optional<Decoded>(Decoded{*bytes}) : std::nullopt;
    }
    case '#': {
        auto index = readClass(0);
        if (!index)
            return std::nullopt;
        return Decoded{*index < 0 ? QVariant() : QVariant(m_slots[*index].cls.name)};
    }
    default: {
        auto integer = readInteger();
        if (!integer)
            return std::nullopt;
        switch (item.code) {
        case 'S':
            return Decoded{qint64(quint16(*integer))};
        case 'I':
        case 'L':
            return Decoded{qint64(quint32(*integer))};
        case 'Q':
            if (*integer < 0)
                return Decoded{QVariant::fromValue(quint64(*integer))};
            return Decoded{*integer};
        default:
            return Decoded{*integer};
        }
    }
    }
}

std::optional<QList<TypedStreamReader::Decoded>> TypedStreamReader::readValuesWeighted(QByteArrayView types) {
    if (failed())
        return std::nullopt;
    auto expected = parseTypes(types.toByteArray());
    auto typeString = expected ? readSharedString(false) : std::nullopt;
    auto actual = typeString ? parseTypes(*typeString) : std::nullopt;
    if (!actual)
        return std::nullopt;
    if (!compatible(*actual, *expected)) {
        fail(TypedStreamError::TypeMismatch,
             QStringLiteral("Expected values of type “%1” but found “%2” at byte %3.")
                 .arg(QString::fromLatin1(types.toByteArray()), QString::fromLatin1(typeString->left(64)),
                      QString::number(m_pos)));
        return std::nullopt;
    }
    QList<Decoded> values;
    for (const TypeItem& item : *actual) {
        auto value = readValue(item);
        if (!value)
            return std::nullopt;
        values.append(*value);
    }
    return values;
}

QVariantList TypedStreamReader::decodeValues(QByteArrayView types) {
    auto values = readValuesWeighted(types);
    if (!values)
        return {};
    QVariantList result;
    for (const Decoded& d : *values)
        result.append(d.value);
    return result;
}

QVariant TypedStreamReader::decodeObject() {
    const QVariantList values = decodeValues("@");
    return values.isEmpty() ? QVariant() : values.first();
}

std::optional<qint64> TypedStreamReader::decodeInteger() {
    const QVariantList values = decodeValues("i");
    if (values.isEmpty())
        return std::nullopt;
    return values.first().toLongLong();
}

std::optional<double> TypedStreamReader::decodeReal() {
    const QVariantList values = decodeValues("d");
    if (values.isEmpty())
        return std::nullopt;
    return values.first().toDouble();
}

} // namespace wf
