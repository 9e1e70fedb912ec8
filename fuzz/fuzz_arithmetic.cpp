#include "foundation/ArithmeticExpression.h"
#include "foundation/ArithmeticFormatter.h"
#include "platform/core/Exception.h"
#include "support/FuzzSupport.h"

#include <cstdint>

using namespace wf;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    fuzz::startApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    // Evaluation raises on bad text and on decimal errors; nothing else may escape.
    try {
        ArithmeticExpression::evaluateExpression(text);
    } catch (const Exception&) {
    }

    // The formatter never raises.
    static ArithmeticFormatter formatter;
    QVariant value;
    QString description;
    formatter.getObjectValue(&value, text, &description);

    // Numbers under separators taken from the input itself.
    if (text.size() >= 2) {
        const auto separators = ArithmeticExpression::usableSeparators(text.left(1), text.mid(1, 1));
        ArithmeticExpression::numberFromString(text.mid(2), separators);
    }
    return 0;
}
