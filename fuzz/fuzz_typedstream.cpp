#include "platform/core/Exception.h"
#include "platform/core/Object.h"
#include "platform/core/TypedStreamReader.h"
#include "support/FuzzSupport.h"

#include <cstdint>
#include <memory>
#include <vector>

using namespace wf;

namespace {

// A custom class as documents register them, so that inputs can reach create-before-decode, back
// references and the decoder's own reads.
struct Node : Object {
    QVariant first;
    Node* peer = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv, /*gui=*/true); // fonts and colours need a GUI application
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // A nil root is a valid archive, so only the absence of a crash is checked here.
    Error error;
    TypedStreamReader::unarchive(bytes, &error);

    std::vector<std::unique_ptr<Node>> made;
    TypedStreamLimits limits;
    limits.maxCount = 10'000; // keeps each run short; the limits themselves are tested elsewhere
    TypedStreamReader reader(bytes, limits);
    TypedStreamClassDecoder decoder;
    decoder.create = [&](const TypedStreamClass&) {
        made.push_back(std::make_unique<Node>());
        return objectValue(made.back().get());
    };
    decoder.decode = [&](TypedStreamReader& r, const TypedStreamClass&, const QVariant& created) {
        Node* node = objectAs<Node>(created);
        node->first = r.decodeObject();
        node->peer = objectAs<Node>(r.decodeObject());
        r.decodeValues("i*");
        r.decodeReal();
        return created;
    };
    reader.registerClass(QStringLiteral("Node"), decoder);
    reader.decodeObject();
    if (!reader.failed())
        reader.decodeValues("@i[4c]");
    return 0;
}
