#include "platform/core/Exception.h"
#include "platform/store/Predicate.h"
#include "support/FuzzSupport.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString format = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    // One argument of each kind the specifiers take, so that %@, %K, %d and %f all have something.
    const QVariantList arguments{QStringLiteral("name"), 42, 2.5, QVariantList{1, QStringLiteral("b")}};
    Predicate predicate;
    try {
        predicate = Predicate::withFormat(format, arguments);
    } catch (const Exception&) {
        return 0; // a syntax error is an answer
    }

    // The printed form parses again and prints the same.
    const QString printed = predicate.format();
    try {
        if (Predicate::withFormat(printed).format() != printed)
            __builtin_trap();
    } catch (const Exception&) {
        __builtin_trap();
    }

    // Evaluating against a plain value may raise (an unknown key), never crash.
    const QVariantMap object{{QStringLiteral("name"), QStringLiteral("Cash")},
                             {QStringLiteral("amount"), 12},
                             {QStringLiteral("tags"), QVariantList{QStringLiteral("a"), 3}}};
    try {
        predicate.evaluateWithObject(object, {{QStringLiteral("X"), 1}});
    } catch (const Exception&) {
    }
    return 0;
}
